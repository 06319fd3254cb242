#pragma once

// The loopback address the benchmarks run their peers on (port 0 lets the
// system choose).

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace bench {

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace bench
