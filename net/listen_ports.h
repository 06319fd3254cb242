#pragma once

// The ports a listener that names none (port "0") tries, in turn, from the
// system's ephemeral range.
//
// Why not the system's own choice: every active-mode transfer leaves its
// data port in TIME_WAIT for a minute, and Linux's bind to port 0 scans
// every such port before it finds a free one. Past some fourteen thousand
// files a minute (the even ports of the default range) each bind then
// takes milliseconds. A port the program names is taken at once with
// SO_REUSEADDR, even while connections of its last use wait out TIME_WAIT.
//
// The cycle walks the ports of the range's own parity, the half the system
// gives to binds, and wraps; the other half stays free for connects, which
// skip every port a listener has held until its TIME_WAITs are over. Each
// port comes round again only after all the others, so a port is rarely
// reused while connections of its last use wait out TIME_WAIT. The walk
// starts at a random place, so that two programs do not walk in step. Its
// order is no secret, as a port the system chose is none either (PORT names
// it in the clear, and the range is quickly scanned): a data connection is
// taken only from the server's address. Ports the
// system reserves (ip_local_reserved_ports) are never given out. Safe to
// use from any thread.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

class TListenPortCycle {
public:
    using TPortRange = std::pair<std::uint16_t, std::uint16_t>;  // first, last; both included

    // The cycle over every other port of Range from its first, skipping
    // every port in Reserved, starting at the Start-th port of the walk
    // (taken modulo its length). A Range whose first port is above its
    // last, or that holds port 0, is empty.
    TListenPortCycle(TPortRange Range, std::vector<TPortRange> Reserved, std::uint32_t Start);

    // The cycle of this system's range and reserved ports as /proc gives
    // them now; empty when the range cannot be read.
    static TListenPortCycle OfSystem(std::uint32_t Start);
    // The cycle Listen takes its ports from: OfSystem, read once, from a
    // random start.
    static TListenPortCycle& System();

    // The next port of the walk; 0 when the cycle is empty or every port of
    // the walk is reserved.
    std::uint16_t Next();

    // The forms /proc gives: "32768\t60999" (ip_local_port_range), and
    // "8080,9000-9010" or "" (ip_local_reserved_ports). Nothing, or no
    // list, for anything else, a first port above the last included.
    static std::optional<TPortRange> ParseRange(std::string_view Text);
    static std::optional<std::vector<TPortRange>> ParsePortList(std::string_view Text);

private:
    bool IsReserved(std::uint16_t Port) const;
    std::uint16_t PortAt(std::uint32_t Step) const;

    TPortRange range_;
    std::vector<TPortRange> reserved_;
    std::uint32_t length_;  // 0: the empty cycle
    std::uint32_t start_;
    std::atomic<std::uint32_t> steps_{0};
};

}  // namespace net
