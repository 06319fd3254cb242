/*
 * Sums lines and bytes across calls until a reply ends.
 */
#include "ftp/reply_limit.h"

namespace ftp {

bool TFtpReplyLimit::Take(std::string_view line, bool endsReply) {
    ++lines_;
    bytes_ += line.size() + 2;  // and its line end
    // Tested before the reset, so a final line past a bound still fails.
    if (lines_ > kMostLines || bytes_ > kMostBytes) return false;
    if (endsReply) Reset();
    return true;
}

std::string TFtpReplyLimit::FailureLine() {
    return "500 Reply longer than " + std::to_string(kMostLines) + " lines or " + std::to_string(kMostBytes) + " bytes";
}

}  // namespace ftp
