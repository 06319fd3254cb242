/*
 * Checks both sides of WaitForMessages with real time: an event ends the wait early, and an idle
 * wait does not return at once.
 */
#include "platform/core/message_loop.h"
#include "platform/core/tick.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(MessageLoop, WaitReturnsWhenAnEventArrives) {
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    // Unsigned subtraction keeps the elapsed time right even if the counter wraps.
    const std::uint32_t start = platform::GetTickCount();
    while (!fired && platform::GetTickCount() - start < 5000) platform::WaitForMessages(5000);
    EXPECT_TRUE(fired);
    // Well under the 5000 passed as the wait, so a timeout cannot pass for a wake-up.
    EXPECT_LT(platform::GetTickCount() - start, 2000u);
}

TEST(MessageLoop, IdleWaitSleepsInsteadOfSpinning) {
    const std::uint32_t start = platform::GetTickCount();
    int passes = 0;
    while (platform::GetTickCount() - start < 200) {
        platform::WaitForMessages(50);
        ++passes;
    }
    // Four or five timed sleeps, plus the start-up events of a fresh program.
    EXPECT_LT(passes, 30);
}

}  // namespace
