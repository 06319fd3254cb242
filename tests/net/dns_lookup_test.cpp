/*
 * Checks what a TWSocket reports for a host name look-up, when it does so and how often. A
 * recorder hooked to the socket collects the error code of every report, 0 meaning success, so
 * that a test can compare the outcome and the number of reports together. Dotted addresses and
 * cancelled look-ups report inside the call, whereas names report later, while the test waits.
 * Turning the event loop once more after the expected report gives a stray second one the chance
 * to show.
 */
#include "net/socket_errors.h"
#include "net/wsocket.h"
#include "tests/net/loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace net {
namespace {

using net_test::TurnEventLoop;
using net_test::WaitUntil;

// Records every OnDnsLookupDone of a socket.
struct LookupRecorder {
    // The handler captures this recorder's address, so the recorder must neither move nor go away
    // while the socket can still report.
    explicit LookupRecorder(TWSocket& socket) {
        socket.OnDnsLookupDone = [this](TWSocket*, std::uint16_t error) { errors.push_back(error); };
    }
    std::vector<std::uint16_t> errors;
};

// The addresses the system's resolver gives for a name, asked directly. What
// "localhost" is depends on the hosts file: Debian's lists ::1 beside
// 127.0.0.1, some machines only 127.0.0.1.
std::set<std::string> SystemAddresses(const char* name) {
    addrinfo hints{};
    // Both address families are wanted, and naming one socket type keeps getaddrinfo from listing
    // an address once for each type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::set<std::string> addresses;
    // A failed call leaves no list to free, and the caller sees the failure as an empty set.
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0) return addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        // inet_ntop takes the bare address bytes, which lie at a different place in each family's
        // sockaddr.
        const void* address = entry->ai_family == AF_INET6
                                  ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr)
                                  : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr);
        if (::inet_ntop(entry->ai_family, address, text, sizeof text)) addresses.insert(text);
    }
    ::freeaddrinfo(found);
    return addresses;
}

// The socket found every address the system knows for the name, and its
// first is an IPv6 one wherever there is one (IPv6 goes first).
void ExpectTheSystemsAnswer(const TWSocket& socket, const char* name) {
    const std::set<std::string> expected = SystemAddresses(name);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_FALSE(expected.empty()) << "the system resolves no " << name;
    const std::vector<std::string>& results = socket.DnsResults();
    // Compared as sets, since the order and any repeats may differ between the two answers.
    EXPECT_EQ(std::set<std::string>(results.begin(), results.end()), expected);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(socket.DnsResult(), results.front());
    const bool anyIpv6 = std::any_of(expected.begin(), expected.end(),
                                     [](const std::string& address) { return address.find(':') != std::string::npos; });
    EXPECT_EQ(socket.DnsResult().find(':') != std::string::npos, anyIpv6) << socket.DnsResult();
}

// The report has already come when DnsLookup returns, so no waiting is needed before the first
// check.
TEST(DnsLookup, DottedAddressResolvesBeforeTheCallReturns) {
    TWSocket socket;
    LookupRecorder done(socket);
    socket.DnsLookup("127.0.0.1");
    EXPECT_EQ(done.errors, std::vector<std::uint16_t>{0});
    EXPECT_EQ(socket.DnsResult(), "127.0.0.1");
    TurnEventLoop();
    EXPECT_EQ(done.errors.size(), 1u);
}

// An empty name is refused by exception alone: the handler must not hear of it as well.
TEST(DnsLookup, EmptyNameRaises) {
    TWSocket socket;
    LookupRecorder done(socket);
    try {
        socket.DnsLookup("");
        FAIL() << "no exception";
    } catch (const ESocketException& e) {
        EXPECT_STREQ(e.what(), "DNS lookup: invalid host name.");
    }
    EXPECT_TRUE(done.errors.empty());
}

TEST(DnsLookup, NameResolvesOnTheOwningThreadAfterTheCall) {
    TWSocket socket;
    LookupRecorder done(socket);
    socket.DnsLookup("localhost");
    // Even a name that resolves at once must not be reported from within the call.
    EXPECT_TRUE(done.errors.empty());
    ASSERT_TRUE(WaitUntil([&] { return !done.errors.empty(); }));
    EXPECT_EQ(done.errors, std::vector<std::uint16_t>{0});
    ExpectTheSystemsAnswer(socket, "localhost");
}

// The .invalid domain is reserved never to resolve, so the outcome doesn't depend on the network's
// names. The second spelling adds capitals and the root's trailing dot.
TEST(DnsLookup, ReservedInvalidDomainIsNotFound) {
    for (const char* name : {"no-such-host.invalid", "NO.SUCH.HOST.INVALID."}) {
        TWSocket socket;
        LookupRecorder done(socket);
        socket.DnsLookup(name);
        ASSERT_TRUE(WaitUntil([&] { return !done.errors.empty(); })) << name;
        EXPECT_EQ(done.errors, std::vector<std::uint16_t>{WSAHOST_NOT_FOUND}) << name;
        EXPECT_EQ(socket.LastError(), WSAHOST_NOT_FOUND);
    }
}

TEST(DnsLookup, CancelReportsInterruptedBeforeReturningAndNothingLater) {
    TWSocket socket;
    LookupRecorder done(socket);
    socket.DnsLookup("no-such-host.invalid");
    socket.CancelDnsLookup();
    EXPECT_EQ(done.errors, std::vector<std::uint16_t>{WSAEINTR});
    // An answer to the cancelled look-up that still arrives would be recorded here as a second
    // entry.
    TurnEventLoop();
    EXPECT_EQ(done.errors, std::vector<std::uint16_t>{WSAEINTR});
    socket.CancelDnsLookup();  // nothing runs any more
    EXPECT_EQ(done.errors.size(), 1u);
}

TEST(DnsLookup, NewLookupReplacesARunningOne) {
    TWSocket socket;
    LookupRecorder done(socket);
    socket.DnsLookup("no-such-host.invalid");
    socket.DnsLookup("localhost");
    ASSERT_TRUE(WaitUntil([&] { return !done.errors.empty(); }));
    TurnEventLoop();
    // A single 0 shows that the replaced look-up reported neither its own failure nor an
    // interruption.
    EXPECT_EQ(done.errors, std::vector<std::uint16_t>{0});
    ExpectTheSystemsAnswer(socket, "localhost");
}

TEST(DnsLookup, SocketDestroyedDuringALookupHearsNothing) {
    // The flag lives outside the socket, so a late call of the handler would still have somewhere
    // valid to write.
    bool fired = false;
    auto socket = std::make_unique<TWSocket>();
    socket->OnDnsLookupDone = [&](TWSocket*, std::uint16_t) { fired = true; };
    socket->DnsLookup("localhost");
    socket.reset();
    // A second look-up, resolved by the same resolver, marks when the first
    // would have been answered.
    TWSocket witness;
    LookupRecorder done(witness);
    witness.DnsLookup("localhost");
    ASSERT_TRUE(WaitUntil([&] { return !done.errors.empty(); }));
    TurnEventLoop();
    EXPECT_FALSE(fired);
}

}  // namespace
}  // namespace net
