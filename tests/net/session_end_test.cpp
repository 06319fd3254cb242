/*
 * Ends a connection in different ways and checks that the socket reports it with one
 * OnSessionClosed and the right code. Each way is a small function that sets off the end on a
 * ConnectedSocket and tells whether the event must already have fired. The parameterized test runs
 * it, waits for the event, closes once more and turns the loop to catch a second one. The
 * remaining tests cover what the peer sees, data still on its way, and a socket destroyed outside
 * or inside its handler.
 */
#include "net/socket_errors.h"
#include "net/wsocket.h"
#include "tests/net/loopback.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace net {
namespace {

using net_test::ConnectSocket;
using net_test::PatternBytes;
using net_test::PlainListener;
using net_test::TurnEventLoop;
using net_test::UniqueFd;
using net_test::WaitUntil;
using net_test::WriteAll;

// A socket connected to a plain peer, with its OnSessionClosed recorded.
struct ConnectedSocket {
    ConnectedSocket() : peer(ConnectSocket(socket, listener)) {
        socket.OnSessionClosed = [this](TWSocket*, std::uint16_t error) { closes.push_back(error); };
    }
    // Members are built in this order, and peer's initializer uses both listener and socket, so
    // peer must come after them.
    PlainListener listener;
    TWSocket socket;
    UniqueFd peer;
    std::vector<std::uint16_t> closes;
};

struct Ending {
    const char* name;
    // Ends the connection; returns whether OnSessionClosed must already have
    // fired when it returns.
    bool (*end)(ConnectedSocket&);
    std::uint16_t error;
};

bool CloseLocally(ConnectedSocket& c) {
    c.socket.Close();
    return true;
}

bool PeerCloses(ConnectedSocket& c) {
    // Assigning an empty UniqueFd closes the peer's descriptor.
    c.peer = UniqueFd();
    return false;
}

// Without an OnDataAvailable handler the socket reads and drops what comes,
// so it still sees the end of data behind it.
bool PeerSendsAndClosesWhileNobodyReads(ConnectedSocket& c) {
    WriteAll(c.peer.Get(), PatternBytes(20'000));
    c.peer = UniqueFd();
    return false;
}

bool PeerResets(ConnectedSocket& c) {
    net_test::CloseWithReset(std::move(c.peer));
    return false;
}

bool ShutdownBothWays(ConnectedSocket& c) {
    EXPECT_TRUE(c.socket.Shutdown(2));
    return false;
}

bool CloseInsideOnDataAvailable(ConnectedSocket& c) {
    // The handler runs only when the loop turns, so the close comes from inside the socket's own
    // event delivery.
    c.socket.OnDataAvailable = [](TWSocket* s, std::uint16_t) { s->Close(); };
    WriteAll(c.peer.Get(), "226 Transfer complete\r\n");
    return false;
}

bool HandlerThrows(ConnectedSocket& c) {
    c.socket.OnDataAvailable = [](TWSocket*, std::uint16_t) { throw std::runtime_error("handler failed"); };
    WriteAll(c.peer.Get(), "x");
    return false;
}

bool SendAfterPeerReset(ConnectedSocket& c) {
    net_test::CloseWithReset(std::move(c.peer));
    // The reset may not have been seen yet: keep sending until it is.
    c.socket.OnDataSent = [](TWSocket* s, std::uint16_t) { s->SendStr("NOOP\r\n"); };
    c.socket.SendStr("NOOP\r\n");
    return false;
}

// GoogleTest finds this by its name and prints the case's name instead of the struct's raw bytes.
void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class SessionEnd : public testing::TestWithParam<Ending> {};

TEST_P(SessionEnd, OnSessionClosedFiresExactlyOnce) {
    ConnectedSocket c;
    const bool before = GetParam().end(c);
    // Only true is checked: false means the event may come later, not that it must not have come
    // yet.
    if (before) {
        EXPECT_EQ(c.closes.size(), 1u);
    }
    ASSERT_TRUE(WaitUntil([&] { return !c.closes.empty(); }));
    c.socket.Close();  // a second close finds nothing to end
    TurnEventLoop();
    // Comparing the whole list checks the count and the code together.
    EXPECT_EQ(c.closes, std::vector<std::uint16_t>{GetParam().error});
    EXPECT_EQ(c.socket.State(), wsClosed);
    EXPECT_EQ(c.socket.Handle(), kInvalidSocket);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, SessionEnd,
    testing::Values(Ending{"CloseLocally", CloseLocally, 0}, Ending{"PeerCloses", PeerCloses, 0},
                    Ending{"PeerSendsAndClosesWhileNobodyReads", PeerSendsAndClosesWhileNobodyReads, 0},
                    Ending{"PeerResets", PeerResets, WSAECONNRESET}, Ending{"ShutdownBothWays", ShutdownBothWays, 0},
                    Ending{"CloseInsideOnDataAvailable", CloseInsideOnDataAvailable, 0},
                    Ending{"HandlerThrows", HandlerThrows, WSAECONNABORTED},
                    Ending{"SendAfterPeerReset", SendAfterPeerReset, WSAECONNRESET}),
    [](const testing::TestParamInfo<Ending>& info) { return info.param.name; });

TEST(SessionEnd, ThrowingHandlerClosesTheConnectionForThePeerToo) {
    ConnectedSocket c;
    // An int, not a std::exception, so the socket has to catch whatever a handler throws.
    c.socket.OnDataAvailable = [](TWSocket*, std::uint16_t) { throw 42; };
    WriteAll(c.peer.Get(), "x");
    ASSERT_TRUE(WaitUntil([&] { return !c.closes.empty(); }));
    EXPECT_EQ(c.closes, std::vector<std::uint16_t>{WSAECONNABORTED});
    EXPECT_EQ(net_test::ReadToEnd(c.peer.Get()), "");
}

TEST(SessionEnd, PeerCloseDeliversEveryPendingByteFirst) {
    ConnectedSocket c;
    const std::string reply = PatternBytes(300'000);
    std::string received;
    // Taken at the moment of the close event, so bytes delivered after it would show as a
    // shortfall.
    std::size_t receivedAtClose = 0;
    c.socket.OnDataAvailable = [&](TWSocket* s, std::uint16_t) {
        char buffer[1000];  // less than the peer sends: many events
        const std::ptrdiff_t n = s->Receive(buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
    };
    c.socket.OnSessionClosed = [&](TWSocket*, std::uint16_t error) {
        EXPECT_EQ(error, 0);
        receivedAtClose = received.size();
        c.closes.push_back(error);
    };
    // Writes from a thread of its own, because a blocking write of this size could fill the
    // buffers and stall the loop that empties them. The descriptor is released to the thread,
    // which closes it.
    std::thread writer([&, fd = c.peer.Release()] {
        WriteAll(fd, reply);
        ::close(fd);
    });
    const bool closed = WaitUntil([&] { return !c.closes.empty(); });
    // Joined before the ASSERT, which returns from the test on failure; destroying a thread still
    // joinable would end the program.
    writer.join();
    ASSERT_TRUE(closed);
    EXPECT_EQ(receivedAtClose, reply.size());
    EXPECT_TRUE(received == reply);
}

TEST(SessionEnd, NoEventWhileTheSocketIsDestroyed) {
    auto c = std::make_unique<ConnectedSocket>();
    bool fired = false;
    c->socket.OnSessionClosed = [&](TWSocket*, std::uint16_t) { fired = true; };
    c->socket.SendStr("QUIT\r\n");
    c.reset();
    // A notification left over from the destroyed socket would be delivered here.
    TurnEventLoop();
    EXPECT_FALSE(fired);
}

TEST(SessionEnd, HandlerMayDestroyTheSocket) {
    PlainListener listener;
    auto socket = std::make_unique<TWSocket>();
    UniqueFd peer = ConnectSocket(*socket, listener);
    // Destroys the socket, and with it the handler being run, so the socket must not touch itself
    // once the handler returns.
    socket->OnDataAvailable = [&](TWSocket*, std::uint16_t) { socket.reset(); };
    WriteAll(peer.Get(), "221 Goodbye\r\n");
    ASSERT_TRUE(WaitUntil([&] { return socket == nullptr; }));
    TurnEventLoop();
    // The peer reaches the end of data, so destroying the socket did close the connection.
    EXPECT_EQ(net_test::ReadToEnd(peer.Get()), "");
}

}  // namespace
}  // namespace net
