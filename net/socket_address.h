#pragma once

// The text forms of the socket's settings: dotted IPv4 addresses, IPv6
// literals and ports given as a number or a service name.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// "a.b.c.d" with four decimal numbers 0-255; anything else (names, short forms
// such as "127.1") gives nothing.
std::optional<in_addr> ParseDottedIPv4(std::string_view text);

std::string FormatDottedIPv4(in_addr address);

// An IPv4 or IPv6 socket address with its port.
struct IpEndpoint {
    sockaddr_storage storage{};
    socklen_t length = 0;

    int Family() const { return storage.ss_family; }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&storage); }
    sockaddr* Address() { return reinterpret_cast<sockaddr*>(&storage); }
    // Host byte order.
    std::uint16_t Port() const;
    void SetPort(std::uint16_t port);
};

// A dotted IPv4 address or an IPv6 literal ("::1", "2001:db8::7"; no
// brackets, no zone), with port 0; nothing for anything else.
std::optional<IpEndpoint> ParseIpAddress(std::string_view text);

// The address's text: dotted for IPv4, the RFC 5952 form for IPv6; empty for
// another family.
std::string FormatIpAddress(const sockaddr* address);

// A decimal port 0-65535, digits only; nothing for anything else. Host byte
// order.
std::optional<std::uint16_t> ParseDecimalPort(std::string_view text);

// A decimal port 0-65535 or a TCP service name from the system's services
// database; "ftp" gives 21 when the database does not know it. Host byte order.
std::optional<std::uint16_t> ParsePort(std::string_view text);

}  // namespace net
