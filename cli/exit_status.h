#pragma once

// The exit status of `dravik send`, as scripts read it.

#include "transfer/run_outcome.h"

namespace cli {

enum class ExitStatus : int {
    AllSent = 0,             // every file sent (and checked where the server allows)
    SomeFailed = 1,          // at least one file was not sent
    BadUsage = 2,            // the command line, a destination or an option cannot be used
    NotLoggedIn = 3,         // the connection, the log-in or the run's folder failed, so nothing was sent
    CertificateRefused = 4,  // the server's certificate or SSH host key was not trusted
};

// The status of how the run ended; `identityRefused`: a certificate or host key was
// refused, which ends the log-in (as does one the store refused itself,
// RunOutcome::loginIdentityRefused). A failed handshake is a failed
// connection.
ExitStatus ExitStatusOf(const transfer::RunOutcome& outcome, bool identityRefused);

inline int Code(ExitStatus status) {
    return static_cast<int>(status);
}

}  // namespace cli
