/*
 * Drives the window against a settings file in the test's own configuration folder and checks both
 * directions: stored values showing up in the controls, and edits, deletions and closing showing
 * up in the file. A test that needs stored settings writes the file before it opens the window,
 * since that is when they are read. Questions are answered from a list set in advance, and the
 * result is judged by searching the file's text.
 */
#include "tests/app/window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using apptest::ProcessUntil;
using apptest::WindowTest;

// The window reads the real settings file at creation and writes it at close.
class SettingsWiringTest : public WindowTest {
protected:
    std::string HivePath() const { return ConfigDir() + "/dravik/registry.reg"; }

    // The ASSERTs leave only this function, not the calling test, though the test is still marked
    // as failed.
    void WriteHive(const std::string& text) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ConfigDir() + "/dravik")));
        QFile file(QString::fromStdString(HivePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    // A file that cannot be opened reads as empty text.
    std::string ReadHive() const {
        QFile file(QString::fromStdString(HivePath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    static constexpr const char* kHive =
        "REGEDIT4\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts]\r\n"
        "\"lasthost\"=\"home\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\home]\r\n"
        "\"address\"=\"ftp.home.test\"\r\n"
        "\"anonymous\"=dword:00000000\r\n"
        "\"username\"=\"me\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Dravik\\Options\\Extensions]\r\n"
        "\".C\"=\"\"\r\n";
};

TEST_F(SettingsWiringTest, StoredProfileAndExtensionsAreThereBeforeTheListAndFocusGoesToOk) {
    WriteHive(kHive);
    app::TForm1& window = Open({MakeFile("main.c"), MakeFile("notes.txt")});
    EXPECT_EQ(window.hostcmbox->currentText(), "home");
    EXPECT_EQ(window.addressedit->text(), "ftp.home.test");
    EXPECT_EQ(window.useredit->text(), "me");
    // The stored spelling .C is kept as it is, yet main.c below is ticked by it: extensions match
    // whatever their letter case.
    EXPECT_EQ(window.txtlist, (settings::TExtensionList{".C"}));
    EXPECT_EQ(window.ListView1->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(window.ListView1->topLevelItem(1)->checkState(0), Qt::Unchecked);

    window.show();
    // The focus is read only once Timer1 has stopped, which takes a turn of the event loop after
    // show().
    ASSERT_TRUE(ProcessUntil([&] { return !window.Timer1->isActive(); }));
    EXPECT_EQ(window.focusWidget(), window.OKBn);
}

TEST_F(SettingsWiringTest, ClosingSavesWhatTheWindowShowsOnce) {
    app::TForm1& window = Open({MakeFile("notes.txt"), MakeFile("page.HTML")});
    window.hostcmbox->setEditText("work");
    window.addressedit->setText("ftp.work.test");
    window.ListView1->topLevelItem(1)->setCheckState(0, Qt::Checked);
    window.show();
    window.close();

    const std::string hive = ReadHive();
    EXPECT_NE(hive.find("\"lasthost\"=\"work\""), std::string::npos) << hive;
    EXPECT_NE(hive.find("[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\work]"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"address\"=\"ftp.work.test\""), std::string::npos) << hive;
    // The name was page.HTML, but the extension is expected in small letters.
    EXPECT_NE(hive.find("\".html\""), std::string::npos) << hive;
    EXPECT_TRUE(platform::Terminated());

    // With the file gone, another save would have to create it again, which makes it visible.
    QFile::remove(QString::fromStdString(HivePath()));
    window.close();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(HivePath()))) << "a second close saves nothing";
}

TEST_F(SettingsWiringTest, ProfileButtonsReachTheStore) {
    WriteHive(kHive);
    app::TForm1& window = Open({MakeFile("a.txt")});
    // The answer must be in place before the click, because the question is asked inside it.
    dialogs.answers = {true};
    window.deletebn->click();
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Delete profile: home?"});
    // The closing bracket ties the search to the profile's section header, so a leftover lasthost
    // value cannot match.
    EXPECT_EQ(ReadHive().find("Hosts\\home]"), std::string::npos) << ReadHive();
    EXPECT_TRUE(window.hostcmbox->currentText().isEmpty()) << "the only profile gone: a new profile";

    window.addressedit->setText("typed");
    window.newbn->click();
    EXPECT_TRUE(window.addressedit->text().isEmpty());
}

TEST_F(SettingsWiringTest, PickingAndAnonymousWorkOnTheWindowsControls) {
    // The last host is still home, so the window opens with ftp.home.test and only the pick can
    // bring up ftp.other.test.
    WriteHive(std::string(kHive) +
              "\r\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\other]\r\n"
              "\"address\"=\"ftp.other.test\"\r\n");
    app::TForm1& window = Open({MakeFile("a.txt")});
    const int other = window.hostcmbox->findText("other");
    ASSERT_GE(other, 0);
    window.hostcmbox->setCurrentIndex(other);
    // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so the test
    // sends it by hand.
    emit window.hostcmbox->activated(other);
    EXPECT_EQ(window.addressedit->text(), "ftp.other.test");

    window.anonyckbox->click();
    EXPECT_EQ(window.useredit->text(), "anonymous");
    EXPECT_EQ(window.passedit->echoMode(), QLineEdit::Normal);
    // Switching anonymous off empties the user name instead of bringing an earlier one back, and
    // hides the password again.
    window.anonyckbox->click();
    EXPECT_TRUE(window.useredit->text().isEmpty());
    EXPECT_EQ(window.passedit->echoMode(), QLineEdit::Password);
}

TEST_F(SettingsWiringTest, DeletingANameInOtherLetterCaseKeepsTheListEntry) {
    WriteHive(kHive);
    app::TForm1& window = Open({MakeFile("a.txt")});
    // HOME finds the stored profile home, since the store ignores letter case. The list entry is
    // spelled differently from the typed name and stays, so the file and the list differ after
    // this deletion.
    window.hostcmbox->setEditText("HOME");
    dialogs.answers = {true};
    window.deletebn->click();
    EXPECT_EQ(ReadHive().find("Hosts\\home]"), std::string::npos) << ReadHive();
    EXPECT_GE(window.hostcmbox->findText("home"), 0);
}

}  // namespace
