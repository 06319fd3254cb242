#pragma once

#include "ftp/ftp_types.h"

#include <string>

namespace app {

// Why the FTP client's request failed, in the user's words, from the client's
// ErrorMessage ("500 Connection refused (Winsock error #10061)" gives
// "Connection refused"; the blocking layer's "426 Timeout" gives "No answer
// within 90 s" for a Timeout of 90). Empty when the message holds no reason.
std::string RequestFailureReason(const std::string& errorMessage, int timeoutSeconds);

// The same reason with the server's reply code kept in front where the
// message has one ("553 Permission denied"), for a line that names the file.
std::string ReplyFailureReason(const std::string& errorMessage, int timeoutSeconds);

// Why the local file at path cannot be sent, looked at now: "No longer
// there", "Permission denied", "Not a regular file", "in use by another
// upload" (another copy of Dravik holds it with a sharing that keeps this one
// out), or another system error text. Empty when it can be opened.
std::string LocalFileProblem(const std::string& path, ftp::TFtpShareMode share);

// `what` followed by ": " and the reason, or `what` alone without one.
std::string WithReason(const std::string& what, const std::string& reason);

}  // namespace app
