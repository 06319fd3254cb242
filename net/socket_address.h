#pragma once

// The text forms of the socket's settings: dotted IPv4 addresses and ports
// given as a number or a service name.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// "a.b.c.d" with four decimal numbers 0-255; anything else (names, short forms
// such as "127.1") gives nothing.
std::optional<in_addr> ParseDottedIPv4(std::string_view text);

std::string FormatDottedIPv4(in_addr address);

// A decimal port 0-65535 or a TCP service name from the system's services
// database; "ftp" gives 21 when the database does not know it. Host byte order.
std::optional<std::uint16_t> ParsePort(std::string_view text);

}  // namespace net
