/*
 * Checks the text side of FTP data connections: the commands that announce a port, the replies
 * that name one, the statistics line after a transfer, and the line-end conversion of text
 * uploads. The command, reply and statistics checks are plain input-to-output comparisons in which
 * a refused reply is an empty optional. The conversion works piece by piece instead: its caller
 * keeps a flag between calls and moves on by the number of bytes consumed, so the tests drive it
 * through a loop with varied piece and output sizes.
 */
#include "ftp/data_parse.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ftp {
namespace {

// Expects a valid dotted address, as the result of inet_pton is not looked at. The bytes are in
// network order, so they stand in memory in the order in which PORT lists them.
in_addr Dotted(const char* address) {
    in_addr parsed{};
    inet_pton(AF_INET, address, &parsed);
    return parsed;
}

TEST(PortCommandText, NamesTheControlConnectionsAddressOrLoopback) {
    EXPECT_EQ(PortCommandText(Dotted("192.168.0.10"), false, 5001), "PORT 192,168,0,10,19,137");
    EXPECT_EQ(PortCommandText(Dotted("192.168.0.10"), true, 5001), "PORT 127,0,0,1,19,137");
    EXPECT_EQ(PortCommandText(Dotted("10.255.0.1"), false, 65535), "PORT 10,255,0,1,255,255");
    EXPECT_EQ(PortCommandText(Dotted("10.0.0.1"), false, 255), "PORT 10,0,0,1,0,255");
}

// Shared by the PASV and EPSV tables; nullopt means that the reply must be refused, not that its
// port is zero.
struct PasvCase {
    std::string reply;
    std::optional<std::uint16_t> port;
};

TEST(PasvReplyPort, TakesThePortAndSkipsTheAddress) {
    // The numbers count only inside closed parentheses, so the third row ignores the 0,21 before
    // them. The first four fields are passed over by their commas, even when empty, and the last
    // two form the port: " 4 , 1 " gives 4 * 256 + 1 = 1025. Each of these two must be a number
    // from 0 to 255, and a port of 0 is refused.
    const std::vector<PasvCase> cases = {
        {"227 Entering Passive Mode (192,168,1,2,19,137)", 5001},
        {"227 Entering Passive Mode (10,0,0,1,19,137).", 5001},
        {"227 =127,0,0,1,0,21 (1,2,3,4,255,255)", 65535},
        {"227 Passive (127,0,0,1, 4 , 1 )", 1025},
        {"227 Passive (999,x,,,0,1)", 1},  // the address numbers are never read
        {"227 Entering Passive Mode 127,0,0,1,19,137", std::nullopt},
        {"227 Entering Passive Mode (127,0,0,1,19)", std::nullopt},
        {"227 Entering Passive Mode (127,0,0,1,19,137", std::nullopt},
        {"227 Entering Passive Mode (127,0,0,1,x,137)", std::nullopt},
        {"227 Entering Passive Mode (127,0,0,1,19,)", std::nullopt},
        {"227 Entering Passive Mode (127,0,0,1,256,1)", std::nullopt},
        {"227 Entering Passive Mode (127,0,0,1,-1,1)", std::nullopt},
        {"227 Entering Passive Mode (127,0,0,1,0,0)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PasvReplyPort(c.reply), c.port) << c.reply;
}

struct StatisticsCase {
    std::int64_t count;
    std::uint32_t elapsedMs;
    std::string text;
};

TEST(EpsvReplyPort, TakesThePortBetweenTheDelimiters) {
    // The delimiter may be another character than "|", as "!" shows, but not a digit: "(11164461)"
    // would otherwise read as 6446 between ones. The port must be from 1 to 65535, follow three
    // delimiters with nothing between them, and have no blank before it.
    const std::vector<PasvCase> cases = {
        {"229 Entering Extended Passive Mode (|||6446|)", 6446},
        {"229 Entering extended passive mode (!!!65535!).", 65535},
        {"229 (|||1|)", 1},
        {"229 Entering Extended Passive Mode (|||0|)", std::nullopt},
        {"229 Entering Extended Passive Mode (|||65536|)", std::nullopt},
        {"229 Entering Extended Passive Mode (|2|::1|6446|)", std::nullopt},  // no address may be named
        {"229 Entering Extended Passive Mode (|||6446)", std::nullopt},
        {"229 Entering Extended Passive Mode (||6446|)", std::nullopt},
        {"229 Entering Extended Passive Mode (11164461)", std::nullopt},  // a digit cannot delimit
        {"229 Entering Extended Passive Mode (||| 6446|)", std::nullopt},
        {"229 Entering Extended Passive Mode", std::nullopt},
    };
    for (const PasvCase& c : cases) EXPECT_EQ(EpsvReplyPort(c.reply), c.port) << c.reply;
    // One call serves both reply forms, so code that has sent either EPSV or PASV can read the
    // port without choosing a parser itself.
    EXPECT_EQ(PassiveReplyPort("229 Extended (|||6446|)"), 6446);
    EXPECT_EQ(PassiveReplyPort("227 Entering Passive Mode (127,0,0,1,19,137)"), 5001);
}

TEST(EprtCommandText, NamesTheFamilyTheAddressAndThePort) {
    // The family number is 2 for IPv6 and 1 for IPv4. The port is one decimal number here, not the
    // two bytes of PORT.
    EXPECT_EQ(EprtCommandText("::1", true, 5282), "EPRT |2|::1|5282|");
    EXPECT_EQ(EprtCommandText("2001:db8::7", true, 65535), "EPRT |2|2001:db8::7|65535|");
    EXPECT_EQ(EprtCommandText("192.0.2.7", false, 21), "EPRT |1|192.0.2.7|21|");
}

TEST(TransferStatisticsText, KeepsTheWordingAndTheRounding) {
    // Seconds are cut, not rounded, and a rate needs at least one byte and 100 ms. Up to 32767
    // bytes the product comes first: 32767 * 1000 / 999 = 32799. From 32768 on the division does:
    // 32768 / 999 = 32, times 1000 = 32000. Swapping the order would change the expected text.
    const std::vector<StatisticsCase> cases = {
        {900, 2000, "900 bytes received/sent in 2 seconds (450 Bytes/sec)"},
        {0, 0, "0 bytes received/sent in 0 seconds"},
        {0, 1500, "0 bytes received/sent in 1 seconds"},           // no bytes, no rate
        {1000000, 1, "1000000 bytes received/sent in 0 seconds"},  // too short to rate
        {100000, 99, "100000 bytes received/sent in 0 seconds"},
        {100000, 100, "100000 bytes received/sent in 0 seconds (1000000 Bytes/sec)"},
        {32767, 999, "32767 bytes received/sent in 0 seconds (32799 Bytes/sec)"},
        {32768, 999, "32768 bytes received/sent in 0 seconds (32000 Bytes/sec)"},
        // 64-bit: a 5 GiB transfer keeps its true count and rate.
        {5368709120, 10000, "5368709120 bytes received/sent in 10 seconds (536870000 Bytes/sec)"},
    };
    for (const auto& c : cases) EXPECT_EQ(TransferStatisticsText(c.count, c.elapsedMs), c.text);
}

// Runs the conversion over `input` cut into pieces of `inStep` bytes with an
// output of `outSize` bytes at a time, as the upload does.
std::string Convert(const std::string& input, std::size_t inStep, std::size_t outSize, std::size_t* largest) {
    std::string wire;
    // Lives across the pieces: with a step of one byte, CR and LF arrive in separate calls, and
    // only this flag tells the second call that its LF already has a CR. Started afresh for each
    // piece, it would let "\r\n" become "\r\r\n".
    bool previousWasCR = false;
    std::vector<char> out(outSize);
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t piece = std::min(inStep, input.size() - at);
        const auto done = ToNetworkLineEnds({input.data() + at, piece}, out, previousWasCR);
        // A call that consumes nothing would leave the loop at the same place for good. The output
        // must therefore hold at least two bytes, the room an added CR LF needs.
        EXPECT_GT(done.consumed, 0u);
        wire.append(out.data(), done.produced);
        *largest = std::max(*largest, done.produced);
        // A full output can stop the call before the end of the piece, so the next piece starts at
        // the first byte not consumed.
        at += done.consumed;
    }
    return wire;
}

TEST(ToNetworkLineEnds, SendsEveryBareLfAsCrLf) {
    struct Case {
        std::string file, wire;
    };
    // Only an LF without a CR before it gains one. A lone CR passes unchanged, and "\r\r\n" stays
    // as it is because its LF already follows a CR.
    const std::vector<Case> cases = {
        {"", ""},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"mixed\r\nends\nhere\r\r\n", "mixed\r\nends\r\nhere\r\r\n"},
        {"lone\rcr", "lone\rcr"},
    };
    for (const auto& c : cases) {
        // Steps of one and two bytes put piece borders inside line ends, and outputs of two and
        // three bytes leave too little room for an added pair. The wire bytes must be the same for
        // each combination.
        for (std::size_t inStep : {1u, 2u, 1514u}) {
            for (std::size_t outSize : {2u, 3u, 1514u}) {
                // Convert only ever raises this value, so it has to start at zero for each
                // combination.
                std::size_t largest = 0;
                EXPECT_EQ(Convert(c.file, inStep, outSize, &largest), c.wire) << "in " << inStep << " out " << outSize;
                EXPECT_LE(largest, outSize);
            }
        }
    }
}

TEST(ToNetworkLineEnds, FillsTheChunkButNeverSplitsTheAddedCrLf) {
    // After 1513 plain bytes a single byte of the 1514-byte output is free, one too few for CR LF.
    const std::string file(1513, 'x');
    bool previousWasCR = false;
    std::vector<char> out(1514);
    const std::string withLf = file + "\n";
    auto done = ToNetworkLineEnds(withLf, out, previousWasCR);
    EXPECT_EQ(done.consumed, 1513u);  // the CR LF would not fit: it waits for the next chunk
    EXPECT_EQ(done.produced, 1513u);
    // Only the LF is left for this call, and it comes out as two bytes at the start of the next
    // chunk.
    done = ToNetworkLineEnds(std::string_view(withLf).substr(1513), out, previousWasCR);
    EXPECT_EQ(std::string(out.data(), done.produced), "\r\n");
}

}  // namespace
}  // namespace ftp
