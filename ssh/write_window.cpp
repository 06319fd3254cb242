#include "ssh/write_window.h"

#include <algorithm>

namespace ssh {
namespace {

// A rate measured over less than this says little (timer and scheduling noise).
constexpr std::chrono::milliseconds kShortestInterval{20};
// A rate this much above the last one is still growing.
constexpr double kGrowth = 1.1;

}  // namespace

void WriteWindow::Acknowledged(std::size_t bytes, Clock::duration roundTrip, Clock::time_point now) {
    leastRoundTrip_ = std::min(leastRoundTrip_, roundTrip);
    if (intervalStart_ == Clock::time_point{}) intervalStart_ = now - roundTrip;
    intervalBytes_ += bytes;
    if (now - intervalStart_ >= std::max<Clock::duration>(2 * leastRoundTrip_, kShortestInterval)) EndInterval(now);
}

void WriteWindow::EndInterval(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - intervalStart_).count();
    const double rate = static_cast<double>(intervalBytes_) / seconds;
    const double bandwidthDelay = rate * std::chrono::duration<double>(leastRoundTrip_).count();
    std::size_t wanted = std::max(limit_, static_cast<std::size_t>(2 * bandwidthDelay));
    if (filled_ && rate > lastRate_ * kGrowth) wanted = std::max(wanted, 2 * limit_);
    limit_ = std::min(wanted, kMaximum);
    lastRate_ = rate;
    filled_ = false;
    intervalStart_ = now;
    intervalBytes_ = 0;
}

}  // namespace ssh
