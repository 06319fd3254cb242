#include "app/failure_reasons.h"

#include "ftp/local_file.h"
#include "platform/core/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <regex>

namespace app {
namespace {

constexpr const char* kTimedOut = "Timeout";

// "NNN " ahead of the text of a reply or of one of the client's own lines.
std::string WithoutReplyCode(const std::string& line) {
    if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
        std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2])) &&
        (line[3] == ' ' || line[3] == '-'))
        return line.substr(4);
    return line;
}

// The socket layer's error number, which tells the user nothing more.
std::string WithoutErrorNumber(const std::string& text) {
    static const std::regex number(R"( \(Winsock error #\d+\)$)");
    return std::regex_replace(text, number, "");
}

}  // namespace

std::string RequestFailureReason(const std::string& errorMessage, int timeoutSeconds) {
    std::string reason = WithoutErrorNumber(WithoutReplyCode(errorMessage));
    if (reason == kTimedOut) return "No answer within " + std::to_string(timeoutSeconds) + " s";
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\r')) reason.pop_back();
    return reason;
}

std::string ReplyFailureReason(const std::string& errorMessage, int timeoutSeconds) {
    const std::string reason = RequestFailureReason(errorMessage, timeoutSeconds);
    const std::string code = errorMessage.substr(0, 3);
    if (WithoutReplyCode(errorMessage) == errorMessage || WithoutReplyCode(errorMessage) == kTimedOut) return reason;
    return reason.empty() ? code : code + " " + reason;
}

std::string LocalFileProblem(const std::string& path, ftp::TFtpShareMode share) {
    // Never blocks, even on a FIFO put in the file's place.
    const int fd = platform::OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "No longer there";
        if (errno == EACCES || errno == EPERM) return "Permission denied";
        if (errno == EINVAL) return "Not a regular file";
        return std::strerror(errno);
    }
    ::close(fd);
    // Readable: what keeps it out is the sharing of another holder.
    if (!ftp::TFtpLocalFile::OpenForReading(path, share)) return "in use by another upload";
    return {};
}

std::string WithReason(const std::string& what, const std::string& reason) {
    return reason.empty() ? what : what + ": " + reason;
}

}  // namespace app
