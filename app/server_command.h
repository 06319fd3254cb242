#pragma once

#include "ftp/ftpcli.h"

#include <string>

namespace app {

// One command of the client's on the open connection, as a request of its
// own, waited for. ErrorMessage is cleared first, so that after a failure it
// holds this command's reply alone, not an older one's.
bool AskServer(ftp::TFtpClient& client, ftp::TCustomFtpCli::TStepRoutine start);

// A command line sent as it stands (any reply below 500 succeeds; the reply
// is in ReplyCode and ReplyLine). It travels in LocalFileName, which is given
// back afterwards for the file the run is sending.
bool AskServerRaw(ftp::TFtpClient& client, const std::string& command);

// RNTO `name`, which travels in LocalFileName the same way.
bool RenameTo(ftp::TFtpClient& client, const std::string& name);

}  // namespace app
