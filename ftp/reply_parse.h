#pragma once

// Pure parsing of what the server says on the control connection: cutting
// reply lines out of the receive buffer, the reply code, numbers and the quoted
// path of a 257-style reply. No state of the component is touched here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ftp {

// Room for the control connection's unread bytes; one more byte holds the
// terminating zero behind them.
inline constexpr std::size_t kReceiveBufferSize = 4096;

// Tab, LF, CR and space.
bool IsReplyWhiteSpace(char c);

struct ParsedInteger {
    std::int64_t value = 0;
    std::size_t end = 0;  // position behind the digits
};

// Skips white space, takes an optional sign and the decimal digits from `from`
// on. Overflow wraps (the server's number is taken as it comes, never trusted).
ParsedInteger ParseInteger(std::string_view text, std::size_t from = 0);

struct ReplyCode {
    std::int32_t code = 0;
    bool innerLine = false;  // the code is followed by '-': more lines follow
    std::size_t end = 0;     // position behind the digits
};

// The code at the start of a reply line, or nothing when the line does not
// begin with a decimal digit (an empty line included).
std::optional<ReplyCode> ParseReplyCode(std::string_view line);

// The number behind the code of a SIZE reply ("213 3000000").
std::int64_t SizeOfReply(std::string_view line);

// The path quoted behind the code of a reply ("" inside the quotes is one
// quote character); empty when the reply holds none.
std::string ParseQuotedPath(std::string_view line);

// Cuts the first complete line out of the held bytes buffer[0, count), which
// are followed by a zero byte. Zero bytes among the held ones are dropped
// first (count shrinks), whether or not a line is complete. With acceptLF a bare LF ends a line, otherwise only CR LF
// does. On success `line` holds the bytes in front of the line end with every CR and LF at its end removed, the line
// and its end are dropped from the front of the buffer (the rest moves down with its zero) and count shrinks. Returns
// false, changing nothing else, when no complete line is held.
bool CutReplyLine(char* buffer, std::size_t& count, bool acceptLF, std::string& line);

}  // namespace ftp
