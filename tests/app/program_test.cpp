#include "app/program.h"
#include "tests/support/recording_dialogs.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

TEST(ProgramTest, WithoutAFileOnlyTheUsageMessageShowsAndTheProgramEnds) {
    testsupport::RecordingDialogs dialogs;
    const int widgetsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
    EXPECT_EQ(app::RunDravik({}), 0);
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"To use Dravik, please select files in Windows Explorer or My "
                                       "Computer, click right mouse button, and choose Dravik in Send "
                                       "To submenu."});
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), widgetsBefore);
    EXPECT_EQ(dialogs.beeps, 0);
}

}  // namespace
