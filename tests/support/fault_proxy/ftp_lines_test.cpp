// The relay's reading of FTP lines: verbs, reply ends, passive places.
#include "tests/support/fault_proxy/ftp_lines.h"

#include <gtest/gtest.h>

namespace testsupport {
namespace {

TEST(FtpLines, ReadsVerbsAndReplyEnds) {
    EXPECT_EQ(CommandVerb("stor a b.bin\r\n"), "STOR");
    EXPECT_EQ(CommandVerb("FEAT\r\n"), "FEAT");
    // "226\r\n" has no text, so its fourth character is the CR.
    for (const char* last : {"226 Done\r\n", "211 End\r\n", "226\r\n"}) EXPECT_TRUE(EndsReply(last)) << last;
    // "22\r\n" is four characters long but has only two digits, so it passes the length check and
    // fails on the third character.
    for (const char* more : {"211-Features:\r\n", " REST STREAM\r\n", "22\r\n"}) EXPECT_FALSE(EndsReply(more)) << more;
}

TEST(FtpLines, FindsAndMovesThePassivePlace) {
    struct Case {
        const char* line;
        const char* host;
        std::uint16_t port;
        const char* rewritten;  // to port 4660 (18 * 256 + 52)
    };
    // The ports follow from the last two numbers: 195 * 256 + 80 = 50000 and 0 * 256 + 21 = 21.
    // The 229 row expects an empty host.
    const Case cases[] = {
        {"227 Entering Passive Mode (127,0,0,1,195,80).\r\n", "127.0.0.1", 50000,
         "227 Entering Passive Mode (127,0,0,1,18,52).\r\n"},
        // pyftpdlib's form, without parentheses around a far address
        {"227 Entering passive mode 10,1,2,3,0,21\r\n", "10.1.2.3", 21, "227 Entering passive mode 127,0,0,1,18,52\r\n"},
        {"229 Entering Extended Passive Mode (|||50001|)\r\n", "", 50001,
         "229 Entering Extended Passive Mode (|||4660|)\r\n"},
    };
    for (const Case& c : cases) {
        const auto place = ParsePassiveReply(c.line);
        ASSERT_TRUE(place) << c.line;
        EXPECT_EQ(place->host, c.host);
        EXPECT_EQ(place->port, c.port);
        // Comparing the whole line shows that the text around the place and the CRLF survive.
        EXPECT_EQ(RewritePassiveReply(c.line, 4660), c.rewritten);
    }
    // Near misses: six numbers under the wrong code, a 227 followed by a hyphen instead of a
    // space, and a 229 without a port.
    for (const char* other : {"200 PORT 1,2,3,4,5,6 okay\r\n", "227-not yet\r\n", "229 no place\r\n"})
        EXPECT_FALSE(ParsePassiveReply(other)) << other;
}

}  // namespace
}  // namespace testsupport
