/*
 * Builds the text of a socket failure and strips such text back to its reason; both directions
 * share kErrorNumberLead, so the number is found by the very lead that was written.
 */
#include "ftp/failure_text.h"

#include "net/socket_errors.h"

#include <cctype>

namespace ftp {
namespace {

constexpr std::string_view kErrorNumberLead = " (Winsock error #";

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string SocketErrorText(std::uint16_t Error) {
    return net::SocketErrorDesc(Error) + std::string(kErrorNumberLead) + std::to_string(Error) + ")";
}

std::string_view WithoutReplyCode(std::string_view line) {
    if (line.size() >= 4 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
        (line[3] == ' ' || line[3] == '-'))
        return line.substr(4);
    return line;
}

std::string FailureReason(std::string_view errorMessage) {
    std::string reason(WithoutReplyCode(errorMessage));
    const std::size_t number = reason.rfind(kErrorNumberLead);
    // A found lead means reason is not empty, so back() is valid. "550 Connection refused (Winsock
    // error #10061)" ends as "Connection refused".
    if (number != std::string::npos && reason.back() == ')') reason.erase(number);
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\r')) reason.pop_back();
    return reason;
}

}  // namespace ftp
