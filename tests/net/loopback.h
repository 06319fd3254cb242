#pragma once

// The peer of a TWSocket under test (plain blocking sockets on 127.0.0.1, from
// tests/support) and a wait that turns the event loop until a condition holds.

#include "net/wsocket.h"
#include "tests/support/scripted_server/plain_peer.h"

#include <cstddef>
#include <functional>
#include <string>

namespace net_test {

using testsupport::CloseWithReset;
using testsupport::ConnectTo;
using testsupport::PlainListener;
using testsupport::ReadToEnd;
using testsupport::UniqueFd;
using testsupport::WriteAll;

inline constexpr int kWaitMs = testsupport::kPeerWaitMs;

// Turns the event loop until done() is true or timeoutMs pass; done()'s value.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs);

// Handles what the event loop has pending, a few turns, so that an event that
// should not come would have had its chance.
void TurnEventLoop();

// Connects socket to listener and returns the peer's end once the socket has
// reported the connection; throws when it does not come.
UniqueFd ConnectSocket(net::TWSocket& socket, PlainListener& listener);

// size bytes of a pattern that shows shifted or lost bytes.
std::string PatternBytes(std::size_t size);

}  // namespace net_test
