/*
 * Converts addresses and ports between text and the system's binary structures. Ports are in host
 * byte order at the interface and in network order inside the structures, with the swap done where
 * a structure is read or written. Numeric forms are tried before names, so the services database
 * is asked only when the text is not a valid port number.
 */
#include "net/socket_address.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <array>
#include <charconv>

namespace net {
namespace {

constexpr std::uint16_t kFtpPort = 21;

std::optional<std::uint16_t> LookUpService(const std::string& name) {
    servent entry{};
    servent* found = nullptr;
    std::array<char, 1024> scratch{};
    // A missing service can return 0 with found left null, so both are checked. An entry too large
    // for scratch fails with an error and counts as not found.
    if (getservbyname_r(name.c_str(), "tcp", &entry, scratch.data(), scratch.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return ntohs(static_cast<std::uint16_t>(found->s_port));
}

}  // namespace

std::optional<in_addr> ParseDottedIPv4(std::string_view text) {
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    in_addr address{};
    if (inet_pton(AF_INET, copy.c_str(), &address) != 1) return std::nullopt;
    return address;
}

std::string FormatDottedIPv4(in_addr address) {
    std::array<char, INET_ADDRSTRLEN> text{};
    inet_ntop(AF_INET, &address, text.data(), text.size());
    return text.data();
}

std::uint16_t IpEndpoint::Port() const {
    // An endpoint whose family is not AF_INET6, a default one included, is treated as IPv4 here
    // and in SetPort.
    if (Family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

void IpEndpoint::SetPort(std::uint16_t port) {
    if (Family() == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = htons(port);
    else
        reinterpret_cast<sockaddr_in*>(&storage)->sin_port = htons(port);
}

std::optional<IpEndpoint> ParseIpAddress(std::string_view text) {
    IpEndpoint endpoint;
    if (const auto v4 = ParseDottedIPv4(text)) {
        auto& address = *reinterpret_cast<sockaddr_in*>(&endpoint.storage);
        address.sin_family = AF_INET;
        address.sin_addr = *v4;
        endpoint.length = sizeof address;
        return endpoint;
    }
    const std::string copy(text);
    auto& address = *reinterpret_cast<sockaddr_in6*>(&endpoint.storage);
    // Storage starts zeroed, so port, flow label and scope stay 0 and only address, family and
    // length need setting.
    if (inet_pton(AF_INET6, copy.c_str(), &address.sin6_addr) != 1) return std::nullopt;
    address.sin6_family = AF_INET6;
    endpoint.length = sizeof address;
    return endpoint;
}

std::string FormatIpAddress(const sockaddr* address) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (address->sa_family == AF_INET) return FormatDottedIPv4(reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    if (address->sa_family != AF_INET6) return {};
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text.data(), text.size());
    return text.data();
}

std::optional<std::uint16_t> ParseDecimalPort(std::string_view text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    // Each test stops a different input: ec catches "", "-1" and numbers too big for unsigned,
    // stop catches the rest of "80x", and the range check catches "65536".
    if (ec != std::errc() || stop != end || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (const auto number = ParseDecimalPort(text)) return number;
    const std::string name(text);
    // Digits out of range, such as "70000", also get here and are looked up as a name. The
    // database comes before the built-in "ftp", so its entry wins.
    if (const auto service = LookUpService(name)) return service;
    if (name == "ftp") return kFtpPort;
    return std::nullopt;
}

}  // namespace net
