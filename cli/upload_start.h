#pragma once

// Where `dravik send` hands over to the upload run of transfer/.

#include "cli/send_command.h"

namespace cli {

// Starts the run of the plan over an FTP store, with the host. Until the run
// is part of the program, says so and ends as a log-in that did not happen.
std::shared_ptr<void> StartUploadRun(RunStart start);

}  // namespace cli
