// The window with its saved password in gnome-keyring's Secret Service
// (with_session_bus --secret-service), uploading to a real pyftpdlib.
#include "tests/app/upload_fixture.h"
#include "tests/platform/core/temporary_config_home.h"
#include "tests/support/session_bus/keyring_look.h"

#include <QCheckBox>
#include <QTimer>

#include <csignal>

namespace {

using apptest::ProcessUntil;
using apptest::UploadTest;
using testsupport::InKeyring;
using testsupport::KeyringDaemon;

const std::string kLabel = "Dravik: test (dravik@127.0.0.1)";

class KeyringWindow : public UploadTest {
protected:
    // Saves the profile "test" with its password in the keyring.
    void SaveProfile() {
        app::TForm1& window = OpenWithProfile({MakeFile("a.txt")});
        window.remckbox->setChecked(true);
        window.close();
        form.reset();
        platform::SetTerminated(false);  // the next window is a new run of the program
        ASSERT_EQ(InKeyring(kLabel, "test"), server->PassWord());
        const std::string file = testsupport::TemporaryConfigHome::FileText();
        EXPECT_NE(file.find("\"keyringentry\"=\"" + kLabel + "\""), std::string::npos) << file;
        EXPECT_EQ(file.find(server->PassWord()), std::string::npos) << file;
    }
};

// OK pressed while the keyring has not answered yet waits for the password
// and then sends with it.
TEST_F(KeyringWindow, OKWaitsForThePasswordFromASlowKeyring) {
    SaveProfile();
    const pid_t daemon = KeyringDaemon();
    ASSERT_NE(daemon, 0) << "run under with_session_bus --secret-service";

    ASSERT_EQ(kill(daemon, SIGSTOP), 0);
    app::TForm1& window = Open({MakeFile("b.txt", "bee\n")});
    EXPECT_EQ(window.passedit->text(), "");
    QTimer::singleShot(1000, [daemon] { kill(daemon, SIGCONT); });
    window.OKBnClick();
    kill(daemon, SIGCONT);

    EXPECT_EQ(window.passedit->text().toStdString(), server->PassWord());
    EXPECT_EQ(server->ReadFile("b.txt"), "bee\n");
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
    EXPECT_EQ(window.DisplayMemo->toPlainText().indexOf(QString::fromStdString(server->PassWord())), -1);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(KeyringWindow, AMissingEntryIsNotedInTheStatusBar) {
    SaveProfile();
    testsupport::RemoveFromKeyring(kLabel, "test");
    app::TForm1& window = Open({MakeFile("a.txt")});
    ASSERT_TRUE(ProcessUntil([&] { return !window.StatusBar1->PanelText(1).empty(); }));
    EXPECT_EQ(window.StatusBar1->PanelText(1), "The keyring is locked or no longer holds the saved password");
    EXPECT_EQ(window.passedit->text(), "");
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
