/*
 * Drives TWSocket over loopback through refused and invalid connects, listening and adopting an
 * accepted handle, receiving, and sends larger than the system buffers. A test installs handlers
 * that write to its local variables, starts an operation, then waits in WaitUntil until those
 * variables or the socket's state show the outcome. Checks placed straight after a call, before
 * that wait, pin down what is reported inside the call and what comes later. For big transfers the
 * peer reads on its own thread, since the test's thread is busy with the socket.
 */
#include "net/socket_errors.h"
#include "net/wsocket.h"
#include "tests/net/loopback.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace net {
namespace {

using net_test::ConnectSocket;
using net_test::PatternBytes;
using net_test::PlainListener;
using net_test::ReadToEnd;
using net_test::UniqueFd;
using net_test::WaitUntil;

using EventLog = std::vector<std::pair<std::string, std::uint16_t>>;

// Both handlers append to one log, so a test can compare the order of the events as well as their
// error codes. The log is captured by reference and must outlive the events.
void RecordConnectAndClose(TWSocket& socket, EventLog& log) {
    socket.OnSessionConnected = [&log](TWSocket*, std::uint16_t e) { log.emplace_back("connected", e); };
    socket.OnSessionClosed = [&log](TWSocket*, std::uint16_t e) { log.emplace_back("closed", e); };
}

// Appends whatever arrives on socket to text.
void CollectInto(TWSocket& socket, std::string& text) {
    // Takes at most 512 bytes per event; an empty or failed receive adds nothing.
    socket.OnDataAvailable = [&text](TWSocket* s, std::uint16_t) {
        char buffer[512];
        const std::ptrdiff_t n = s->Receive(buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    };
}

// The log is still empty when Connect returns, so even an immediate refusal is reported later.
// Both entries then carry the same error.
TEST(Connect, RefusedReportsTheErrorThenClosesItself) {
    PlainListener notListening(false);
    TWSocket socket;
    EventLog log;
    RecordConnectAndClose(socket, log);
    socket.SetAddr("127.0.0.1");
    socket.SetPort(notListening.PortText());
    socket.Connect();
    EXPECT_EQ(socket.State(), wsConnecting);
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(WaitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (EventLog{{"connected", WSAECONNREFUSED}, {"closed", WSAECONNREFUSED}}));
    EXPECT_EQ(socket.State(), wsClosed);
    EXPECT_EQ(socket.LastError(), WSAECONNREFUSED);
}

TEST(Connect, HandlerThatClosesAfterAFailureHearsTheCloseOnce) {
    PlainListener notListening(false);
    TWSocket socket;
    EventLog log;
    RecordConnectAndClose(socket, log);
    // Replaces only the connected handler; the closed one from RecordConnectAndClose stays. Close
    // reports from inside the call, so "closed" lands before "close returned", and with 0 because
    // the handler itself asked for the close.
    socket.OnSessionConnected = [&log](TWSocket* s, std::uint16_t e) {
        log.emplace_back("connected", e);
        s->Close();
        log.emplace_back("close returned", 0);
    };
    socket.SetAddr("127.0.0.1");
    socket.SetPort(notListening.PortText());
    socket.Connect();
    ASSERT_TRUE(WaitUntil([&] { return log.size() == 3; }));
    // Three entries already satisfied the wait; another turn gives a second close report the
    // chance to show up.
    net_test::TurnEventLoop();
    EXPECT_EQ(log, (EventLog{{"connected", WSAECONNREFUSED}, {"closed", 0}, {"close returned", 0}}));
}

TEST(Connect, BadSettingsRaiseAndLeaveTheSocketClosed) {
    // Where the port is not what is wrong it is one of ours, so a bad setting
    // taken by mistake reaches only this listener.
    const PlainListener ours;
    const std::string ourPort = ours.PortText();
    // A null port stands for the listener's own port. The rows with a port text test the port
    // itself, such as 70000, which is above the 65535 limit.
    const struct {
        const char* proto;
        const char* addr;
        const char* port;
    } cases[] = {
        {"udp", "127.0.0.1", nullptr}, {"tcp", "localhost", nullptr},           {"tcp", "127.0.0.1", "0"},
        {"tcp", "127.0.0.1", "70000"}, {"tcp", "127.0.0.1", "no-such-service"}, {"tcp", "", nullptr},
    };
    for (const auto& c : cases) {
        const std::string port = c.port ? c.port : ourPort;
        // A fresh socket for each row, so no setting carries over from the row before.
        TWSocket socket;
        socket.SetProto(c.proto);
        socket.SetAddr(c.addr);
        socket.SetPort(port);
        EXPECT_THROW(socket.Connect(), ESocketException) << c.proto << ' ' << c.addr << ' ' << port;
        EXPECT_EQ(socket.State(), wsClosed);
    }
}

TEST(Connect, ProtoIgnoresLetterCaseAndAnOpenSocketRefusesAnother) {
    TWSocket socket;
    socket.SetProto("TCP");
    PlainListener listener;
    EXPECT_NO_THROW(ConnectSocket(socket, listener));
    EXPECT_THROW(socket.Connect(), ESocketException);  // not closed
}

TEST(Listen, PortInUseRaisesWithTheError) {
    PlainListener taken;
    TWSocket socket;
    socket.SetAddr("127.0.0.1");
    socket.SetPort(taken.PortText());
    try {
        socket.Listen();
        // FAIL leaves the test, so the checks after the catch run only when Listen threw.
        FAIL() << "no exception";
    } catch (const ESocketException& e) {
        EXPECT_NE(std::string(e.what()).find("Address already in use"), std::string::npos) << e.what();
    }
    EXPECT_EQ(socket.LastError(), WSAEADDRINUSE);
    EXPECT_EQ(socket.State(), wsClosed);
}

// The active-mode data connection: listen on a chosen port, accept, close the
// listener and adopt the accepted handle in the same socket.
TEST(Listen, AcceptAndDupCarryDataBothWays) {
    TWSocket data;
    data.SetAddr("127.0.0.1");
    // Port 0 lets the system choose a free port; GetSockName then tells which one the peer must
    // connect to.
    data.SetPort("0");
    data.Listen();
    ASSERT_EQ(data.State(), wsListening);
    sockaddr_in local{};
    ASSERT_TRUE(data.GetSockName(local));
    ASSERT_NE(ntohs(local.sin_port), 0);

    int listenerClosed = 0;
    data.OnSessionClosed = [&](TWSocket*, std::uint16_t) { ++listenerClosed; };
    // The order matters. The connection is accepted while the listener is still open, and Close
    // then frees the socket for Dup. Close fires OnSessionClosed during the call, which counts the
    // listener's end; dropping the handler afterwards keeps the data connection's own end out of
    // the count. The linger settings come before Dup, and the getsockopt check below expects them
    // on the adopted handle.
    data.OnSessionAvailable = [&](TWSocket* s, std::uint16_t) {
        const TSocketHandle h = s->Accept();
        s->Close();
        s->OnSessionClosed = nullptr;
        s->SetLingerOnOff(wsLingerOn);
        s->SetLingerTimeout(10);
        s->Dup(h);
    };

    TWSocket peer;
    peer.SetAddr("127.0.0.1");
    peer.SetPort(std::to_string(ntohs(local.sin_port)));
    peer.Connect();
    ASSERT_TRUE(WaitUntil([&] { return data.State() == wsConnected && peer.State() == wsConnected; }));
    EXPECT_EQ(listenerClosed, 1);
    EXPECT_EQ(data.GetPeerAddr(), "127.0.0.1");

    // Asks the system rather than the socket object, so this proves that the option reached the
    // handle.
    linger applied{};
    socklen_t length = sizeof applied;
    ASSERT_EQ(getsockopt(data.Handle(), SOL_SOCKET, SO_LINGER, &applied, &length), 0);
    EXPECT_EQ(applied.l_onoff, 1);
    EXPECT_EQ(applied.l_linger, 10);

    std::string atData, atPeer;
    CollectInto(data, atData);
    CollectInto(peer, atPeer);
    peer.SendStr("STOR file.txt\r\n");
    data.SendStr("150 Opening data connection\r\n");
    // 15 and 29 are the full lengths of the two lines, CR and LF included. Waiting for sizes
    // allows for data that arrives in pieces.
    ASSERT_TRUE(WaitUntil([&] { return atData.size() == 15 && atPeer.size() == 29; }));
    EXPECT_EQ(atData, "STOR file.txt\r\n");
    EXPECT_EQ(atPeer, "150 Opening data connection\r\n");
}

// A port is taken again while the last connection on it waits out
// TIME_WAIT, as every active-mode data port does for a minute.
TEST(Listen, APortIsTakenAgainInTimeWait) {
    const auto listenOn = [](TWSocket& socket, const std::string& port) {
        socket.SetAddr("127.0.0.1");
        socket.SetPort(port);
        socket.Listen();
    };
    TWSocket listener;
    listenOn(listener, "0");
    sockaddr_in local{};
    ASSERT_TRUE(listener.GetSockName(local));
    const std::string port = std::to_string(ntohs(local.sin_port));
    const UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // This blocking connect succeeds before Accept is called, because the system completes the
    // handshake for a listening socket by itself.
    ASSERT_EQ(::connect(client.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    TSocketHandle accepted = kInvalidSocket;
    // Accept gives kInvalidSocket while no connection is pending, so the predicate retries and
    // keeps the first real handle.
    ASSERT_TRUE(WaitUntil([&] { return (accepted = listener.Accept()) != kInvalidSocket; }));
    ::close(accepted);  // first: this side's end of it waits in TIME_WAIT
    // A result of 0 is the end of the stream, so the close above has reached the client. The port
    // text was taken earlier, so local can serve as the receive buffer.
    ASSERT_EQ(::recv(client.Get(), &local, 1, 0), 0);
    listener.Close();

    TWSocket again;
    EXPECT_NO_THROW(listenOn(again, port));
    EXPECT_EQ(again.State(), wsListening);
}

TEST(Listen, DupOfSomethingThatIsNoSocketRaises) {
    TWSocket socket;
    EXPECT_THROW(socket.Dup(kInvalidSocket), ESocketException);
    EXPECT_EQ(socket.State(), wsClosed);
}

TEST(Receive, NothingPendingIsWouldBlockAndClosedIsNotConnected) {
    PlainListener listener;
    TWSocket socket;
    const UniqueFd peer = ConnectSocket(socket, listener);
    char byte;
    // An open connection without data fails with would-block, which a caller may retry; after
    // Close, receiving and sending both fail with not-connected.
    EXPECT_LT(socket.Receive(&byte, 1), 0);
    EXPECT_EQ(socket.LastError(), WSAEWOULDBLOCK);
    socket.Close();
    EXPECT_LT(socket.Receive(&byte, 1), 0);
    EXPECT_EQ(socket.LastError(), WSAENOTCONN);
    EXPECT_LT(socket.SendStr("x"), 0);
    EXPECT_EQ(socket.LastError(), WSAENOTCONN);
}

// A peer that reads until the end of data on a thread of its own, so that the
// socket under test meets a full send buffer.
class ReadingPeer {
public:
    // Members are initialised in the order of their declaration, so thread_ must stay last: the
    // thread uses fd_ and received_ as soon as it starts.
    explicit ReadingPeer(UniqueFd fd) : fd_(std::move(fd)), thread_([this] { received_ = ReadToEnd(fd_.Get()); }) {}
    // Destroying a joinable std::thread ends the program, so a test that never called Received
    // joins here. The join lasts until the peer's stream ends.
    ~ReadingPeer() {
        if (thread_.joinable()) thread_.join();
    }
    // The join makes received_ complete before it is read. Call it once only, as a second join
    // throws.
    const std::string& Received() {
        thread_.join();
        return received_;
    }

private:
    UniqueFd fd_;
    std::string received_;
    std::thread thread_;
};

TEST(Send, LargeBufferArrivesWholeWithOneOnDataSentFromTheEventLoop) {
    PlainListener listener;
    TWSocket socket;
    ReadingPeer peer(ConnectSocket(socket, listener));
    const std::string file = PatternBytes(16 << 20);
    // True only while Send runs, so an OnDataSent fired from within the call fails the test.
    bool insideSend = false;
    int sent = 0;
    socket.OnDataSent = [&](TWSocket* s, std::uint16_t error) {
        EXPECT_FALSE(insideSend);
        EXPECT_EQ(error, 0);
        ++sent;
        s->Close();
    };
    insideSend = true;
    // The full 16 MiB is accepted at once; what the system cannot take yet stays queued and goes
    // out from the event loop.
    EXPECT_EQ(socket.Send(file.data(), file.size()), static_cast<std::ptrdiff_t>(file.size()));
    insideSend = false;
    ASSERT_TRUE(WaitUntil([&] { return socket.State() == wsClosed; }));
    EXPECT_EQ(sent, 1);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes.
    EXPECT_TRUE(peer.Received() == file);
}

// A close that has to leave queued bytes behind does not report the end of
// the connection as a success.
TEST(Send, CloseThatLeavesQueuedBytesBehindSaysSo) {
    PlainListener listener;
    TWSocket socket;
    const UniqueFd peer = ConnectSocket(socket, listener);  // never reads
    std::vector<std::uint16_t> closes;
    socket.OnSessionClosed = [&](TWSocket*, std::uint16_t error) { closes.push_back(error); };
    const std::string file = PatternBytes(32 << 20);  // more than the system buffers on both ends
    ASSERT_EQ(socket.Send(file.data(), file.size()), static_cast<std::ptrdiff_t>(file.size()));
    // No event loop turn lies between Send and Close, so the queue cannot drain. The error is
    // recorded by the time Close returns.
    socket.Close();
    EXPECT_EQ(closes, std::vector<std::uint16_t>{WSAECONNABORTED});
    EXPECT_EQ(socket.LastError(), WSAECONNABORTED);
}

// The upload's pattern: one chunk of at most 1514 bytes at a time, the next
// one sent from OnDataSent.
TEST(Send, ChunkPerOnDataSentNeverRecursesAndLosesNothing) {
    PlainListener listener;
    TWSocket socket;
    ReadingPeer peer(ConnectSocket(socket, listener));
    const std::string file = PatternBytes(3'000'000);
    std::size_t offset = 0;
    int depth = 0;
    int maxDepth = 0;
    // A Send that called this handler directly would raise depth to 2. With 3,000,000 bytes, 1981
    // full chunks leave 766 for the last one; the call after that finds n at 0 and closes.
    socket.OnDataSent = [&](TWSocket* s, std::uint16_t) {
        maxDepth = std::max(maxDepth, ++depth);
        const std::size_t n = std::min<std::size_t>(1514, file.size() - offset);
        if (n == 0) {
            s->Close();
        } else {
            s->Send(file.data() + offset, n);
            // Advanced only after Send, which relies on the handler not being re-entered: a nested
            // call would send the same chunk again. The first chunk, sent outside the handler,
            // relies on the same.
            offset += n;
        }
        --depth;
    };
    socket.Send(file.data(), 1514);
    offset = 1514;
    ASSERT_TRUE(WaitUntil([&] { return socket.State() == wsClosed; }));
    EXPECT_EQ(maxDepth, 1);
    EXPECT_TRUE(peer.Received() == file);
}

}  // namespace
}  // namespace net
