// IPv6 beside IPv4, and the RFC 8305 race over a name's addresses, on ::1
// and 127.0.0.1 only.
#include "net/host_lookup.h"
#include "net/socket_errors.h"
#include "net/wsocket.h"
#include "tests/net/loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <stdexcept>
#include <string>
#include <vector>

namespace net {
namespace {

using net_test::TurnEventLoop;
using net_test::UniqueFd;
using net_test::WaitUntil;
using Strings = std::vector<std::string>;
using Failures = std::vector<TConnectFailure>;

// A plain socket bound to ::1 or 127.0.0.1 on port (0: the system chooses),
// listening with the given backlog, or only bound (then it refuses connects
// and holds the port).
UniqueFd BoundTo(int family, std::uint16_t port, int backlog) {
    UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        // V6ONLY keeps this socket to IPv6, so it makes no claim on the same port number for IPv4,
        // where DualPort holds a second socket.
        const int only = 1;
        ::setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        auto& address = reinterpret_cast<sockaddr_in6&>(storage);
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        length = sizeof address;
    } else {
        auto& address = reinterpret_cast<sockaddr_in&>(storage);
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof address;
    }
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        (backlog >= 0 && ::listen(fd.Get(), backlog) != 0))
        throw std::runtime_error("cannot bind a loopback port: " + std::string(strerror(errno)));
    return fd;
}

// One port on both loopback addresses, each end as asked: listening
// (backlog >= 0) or refusing (-1).
struct DualPort {
    DualPort(int ipv6Backlog, int ipv4Backlog) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            ipv4 = BoundTo(AF_INET, 0, ipv4Backlog);
            port = testsupport::LocalPort(ipv4.Get());
            try {
                ipv6 = BoundTo(AF_INET6, port, ipv6Backlog);
                return;
            } catch (const std::runtime_error&) {
                // taken on ::1 by someone else: another port
            }
        }
        throw std::runtime_error("no port free on both ::1 and 127.0.0.1");
    }
    std::string PortText() const { return std::to_string(port); }

    // Both sockets stay bound as long as the struct lives, so nobody else can take either end
    // during a test.
    UniqueFd ipv4;
    UniqueFd ipv6;
    std::uint16_t port = 0;
};

// Fills the one slot a listener with backlog 0 has, so that the kernel drops
// every further SYN: the address never answers.
UniqueFd FillBacklog(std::uint16_t port) {
    // Non-blocking, so connect returns without waiting. Nobody accepts the connection, so it keeps
    // its place in the queue.
    UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

// Keeps the code of each event in a list, not a flag, so that comparing with {0} checks the number
// of events as well as the code. The handlers hold this object's address, so it must stay in place
// while the socket can fire.
struct Events {
    explicit Events(TWSocket& socket) {
        socket.OnSessionConnected = [this](TWSocket*, std::uint16_t e) { connected.push_back(e); };
        socket.OnSessionClosed = [this](TWSocket*, std::uint16_t e) { closed.push_back(e); };
    }
    std::vector<std::uint16_t> connected;
    std::vector<std::uint16_t> closed;
};

TEST(IPv6, LiteralsResolveAsTheyStand) {
    for (const auto& [text, result] : std::vector<std::pair<std::string, std::string>>{
             {"::1", "::1"}, {"2001:DB8:0:0::7", "2001:db8::7"}, {"127.0.0.1", "127.0.0.1"}}) {
        TWSocket socket;
        std::vector<std::uint16_t> done;
        socket.OnDnsLookupDone = [&done](TWSocket*, std::uint16_t e) { done.push_back(e); };
        socket.DnsLookup(text);
        // The event loop has not turned since DnsLookup, so a literal has to report inside the
        // call. The result is the normal form: 2001:DB8:0:0::7 comes back in lower case with its
        // zero groups folded into the ::.
        EXPECT_EQ(done, std::vector<std::uint16_t>{0}) << text;
        EXPECT_EQ(socket.DnsResult(), result);
        EXPECT_EQ(socket.DnsResults(), Strings{result});
    }
}

// A listener and a client of this socket on ::1: connect, accept, both
// directions, the addresses of either end.
TEST(IPv6, ListensAcceptsAndConnectsAsOnIPv4) {
    TWSocket listener;
    listener.SetAddr("::1");
    listener.SetPort("0");
    listener.Listen();
    ASSERT_TRUE(listener.IsIPv6());
    // Port "0" was asked for, so the real number has to be read back before the client can
    // connect.
    const std::uint16_t port = listener.GetSockPort();
    ASSERT_NE(port, 0);
    sockaddr_in v4{};
    EXPECT_FALSE(listener.GetSockName(v4)) << "the IPv4 form has no room for it";

    TWSocket server;
    std::string atServer;
    // Accept's handle goes to server, which from then on is the far end of client's connection.
    listener.OnSessionAvailable = [&](TWSocket* s, std::uint16_t) { server.Dup(s->Accept()); };
    server.OnDataAvailable = [&](TWSocket* s, std::uint16_t) {
        char buffer[64];
        const std::ptrdiff_t n = s->Receive(buffer, sizeof buffer);
        // The text may come in several pieces, so they are appended; zero or a negative result
        // adds nothing.
        if (n > 0) atServer.append(buffer, static_cast<std::size_t>(n));
    };
    TWSocket client;
    Events events(client);
    client.SetAddr("::1");
    client.SetPort(std::to_string(port));
    client.Connect();
    // Waits for both ends, as the client can report its connection before the listener has handed
    // its own end to server.
    ASSERT_TRUE(WaitUntil([&] { return !events.connected.empty() && server.State() == wsConnected; }));
    EXPECT_EQ(events.connected, std::vector<std::uint16_t>{0});
    EXPECT_EQ(client.GetPeerAddr(), "::1");
    EXPECT_EQ(client.GetSockAddr(), "::1");
    EXPECT_EQ(server.GetPeerAddr(), "::1");
    EXPECT_EQ(server.GetPeerAddr(), client.GetSockAddr());
    EXPECT_TRUE(client.IsIPv6());
    client.SendStr("over IPv6");
    ASSERT_TRUE(WaitUntil([&] { return atServer == "over IPv6"; }));
    client.Close();
    // No turn of the loop comes before this check: Close has to fire the event itself.
    EXPECT_EQ(events.closed, std::vector<std::uint16_t>{0});
}

TEST(IPv6, ANameIsTriedFamiliesTakingTurnsIPv6First) {
    // Two IPv6 and three IPv4 addresses alternate until IPv6 runs out, and the last IPv4 address
    // then follows directly. An address given twice is kept once.
    EXPECT_EQ(ConnectionOrder({"::1", "2001:db8::7"}, {"127.0.0.1", "192.0.2.7", "192.0.2.8"}),
              (Strings{"::1", "127.0.0.1", "2001:db8::7", "192.0.2.7", "192.0.2.8"}));
    EXPECT_EQ(ConnectionOrder({}, {"127.0.0.1"}), Strings{"127.0.0.1"});
    EXPECT_EQ(ConnectionOrder({"::1", "::1"}, {}), Strings{"::1"});
    EXPECT_TRUE(ConnectionOrder({}, {}).empty());
}

TEST(HappyEyeballs, IPv4WinsAfterTheDelayWhenIPv6NeverAnswers) {
    DualPort port(0, 4);
    const UniqueFd filler = FillBacklog(port.port);
    TurnEventLoop();
    TWSocket socket;
    Events events(socket);
    socket.SetPort(port.PortText());
    QElapsedTimer clock;
    clock.start();
    socket.ConnectAny({"::1", "127.0.0.1"});
    EXPECT_EQ(socket.State(), wsConnecting);
    ASSERT_TRUE(WaitUntil([&] { return !events.connected.empty(); }));
    // Only a lower bound, so that a slow machine does not fail the test.
    EXPECT_GE(clock.elapsed(), 200) << "IPv4 waits for IPv6's head start";
    EXPECT_EQ(events.connected, std::vector<std::uint16_t>{0});
    EXPECT_EQ(socket.Addr(), "127.0.0.1");
    EXPECT_EQ(socket.GetPeerAddr(), "127.0.0.1");
    EXPECT_TRUE(socket.ConnectFailures().empty()) << "the IPv6 attempt was dropped, not failed";
    // Gives the abandoned ::1 attempt a chance to show up wrongly as a close of the winning
    // connection.
    TurnEventLoop();
    EXPECT_TRUE(events.closed.empty());
}

TEST(HappyEyeballs, IPv6ThatAnswersWinsAndIPv4IsNeverTried) {
    DualPort port(4, 4);
    TWSocket socket;
    Events events(socket);
    socket.SetPort(port.PortText());
    socket.ConnectAny({"::1", "127.0.0.1"});
    ASSERT_TRUE(WaitUntil([&] { return !events.connected.empty(); }));
    EXPECT_EQ(events.connected, std::vector<std::uint16_t>{0});
    EXPECT_EQ(socket.Addr(), "::1");
    TurnEventLoop();
    pollfd waiting{port.ipv4.Get(), POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "nothing reached IPv4";
}

TEST(HappyEyeballs, EveryAddressIsTriedBeforeTheConnectFails) {
    // Both ends are bound but do not listen, so each connect is refused at once and no delay has
    // to run out.
    DualPort port(-1, -1);
    TWSocket socket;
    Events events(socket);
    socket.SetPort(port.PortText());
    socket.ConnectAny({"::1", "127.0.0.1"});
    EXPECT_TRUE(events.connected.empty()) << "no event inside the call";
    ASSERT_TRUE(WaitUntil([&] { return !events.closed.empty(); }));
    // A failed connect fires OnSessionConnected too, with the error, and then OnSessionClosed. Two
    // refusals still make one event of each kind; the single addresses are told apart in
    // ConnectFailures, in the order tried.
    EXPECT_EQ(events.connected, std::vector<std::uint16_t>{WSAECONNREFUSED});
    EXPECT_EQ(events.closed, std::vector<std::uint16_t>{WSAECONNREFUSED});
    EXPECT_EQ(socket.ConnectFailures(), (Failures{{"::1", WSAECONNREFUSED}, {"127.0.0.1", WSAECONNREFUSED}}));
    EXPECT_EQ(socket.State(), wsClosed);
}

TEST(HappyEyeballs, CloseStopsTheRaceWithOneCloseEvent) {
    DualPort port(0, 0);
    const UniqueFd filler = FillBacklog(port.port);
    TWSocket socket;
    Events events(socket);
    socket.SetPort(port.PortText());
    // The only address named is the one that never answers, so the connect is still open when
    // Close comes.
    socket.ConnectAny({"::1", "::1"});
    socket.Close();
    EXPECT_EQ(events.closed, std::vector<std::uint16_t>{0});
    EXPECT_EQ(socket.State(), wsClosed);
    // The condition is never true, so this simply turns the loop for 400 ms, time enough for a
    // leftover timer or attempt to fire.
    WaitUntil([] { return false; }, 400);
    EXPECT_TRUE(events.connected.empty());
    EXPECT_EQ(events.closed.size(), 1u);
}

TEST(HappyEyeballs, ABadAddressIsRefusedBeforeAnythingStarts) {
    TWSocket socket;
    socket.SetPort("21");
    // The good address comes first, yet the state below must still be closed: the whole list is
    // checked before the first attempt.
    EXPECT_THROW(socket.ConnectAny({"::1", "not-an-address"}), ESocketException);
    EXPECT_THROW(socket.ConnectAny({}), ESocketException);
    EXPECT_EQ(socket.State(), wsClosed);
}

}  // namespace
}  // namespace net
