/*
 * Runs the program's entry function inside the test process and inspects the window from a timer
 * callback, because the call returns after the window has closed. The callback leaves its finding
 * in a flag that is checked after the run.
 */
#include "app/empty_list_hint.h"
#include "app/form1.h"
#include "app/program.h"
#include "tests/support/recording_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// From the application menu: no message, the window opens with an empty list
// that says how to add files.
TEST(ProgramTest, WithoutAFileTheWindowOpensEmptyAndSaysHowToAddFiles) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    testsupport::RecordingDialogs dialogs;
    QTemporaryDir states;  // no stopped run to ask about
    qputenv("XDG_STATE_HOME", states.path().toUtf8());
    // A single empty file name must act like no argument at all.
    for (const std::vector<std::string>& files : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
        bool shownEmpty = false;
        // Queued before RunDravik blocks; it fires once the event loop runs.
        QTimer::singleShot(0, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* form = dynamic_cast<app::TForm1*>(window);
                if (!form) continue;
                const QLabel* hint = form->ListView1->viewport()->findChild<QLabel*>();
                shownEmpty = form->ListView1->topLevelItemCount() == 0 && hint && hint->isVisibleTo(form) &&
                             hint->text() == QString::fromUtf8(app::TEmptyListHint::kText);
                // Closing the window lets RunDravik return, so the test does not hang.
                form->close();
            }
        });
        EXPECT_EQ(app::RunDravik(files), 0);
        EXPECT_TRUE(shownEmpty);
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
