#pragma once

// Where `dravik send` and `dravik resume` hand over to the upload run of
// transfer/.

#include "cli/send_command.h"

#include <string>

namespace cli {

// Starts the upload run of the plan with the host, over an FTP store whose
// client is configured from the plan (see ftp_connection.h), or over SFTP an
// SFTP store (see sftp_connection.h); the run's outcome ends it.
std::unique_ptr<StartedRun> StartUploadRun(RunStart start);

// Starts the preview of the plan's run (--dry-run) over the store the run
// would use; the preview's outcome ends it.
std::unique_ptr<StartedRun> StartSendPreview(PreviewStart start);

// A starter that finishes the newest stopped run, whose journal names the
// profile `destinationName` (the plan's), over the store the plan makes. A
// run that cannot be finished (another process took it, or a newer one
// stopped meanwhile) ends at once as not connected, the reason its failure.
RunStarter ResumedRunStarter(std::string destinationName);

}  // namespace cli
