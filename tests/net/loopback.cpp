/*
 * Waits, connection set-up and test data for the socket tests. The waits turn the event loop in
 * the calling thread, so a socket's events can be handled while the test stands still.
 */
#include "tests/net/loopback.h"

#include "platform/core/message_loop.h"
#include "platform/core/tick.h"

#include <stdexcept>

namespace net_test {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const std::uint32_t start = platform::GetTickCount();
    while (!done()) {
        // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives
        // 32.
        const std::uint32_t elapsed = platform::GetTickCount() - start;
        if (elapsed >= static_cast<std::uint32_t>(timeoutMs)) return false;
        platform::WaitForMessages(static_cast<std::uint32_t>(timeoutMs) - elapsed);
    }
    return true;
}

void TurnEventLoop() {
    for (int i = 0; i < 5; ++i) platform::WaitForMessages(20);
}

UniqueFd ConnectSocket(net::TWSocket& socket, PlainListener& listener) {
    socket.SetAddr("127.0.0.1");
    socket.SetPort(listener.PortText());
    socket.Connect();
    UniqueFd peer = listener.Accept();
    if (!WaitUntil([&] { return socket.State() == net::wsConnected; }))
        throw std::runtime_error("the socket did not report its connection");
    return peer;
}

std::string PatternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // Without i / 251 the pattern would repeat every 256 bytes; with it byte 256 is 1793 & 0xFF =
    // 1, where byte 0 is 0.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

}  // namespace net_test
