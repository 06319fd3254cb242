/*
 * Opens, accepts, reads, writes and closes blocking loopback TCP sockets for tests. PlainListener
 * binds to port 0 and asks the socket which port it got; ConnectTo reaches such a port and hands
 * back a socket that closes itself. UniqueFd carries ownership between these calls, while
 * WriteAll, ReadToEnd and LocalPort only borrow the descriptor. Failed system calls mostly surface
 * as std::system_error holding errno.
 */
#include "tests/support/scripted_server/plain_peer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace testsupport {
namespace {

// Call it straight after the failing call, since any system call in between could overwrite errno.
[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The address starts zeroed, so a failed getsockname gives 0.
std::uint16_t LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before the new one is taken; the self-check above keeps a
        // self-move from closing the socket it should keep.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

PlainListener::PlainListener(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_.Get() < 0) ThrowErrno("socket");
    const sockaddr_in address = LoopbackAddress(0);
    if (::bind(fd_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ThrowErrno("bind");
    // Without listen the port stays reserved by the bind, yet connects to it are refused.
    if (listening && ::listen(fd_.Get(), 16) != 0) ThrowErrno("listen");
    port_ = LocalPort(fd_.Get());
}

UniqueFd PlainListener::Accept() {
    pollfd waiting{fd_.Get(), POLLIN, 0};
    // One descriptor is polled, so 1 means a peer is waiting; 0 is the time-out, and a negative
    // result throws here too.
    if (::poll(&waiting, 1, kPeerWaitMs) != 1) throw std::runtime_error("no peer came to the listener");
    UniqueFd peer(::accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.Get() < 0) ThrowErrno("accept");
    return peer;
}

UniqueFd ConnectTo(std::uint16_t port, const char* from) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (from != nullptr) {
        // Source port 0 lets the system choose; only the source address is fixed.
        sockaddr_in source = LoopbackAddress(0);
        if (::inet_pton(AF_INET, from, &source.sin_addr) != 1)
            throw std::runtime_error("not an address: " + std::string(from));
        if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) ThrowErrno("bind");
    }
    const sockaddr_in address = LoopbackAddress(port);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ThrowErrno("connect");
    return fd;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; a SIGPIPE would end the test
        // process. send may take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) ThrowErrno("send");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string ReadToEnd(int fd) {
    std::string received;
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) ThrowErrno("recv");
        if (n == 0) return received;
        received.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

// Takes ownership, so the descriptor closes when the parameter is destroyed, after the zero linger
// time is set.
void CloseWithReset(UniqueFd fd) {
    const linger abortive{1, 0};
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

}  // namespace testsupport
