/*
 * Drives the window's options dialog and help window through their real modal loops. The click
 * handlers return only once the dialog has closed, so a test first arms WhenModalShows, then calls
 * the handler, and the armed callback edits and closes the dialog from inside. Checks on the
 * window's list and ticks come after the handler returns.
 */
#include "tests/app/window_fixture.h"

#include "app/options/options_form.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

using apptest::WindowTest;

// Runs `answer` on the modal dialog once it is up.
void WhenModalShows(std::function<void(QWidget*)> answer) {
    // On the heap because it must outlast this call: it fires later, in the event loop the modal
    // dialog runs.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the answer runs, so that an event loop started there cannot fire it
            // again. It is deleted later because this code still runs inside its own signal.
            poll->stop();
            poll->deleteLater();
            answer(modal);
        }
    });
    poll->start(10);
}

class OptionsWindowTest : public WindowTest {
protected:
    bool Ticked(int i) { return form->ListView1->topLevelItem(i)->checkState(0) == Qt::Checked; }
};

TEST_F(OptionsWindowTest, OkRemarksEveryFileByTheEditedList) {
    app::TForm1& window = Open({MakeFile("a.c"), MakeFile("b.C"), MakeFile("c.txt"), MakeFile("d.md")});
    window.ListView1->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // Ticking a.c by hand has added ".c" to the list, yet b.C stays unticked until OK applies the
    // list to the files.
    ASSERT_EQ(window.txtlist, (settings::TExtensionList{".txt", ".c"}));
    ASSERT_FALSE(Ticked(1));

    WhenModalShows([](QWidget* modal) {
        auto* dialog = dynamic_cast<app::TOptionsFm*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->extlist->setCurrentRow(0);  // ".txt"
        dialog->removebnClick();
        dialog->extedit->setText(".MD");
        dialog->addbnClick();
        dialog->OK->click();
    });
    window.OptionsBnClick();

    EXPECT_EQ(window.txtlist, (settings::TExtensionList{".c", ".MD"}));
    // Extensions match in any letter case: ".c" ticks b.C and ".MD" ticks d.md, while c.txt loses
    // its tick with ".txt".
    EXPECT_TRUE(Ticked(0) && Ticked(1) && Ticked(3));
    EXPECT_FALSE(Ticked(2));
}

TEST_F(OptionsWindowTest, CancelKeepsTheListAndTheTicks) {
    app::TForm1& window = Open({MakeFile("a.txt"), MakeFile("b.c")});
    WhenModalShows([](QWidget* modal) {
        auto* dialog = dynamic_cast<app::TOptionsFm*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->extedit->setText(".c");
        dialog->addbnClick();
        dialog->Cancel->click();
    });
    window.OptionsBnClick();
    EXPECT_EQ(window.txtlist, (settings::TExtensionList{".txt"}));
    EXPECT_TRUE(Ticked(0));
    EXPECT_FALSE(Ticked(1));
}

TEST_F(OptionsWindowTest, HelpShowsAWindowThatIsGoneOnceClosed) {
    app::TForm1& window = Open({MakeFile("a.txt")});
    // The second press shows that the help opens again after its first window is gone.
    for (int press = 0; press < 2; ++press) {
        QPointer<QWidget> shown;
        WhenModalShows([&shown](QWidget* modal) {
            shown = modal;
            EXPECT_EQ(modal->windowTitle(), "Help");
            modal->close();
        });
        window.AboutBnClick();
        EXPECT_TRUE(shown.isNull()) << "press " << press << ": the window is freed when it closes";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

}  // namespace
