#pragma once

#include <string>

namespace app {

// Why the FTP client's request failed, in the user's words, from the client's
// ErrorMessage ("500 Connection refused (Winsock error #10061)" gives
// "Connection refused"; the blocking layer's "426 Timeout" gives "No answer
// within 90 s" for a Timeout of 90). Empty when the message holds no reason.
std::string RequestFailureReason(const std::string& errorMessage, int timeoutSeconds);

// `what` followed by ": " and the reason, or `what` alone without one.
std::string WithReason(const std::string& what, const std::string& reason);

}  // namespace app
