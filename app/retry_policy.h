#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// What went wrong with one try at sending a file, as far as the retry policy
// cares.
struct TSendFailure {
    int code = 0;                 // the reply code the client's error begins with; 0 for none
    bool connectionLost = false;  // the control connection is gone
    bool localProblem = false;    // the local file cannot be read, or changed while sent
    bool cancelled = false;       // the user stopped the run
    bool copyDiffers = false;     // the server's copy is not the file sent (its size or hash)
    bool dataConnectionFailed = false;  // the client could not make or keep the data connection
};

// Which failed tries a new connection may cure, and how long to wait before
// each new try: a connection lost or reset (the control or the data
// connection, whatever code the client's text for it has), a time-out, 421,
// 425, 426 and a server's copy that differs from the file are worth another
// try; a refusal (530, 550, 552, 553), the local file's own trouble and the
// user's Cancel never are.
class TRetryPolicy {
public:
    // One pause per retry, in milliseconds: 1, 2, 4, 8 and 16 s by default.
    explicit TRetryPolicy(std::vector<int> pausesMs = {1000, 2000, 4000, 8000, 16000});

    static bool Retryable(const TSendFailure& failure);
    // The pause before the next try after `failedTries` failed ones (1 for
    // the first failure); nothing once the retries are used up.
    std::optional<int> PauseAfter(int failedTries) const;
    int Retries() const { return static_cast<int>(pausesMs_.size()); }

    // The reply code an error message of the client begins with, 0 for none.
    static int ReplyCodeOf(const std::string& errorMessage);

private:
    std::vector<int> pausesMs_;
};

}  // namespace app
