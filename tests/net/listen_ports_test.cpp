#include "net/listen_ports.h"
#include "net/wsocket.h"
#include "tests/net/loopback.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace net {
namespace {

using net_test::UniqueFd;
using TPortRange = TListenPortCycle::TPortRange;

// Advances the caller's cycle, so two calls in a row cover adjoining stretches of the walk.
std::vector<std::uint16_t> Walk(TListenPortCycle& cycle, int count) {
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < count; ++i) ports.push_back(cycle.Next());
    return ports;
}

TEST(ListenPortCycle, WalksEveryOtherPortAndSkipsReservedOnes) {
    struct Case {
        const char* name;
        TPortRange range;
        std::vector<TPortRange> reserved;
        std::uint32_t start;
        std::vector<std::uint16_t> walk;
    };
    // In 10 to 15 the walk has three ports: 10, 12 and 14. Start 4 is one past a full round, so it
    // begins at 12. In 10 to 17, 12 is reserved and 14 lies in 13-15, which leaves 10 and 16. In
    // "all reserved" 11 and 13 are free but not on the walk, so the answer is 0, meaning no port.
    const std::vector<Case> cases = {
        {"even length", {10, 15}, {}, 0, {10, 12, 14, 10}},
        {"odd length", {10, 14}, {}, 0, {10, 12, 14, 10}},
        {"odd first port", {11, 14}, {}, 0, {11, 13, 11}},
        {"a start inside, wrapping", {10, 15}, {}, 3 + 1, {12, 14, 10}},
        {"reserved ports and ranges", {10, 17}, {{12, 12}, {13, 15}}, 0, {10, 16, 10}},
        {"one port", {20, 20}, {}, 7, {20, 20}},
        {"all reserved", {10, 13}, {{9, 10}, {12, 12}}, 0, {0}},
        {"first above last", {15, 10}, {}, 0, {0}},
        {"port 0 in the range", {0, 5}, {}, 0, {0}},
    };
    for (const Case& c : cases) {
        TListenPortCycle cycle(c.range, c.reserved, c.start);
        EXPECT_EQ(Walk(cycle, static_cast<int>(c.walk.size())), c.walk) << c.name;
    }
}

TEST(ListenPortCycle, ReadsTheFormsTheSystemGives) {
    EXPECT_EQ(TListenPortCycle::ParseRange("32768\t60999\n"), (TPortRange{32768, 60999}));
    EXPECT_EQ(TListenPortCycle::ParseRange("1024 1024"), (TPortRange{1024, 1024}));
    // Each text breaks one rule: two numbers, digits only, first not above last, nothing over
    // 65535, nothing after the second number.
    for (const char* bad : {"", "32768", "a b", "60999\t32768", "1 65536", "1\t2\t3", "-1 2"})
        EXPECT_FALSE(TListenPortCycle::ParseRange(bad)) << bad;

    // An empty list is a valid answer, nothing reserved, and differs from the failure that the bad
    // texts give.
    EXPECT_EQ(TListenPortCycle::ParsePortList("\n"), std::vector<TPortRange>{});
    EXPECT_EQ(TListenPortCycle::ParsePortList("8080,9000-9010\n"),
              (std::vector<TPortRange>{{8080, 8080}, {9000, 9010}}));
    for (const char* bad : {"x", "9010-9000", "80,,81", "1-2-3", "70000"})
        EXPECT_FALSE(TListenPortCycle::ParsePortList(bad)) << bad;
}

// A cycle that walks in step with Listen's, moved on past the port Listen
// has just taken.
struct TwinCycle {
    TListenPortCycle cycle;
    bool inStep = false;  // last is a port of the walk
    explicit TwinCycle(std::uint16_t last) : cycle(TListenPortCycle::OfSystem(0)) {
        // The bound is the number of possible ports, so the search ends even when last is not on
        // the walk; inStep then stays false. After a match the next Next gives the port behind
        // last.
        for (int step = 0; step <= 65535 && !inStep; ++step) inStep = cycle.Next() == last;
    }
};

// A listener on 127.0.0.1:port. SO_REUSEADDR, as Listen's own, so that a
// port in TIME_WAIT from an earlier test is held too. A port another
// process holds (an outgoing connection of a test beside this one) may be
// let go at any moment and then taken by Listen: it is asked for again
// until it is held here, for a few seconds; one held longer than that is
// taken as in use for the rest of the test.
UniqueFd Occupy(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int reuse = 1;
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd.Get(), 1) == 0)
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return UniqueFd();
}

struct Listened {
    std::uint16_t port = 0;
    // Stays -1 if the option cannot be read, which matches neither 0 nor 1 in the test.
    int reuse = -1;
};

// The reuse flag tells the two outcomes apart: 1 for a port Listen named itself, 0 for one the
// system chose.
Listened ListenOnPortZero(TWSocket& socket) {
    socket.SetAddr("127.0.0.1");
    socket.SetPort("0");
    socket.Listen();
    Listened listened;
    sockaddr_in local{};
    socket.GetSockName(local);
    listened.port = ntohs(local.sin_port);
    socklen_t length = sizeof listened.reuse;
    ::getsockopt(socket.Handle(), SOL_SOCKET, SO_REUSEADDR, &listened.reuse, &length);
    return listened;
}

// Port "0" takes the cycle's next port that is free, named and so with
// SO_REUSEADDR; when the next ones are all in use the system chooses.
TEST(Listen, PortZeroTakesTheCyclesNextFreePort) {
    TWSocket first;
    const Listened taken = ListenOnPortZero(first);
    EXPECT_EQ(taken.reuse, 1);
    TwinCycle twin(taken.port);
    ASSERT_TRUE(twin.inStep) << "port " << taken.port << " is not one of the cycle's";

    std::vector<UniqueFd> occupied;
    const std::vector<std::uint16_t> inUse = Walk(twin.cycle, 2);
    for (const std::uint16_t port : inUse) occupied.push_back(Occupy(port));
    // Any of the 14 ports behind the two occupied ones will do, since other programs may hold some
    // of them.
    const std::vector<std::uint16_t> further = Walk(twin.cycle, 14);
    TWSocket second;
    const Listened skipped = ListenOnPortZero(second);
    EXPECT_EQ(skipped.reuse, 1);
    EXPECT_NE(std::find(further.begin(), further.end(), skipped.port), further.end()) << skipped.port;

    // Starts again from the port second took, so the 16 ports occupied next are the ones third
    // would try first.
    TwinCycle after(skipped.port);
    ASSERT_TRUE(after.inStep);
    for (const std::uint16_t port : Walk(after.cycle, 16)) occupied.push_back(Occupy(port));
    TWSocket third;
    const Listened chosen = ListenOnPortZero(third);
    EXPECT_EQ(chosen.reuse, 0) << "the system's choice, port " << chosen.port;
    EXPECT_EQ(third.State(), wsListening);
}

}  // namespace
}  // namespace net
