/*
 * Checks how a file size is scaled to a progress bar's int range, and how byte positions and
 * percentages follow from that scale.
 */
#include "app/progress_scale.h"

#include <gtest/gtest.h>

namespace {

struct ScaleCase {
    std::int64_t size;
    int maximum;
    int scaleCount;
};

// Sizes above 60000 are divided by 1000, dropping the remainder, until they fit: 5,000,000,000
// becomes 5,000,000 and then 5000, a scaleCount of 2.
TEST(ProgressScaleTest, MaximumNeverExceedsSixtyThousand) {
    const ScaleCase cases[] = {
        {1, 1, 0},
        {60000, 60000, 0},
        {60001, 60, 1},
        {70'000'000, 70, 2},
        {5'000'000'000, 5000, 2},
        {60'000'000'001, 60000, 2},
        {70'000'000'000, 70, 3},
        {100'000'000'000'000, 100, 4},
    };
    for (const ScaleCase& c : cases) {
        const app::ProgressScale scale = app::ScaleForSize(c.size);
        EXPECT_EQ(scale.maximum, c.maximum) << c.size;
        EXPECT_EQ(scale.scaleCount, c.scaleCount) << c.size;
    }
}

// Positions are divided as often as the size was, then held between 0 and the maximum: 59,999
// scaled once gives 59.
TEST(ProgressScaleTest, PositionFollowsTheScaleAndStaysOnTheBar) {
    EXPECT_EQ(app::ProgressPosition(1234, 0, 60000), 1234);
    EXPECT_EQ(app::ProgressPosition(59'999, 1, 60), 59);
    EXPECT_EQ(app::ProgressPosition(69'999'999, 2, 70), 69);
    EXPECT_EQ(app::ProgressPosition(99'000'000'000'000, 4, 100), 99) << "the same power of 1000 past three";
    EXPECT_EQ(app::ProgressPosition(5, 0, 1), 1) << "a file listed as 1 byte";
    EXPECT_EQ(app::ProgressPosition(-1, 0, 10), 0);
}

TEST(ProgressScaleTest, PercentOfTheBar) {
    EXPECT_EQ(app::ProgressPercent(1, 1), 100);
    EXPECT_EQ(app::ProgressPercent(0, 1), 0);
    // 5900 / 60 is 98.33, and the fraction is dropped.
    EXPECT_EQ(app::ProgressPercent(59, 60), 98);
    EXPECT_EQ(app::ProgressPercent(60000, 60000), 100);
}

}  // namespace
