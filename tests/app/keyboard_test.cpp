// The main window run from the keyboard alone: Enter, Escape, mnemonics and
// the focus frame at start.
#include "tests/app/window_fixture.h"

#include "ftp/ftpcli.h"
#include "tests/support/scripted_server/plain_peer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

using apptest::ProcessUntil;

// Drives a shown and active main window with simulated keys. OpenShown comes first, because keys
// go to the focused widget and an inactive window has none; Press then sends a key, and the effect
// is read from the window or from dialogs.
class KeyboardTest : public apptest::WindowTest {
protected:
    app::TForm1& OpenShown() {
        app::TForm1& window = Open({MakeFile("a.txt")});
        window.show();
        window.activateWindow();
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }
    // The key goes where the keyboard would send it: the focused widget.
    static void Press(QWidget* field, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        field->setFocus();
        QWidget* focused = QApplication::focusWidget();
        // A failure here leaves Press alone; the calling test goes on to its own checks.
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, modifiers);
    }
    // With every field empty, a press of OK asks for the profile name first.
    bool OkWasPressed() const {
        // Looks at the last message, so a test that presses more than once has to clear the
        // messages in between. The profile name still being empty also stops OK before it connects
        // anywhere.
        return !dialogs.messages.empty() && dialogs.messages.back() == "Please enter a profile name";
    }
};

TEST_F(KeyboardTest, EnterInAnyFieldPressesOk) {
    app::TForm1& window = OpenShown();
    // dircmbox is disabled while RB1 is chosen and could not take the focus.
    window.RB2->setChecked(true);
    QWidget* fields[] = {window.hostcmbox, window.addressedit, window.useredit, window.passedit, window.anonyckbox,
                         window.remckbox,  window.RB2,         window.dircmbox, window.ListView1};
    for (QWidget* field : fields) {
        // Return is the key of the main block and Enter that of the number pad; Qt tells them
        // apart, so both are tried in each field.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            dialogs.messages.clear();
            Press(field, key);
            EXPECT_TRUE(OkWasPressed()) << field->metaObject()->className() << " key " << key;
        }
    }
    EXPECT_TRUE(window.OKBn->isDefault());

    dialogs.messages.clear();
    window.OKBn->setEnabled(false);
    QTest::keyClick(window.addressedit, Qt::Key_Return);
    EXPECT_TRUE(dialogs.messages.empty()) << "a disabled OK is not pressed";
}

TEST_F(KeyboardTest, EnterOnAnotherButtonPressesThatButton) {
    app::TForm1& window = OpenShown();
    // A focused button takes Enter for itself, ahead of the default button OK.
    Press(window.ExitBn, Qt::Key_Return);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(OkWasPressed());
}

TEST_F(KeyboardTest, EscapeExitsWhenIdle) {
    app::TForm1& window = OpenShown();
    for (QWidget* field : {static_cast<QWidget*>(window.addressedit), static_cast<QWidget*>(window.hostcmbox)}) {
        // Escape hid the window in the round before, but the object lives on and can be shown
        // again.
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        Press(field, Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible()) << field->metaObject()->className();
    }
}

TEST_F(KeyboardTest, CtrlQQuitsAndF1OpensHelpFromAnyField) {
    app::TForm1& window = OpenShown();
    const auto activate = [&] {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    };
    for (QWidget* field : {static_cast<QWidget*>(window.addressedit), static_cast<QWidget*>(window.ListView1)}) {
        activate();
        bool helpShown = false;
        // Queued before the key is pressed, because Help runs modally and Press does not return
        // until it is closed. The timer fires inside that inner loop, notes the title and closes
        // whatever modal window is open. The references stay valid, as helpShown outlives the
        // call.
        QTimer::singleShot(0, &window, [&] {
            QWidget* help = QApplication::activeModalWidget();
            helpShown = help && help->windowTitle() == "Help";
            if (help) help->close();
        });
        Press(field, Qt::Key_F1);
        EXPECT_TRUE(helpShown) << field->metaObject()->className();
        EXPECT_TRUE(window.isVisible());
    }
    activate();
    Press(window.useredit, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

// A listener that takes the connection and never says a word keeps the
// log-in waiting: Escape then cancels the run and closes the window.
TEST_F(KeyboardTest, EscapeCancelsARunningLogIn) {
    testsupport::PlainListener silent;
    app::TForm1& window = OpenShown();
    // The firewall settings lead the connection to the local listener, which keeps the log-in
    // waiting without a real server.
    settings::GlobalSettings.UseFirewall = true;
    settings::GlobalSettings.FirewallHost = "127.0.0.1";
    settings::GlobalSettings.FirewallPort = silent.PortText();
    window.hostcmbox->setEditText("silent");
    window.addressedit->setText("example.org");
    window.useredit->setText("someone");
    window.passedit->setText("secret");
    // The Return below blocks until the run ends, so Escape has to come from a timer served during
    // the wait, 300 ms after the start.
    QTimer::singleShot(300, &window, [&] {
        EXPECT_FALSE(window.OKBn->isEnabled()) << "the run is going";
        QTest::keyClick(window.addressedit, Qt::Key_Escape);
    });
    QElapsedTimer took;
    took.start();
    QTest::keyClick(window.addressedit, Qt::Key_Return);
    EXPECT_LT(took.elapsed(), 10000) << "the wait ended at once, not at the time-out";
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.FTP->ControlConnectionOpen());
    // These settings are shared by the whole process; left as they are, they would send later
    // tests through the listener's port.
    settings::GlobalSettings = {};
}

TEST_F(KeyboardTest, MnemonicsReachEveryLabelledFieldAndButton) {
    app::TForm1& window = OpenShown();
    window.RB2->setChecked(true);
    const std::pair<Qt::Key, QWidget*> targets[] = {
        {Qt::Key_S, window.ListView1}, {Qt::Key_R, window.hostcmbox}, {Qt::Key_A, window.addressedit},
        {Qt::Key_U, window.useredit},  {Qt::Key_P, window.passedit},  {Qt::Key_Y, window.anonyckbox},
        {Qt::Key_V, window.remckbox},  {Qt::Key_B, window.RB2},
    };
    for (const auto& [key, target] : targets) {
        // Sent to the window and not to a field, so the shortcut has to find its target whatever
        // has the focus.
        QTest::keyClick(&window, key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), target) << "Alt+" << QKeySequence(key).toString().toStdString();
    }
    // A button's mnemonic clicks it the way a short press would.
    EXPECT_TRUE(ProcessUntil([&] { return window.RB2->isChecked(); }, 2000));
    QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.RB1);
    EXPECT_TRUE(ProcessUntil([&] { return window.RB1->isChecked(); }, 2000)) << "Alt+L chose the default directory";
    QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
    // The click follows a moment after the key, so the message is awaited for up to 2 seconds.
    EXPECT_TRUE(ProcessUntil([&] { return OkWasPressed(); }, 2000));
    // Exit comes last, because it hides the window that the other shortcuts need.
    QTest::keyClick(&window, Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(ProcessUntil([&] { return !window.isVisible(); }, 2000));
}

TEST_F(KeyboardTest, TheFocusShowsItsFrameFromTheStart) {
    app::TForm1& window = OpenShown();
    ASSERT_TRUE(ProcessUntil([&] { return !window.Timer1->isActive(); }));
    EXPECT_EQ(QApplication::focusWidget(), window.hostcmbox);
    // No key has been pressed yet, so the attribute must already be set when the window starts.
    EXPECT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange)) << "the style draws the focus frame";
}

}  // namespace
