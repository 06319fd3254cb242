/*
 * Runs app::DisplayFound against a table of made-up environments, each handed over through a
 * lookup callback, so the verdict does not depend on the variables of the machine that runs the
 * test.
 */
#include "app/display_check.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Environment = std::map<std::string, std::string>;

struct Case {
    Environment environment;
    bool found;
};

TEST(DisplayCheck, LooksForWhatThePlatformQtLoadsNeeds) {
    // A platform list needs just one entry that fits: "wayland;xcb" with only DISPLAY set is found
    // through xcb, while "wayland" alone with the same DISPLAY is not.
    const Case cases[] = {
        {{}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"DISPLAY", ""}}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {{{"QT_QPA_PLATFORM", "minimal:enable_fonts"}}, true},
        {{{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":1"}}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}}, false},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":0"}}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, false},
        {{{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, true},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.environment));
        // Absent gives nullopt and empty gives "", so the table can hold both: an empty DISPLAY
        // counts as no display.
        const app::EnvironmentLookup lookup = [&](const std::string& name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(app::DisplayFound(lookup), c.found);
    }
}

}  // namespace
