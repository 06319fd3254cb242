#pragma once

// Where each line on the control connection stands in the server's replies
// (RFC 959 §4.2): one reader per connection sees every line in order, so the
// log-in, the steps, the transfers, the command sent ahead and the bound on a
// reply's length all agree where a reply ends.
//
// A line "ddd-text" opens a multi-line reply, which only a line beginning
// with the same code followed by a space (or by nothing) ends; every line
// between is text, whatever digits it begins with ("220-Welcome",
// "10 users max", "220 ready" is one reply). Outside a multi-line reply a line
// that begins with a number not followed by '-' is a reply of its own; a line
// without a number there is stray text.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ftp {

struct TFtpReplyLine {
    enum class Role : std::uint8_t {
        Text,     // inside a multi-line reply, or stray: ends nothing
        Opening,  // "ddd-": the first line of a multi-line reply
        Final,    // the reply's only or last line
    };
    Role role = Role::Text;
    std::int32_t code = 0;  // the reply's code for Opening and Final; 0 for Text

    bool EndsReply() const { return role == Role::Final; }
};

class TFtpReplyReader {
public:
    // The next line received, without its line end.
    TFtpReplyLine Take(std::string_view line);
    // A new connection: the next line begins a reply.
    void Reset() { openCode_.reset(); }

private:
    std::optional<std::int32_t> openCode_;  // the code of the open multi-line reply
};

}  // namespace ftp
