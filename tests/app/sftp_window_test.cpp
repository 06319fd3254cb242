// The window sending over SFTP: an sftp:// address (or a profile whose
// protocol is SFTP) goes through the upload run's SFTP store to the tests'
// sshd, the unknown host key asked about once and kept.
#include "platform/core/registry.h"
#include "settings/encryption_settings.h"
#include "settings/global_settings.h"
#include "settings/profile_protocol.h"
#include "tests/app/upload_fixture.h"
#include "tests/app/window_fixture.h"
#include "tests/support/ssh_server/ssh_server.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <map>
#include <utility>

namespace {

// Each test gets its own sshd and an empty temporary folder as HOME, with no SSH agent, so host
// keys and user keys come only from what the test sets up. The servers and the environment are
// made in StartWith and the old environment is put back in TearDown.
class SftpWindowTest : public apptest::WindowTest {
protected:
    void SetUp() override { StartWith({}); }
    // Takes the place of SetUp for a subclass that needs other sshd options. It runs the base
    // SetUp itself, so a subclass calls StartWith once and not SftpWindowTest::SetUp as well.
    void StartWith(const testsupport::SshdOptions& options) {
        WindowTest::SetUp();
        ASSERT_TRUE(home_.isValid());
        // The user's own keys, agent and known_hosts stay out of it.
        oldHome_ = qgetenv("HOME");
        // Both old values are read before either variable is changed, since TearDown has nothing
        // else to restore them from.
        oldAgent_ = qgetenv("SSH_AUTH_SOCK");
        qputenv("HOME", home_.path().toUtf8());
        qunsetenv("SSH_AUTH_SOCK");
        server = testsupport::StartSshd(options);
    }
    // The base goes first, while HOME still names the temporary folder; the process's own
    // environment comes back after that, for the tests that follow.
    void TearDown() override {
        WindowTest::TearDown();
        qputenv("HOME", oldHome_);
        // qgetenv gives an empty array for an unset variable, so empty here means there was no
        // agent and the variable is removed again, not set to "".
        if (oldAgent_.isEmpty())
            qunsetenv("SSH_AUTH_SOCK");
        else
            qputenv("SSH_AUTH_SOCK", oldAgent_);
    }
    // The profile name goes in before the other fields, so the address, user and password typed
    // here are the ones that stand when OK is clicked.
    app::TForm1& OpenFor(const std::string& file, const std::string& address) {
        app::TForm1& window = Open({file});
        window.hostcmbox->setEditText("web");
        window.addressedit->setText(QString::fromStdString(address));
        window.useredit->setText(QString::fromStdString(server->UserName()));
        window.passedit->setText(QString::fromStdString(testsupport::SshServer::Password()));
        return window;
    }
    std::string Log() const { return form->DisplayMemo->toPlainText().toStdString(); }
    QString HomePath(const QString& name) const { return home_.filePath(name); }

    std::unique_ptr<testsupport::SshServer> server;

private:
    QTemporaryDir home_;
    QByteArray oldHome_, oldAgent_;
};

TEST_F(SftpWindowTest, AnSftpAddressIsSentOverSftpAndItsHostKeyKeptOnceTrusted) {
    const std::string port = std::to_string(server->Port());
    app::TForm1& window = OpenFor(MakeFile("a.txt", "line\n"), "sftp://127.0.0.1:" + port);
    // One answer for the one question expected, the unknown host key. The checks below hold the
    // run to that count and look for the server's fingerprint in the question.
    dialogs.answers = {true};
    window.OKBnClick();
    EXPECT_EQ(server->ReadFile("a.txt"), "line\n");  // ticked or not: SFTP has no ASCII mode
    ASSERT_EQ(dialogs.questions.size(), 1u) << Log();
    EXPECT_NE(dialogs.questions[0].find(server->HostKeyFingerprint()), std::string::npos) << dialogs.questions[0];
    EXPECT_EQ(settings::TrustedHostKey("127.0.0.1", port), server->HostKeyFingerprint());
    EXPECT_NE(Log().find("Logged in as " + server->UserName() + " with keyboard-interactive"), std::string::npos)
        << Log();
    // Here npos is the pass: the password must not appear anywhere in the log.
    EXPECT_EQ(Log().find(testsupport::SshServer::Password()), std::string::npos) << Log();
}

TEST_F(SftpWindowTest, AProfileWhoseProtocolIsSftpSendsABareAddressOverSftpWithoutAsciiBoxes) {
    const std::string port = std::to_string(server->Port());
    // Trusting the key beforehand means no question is due, so no answer is queued and the test
    // can demand an empty list.
    settings::TrustHostKey("127.0.0.1", port, server->HostKeyFingerprint());
    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts", true));
        registry.WriteString("lasthost", "web");
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts\\web", true));
        registry.WriteString("address", "127.0.0.1:" + port);
    }
    settings::SetProfileProtocol("web", settings::TProtocol::Sftp);
    app::TForm1& window = OpenFor(MakeFile("b.txt", "bee\n"), "127.0.0.1:" + port);
    EXPECT_EQ(window.protocolbox->currentText(), "SFTP");
    QTreeWidgetItem* row = window.ListView1->topLevelItem(0);
    EXPECT_FALSE(row->flags() & Qt::ItemIsUserCheckable);
    EXPECT_NE(row->toolTip(0).toStdString().find("SFTP has no ASCII mode"), std::string::npos);
    window.OKBnClick();
    EXPECT_EQ(server->ReadFile("b.txt"), "bee\n") << Log();
    EXPECT_TRUE(dialogs.questions.empty());  // trusted before

    // FTP again: the boxes are the user's once more, and the profile says so.
    window.protocolbox->setCurrentIndex(0);
    // The same row is looked at before and after the switch: changing the protocol changes its
    // flags in place.
    EXPECT_TRUE(row->flags() & Qt::ItemIsUserCheckable);
    // The stored protocol is read only after the window has closed.
    window.close();
    EXPECT_EQ(settings::ProfileProtocol("web"), settings::TProtocol::Ftp);
}

// "Send up to N files at once" over SFTP: one log-in, N files on its session,
// the log lines numbered as with FTP, and no limit learned for the profile.
TEST_F(SftpWindowTest, SeveralFilesAtOnceGoOnOneSshSession) {
    const std::string port = std::to_string(server->Port());
    settings::TrustHostKey("127.0.0.1", port, server->HostKeyFingerprint());
    // The setting is global to the process, so the old value is kept and put back right after the
    // run. An ASSERT between the two would return early and leave 3 behind for later tests.
    const int connections = std::exchange(settings::GlobalSettings.Connections, 3);
    std::map<std::string, std::string> files;
    std::vector<std::string> paths;
    for (int file = 0; file < 6; ++file) {
        const std::string name = "f" + std::to_string(file) + ".bin";
        // The name at the end makes the contents differ for certain, and the sizes differ too:
        // f0.bin asks for 300000 random bytes plus 6 for its name, f5.bin for 300005 plus 6. A
        // file stored under another's name would show.
        files[name] = apptest::RandomBytes(300'000 + static_cast<std::size_t>(file)) + name;
        paths.push_back(MakeFile(name, files[name]));
    }
    app::TForm1& window = Open(paths);
    window.hostcmbox->setEditText("web");
    window.addressedit->setText(QString::fromStdString("sftp://127.0.0.1:" + port));
    window.useredit->setText(QString::fromStdString(server->UserName()));
    window.passedit->setText(QString::fromStdString(testsupport::SshServer::Password()));
    window.OKBnClick();
    settings::GlobalSettings.Connections = connections;

    for (const auto& [name, bytes] : files) EXPECT_TRUE(server->ReadFile(name) == bytes) << name;
    const std::string sshd = server->Log();
    // The first and the last match are at the same place only if there is no second log-in. No
    // match at all would pass too, but the files checked above could not have arrived without one.
    EXPECT_EQ(sshd.find("Accepted "), sshd.rfind("Accepted ")) << sshd;
    EXPECT_NE(Log().find("[3] ! Joined the open SSH session"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Connection 2 is not used"), std::string::npos) << Log();
    window.close();
    platform::TRegistry registry;
    // The profile's key has to exist first; otherwise the missing value below would prove nothing.
    ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts\\web", false));
    EXPECT_FALSE(registry.ValueExists("connectionlimit"));
}

// The server takes public keys only, so the password that OpenFor fills in cannot log in and the
// run has to use a key.
class SftpWindowKeyTest : public SftpWindowTest {
protected:
    void SetUp() override {
        testsupport::SshdOptions options;
        options.authenticationMethods = "publickey";
        StartWith(options);
    }
};

TEST_F(SftpWindowKeyTest, ALockedKeyOfTheUserIsUnlockedWithThePassphraseAskedFor) {
    ASSERT_TRUE(QDir().mkpath(HomePath(".ssh")));
    // With HOME moved and the agent unset, this copy in the temporary .ssh folder is the user key
    // to be found there.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(server->ClientKeyWithPassphrase()), HomePath(".ssh/id_ed25519")));
    app::TForm1& window = OpenFor(MakeFile("k.bin", "key"), "sftp://127.0.0.1:" + std::to_string(server->Port()));
    // Two questions are expected, in this order: the host key, answered from answers, then the
    // passphrase, answered from secrets. The second must name the key file, so the user knows
    // which key is meant.
    dialogs.answers = {true};
    dialogs.secrets = {testsupport::SshServer::KeyPassphrase()};
    window.OKBnClick();
    EXPECT_EQ(server->ReadFile("k.bin"), "key") << Log();
    ASSERT_EQ(dialogs.questions.size(), 2u);
    EXPECT_NE(dialogs.questions[1].find("id_ed25519"), std::string::npos) << dialogs.questions[1];
    EXPECT_NE(Log().find("with the key " + HomePath(".ssh/id_ed25519").toStdString()), std::string::npos) << Log();
    EXPECT_EQ(Log().find(testsupport::SshServer::KeyPassphrase()), std::string::npos) << Log();
}

}  // namespace
