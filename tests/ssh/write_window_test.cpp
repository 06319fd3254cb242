#include "ssh/write_window.h"

#include <gtest/gtest.h>

namespace ssh {
namespace {

using namespace std::chrono_literals;
using Clock = WriteWindow::Clock;

// Acknowledges writes of `chunk` bytes at `rate` bytes/s with `roundTrip`
// for `duration`, the writer filling the window each time.
void Stream(WriteWindow& window, double rate, Clock::duration roundTrip, Clock::duration duration,
            Clock::time_point& now) {
    constexpr std::size_t chunk = 32768;
    const auto gap = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(chunk / rate));
    for (const Clock::time_point end = now + duration; now < end; now += gap) {
        window.Filled();
        window.Acknowledged(chunk, roundTrip, now);
    }
}

TEST(WriteWindow, HoldsAtLeastTheLinksBandwidthTimesItsRoundTrip) {
    struct Case {
        const char* link;
        double rate;
        Clock::duration roundTrip;
    };
    const Case cases[] = {
        {"100 Mbit/s, 50 ms", 12.5e6, 50ms},
        {"1 Gbit/s, 20 ms", 125e6, 20ms},
        {"loopback", 800e6, 50us},
    };
    for (const Case& c : cases) {
        WriteWindow window;
        EXPECT_EQ(window.Limit(), WriteWindow::kInitial);
        Clock::time_point now = Clock::now();
        Stream(window, c.rate, c.roundTrip, 2s, now);
        const double bandwidthDelay = c.rate * std::chrono::duration<double>(c.roundTrip).count();
        EXPECT_GE(static_cast<double>(window.Limit()), std::min(bandwidthDelay, double(WriteWindow::kMaximum)))
            << c.link;
        EXPECT_LE(window.Limit(), WriteWindow::kMaximum) << c.link;
    }
}

TEST(WriteWindow, DoublesOnlyWhileTheRateStillGrows) {
    WriteWindow window;
    Clock::time_point now = Clock::now();
    Stream(window, 10e6, 1ms, 100ms, now);
    const std::size_t grown = window.Limit();
    EXPECT_GT(grown, WriteWindow::kInitial);  // the first rate measured is growth from nothing
    Stream(window, 10e6, 1ms, 1s, now);       // the same rate: the window was not what held it back
    EXPECT_EQ(window.Limit(), grown);
}

}  // namespace
}  // namespace ssh
