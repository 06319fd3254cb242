#pragma once

// How many bytes of an SFTP upload may be written and not yet acknowledged.
// The link is full when at least its bandwidth × round trip is in flight; the
// window starts at 1 MiB, is kept at twice the measured bandwidth × the least
// round trip seen, and doubles while the rate still grows with it, up to
// 64 MiB. Pure: the caller gives the clock's readings.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace ssh {

class WriteWindow {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kInitial = 1u << 20;
    static constexpr std::size_t kMaximum = 64u << 20;

    std::size_t Limit() const { return limit_; }
    // The writer had more to send but the window was full.
    void Filled() { filled_ = true; }
    // A write of `bytes` came back acknowledged, `roundTrip` after it was queued.
    void Acknowledged(std::size_t bytes, Clock::duration roundTrip, Clock::time_point now);

private:
    void EndInterval(Clock::time_point now);

    std::size_t limit_ = kInitial;
    Clock::duration leastRoundTrip_ = Clock::duration::max();
    Clock::time_point intervalStart_{};
    std::uint64_t intervalBytes_ = 0;
    double lastRate_ = 0;
    bool filled_ = false;
};

}  // namespace ssh
