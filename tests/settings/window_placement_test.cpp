/*
 * Checks the text form of a window's place, "x,y,width,height", in both directions, and the name
 * made from a screen's name and size.
 */
#include "settings/window_placement.h"

#include <gtest/gtest.h>

namespace {

// x and y may be negative, as on a screen left of the main one, but "1,2,0,4" is refused for its
// zero width.
TEST(WindowPlacement, ReadsOnlyFourWholeNumbersWithAPositiveSize) {
    const struct {
        const char* text;
        std::optional<QRect> placement;
    } cases[] = {
        {"120,90,640,520", QRect(120, 90, 640, 520)},
        {"-1920, 0, 800, 600", QRect(-1920, 0, 800, 600)},
        {"1,2,3", std::nullopt},
        {"1,2,3,4,5", std::nullopt},
        {"1,2,0,4", std::nullopt},
        {"1,2,-3,4", std::nullopt},
        {"a,2,3,4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(settings::PlacementFromText(c.text), c.placement) << c.text;
    EXPECT_EQ(settings::PlacementText(QRect(-5, 7, 640, 520)), "-5,7,640,520");
    EXPECT_EQ(settings::ScreenPlacementName("HDMI-1", QSize(1920, 1080)), "HDMI-1 1920x1080");
}

}  // namespace
