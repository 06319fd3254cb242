#include "cli/exit_status.h"

namespace cli {

ExitStatus ExitStatusOf(const transfer::RunOutcome& outcome, bool identityRefused) {
    if (identityRefused) return ExitStatus::CertificateRefused;
    using End = transfer::RunOutcome::End;
    if (outcome.end == End::NotConnected || outcome.end == End::NoDirectory) return ExitStatus::NotLoggedIn;
    return outcome.EverythingSent() ? ExitStatus::AllSent : ExitStatus::SomeFailed;
}

}  // namespace cli
