#pragma once

// Pure pieces of the data side: the PORT command, the port of a 227 reply,
// the statistics line of a finished transfer and the network form of text
// line ends. No state of
// the component is touched here.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ftp {

// The data port of a 227 reply "... (h1,h2,h3,h4,p1,p2)": p1 × 256 + p2. The
// four address numbers are skipped unread, so a server cannot aim the client's
// data connection at another host. Nothing when there are no parenthesised
// numbers, when p1 or p2 is not a number from 0 to 255, or when the port is 0.
std::optional<std::uint16_t> PasvReplyPort(std::string_view reply);

// The data port of a 229 reply "... (|||6446|)" (RFC 2428): three
// delimiters, the port, a fourth; the delimiter is the character behind
// "(", anything printable but a digit. Nothing for any other shape or port 0.
std::optional<std::uint16_t> EpsvReplyPort(std::string_view reply);

// The port of the reply to PASV (227) or EPSV (229).
std::optional<std::uint16_t> PassiveReplyPort(std::string_view reply);

// "EPRT |2|2001:db8::7|5282|" for a data port listening on the given local
// address (RFC 2428; "|1|" for an IPv4 address).
std::string EprtCommandText(const std::string& address, bool ipv6, std::uint16_t port);

// The PORT command for a data port listening beside the control connection's
// local address (its bytes in network order, the first number first), or
// with 127,0,0,1 when the server is on loopback: "PORT 192,168,0,10,19,137"
// for 192.168.0.10 and port 5001.
std::string PortCommandText(in_addr controlLocal, bool serverOnLoopback, std::uint16_t port);

// A rate measured over less time says more of the clock's grain than of
// the link: none is given.
inline constexpr std::uint32_t kShortestRatedTransferMs = 100;

// "900 bytes received/sent in 2 seconds (450 Bytes/sec)" for 900 bytes in
// 2000 ms. Above 32767 bytes the count is divided by the milliseconds before
// the multiplication by 1000, so the rate is a whole multiple of 1000; the
// rate is left out for no bytes and under kShortestRatedTransferMs.
std::string TransferStatisticsText(std::int64_t count, std::uint32_t elapsedMs);

struct LineEndConversion {
    std::size_t consumed = 0;  // bytes of the input used
    std::size_t produced = 0;  // bytes written to the output
};

// Copies `in` to `out` and sends every LF that does not follow a CR as CR LF,
// the network form of a text line end; CR LF stays as it is. Stops when the
// output is full, never between the CR and LF it adds. `previousWasCR`
// carries the last input byte's state from one call to the next.
LineEndConversion ToNetworkLineEnds(std::span<const char> in, std::span<char> out, bool& previousWasCR);

}  // namespace ftp
