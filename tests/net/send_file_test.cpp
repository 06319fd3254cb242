// SendFile: ranges of a file handed to the socket straight from the file,
// queued and ordered as Send's bytes are, against a plain peer that reads
// only once the range has had to wait in the socket.

#include "net/socket_errors.h"
#include "net/wsocket.h"
#include "tests/net/loopback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace net {
namespace {

using net_test::ConnectSocket;
using net_test::PatternBytes;
using net_test::PlainListener;
using net_test::ReadToEnd;
using net_test::TurnEventLoop;
using net_test::UniqueFd;
using net_test::WaitUntil;

// Far more than the system buffers of both ends hold while the peer does not
// read.
const std::string& Content() {
    static const std::string bytes = PatternBytes(16 * 1024 * 1024 + 13);
    return bytes;
}

// A file of the test holding `bytes`, open for reading; removed at the end.
class TestFile {
public:
    explicit TestFile(const std::string& bytes) {
        char path[] = "/tmp/dravik-send-file-XXXXXX";
        fd_ = UniqueFd(::mkstemp(path));
        path_ = path;
        EXPECT_GE(fd_.Get(), 0);
        EXPECT_EQ(::write(fd_.Get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    ~TestFile() { std::filesystem::remove(path_); }
    int Fd() const { return fd_.Get(); }
    void Truncate(off_t size) { EXPECT_EQ(::ftruncate(fd_.Get(), size), 0); }
    // Puts another file under the descriptor's number, as a close and a new
    // open would: a socket that read through the caller's number now would
    // send that file's bytes.
    void ReuseTheNumber() {
        const UniqueFd zeros(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(::dup3(zeros.Get(), fd_.Get(), O_CLOEXEC), fd_.Get());
    }

private:
    std::string path_;
    UniqueFd fd_;
};

// Reads to the end of data, then ends the connection in order.
std::future<std::string> ReadThenClose(UniqueFd& peer) {
    return std::async(std::launch::async, [fd = peer.Release()] {
        UniqueFd own(fd);
        return ReadToEnd(own.Get());
    });
}

std::size_t OpenDescriptors() {
    const std::filesystem::directory_iterator all("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(all), end(all)));
}

struct Sender {
    Sender() {
        socket.OnDataSent = [this](TWSocket* s, std::uint16_t) {
            EXPECT_FALSE(insideCall);
            ++dataSent;
            s->EndSending();
        };
        socket.OnSessionClosed = [this](TWSocket*, std::uint16_t e) { closes.push_back(e); };
    }
    bool WaitForClose() {
        return WaitUntil([this] { return !closes.empty(); });
    }

    TWSocket socket;
    bool insideCall = false;
    int dataSent = 0;
    std::vector<std::uint16_t> closes;
};

// The range goes after the bytes sent before it, through a descriptor of the
// socket's own once the caller's is closed and its number reused, and bytes
// sent behind it follow it; one OnDataSent for the whole run, from the event
// loop.
TEST(SendFile, RangeLargerThanTheBuffersArrivesWholeAndInOrder) {
    const std::string head = "bytes sent before the range";
    const std::string tail = "bytes sent behind it";
    const off_t offset = 5;
    const std::size_t count = Content().size() - 5 - 3;
    for (const bool bytesBehind : {false, true}) {
        TestFile file(Content());
        PlainListener listener;
        Sender sender;
        UniqueFd peer = ConnectSocket(sender.socket, listener);
        sender.insideCall = true;
        ASSERT_EQ(sender.socket.SendStr(head), static_cast<std::ptrdiff_t>(head.size()));
        ASSERT_EQ(sender.socket.SendFile(file.Fd(), offset, count), static_cast<std::ptrdiff_t>(count));
        if (bytesBehind) {
            ASSERT_EQ(sender.socket.SendStr(tail), static_cast<std::ptrdiff_t>(tail.size()));
        }
        sender.insideCall = false;
        file.ReuseTheNumber();
        TurnEventLoop();
        EXPECT_EQ(sender.dataSent, 0) << "the peer reads nothing yet: the range waits in the socket";

        auto received = ReadThenClose(peer);
        ASSERT_TRUE(sender.WaitForClose());
        EXPECT_EQ(sender.closes, std::vector<std::uint16_t>{0}) << "bytes behind: " << bytesBehind;
        EXPECT_EQ(sender.dataSent, 1);
        const std::string expected = head + Content().substr(offset, count) + (bytesBehind ? tail : "");
        const std::string got = received.get();
        EXPECT_TRUE(got == expected) << "bytes behind: " << bytesBehind << "; " << got.size() << " of "
                                     << expected.size() << " bytes arrived";
    }
}

// A file that ends before its range: what it has goes out, then the
// connection ends with FILE_E_SHORT and no OnDataSent, whether the file was
// cut while the range waited in the socket or before the call.
TEST(SendFile, FileThatEndsBeforeTheRangeEndsTheConnectionSayingSo) {
    const off_t cut = 8 * 1024 * 1024;
    for (const bool cutBeforeTheCall : {false, true}) {
        TestFile file(Content());
        PlainListener listener;
        Sender sender;
        UniqueFd peer = ConnectSocket(sender.socket, listener);
        if (cutBeforeTheCall) {
            file.Truncate(cut);
            EXPECT_EQ(sender.socket.SendFile(file.Fd(), cut, 100), -1);
            EXPECT_EQ(sender.socket.LastError(), FILE_E_SHORT);
            EXPECT_TRUE(sender.closes.empty()) << "reported from the event loop";
        } else {
            ASSERT_EQ(sender.socket.SendFile(file.Fd(), 0, Content().size()),
                      static_cast<std::ptrdiff_t>(Content().size()));
            file.Truncate(cut);
        }
        auto received = ReadThenClose(peer);
        ASSERT_TRUE(sender.WaitForClose());
        EXPECT_EQ(sender.closes, std::vector<std::uint16_t>{FILE_E_SHORT}) << "cut before: " << cutBeforeTheCall;
        EXPECT_EQ(sender.dataSent, 0);
        const std::string got = received.get();
        EXPECT_TRUE(got == (cutBeforeTheCall ? "" : Content().substr(0, cut))) << got.size() << " bytes arrived";
    }
}

// Close hands over what the system takes and says that the rest stayed
// behind; the socket's own descriptor of the file goes with it.
TEST(SendFile, CloseWithARangeQueuedSaysSoAndKeepsNoDescriptor) {
    TestFile file(Content());
    PlainListener listener;
    Sender sender;
    const UniqueFd peer = ConnectSocket(sender.socket, listener);  // never reads
    const std::size_t before = OpenDescriptors();
    ASSERT_EQ(sender.socket.SendFile(file.Fd(), 0, Content().size()), static_cast<std::ptrdiff_t>(Content().size()));
    EXPECT_EQ(OpenDescriptors(), before + 1) << "the queued range holds a descriptor of its own";
    sender.socket.Close();
    EXPECT_EQ(sender.closes, std::vector<std::uint16_t>{WSAECONNABORTED});
    EXPECT_EQ(OpenDescriptors(), before - 1) << "the socket's handle and the range's descriptor are closed";
}

TEST(SendFile, RefusedOnceTlsHasStartedAndForABadDescriptor) {
    TestFile file(Content());
    PlainListener listener;
    TWSocket socket;
    const UniqueFd peer = ConnectSocket(socket, listener);
    EXPECT_EQ(socket.SendFile(-1, 0, 10), -1);
    EXPECT_EQ(socket.LastError(), WSAEINVAL);
    TlsClientSettings settings;
    settings.hostName = "127.0.0.1";
    socket.StartTls(settings);
    EXPECT_EQ(socket.SendFile(file.Fd(), 0, 10), -1);
    EXPECT_EQ(socket.LastError(), WSAEOPNOTSUPP);
    EXPECT_EQ(socket.State(), wsConnected) << "a refusal leaves the connection as it was";
    TWSocket closed;
    EXPECT_EQ(closed.SendFile(file.Fd(), 0, 10), -1);
    EXPECT_EQ(closed.LastError(), WSAENOTCONN);
}

}  // namespace
}  // namespace net
