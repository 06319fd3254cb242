// The window's runs over TLS and the choices around it: a certificate the
// user trusts once (and a change of it, announced), the question before a
// log-in without TLS (once per profile), Require TLS against a server
// without it, and TLS to a firewall host. Real servers on 127.0.0.1 with the tests' certificates.

#include "ftp/ftpcli.h"
#include "net/tls_session.h"
#include "platform/core/registry.h"
#include "settings/encryption_settings.h"
#include "settings/global_settings.h"
#include "settings/registry_layout.h"
#include "tests/app/firewalled_server.h"
#include "tests/app/window_fixture.h"
#include "tests/support/real_servers/real_ftp_server.h"
#include "tests/support/tls/test_pki.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QComboBox>

#include <algorithm>

namespace apptest {
namespace {

using testsupport::Pki;
using Strings = std::vector<std::string>;

// Each test opens a window on a server, presses its button or opens its list, and then reads three
// things: the questions and messages the dialogs recorded, the window's log, and what landed on
// the server or in the settings.
class EncryptionRunTest : public WindowTest {
protected:
    // GlobalSettings is shared by the whole test program, so it starts from defaults here. A test
    // changes it after this point, and before the run that is to see the change.
    void SetUp() override {
        WindowTest::SetUp();
        settings::GlobalSettings = {};
        settings::GlobalSettings.UsePassive = true;
        settings::GlobalSettings.Connections = 1;  // the transcripts of one log-in
    }
    // Puts the defaults back, or a test that requires TLS or names a firewall host would pass that
    // on to whatever runs next in the same process.
    void TearDown() override {
        WindowTest::TearDown();
        settings::GlobalSettings = {};
    }

    // A window whose saved profile "tls" names the server.
    app::TForm1& OpenFor(const testsupport::RealFtpServer& server, const std::string& address) {
        // Only the address goes into the saved profile. The user name and password are typed into
        // the window below, since each server has its own.
        platform::TRegistry profile;
        profile.OpenKey(*settings::layout::ProfileKeyPath("tls"), true);
        profile.WriteString(settings::layout::kAddress, address);
        profile.CloseKey();
        app::TForm1& window = Open({MakeFile("a.bin", "one\n")});
        // The name in this box is the profile the run belongs to: an agreement to plain FTP is
        // later looked up under "tls".
        window.hostcmbox->setEditText("tls");
        window.addressedit->setText(QString::fromStdString(address));
        window.useredit->setText(QString::fromStdString(server.UserName()));
        window.passedit->setText(QString::fromStdString(server.PassWord()));
        return window;
    }

    // Reads the fixture's current window, so after a second Open it is the new window's log.
    std::string LogText() const { return form->DisplayMemo->toPlainText().toStdString(); }
    // Matches any part of the log, not a whole line: "> USER" finds the command whatever name
    // follows it, so its absence shows that no log-in was started.
    bool Logged(const std::string& part) const { return LogText().find(part) != std::string::npos; }
};

// The port is known only once the server runs. The trust store takes host and port as two separate
// arguments, which is why the tests also pass the port on its own.
std::string Address(const testsupport::RealFtpServer& server) {
    return "127.0.0.1:" + std::to_string(server.Port());
}

// Three runs share one list of recorded questions, so the expected count goes 1, still 1, then 2.
TEST_F(EncryptionRunTest, SelfSignedCertificateIsTrustedOnceAndAChangeIsAnnounced) {
    const testsupport::ServerTls tls{Pki().selfSigned.certificate, Pki().selfSigned.key};
    const auto server = testsupport::StartVsftpd(&tls);
    const std::string fingerprint = testsupport::Sha256FingerprintOf(Pki().selfSigned.certificate);
    app::TForm1& window = OpenFor(*server, Address(*server));
    // One "yes" is supplied for the whole test. Nothing is added before the changed certificate
    // comes up, and that run ends as a refusal.
    dialogs.answers = {true};
    window.OKBnClick();
    // An assertion that stops the test, because the next line reads the first entry.
    ASSERT_EQ(dialogs.questions.size(), 1u) << LogText();
    const std::string& question = dialogs.questions[0];
    EXPECT_NE(question.find("could not be verified: the certificate is self-signed"), std::string::npos) << question;
    EXPECT_NE(question.find("\nSHA-256 fingerprint: " + fingerprint), std::string::npos) << question;
    EXPECT_NE(question.find("\nSubject: "), std::string::npos) << "a fact a line";
    EXPECT_NE(question.find("\nValid until: "), std::string::npos);
    // Looks for a backslash followed by an n, which would show up if the text were escaped on its
    // way to the dialog.
    EXPECT_EQ(question.find("\\n"), std::string::npos) << "no escaped line break: " << question;
    EXPECT_EQ(question.find("CHANGED"), std::string::npos);
    EXPECT_EQ(server->ReadFile("a.bin"), "one\n") << LogText();
    EXPECT_TRUE(Logged(", certificate trusted by you")) << LogText();
    EXPECT_TRUE(Logged("> PASS (hidden)"));
    // The trust is stored by host and port, with the same fingerprint that the question showed.
    EXPECT_EQ(settings::TrustedFingerprint("127.0.0.1", std::to_string(server->Port())), fingerprint);
    EXPECT_FALSE(window.FTP->ControlConnectionOpen());
    // Lets Qt deliver what is still queued from the closing connection before the status bar is
    // read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.StatusBar1->Encrypted()) << "no lock once the connection is closed";

    // Trusted now: the next run asks nothing.
    window.OKBnClick();
    EXPECT_EQ(dialogs.questions.size(), 1u);

    // Another certificate where the user trusted this one.
    const testsupport::ServerTls changed{Pki().selfSignedNew.certificate, Pki().selfSignedNew.key};
    const auto other = testsupport::StartVsftpd(&changed);
    // The second server listens on another port, so nothing is trusted there yet. Storing the
    // first certificate's fingerprint under that port makes the new certificate a changed one
    // instead of merely an unknown one.
    settings::TrustFingerprint("127.0.0.1", std::to_string(other->Port()), fingerprint);
    window.addressedit->setText(QString::fromStdString(Address(*other)));
    window.OKBnClick();
    ASSERT_EQ(dialogs.questions.size(), 2u);
    EXPECT_NE(dialogs.questions[1].find("THE CERTIFICATE OF THIS SERVER HAS CHANGED"), std::string::npos);
    EXPECT_EQ(settings::TrustedFingerprint("127.0.0.1", std::to_string(other->Port())), fingerprint)
        << "refused: the old trust stays";
    // The refusal has to stop the upload as well, not only leave the stored fingerprint alone.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(other->PathOf("a.bin"))));
}

// Leaves the encryption setting at its default. The runs refuse, agree and then rely on the
// agreement, so the count of questions goes 1, 2, 2.
TEST_F(EncryptionRunTest, WhenOfferedAsksBeforeThePasswordOncePerProfile) {
    const auto server = testsupport::StartPyftpdlib();
    app::TForm1& window = OpenFor(*server, Address(*server));
    dialogs.answers = {false};
    window.OKBnClick();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find("offers no encryption (TLS)"), std::string::npos) << dialogs.questions[0];
    EXPECT_NE(dialogs.questions[0].find("your password and your files are sent unencrypted"), std::string::npos);
    EXPECT_TRUE(Logged("> AUTH TLS"));
    // AUTH TLS was tried but no USER followed: the question comes before the name or password
    // leaves the machine.
    EXPECT_FALSE(Logged("> USER")) << LogText();
    // A refusal is not stored, which is why the next run asks again.
    EXPECT_FALSE(settings::PlainFtpAgreed("tls"));

    dialogs.answers = {true};
    window.OKBnClick();
    ASSERT_EQ(dialogs.questions.size(), 2u);
    EXPECT_TRUE(Logged("> PASS (hidden)")) << LogText();
    EXPECT_EQ(server->ReadFile("a.bin"), "one\n");
    EXPECT_TRUE(settings::PlainFtpAgreed("tls"));

    window.OKBnClick();
    EXPECT_EQ(dialogs.questions.size(), 2u) << "the answer is remembered for the profile";
}

// Nothing creates a registry key for "typed" beforehand, so the agreement given during the run has
// no saved profile to go to until the window closes.
TEST_F(EncryptionRunTest, TheAgreementForANewlyTypedProfileIsKeptByItsFirstSave) {
    const auto server = testsupport::StartPyftpdlib();
    // Builds a fresh window with the same typed entries each time, so the second run can know of
    // the agreement only from what was saved.
    const auto openNew = [&] {
        app::TForm1& window = Open({MakeFile("a.bin", "one\n")});
        window.hostcmbox->setEditText("typed");
        window.addressedit->setText(QString::fromStdString(Address(*server)));
        window.useredit->setText(QString::fromStdString(server->UserName()));
        window.passedit->setText(QString::fromStdString(server->PassWord()));
        return &window;
    };
    dialogs.answers = {true};
    openNew()->OKBnClick();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(server->ReadFile("a.bin"), "one\n") << LogText();
    // Closing the window is what saves the profile; the registry is read only after it.
    form->close();
    platform::TRegistry profile;
    // Opened with false so that the check does not create the key it is looking for.
    ASSERT_TRUE(profile.OpenKey(*settings::layout::ProfileKeyPath("typed"), false));
    EXPECT_TRUE(profile.ValueExists(settings::layout::kPlainFtpAgreed));
    EXPECT_TRUE(profile.ReadBool(settings::layout::kPlainFtpAgreed));
    // The flag must be down before another window runs, as a program marked as ending does not put
    // its questions to the user.
    platform::SetTerminated(false);

    openNew()->OKBnClick();
    EXPECT_EQ(dialogs.questions.size(), 1u) << "the next run does not ask again";
    EXPECT_TRUE(Logged("> PASS (hidden)")) << LogText();
}

// The same kind of server as in the test above, but with TLS required there is no choice to offer:
// the run ends with one message and no question.
TEST_F(EncryptionRunTest, RequireTlsSendsNothingMoreToAServerWithoutIt) {
    const auto server = testsupport::StartPyftpdlib();
    settings::GlobalSettings.Encryption = settings::TEncryption::Required;
    app::TForm1& window = OpenFor(*server, Address(*server));
    window.OKBnClick();
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(Logged("> AUTH TLS"));
    EXPECT_FALSE(Logged("> USER")) << LogText();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              "Cannot connect to 127.0.0.1: The server offers no encryption (TLS), and the profile requires it");
}

TEST_F(EncryptionRunTest, AddressSchemesChooseTheEncryption) {
    // The third value makes the server expect TLS at once on connecting, without an AUTH command.
    const testsupport::ServerTls implicit{Pki().selfSigned.certificate, Pki().selfSigned.key, true};
    const auto server = testsupport::StartVsftpd(&implicit);
    settings::GlobalSettings.Encryption = settings::TEncryption::PlainOnly;
    // Trusted in advance, so a question would mean that the stored fingerprint was not used.
    settings::TrustFingerprint("127.0.0.1", std::to_string(server->Port()),
                               testsupport::Sha256FingerprintOf(Pki().selfSigned.certificate));
    app::TForm1& window = OpenFor(*server, "ftps://" + Address(*server));
    window.OKBnClick();
    EXPECT_EQ(server->ReadFile("a.bin"), "one\n") << LogText();
    EXPECT_FALSE(Logged("> AUTH TLS")) << "implicit TLS needs none";
    EXPECT_TRUE(Logged(", certificate trusted by you"));
    EXPECT_TRUE(dialogs.questions.empty());
}

// The picker's listing is the first data connection after the log-in: with
// TLS 1.3 it must resume the session whose ticket came after the handshake,
// or vsftpd refuses it.
TEST_F(EncryptionRunTest, PickerListsOverStrictTlsRightAfterTheLogIn) {
    const testsupport::ServerTls tls{Pki().selfSigned.certificate, Pki().selfSigned.key};
    const auto server = testsupport::StartVsftpd(&tls);
    // The one folder on the server, so the list must hold exactly one entry.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(server->PathOf("docs"))));
    settings::GlobalSettings.Encryption = settings::TEncryption::Required;
    settings::TrustFingerprint("127.0.0.1", std::to_string(server->Port()),
                               testsupport::Sha256FingerprintOf(Pki().selfSigned.certificate));
    app::TForm1& window = OpenFor(*server, Address(*server));
    window.RB2->setChecked(true);
    // Opening the list connects and logs in by itself; no upload run comes before it.
    window.dircmboxDropDown();
    EXPECT_EQ(window.StatusBar1->PanelText(1), "Directory list received") << LogText() << server->Log();
    ASSERT_EQ(window.dircmbox->count(), 1);
    EXPECT_EQ(window.dircmbox->itemText(0), "docs");
    // Makes sure TLS 1.3 was really negotiated. With an older version the listing could succeed
    // without touching the late ticket.
    EXPECT_TRUE(Logged("! TLS 1.3, ")) << LogText();
}

// Through a firewall the log-in goes to the firewall host, and TLS with it:
// the certificate is checked against the firewall's name, not the server's
// the firewall is asked to reach.
TEST_F(EncryptionRunTest, FirewallLogInRunsTlsToTheFirewallHost) {
    const testsupport::ServerTls tls{Pki().good.certificate, Pki().good.key};
    // The server knows the user only under the combined name, user@host, which the window has to
    // build from its user and address fields.
    const auto firewall = StartFirewalledPyftpdlib("dravik@files.example.net", &tls);
    settings::GlobalSettings.Encryption = settings::TEncryption::Required;
    settings::GlobalSettings.UseFirewall = true;
    settings::GlobalSettings.FirewallHost = "127.0.0.1";
    settings::GlobalSettings.FirewallPort = std::to_string(firewall->Port());
    app::TForm1& window = OpenFor(*firewall, "files.example.net");
    // Replaces the combined name that OpenFor typed in, or the host would be appended to it a
    // second time.
    window.useredit->setText("dravik");
    // The certificate comes from the tests' own authority, which the system does not know. The
    // store must be set before the run, since the handshake uses it.
    window.FTP->TlsTrustStore = net::TlsTrustStore::FromCaFile(Pki().caCertificate);
    window.OKBnClick();
    EXPECT_EQ(firewall->ReadFile("a.bin"), "one\n") << LogText();
    EXPECT_TRUE(dialogs.questions.empty()) << "verified silently";
    EXPECT_TRUE(Logged(", certificate verified")) << LogText();
    const std::string log = LogText();
    // Carries the last hit from line to line. Each search starts there, so a command logged
    // earlier than its predecessor is not found and the order is checked too.
    std::size_t at = 0;
    for (const char* line :
         {"> AUTH TLS", "> USER dravik@files.example.net", "> PASS (hidden)", "> PBSZ 0", "> PROT P", "> STOR a.bin"}) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " missing or out of order\n" << log;
    }
}

}  // namespace
}  // namespace apptest
