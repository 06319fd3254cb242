#pragma once

#include <string>

namespace ftp {
class TFtpClient;
}

namespace app {

// The window's rename of a file sent under its temporary name
// (transfer/temporary_name.h) into place.

// RNFR temporary, RNTO remoteName on the open connection. A refused RNTO may
// mean that the target exists: the old target is deleted (DELE) where the
// server allows it, and the rename is asked again. False with the client's
// ErrorMessage holding the server's reply that refused it.
bool MoveIntoPlace(ftp::TFtpClient& client, const std::string& temporary, const std::string& remoteName);

}  // namespace app
