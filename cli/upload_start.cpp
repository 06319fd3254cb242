#include "cli/upload_start.h"

namespace cli {

std::shared_ptr<void> StartUploadRun(RunStart start) {
    transfer::RunOutcome outcome;
    outcome.end = transfer::RunOutcome::End::NotConnected;
    outcome.failure = "this build has no upload run yet: nothing was sent";
    start.ended(outcome);
    return nullptr;
}

}  // namespace cli
