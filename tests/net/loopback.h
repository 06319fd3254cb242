#pragma once

// Plain blocking sockets on 127.0.0.1 that play the peer of a TWSocket, and a
// wait that turns the event loop until a condition holds.

#include "net/wsocket.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace net_test {

// Generous: the tests run under ctest -j on a loaded machine.
inline constexpr int kWaitMs = 20000;

// Turns the event loop until done() is true or timeoutMs pass; done()'s value.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs);

// Handles what the event loop has pending, a few turns, so that an event that
// should not come would have had its chance.
void TurnEventLoop();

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

// A blocking connect to 127.0.0.1:port; throws on failure.
UniqueFd ConnectTo(std::uint16_t port);

void WriteAll(int fd, std::string_view bytes);
// Reads until the peer closes; throws on a read error.
std::string ReadToEnd(int fd);
// Closes so that the peer sees a reset instead of an end of data.
void CloseWithReset(UniqueFd fd);

// Connects socket to listener and returns the peer's end once the socket has
// reported the connection; throws when it does not come.
UniqueFd ConnectSocket(net::TWSocket& socket, PlainListener& listener);

// size bytes of a pattern that shows shifted or lost bytes.
std::string PatternBytes(std::size_t size);

}  // namespace net_test
