/*
 * Checks the path from raw control-connection bytes to usable values: complete lines are cut out
 * of a receive buffer, a code is read from the start of each, and numbers or quoted paths are
 * taken from the text behind it. Most tests walk a table whose rows stand alone. The reply reader
 * is the exception: it remembers an open multi-line reply between calls, so its steps form one
 * conversation and must keep their order. The line cutter keeps what is left over in the caller's
 * buffer and count, which is why a helper calls it until no complete line remains.
 */
#include "ftp/reply_parse.h"
#include "ftp/reply_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ftp::CutReplyLine;
using ftp::ParseInteger;
using ftp::ParseQuotedPath;
using ftp::ParseReplyCode;

// The end is an index into the whole text, not a length from the start offset: in the first row
// the blank at 3 is skipped and ten digits fill 4 to 13, giving 14. With no digits the value is 0,
// yet a sign already read still counts, so "- 5" ends at 1. The last row is 2^64 + 1, which leaves
// 1.
TEST(ParseInteger, ReadsSignedDecimalBehindWhiteSpace) {
    struct Case {
        std::string text;
        std::size_t from;
        std::int64_t value;
        std::size_t end;
    };
    const std::vector<Case> cases = {
        {"213 5000000000", 3, 5000000000, 14},  // above 32 bits: a SIZE of a large file
        {" \t\r\n42x", 0, 42, 6},
        {"+7-", 0, 7, 2},
        {"-17", 0, -17, 3},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"- 5", 0, 0, 1},
        {"18446744073709551617", 0, 1, 20},  // wraps, never overflows
    };
    for (const Case& c : cases) {
        const auto parsed = ParseInteger(c.text, c.from);
        EXPECT_EQ(parsed.value, c.value) << c.text;
        EXPECT_EQ(parsed.end, c.end) << c.text;
    }
}

TEST(ParseReplyCode, TellsFinalFromInnerLines) {
    struct Case {
        std::string line;
        bool isReply;
        std::int32_t code;
        bool inner;
    };
    // The character right after the digits decides: a hyphen marks an inner line, while a blank or
    // the end of the line marks a final one. The digits are not cut at three, so "2201 odd" gives
    // 2201 rather than 220 with stray text.
    const std::vector<Case> cases = {
        {"220 ready", true, 220, false}, {"220-welcome", true, 220, true}, {"220", true, 220, false},
        {"230-", true, 230, true},       {"2201 odd", true, 2201, false},  {" 220 leading space", false, 0, false},
        {"", false, 0, false},           {"hello", false, 0, false},       {"-220", false, 0, false},
    };
    for (const Case& c : cases) {
        const auto reply = ParseReplyCode(c.line);
        ASSERT_EQ(reply.has_value(), c.isReply) << c.line;
        // A line without a code has nothing to dereference; the 0 and false in such rows are
        // fillers that are not compared.
        if (!reply) continue;
        EXPECT_EQ(reply->code, c.code) << c.line;
        EXPECT_EQ(reply->innerLine, c.inner) << c.line;
    }
}

// Each line's place in the replies, line after line on one connection.
TEST(ReplyReader, EndsAMultiLineReplyOnlyAtItsOwnCodeAndASpace) {
    using Role = ftp::TFtpReplyLine::Role;
    // The code is 0 for a Text line, even one that begins with digits, such as "221 other" inside
    // the 220 reply.
    struct Step {
        std::string line;
        Role role;
        std::int32_t code;
    };
    // One reader takes all the rows, so each result depends on those above it. After "220-Welcome"
    // only code 220 without a hyphen closes the reply: "220-more", "2201 odd" and "221 other" stay
    // text, and the bare "220" ends it. Outside a reply a line without a code is text too, and
    // "2027 planned" is final with its full number.
    const std::vector<Step> steps = {
        {"220-Welcome", Role::Opening, 220}, {"10 users max", Role::Text, 0},
        {"220-more", Role::Text, 0},         {"2201 odd", Role::Text, 0},
        {"221 other", Role::Text, 0},        {"220", Role::Final, 220},
        {"stray text", Role::Text, 0},       {"331 Password", Role::Final, 331},
        {"230-Hello", Role::Opening, 230},   {"", Role::Text, 0},
        {"230 in", Role::Final, 230},        {"2027 planned", Role::Final, 2027},
    };
    ftp::TFtpReplyReader reader;
    for (const Step& step : steps) {
        const ftp::TFtpReplyLine taken = reader.Take(step.line);
        EXPECT_EQ(taken.role, step.role) << step.line;
        EXPECT_EQ(taken.code, step.code) << step.line;
    }
    reader.Take("150-open");
    // Without the reset the reader would still be inside the 150 reply and would take the 220 line
    // as its text, not as an end.
    reader.Reset();
    EXPECT_TRUE(reader.Take("220 new connection").EndsReply());
}

TEST(ParseQuotedPath, FollowsTheQuotingOf257) {
    // Inside the quotes a doubled quote stands for one, and a single quote closes the path. Three
    // quotes at the end are therefore one literal quote and then the closing one. A missing
    // closing quote still yields the text up to the end, and a line without quotes yields an empty
    // path.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(257 "/home/me" is the current directory)", "/home/me"},
        {R"(257 "/a ""b"" c" created)", R"(/a "b" c)"},
        {R"(257   "x")", "x"},
        {R"(257 "")", ""},
        {R"(257 "unterminated)", "unterminated"},
        {R"(257 "ends in a quote""")", R"(ends in a quote")"},
        {"257 no quotes here", ""},
        {"250 ", ""},
        {"250", ""},
    };
    for (const auto& [line, path] : cases) EXPECT_EQ(ParseQuotedPath(line), path) << line;
}

// Feeds `bytes` into a receive buffer and cuts every complete line.
struct CutResult {
    std::vector<std::string> lines;
    std::string rest;
};

CutResult CutAll(const std::string& bytes, bool acceptLF) {
    // One byte beyond the receive size leaves room for the terminating zero when the data fills
    // the buffer. The input must not be longer than kReceiveBufferSize, since the copy below does
    // not check it.
    char buffer[ftp::kReceiveBufferSize + 1] = {};
    std::memcpy(buffer, bytes.data(), bytes.size());
    std::size_t count = bytes.size();
    CutResult result;
    std::string line;
    while (count > 0 && CutReplyLine(buffer, count, acceptLF, line)) result.lines.push_back(line);
    // After each cut the bytes not yet used sit at the front of the buffer and count is their
    // number, so the remainder is read from the start.
    result.rest.assign(buffer, count);
    EXPECT_EQ(buffer[count], '\0') << "the held bytes keep their terminating zero";
    return result;
}

TEST(CutReplyLine, CutsLinesByTheirEnds) {
    struct Case {
        std::string bytes;
        bool acceptLF;
        std::vector<std::string> lines;
        std::string rest;
    };
    using namespace std::string_literals;
    // The row with zero bytes needs the s suffix: a plain literal would end at its first zero when
    // turned into a string. Its zeros vanish from the held remainder as well as from the finished
    // line.
    const std::vector<Case> cases = {
        {"220 a\r\n331 b\r\n23", true, {"220 a", "331 b"}, "23"},
        {"220 a\n331 b\n", true, {"220 a", "331 b"}, ""},
        {"220 a\r\r\n", true, {"220 a"}, ""},               // every CR and LF at the end goes
        {"220 a\n331 b\r\n", false, {"220 a\n331 b"}, ""},  // a bare LF is no line end
        {"220 a\n", false, {}, "220 a\n"},
        {"\r\n\n", true, {"", ""}, ""},
        {"22\0\0 a\r\n3\0"s, true, {"22 a"}, "3"},  // zero bytes are Telnet padding: dropped
        {"220 partial", true, {}, "220 partial"},
    };
    for (const Case& c : cases) {
        const CutResult result = CutAll(c.bytes, c.acceptLF);
        EXPECT_EQ(result.lines, c.lines) << c.bytes;
        EXPECT_EQ(result.rest, c.rest) << c.bytes;
    }
}

TEST(CutReplyLine, TakesALineThatFillsTheWholeBuffer) {
    // Four bytes of code and blank, kReceiveBufferSize - 5 fillers and one LF add up to exactly
    // the buffer size. The cut line is one byte shorter because the LF is dropped.
    const std::string full = "220 " + std::string(ftp::kReceiveBufferSize - 5, 'x') + "\n";
    ASSERT_EQ(full.size(), ftp::kReceiveBufferSize);
    const CutResult result = CutAll(full, true);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0].size(), ftp::kReceiveBufferSize - 1);
    EXPECT_EQ(result.rest, "");
}

}  // namespace
