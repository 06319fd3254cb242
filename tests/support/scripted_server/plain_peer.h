#pragma once

// Plain blocking sockets on 127.0.0.1 that play the peer of the code under
// test: a listener on a port the system chose, a connect, whole writes and
// reads, an abortive close. Failures throw.

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

// Generous: the tests run under ctest -j on a loaded machine.
inline constexpr int kPeerWaitMs = 20000;

sockaddr_in LoopbackAddress(std::uint16_t port);
// The local port of a bound socket, host byte order.
std::uint16_t LocalPort(int fd);

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    int Get() const { return fd_; }
    int Release();

private:
    int fd_;
};

// Bound to 127.0.0.1 on a port the system chose. Listening unless asked not to
// (a bound port that does not listen refuses connects, and nobody else can
// take it while the test runs).
class PlainListener {
public:
    explicit PlainListener(bool listening = true);
    std::uint16_t Port() const { return port_; }
    std::string PortText() const { return std::to_string(port_); }
    // Waits for the next peer; throws on time-out.
    UniqueFd Accept();

private:
    UniqueFd fd_;
    std::uint16_t port_ = 0;
};

// A blocking connect to 127.0.0.1:port, from the loopback address `from`
// when given (127.0.0.2 is a peer at another address than 127.0.0.1); throws
// on failure.
UniqueFd ConnectTo(std::uint16_t port, const char* from = nullptr);

void WriteAll(int fd, std::string_view bytes);
// Reads until the peer closes; throws on a read error.
std::string ReadToEnd(int fd);
// Closes so that the peer sees a reset instead of an end of data.
void CloseWithReset(UniqueFd fd);

}  // namespace testsupport
