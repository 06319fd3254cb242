#pragma once

// The exit status of `dravik send`, as scripts read it.

namespace cli {

enum class ExitStatus : int {
    AllSent = 0,             // every file sent (and checked where the server allows)
    SomeFailed = 1,          // at least one file was not sent
    BadUsage = 2,            // the command line, a destination or an option cannot be used
    NotLoggedIn = 3,         // the connection or the log-in failed, so nothing was sent
    CertificateRefused = 4,  // the server's certificate was not trusted
};

// How a run ended, as far as the exit status goes.
struct RunEnd {
    bool loggedIn = false;
    bool identityRefused = false;  // a certificate was refused (the log-in then fails too)
    int failedFiles = 0;
};

ExitStatus ExitStatusOf(const RunEnd& end);

inline int Code(ExitStatus status) {
    return static_cast<int>(status);
}

}  // namespace cli
