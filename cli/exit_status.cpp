#include "cli/exit_status.h"

namespace cli {

ExitStatus ExitStatusOf(const RunEnd& end) {
    if (end.identityRefused) return ExitStatus::CertificateRefused;
    if (!end.loggedIn) return ExitStatus::NotLoggedIn;
    return end.failedFiles > 0 ? ExitStatus::SomeFailed : ExitStatus::AllSent;
}

}  // namespace cli
