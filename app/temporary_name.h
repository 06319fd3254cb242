#pragma once

#include <string>

namespace ftp {
class TFtpClient;
}

namespace app {

// Uploading under a temporary name: a file goes up as ".NAME.part" in its
// folder and takes its own name only once it is complete and checked, so
// that nobody fetches half a file under the real name, and a broken upload
// leaves only the .part, which the next try continues.

// "site/.index.html.part" for "site/index.html".
std::string TemporaryName(const std::string& remoteName);

// RNFR temporary, RNTO remoteName on the open connection. A refused RNTO may
// mean that the target exists: the old target is deleted (DELE) where the
// server allows it, and the rename is asked again. False with the client's
// ErrorMessage holding the server's reply that refused it.
bool MoveIntoPlace(ftp::TFtpClient& client, const std::string& temporary, const std::string& remoteName);

}  // namespace app
