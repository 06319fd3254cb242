#include "app/failure_reasons.h"

#include <cctype>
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

std::string WithReason(const std::string& what, const std::string& reason) {
    return reason.empty() ? what : what + ": " + reason;
}

}  // namespace app
