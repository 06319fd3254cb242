/*
 * Maps a run's outcome to one exit status, testing for a refused identity first, because such a
 * run can also end as NotConnected and would then read as NotLoggedIn.
 */
#include "cli/exit_status.h"

namespace cli {

ExitStatus ExitStatusOf(const transfer::RunOutcome& outcome, bool identityRefused) {
    using End = transfer::RunOutcome::End;
    if (identityRefused || (outcome.end == End::NotConnected && outcome.loginIdentityRefused))
        return ExitStatus::CertificateRefused;
    if (outcome.end == End::NotConnected || outcome.end == End::NoDirectory) return ExitStatus::NotLoggedIn;
    return outcome.EverythingSent() ? ExitStatus::AllSent : ExitStatus::SomeFailed;
}

}  // namespace cli
