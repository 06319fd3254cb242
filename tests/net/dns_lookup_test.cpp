/*
 * Checks how TWSocket reports name look-ups: inside the call for a dotted address, later from the
 * event loop for a name, and not at all once the socket is gone. A recorder collects the error
 * codes, and its count matters as much as its values, since a look-up must not be answered twice.
 * Tests therefore often turn the event loop once more after the expected answer, to let a stray
 * one appear.
 */
#include "net/socket_errors.h"
#include "net/wsocket.h"
#include "tests/net/loopback.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace net {
namespace {

using net_test::TurnEventLoop;
using net_test::WaitUntil;

// Records every OnDnsLookupDone of a socket.
struct LookupRecorder {
    // The handler captures this, so the recorder must stay where it was built and outlive any
    // look-up that can still report.
    explicit LookupRecorder(TWSocket& socket) {
        socket.OnDnsLookupDone = [this](TWSocket*, std::uint16_t error) { errors.push_back(error); };
    }
    std::vector<std::uint16_t> errors;
};

TEST(DnsLookup, DottedAddressResolvesBeforeTheCallReturns) {
    TWSocket socket;
    LookupRecorder done(socket);
    socket.DnsLookup("127.0.0.1");
    EXPECT_EQ(done.errors, std::vector<std::uint16_t>{0});
    EXPECT_EQ(socket.DnsResult(), "127.0.0.1");
    // The answer came during the call; this turn shows that no second one was queued.
    TurnEventLoop();
    EXPECT_EQ(done.errors.size(), 1u);
}

TEST(DnsLookup, EmptyNameRaises) {
    TWSocket socket;
    LookupRecorder done(socket);
    try {
        socket.DnsLookup("");
        FAIL() << "no exception";
    } catch (const ESocketException& e) {
        EXPECT_STREQ(e.what(), "DNS lookup: invalid host name.");
    }
    // The exception is the only report; the handler is not called as well.
    EXPECT_TRUE(done.errors.empty());
}

TEST(DnsLookup, NameResolvesOnTheOwningThreadAfterTheCall) {
    TWSocket socket;
    LookupRecorder done(socket);
    socket.DnsLookup("localhost");
    // Even a name the machine knows itself is not answered inside the call.
    EXPECT_TRUE(done.errors.empty());
    ASSERT_TRUE(WaitUntil([&] { return !done.errors.empty(); }));
    EXPECT_EQ(done.errors, std::vector<std::uint16_t>{0});
    EXPECT_EQ(socket.DnsResult(), "127.0.0.1");
}

TEST(DnsLookup, ReservedInvalidDomainIsNotFound) {
    // The second spelling adds capitals and the trailing dot of an absolute name; both must give
    // the same error.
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
    // The handler runs with WSAEINTR before this returns. The turn that follows shows that the
    // cancelled look-up's own answer is dropped.
    socket.CancelDnsLookup();
    EXPECT_EQ(done.errors, std::vector<std::uint16_t>{WSAEINTR});
    TurnEventLoop();
    EXPECT_EQ(done.errors, std::vector<std::uint16_t>{WSAEINTR});
    socket.CancelDnsLookup();  // nothing runs any more
    EXPECT_EQ(done.errors.size(), 1u);
}

TEST(DnsLookup, NewLookupReplacesARunningOne) {
    TWSocket socket;
    LookupRecorder done(socket);
    socket.DnsLookup("no-such-host.invalid");
    // Unlike CancelDnsLookup, replacing a look-up reports no WSAEINTR for the old one: the single
    // entry is the new name's success.
    socket.DnsLookup("localhost");
    ASSERT_TRUE(WaitUntil([&] { return !done.errors.empty(); }));
    TurnEventLoop();
    EXPECT_EQ(done.errors, std::vector<std::uint16_t>{0});
    EXPECT_EQ(socket.DnsResult(), "127.0.0.1");
}

TEST(DnsLookup, SocketDestroyedDuringALookupHearsNothing) {
    bool fired = false;
    auto socket = std::make_unique<TWSocket>();
    socket->OnDnsLookupDone = [&](TWSocket*, std::uint16_t) { fired = true; };
    socket->DnsLookup("localhost");
    // Destroys the socket while its look-up may still be running; fired is declared earlier, so it
    // outlives the handler that refers to it.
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
