// The refresh throttle that shows the run's log and progress a few times a second.

#include "app/refresh_throttle.h"
#include "tests/app/window_fixture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace apptest {
namespace {

// A thousand requests in a row must collapse into one showing, made later from the event loop.
TEST(RefreshThrottle, ShowsManyChangesOnceWithinTheInterval) {
    int shown = 0;
    app::TRefreshThrottle throttle([&] { ++shown; }, 20, nullptr);
    for (int i = 0; i < 1000; ++i) throttle.Request();
    EXPECT_EQ(shown, 0) << "nothing is shown inside the call that changed it";
    ASSERT_TRUE(ProcessUntil([&] { return shown > 0; }));
    // 60 ms is three intervals of 20, so a timer that went on firing without a new Request would
    // push the count past 1.
    QElapsedTimer quiet;
    quiet.start();
    ProcessUntil([&] { return quiet.elapsed() > 60; });
    EXPECT_EQ(shown, 1);

    throttle.Request();
    ASSERT_TRUE(ProcessUntil([&] { return shown > 1; })) << "a change after a showing is shown too";
}

TEST(RefreshThrottle, FlushShowsAWaitingChangeAtOnceAndOnlyThen) {
    int shown = 0;
    app::TRefreshThrottle throttle([&] { ++shown; }, 20, nullptr);
    throttle.Flush();
    EXPECT_EQ(shown, 0) << "nothing waits";
    // The Request leaves a change waiting, and the guard flushes it when its block closes. No
    // events are processed in between, so the count of 1 cannot come from the interval's end.
    throttle.Request();
    { const app::TRefreshThrottle::FlushAtExit atExit(throttle); }
    EXPECT_EQ(shown, 1);
    QElapsedTimer quiet;
    quiet.start();
    ProcessUntil([&] { return quiet.elapsed() > 60; });
    EXPECT_EQ(shown, 1) << "the interval's end finds nothing left to show";
}

}  // namespace
}  // namespace apptest
