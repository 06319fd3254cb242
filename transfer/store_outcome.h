#pragma once

#include <string>
#include <utility>

namespace transfer {

// Where a store operation failed.
enum class FailureOrigin {
    None,        // it succeeded
    LocalFile,   // the local file cannot be read, or changed while it was sent
    Connection,  // the connection (control or data, TCP or SSH) broke, was refused or went silent
    Server,      // the server answered with a refusal or an error
    Tls,         // the TLS or SSH handshake failed, or the peer's identity was not trusted (identityRefused)
    Cancelled,   // the run was cancelled (Abort)
};

// The result of one operation of a remote store: success, or where it failed
// and why. Nothing in it is meant to be parsed: `serverCode` is the FTP reply
// code (or the SFTP status code) as a number, `systemError` the errno or
// socket error number, `text` what the user is shown.
struct StoreOutcome {
    FailureOrigin origin = FailureOrigin::None;
    int serverCode = 0;     // 0: the server gave no code
    int systemError = 0;    // 0: no system error
    bool timedOut = false;  // the peer said nothing within the time-out
    std::string text;       // one line for the log and message boxes, without a reply code; empty on success
    // A failed Put: bytes of this try reached the server's copy, which is
    // then this upload's to continue (a try refused before its first byte
    // left an older copy as it was).
    bool bytesStored = false;
    // FailureOrigin::Tls: the peer's certificate or host key was refused
    // (changed, not trusted, unknown with nobody to ask), as against a
    // handshake that failed (no common algorithm, the peer gone during the
    // key exchange), which is the connection's failure.
    bool identityRefused = false;

    bool Succeeded() const { return origin == FailureOrigin::None; }
    static StoreOutcome Success() { return {}; }
    static StoreOutcome Failure(FailureOrigin origin, std::string text, int serverCode = 0, int systemError = 0) {
        StoreOutcome outcome;
        outcome.origin = origin;
        outcome.serverCode = serverCode;
        outcome.systemError = systemError;
        outcome.text = std::move(text);
        return outcome;
    }
};

}  // namespace transfer
