/*
 * Counts lines and bytes across Take calls until ParseReplyCode finds a code without '-' behind
 * it.
 */
#include "ftp/reply_limit.h"

#include "ftp/reply_parse.h"

namespace ftp {

bool TFtpReplyLimit::Take(std::string_view line) {
    ++lines_;
    bytes_ += line.size() + 2;  // and its line end
    // Tested before the reset, so a final line past a bound fails too.
    if (lines_ > kMostLines || bytes_ > kMostBytes) return false;
    const auto reply = ParseReplyCode(line);
    if (reply && !reply->innerLine) Reset();
    return true;
}

std::string TFtpReplyLimit::FailureLine() {
    return "500 Reply longer than " + std::to_string(kMostLines) + " lines or " + std::to_string(kMostBytes) + " bytes";
}

}  // namespace ftp
