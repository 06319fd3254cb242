/*
 * Sorts control-connection lines into text, opening and final ones, keeping an open multi-line
 * reply's code from one call to the next.
 */
#include "ftp/reply_reader.h"

#include "ftp/reply_parse.h"

namespace ftp {

TFtpReplyLine TFtpReplyReader::Take(std::string_view line) {
    const auto reply = ParseReplyCode(line);
    if (openCode_) {
        // While 220 is open, "220-more" stays text.
        const bool closes =
            reply && reply->code == *openCode_ && (reply->end == line.size() || line[reply->end] == ' ');
        if (!closes) return {};
        openCode_.reset();
        return {TFtpReplyLine::Role::Final, reply->code};
    }
    if (!reply) return {};
    if (reply->innerLine) {
        openCode_ = reply->code;
        return {TFtpReplyLine::Role::Opening, reply->code};
    }
    return {TFtpReplyLine::Role::Final, reply->code};
}

}  // namespace ftp
