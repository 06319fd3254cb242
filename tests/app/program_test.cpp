#include "app/program.h"
#include "tests/support/recording_dialogs.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ProgramTest, WithoutAFileOnlyTheUsageMessageShowsAndTheProgramEnds) {
    testsupport::RecordingDialogs dialogs;
    QTemporaryDir states;  // no stopped run to ask about
    qputenv("XDG_STATE_HOME", states.path().toUtf8());
    const int widgetsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
    EXPECT_EQ(app::RunDravik({}), 0);
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"To use Dravik, please select files in your file manager, click "
                                       "right mouse button, and choose Send to Dravik (in Thunar: Send To "
                                       "› Dravik), or Open With › Dravik."});
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), widgetsBefore);
    EXPECT_EQ(dialogs.beeps, 0);
}

}  // namespace
