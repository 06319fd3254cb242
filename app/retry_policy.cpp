/*
 * Decides from a failure's flags and reply code whether another try makes sense, and looks up the
 * pause before it.
 */
#include "app/retry_policy.h"

#include <cctype>

namespace app {

TRetryPolicy::TRetryPolicy(std::vector<int> pausesMs) : pausesMs_(std::move(pausesMs)) {}

bool TRetryPolicy::Retryable(const TSendFailure& failure) {
    if (failure.cancelled || failure.localProblem) return false;
    // Tested before the code, so a 550 that came with a failed data connection is still retried.
    if (failure.copyDiffers || failure.dataConnectionFailed) return true;
    switch (failure.code) {
        case 530:
        case 550:
        case 552:
        case 553:
            // A refusal stays one however often it is asked, unless the
            // connection broke while it was being said.
            return failure.connectionLost;
        case 421:
        case 425:
        case 426: return true;
        default: return failure.connectionLost;
    }
}

std::optional<int> TRetryPolicy::PauseAfter(int failedTries) const {
    // With the default pauses, 1 gives 1000, 5 gives 16000, and 0 or 6 gives nothing.
    if (failedTries < 1 || failedTries > Retries()) return std::nullopt;
    return pausesMs_[static_cast<std::size_t>(failedTries - 1)];
}

int TRetryPolicy::ReplyCodeOf(const std::string& errorMessage) {
    if (errorMessage.size() < 3) return 0;
    for (int i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(errorMessage[static_cast<std::size_t>(i)]))) return 0;
    // A fourth character must end the code: "550 No" and "550-No" give 550, "5501" gives 0.
    if (errorMessage.size() > 3 && errorMessage[3] != ' ' && errorMessage[3] != '-') return 0;
    return std::stoi(errorMessage.substr(0, 3));
}

}  // namespace app
