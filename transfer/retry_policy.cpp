/*
 * Sorts failures by their typed origin and looks up the pause before each new try in a fixed list,
 * whose length is the number of retries.
 */
#include "transfer/retry_policy.h"

#include <utility>

namespace transfer {

RetryPolicy::RetryPolicy(std::vector<int> pausesMs) : pausesMs_(std::move(pausesMs)) {}

bool RetryPolicy::Retryable(const StoreOutcome& failure) {
    switch (failure.origin) {
        case FailureOrigin::Connection: return true;
        case FailureOrigin::Server:
            return failure.serverCode == 421 || failure.serverCode == 425 || failure.serverCode == 426;
        case FailureOrigin::None:
        case FailureOrigin::LocalFile:
        case FailureOrigin::Tls:
        case FailureOrigin::Cancelled: break;
    }
    return false;
}

std::optional<int> RetryPolicy::PauseAfter(int failedTries) const {
    // With pauses {1000, 5000}, 1 gives 1000, 2 gives 5000, and 0 or 3 gives nothing.
    if (failedTries < 1 || failedTries > Retries()) return std::nullopt;
    return pausesMs_[static_cast<std::size_t>(failedTries - 1)];
}

}  // namespace transfer
