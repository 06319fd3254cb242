#pragma once

#include "transfer/store_outcome.h"

#include <optional>
#include <vector>

namespace transfer {

// Which failed tries at a file a new connection may cure, judged by the
// store's typed outcome, and how long to wait before each new try. Worth
// another try: the connection (control or data) broke, was refused or went
// silent; the server's 421, 425 or 426. Never: the server's other refusals
// (530, 550, 552, 553, …), the local file's own trouble, TLS, and a cancel.
// (A server's copy that is not the file sent is the run's own verdict, and
// worth another try too.)
class RetryPolicy {
public:
    explicit RetryPolicy(std::vector<int> pausesMs);

    static bool Retryable(const StoreOutcome& failure);
    // The pause before the next try after `failedTries` failed ones (1 for
    // the first failure); nothing once the retries are used up.
    std::optional<int> PauseAfter(int failedTries) const;
    int Retries() const { return static_cast<int>(pausesMs_.size()); }

private:
    std::vector<int> pausesMs_;
};

}  // namespace transfer
