#pragma once

// A TCP connection for an SSH session: the host's name looked up off the
// thread (net/'s HostLookup), then its IPv6 and IPv4 addresses raced as net/
// races them (RFC 8305). The result is a connected non-blocking handle that
// the receiver owns.
//
// Done is called exactly once, from the event loop, never inside the
// constructor; it may destroy the dial. Destroying the dial earlier closes
// what it had open and calls nothing.

#include "net/connect_race.h"
#include "net/host_lookup.h"
#include "platform/core/posted_messages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ssh {

struct DialResult {
    int handle = -1;          // connected, non-blocking; -1 when it failed
    std::string address;      // the address connected to (numeric)
    std::uint16_t error = 0;  // a Winsock number when it failed
    std::string text;         // what failed, for the log; empty on success
};

class TcpDial {
public:
    using Done = std::function<void(const DialResult&)>;

    TcpDial(const std::string& host, std::uint16_t port, Done done);
    ~TcpDial();

    TcpDial(const TcpDial&) = delete;
    TcpDial& operator=(const TcpDial&) = delete;

private:
    void LookedUp();
    void Race(const std::vector<std::string>& addresses);
    void Finish(const DialResult& result);

    std::string host_;
    std::uint16_t port_;
    Done done_;
    platform::PostedMessages messages_;
    std::unique_ptr<net::HostLookup> lookup_;
    std::unique_ptr<net::ConnectRace> race_;
    std::vector<std::string> addresses_;
};

}  // namespace ssh
