#include "cli/dialogue_log.h"

#include "cli/terminal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

constexpr mode_t kOwnerOnly = 0600;
const std::string kPassCommand = "> PASS ";

}  // namespace

DialogueLog::Opening DialogueLog::Open(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnly);
    if (fd < 0) return {nullptr, path + ": " + std::strerror(errno)};
    // A file that was there keeps its mode through open; a device or a pipe
    // (--log=/dev/stderr) is not the log's to change.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && fchmod(fd, kOwnerOnly) != 0) {
        const int error = errno;
        close(fd);
        return {nullptr, path + ": " + std::strerror(error)};
    }
    return {std::unique_ptr<DialogueLog>(new DialogueLog(fd)), {}};
}

DialogueLog::~DialogueLog() {
    close(fd_);
}

void DialogueLog::Line(const std::string& line) {
    WriteAll(fd_, Masked(line) + "\n");
}

std::string DialogueLog::Masked(const std::string& line) {
    return line.starts_with(kPassCommand) ? kPassCommand + "(hidden)" : line;
}

}  // namespace cli
