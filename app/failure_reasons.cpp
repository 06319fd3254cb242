#include "app/failure_reasons.h"

#include "ftp/failure_text.h"

namespace app {
namespace {

constexpr const char* kTimedOut = "Timeout";

}  // namespace

std::string RequestFailureReason(const std::string& errorMessage, int timeoutSeconds) {
    const std::string reason = ftp::FailureReason(errorMessage);
    if (reason == kTimedOut) return "No answer within " + std::to_string(timeoutSeconds) + " s";
    return reason;
}

std::string WithReason(const std::string& what, const std::string& reason) {
    return reason.empty() ? what : what + ": " + reason;
}

}  // namespace app
