#include "cli/exit_status.h"

namespace cli {

ExitStatus ExitStatusOf(const transfer::RunOutcome& outcome, bool identityRefused) {
    if (identityRefused) return ExitStatus::CertificateRefused;
    if (outcome.end == transfer::RunOutcome::End::NotConnected) return ExitStatus::NotLoggedIn;
    return outcome.EverythingSent() ? ExitStatus::AllSent : ExitStatus::SomeFailed;
}

}  // namespace cli
