#pragma once

// What the peer of a TCP connection has acknowledged of the bytes sent on it
// (TCP_INFO's count, RFC 4898's tcpEStatsAppHCThruOctetsAcked): what an
// upload can say the server has had, which may be less than it handed to the
// system. On a TLS connection the count includes the handshake and the
// records' framing, and once our end is acknowledged, its FIN.

#include <cstdint>
#include <optional>

namespace ftp {

// Nothing for a handle that is no open TCP socket.
std::optional<std::int64_t> BytesAcknowledgedByPeer(int handle);

}  // namespace ftp
