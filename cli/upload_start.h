#pragma once

// Where `dravik send` hands over to the upload run of transfer/.

#include "cli/send_command.h"

namespace cli {

// Starts the upload run of the plan with the host, over an FTP store whose
// client is configured from the plan (see ftp_connection.h), or over SFTP an
// SFTP store (see sftp_connection.h); the run's outcome ends it.
std::unique_ptr<StartedRun> StartUploadRun(RunStart start);

}  // namespace cli
