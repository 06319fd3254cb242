#include "net/wsocket.h"

#include "net/socket_errors.h"

namespace net {

struct TWSocket::Private {};

TWSocket::TWSocket() : d_(std::make_unique<Private>()) {}
TWSocket::~TWSocket() = default;

bool TWSocket::ApplyLinger() { lastError_ = WSAENOTSOCK; return false; }
void TWSocket::DnsLookup(const std::string& HostName) {
    if (HostName.empty()) throw ESocketException("DNS lookup: invalid host name.");
    throw ESocketException("DNS lookup: not implemented yet");
}
void TWSocket::CancelDnsLookup() {}
void TWSocket::Connect() { throw ESocketException("Connect: not implemented yet"); }
void TWSocket::Listen() { throw ESocketException("Listen: not implemented yet"); }
TSocketHandle TWSocket::Accept() { lastError_ = WSAEINVAL; return kInvalidSocket; }
void TWSocket::Dup(TSocketHandle) { throw ESocketException("Dup: not implemented yet"); }
std::ptrdiff_t TWSocket::Send(const void*, std::size_t) { lastError_ = WSAENOTCONN; return -1; }
std::ptrdiff_t TWSocket::SendStr(std::string_view text) { return Send(text.data(), text.size()); }
std::ptrdiff_t TWSocket::Receive(void*, std::size_t) { lastError_ = WSAENOTCONN; return -1; }
void TWSocket::Close() {}
bool TWSocket::Shutdown(int) { lastError_ = WSAENOTSOCK; return false; }
bool TWSocket::GetSockName(sockaddr_in&) const { return false; }
bool TWSocket::GetPeerName(sockaddr_in&) const { return false; }
std::string TWSocket::GetPeerAddr() const { return {}; }
void TWSocket::ProcessMessages() {}

}  // namespace net
