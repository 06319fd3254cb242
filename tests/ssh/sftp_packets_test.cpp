/*
 * Pins the SFTP packet code to exact bytes without a server or a connection. Requests are written
 * into a string and compared with hand-made packets, and hand-made replies are parsed and compared
 * field by field. Requests carry the four length bytes in front, while the replies given to the
 * parsers begin after them, so a reader of the stream has to find the packet's end with
 * WholePacketLength first.
 */
#include "ssh/sftp_packets.h"

#include <gtest/gtest.h>

#include <functional>

namespace ssh::sftp {
namespace {

// Builds the string byte by byte, so zeros stay in it and values above 127, such as 0xab, can be
// listed as plain ints.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (const int b : bytes) out += static_cast<char>(b);
    return out;
}

TEST(SftpPackets, WritesEachRequestAsTheDraftLaysItOut) {
    struct Case {
        const char* what;
        std::function<void(RequestWriter&)> write;
        std::string expected;
    };
    // The leading length does not count its own four bytes. For stat it is 11: 1 for the type, 4
    // for the id, 4 for the path's length and 2 for "ab". In the open request, 0x1a is write 2,
    // create 8 and truncate 16 together.
    const Case cases[] = {
        {"init", [](RequestWriter& w) { w.Init(); }, Bytes({0, 0, 0, 5, 1, 0, 0, 0, 3})},
        {"stat", [](RequestWriter& w) { w.PathRequest(Type::Stat, 7, "ab"); },
         Bytes({0, 0, 0, 11, 17, 0, 0, 0, 7, 0, 0, 0, 2, 'a', 'b'})},
        {"open for writing, truncated",
         [](RequestWriter& w) { w.Open(1, "f", kOpenWrite | kOpenCreate | kOpenTruncate); },
         Bytes({0, 0, 0, 18, 3, 0, 0, 0, 1, 0, 0, 0, 1, 'f', 0, 0, 0, 0x1a, 0, 0, 0, 0})},
        {"rename", [](RequestWriter& w) { w.Rename(2, "a", "b"); },
         Bytes({0, 0, 0, 15, 18, 0, 0, 0, 2, 0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b'})},
        {"setstat with the times",
         [](RequestWriter& w) {
             // Protocol version 3 has one flag, 8, for the access and modification times together.
             // Setting modifyTime alone therefore writes the same four bytes twice.
             Attributes times;
             times.modifyTime = 0x01020304;
             w.Setstat(3, "f", times);
         },
         Bytes({0, 0, 0, 22, 9, 0, 0, 0, 3, 0, 0, 0, 1, 'f', 0, 0, 0, 8, 1, 2, 3, 4, 1, 2, 3, 4})},
        {"posix-rename",
         [](RequestWriter& w) {
             w.Extended(4, "posix-rename@openssh.com", {"a", "b"});
         },
         Bytes({0, 0, 0, 43, 200, 0, 0, 0, 4, 0, 0, 0, 24}) + "posix-rename@openssh.com" +
             Bytes({0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b'})},
    };
    for (const Case& c : cases) {
        std::string out;
        RequestWriter writer(out);
        c.write(writer);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(SftpPackets, AWriteLeavesRoomForItsDataAtItsOffset) {
    std::string out = "x";  // what was queued before
    // Write returns the data's index in the whole buffer, counted with what was queued before: 1
    // byte of "x" and 26 of header give 27. The packet's length, 25, includes the 3 data bytes
    // already. The offset needs 64 bits and is sent as the two words 1 and 2.
    const std::size_t data = RequestWriter(out).Write(9, "h", 0x100000002ull, 3);
    out.replace(data, 3, "abc");
    EXPECT_EQ(out,
              "x" + Bytes({0, 0, 0, 25, 6, 0, 0, 0, 9, 0, 0, 0, 1, 'h', 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}) + "abc");
}

TEST(SftpPackets, ReadsRepliesAndRefusesBrokenOnes) {
    const auto status = ParseReply(Bytes({101, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 2, 'n', 'o', 0, 0, 0, 0}));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->id, 5u);
    EXPECT_EQ(status->status, Status::NoSuchFile);
    EXPECT_EQ(status->message, "no");

    // A status of the oldest servers, without its message.
    const auto terse = ParseReply(Bytes({101, 0, 0, 0, 6, 0, 0, 0, 0}));
    ASSERT_TRUE(terse);
    EXPECT_EQ(terse->status, Status::Ok);

    // The flags 0x0f announce size, owner ids, permissions and times. The ids 1 and 2 must be
    // stepped over to reach the permissions, and the modification time 10 comes after the access
    // time 9.
    const auto attrs = ParseReply(Bytes({105, 0, 0, 0, 1, 0, 0, 0, 0x0f, 0,    0, 0, 0, 0, 0, 1, 0, 0, 0,
                                         0,   1, 0, 0, 0, 2, 0, 0, 0x41, 0xed, 0, 0, 0, 9, 0, 0, 0, 10}));
    ASSERT_TRUE(attrs);
    EXPECT_EQ(attrs->attributes.size, 256u);
    EXPECT_EQ(attrs->attributes.permissions, 0x41edu);
    EXPECT_EQ(attrs->attributes.modifyTime, 10u);

    // One name follows the count, then an empty long name and attributes without any flag set.
    const auto name = ParseReply(Bytes({104, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, '/', 'w', 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->name, "/w");

    // A length or flag that promises more than the packet holds must give no reply at all, not one
    // filled in half. The handle, for example, claims 9 bytes and has 1.
    for (const std::string& broken : {Bytes({105, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}),  // size cut short
                                      Bytes({104, 0, 0, 0, 2, 0, 0, 0, 0}),        // a name reply naming nothing
                                      Bytes({102, 0, 0, 0, 3, 0, 0, 0, 9, 'h'}),   // a handle longer than the packet
                                      Bytes({99, 0, 0, 0, 3})})                    // no such reply
        EXPECT_FALSE(ParseReply(broken));
}

TEST(SftpPackets, ReadsTheServersVersionAndExtensions) {
    // Extensions come as pairs of name and data. The data of check-file is empty here and it still
    // counts as offered: the name decides.
    const auto version = ParseVersion(Bytes({2, 0, 0, 0, 3, 0, 0, 0, 24}) + "posix-rename@openssh.com" +
                                      Bytes({0, 0, 0, 1, '1', 0, 0, 0, 10}) + "check-file" + Bytes({0, 0, 0, 0}));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->version, 3u);
    EXPECT_TRUE(version->Offers("posix-rename@openssh.com"));
    EXPECT_TRUE(version->Offers("check-file"));
    EXPECT_FALSE(version->Offers("limits@openssh.com"));
}

TEST(SftpPackets, FindsWholePacketsOnly) {
    EXPECT_FALSE(WholePacketLength(Bytes({0, 0, 0}), 100));
    EXPECT_FALSE(WholePacketLength(Bytes({0, 0, 0, 2, 1}), 100));
    // The result includes the four length bytes, so a length of 2 gives 6 and the seventh byte is
    // left for the next packet. Below, 256 exceeds the limit of 100 and gives 0 before the body
    // has come, and so does a length of 0.
    EXPECT_EQ(WholePacketLength(Bytes({0, 0, 0, 2, 1, 2, 3}), 100), 6u);
    EXPECT_EQ(WholePacketLength(Bytes({0, 0, 1, 0}), 100), 0u);  // longer than any server sends
    EXPECT_EQ(WholePacketLength(Bytes({0, 0, 0, 0}), 100), 0u);
}

TEST(SftpPackets, ReadsACheckFileReply) {
    // The hash is raw bytes up to the end of the reply, with no length of its own. A reply that
    // ends after the algorithm has no hash and is refused.
    const auto reply =
        ParseCheckFileReply(Bytes({0, 0, 0, 10}) + "check-file" + Bytes({0, 0, 0, 6}) + "sha256" + Bytes({0xab, 0xcd}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->algorithm, "sha256");
    EXPECT_EQ(reply->hash, Bytes({0xab, 0xcd}));
    EXPECT_FALSE(ParseCheckFileReply(Bytes({0, 0, 0, 10}) + "check-file" + Bytes({0, 0, 0, 6}) + "sha256"));
}

}  // namespace
}  // namespace ssh::sftp
