/*
 * Checks the translation layer under the sockets: errno values and resolver results become Winsock
 * numbers, those numbers become texts, and strings become ports or IPv4 addresses. The tests share
 * no state and open no connection. Where inputs sit in a table or list, one loop runs them and
 * prints the input that failed, so a new case is one more row.
 */
#include "net/socket_address.h"
#include "net/socket_errors.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <cerrno>
#include <set>

namespace net {
namespace {

TEST(SocketErrorDesc, SystemTextsReadExactly) {
    EXPECT_EQ(SocketErrorDesc(10004), "Interrupted system call");
    EXPECT_EQ(SocketErrorDesc(10061), "Connection refused");
    EXPECT_EQ(SocketErrorDesc(11001), "Host not found");
}

TEST(SocketErrorDesc, EveryReportedNumberHasATextOfItsOwn) {
    const std::uint16_t reported[] = {10004, 10035, 10048, 10049, 10050, 10051, 10053, 10054, 10057,
                                      10058, 10060, 10061, 10065, 11001, 11002, 11003, 11004};
    std::set<std::string> texts;
    for (const std::uint16_t error : reported) {
        const std::string text = SocketErrorDesc(error);
        // 1 is not in the list, so this catches a number that gets the same text as an unlisted
        // one. The set catches two numbers sharing a text: 17 numbers must leave 17 entries.
        EXPECT_NE(text, SocketErrorDesc(1)) << error;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(reported));
}

TEST(ErrnoToSocketError, GivesTheWinsockNumber) {
    // EDOM is a maths error that stands for an errno without a Winsock counterpart; it must give
    // the general failure, not 0, which would read as success.
    const struct {
        int errnum;
        std::uint16_t error;
    } cases[] = {
        {0, 0},
        {EINTR, WSAEINTR},
        {EAGAIN, WSAEWOULDBLOCK},
        {EADDRINUSE, WSAEADDRINUSE},
        {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
        {ENETDOWN, WSAENETDOWN},
        {ENETUNREACH, WSAENETUNREACH},
        {ECONNABORTED, WSAECONNABORTED},
        {ECONNRESET, WSAECONNRESET},
        {EPIPE, WSAESHUTDOWN},
        {ETIMEDOUT, WSAETIMEDOUT},
        {ECONNREFUSED, WSAECONNREFUSED},
        {EHOSTUNREACH, WSAEHOSTUNREACH},
        {EDOM, WSASYSCALLFAILURE},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrnoToSocketError(c.errnum), c.error) << c.errnum;
}

TEST(ResolverErrorToSocketError, NoSuchNameAndNoIPv4AddressAreNotFound) {
    EXPECT_EQ(ResolverErrorToSocketError(0), 0);
    EXPECT_EQ(ResolverErrorToSocketError(EAI_NONAME), WSAHOST_NOT_FOUND);
    EXPECT_EQ(ResolverErrorToSocketError(EAI_NODATA), WSAHOST_NOT_FOUND);
    EXPECT_EQ(ResolverErrorToSocketError(EAI_ADDRFAMILY), WSAHOST_NOT_FOUND);
    EXPECT_EQ(ResolverErrorToSocketError(EAI_AGAIN), WSATRY_AGAIN);
    EXPECT_EQ(ResolverErrorToSocketError(EAI_FAIL), WSANO_RECOVERY);
}

TEST(ParsePort, NumbersAndServiceNames) {
    // 65536 would wrap to 0 in sixteen bits, and 0 is an accepted port here, so it must be refused
    // rather than cut down.
    const struct {
        const char* text;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {"21", 21},
        {"0", 0},
        {"65535", 65535},
        {"ftp", 21},
        {"65536", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"21x", std::nullopt},
        {" 21", std::nullopt},
        {"no-such-service", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsePort(c.text), c.port) << '"' << c.text << '"';
}

TEST(ParseDottedIPv4, OnlyTheFullDottedForm) {
    EXPECT_EQ(FormatDottedIPv4(*ParseDottedIPv4("127.0.0.1")), "127.0.0.1");
    EXPECT_EQ(FormatDottedIPv4(*ParseDottedIPv4("0.0.0.0")), "0.0.0.0");
    for (const char* text : {"127.1", "256.0.0.1", "localhost", "", "1.2.3.4 ", "::1"})
        EXPECT_FALSE(ParseDottedIPv4(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace net
