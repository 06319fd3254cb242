/*
 * Cuts lines out of a receive buffer and reads the code, number or quoted path in them.
 * CutReplyLine takes one line per call and keeps the rest for the next. The parsers build on
 * ParseInteger, whose end position tells them where to read on.
 */
#include "ftp/reply_parse.h"

#include <algorithm>
#include <cstring>

namespace ftp {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipWhiteSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsReplyWhiteSpace(text[pos])) ++pos;
    return pos;
}

// Where the line ends in the held text: the position of the terminator and its
// length, or nothing.
struct LineEnd {
    std::size_t at;
    std::size_t length;
};

std::optional<LineEnd> FindLineEnd(std::string_view held, bool acceptLF) {
    if (acceptLF) {
        const auto lf = held.find('\n');
        if (lf == std::string_view::npos) return std::nullopt;
        return LineEnd{lf, 1};
    }
    const auto crlf = held.find("\r\n");
    if (crlf == std::string_view::npos) return std::nullopt;
    return LineEnd{crlf, 2};
}

}  // namespace

bool IsReplyWhiteSpace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Without digits the value is 0, the same as for a real 0; end then lies behind any blanks and
// sign.
ParsedInteger ParseInteger(std::string_view text, std::size_t from) {
    std::size_t pos = SkipWhiteSpace(text, from);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Unsigned arithmetic so that an over-long number wraps instead of
    // overflowing.
    std::uint64_t value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
        ++pos;
    }
    if (negative) value = ~value + 1;
    return {static_cast<std::int64_t>(value), pos};
}

std::optional<ReplyCode> ParseReplyCode(std::string_view line) {
    // Tested first because ParseInteger would also accept leading blanks or a sign.
    if (line.empty() || !IsDigit(line.front())) return std::nullopt;
    const ParsedInteger number = ParseInteger(line);
    const bool inner = number.end < line.size() && line[number.end] == '-';
    return ReplyCode{static_cast<std::int32_t>(number.value), inner, number.end};
}

std::int64_t SizeOfReply(std::string_view line) {
    // The inner call passes the reply code: in "213 1048576" it ends at 3, and the outer one reads
    // 1048576.
    return ParseInteger(line, ParseInteger(line).end).value;
}

std::string ParseQuotedPath(std::string_view line) {
    std::string path;
    std::size_t pos = SkipWhiteSpace(line, ParseInteger(line).end);
    if (pos >= line.size() || line[pos] != '"') return path;
    for (++pos; pos < line.size(); ++pos) {
        if (line[pos] != '"') {
            path += line[pos];
            continue;
        }
        // A doubled quote stands for one, so 257 "a""b" gives a"b; a single quote ends the path.
        if (pos + 1 >= line.size() || line[pos + 1] != '"') break;
        path += '"';
        ++pos;
    }
    return path;
}

bool CutReplyLine(char* buffer, std::size_t& count, bool acceptLF, std::string& line) {
    // Telnet's padding (RFC 854): a zero byte carries nothing.
    count = static_cast<std::size_t>(std::remove(buffer, buffer + count, '\0') - buffer);
    // The buffer needs room for count + 1 bytes, since this zero goes behind the data.
    buffer[count] = '\0';
    const std::string_view held(buffer, count);
    const auto end = FindLineEnd(held, acceptLF);
    if (!end) return false;

    // With acceptLF the CR is still counted: "abc\r\n" has its LF at 4, length drops to 3, and 5
    // bytes are consumed.
    std::size_t length = end->at;
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n')) --length;
    line.assign(buffer, length);

    const std::size_t consumed = end->at + end->length;
    std::memmove(buffer, buffer + consumed, count - consumed + 1);  // with its zero
    count -= consumed;
    return true;
}

}  // namespace ftp
