// Failures say why: the reason taken from the client's error, and names
// with control characters shown escaped; the
// connect failures against real listeners on ports the tests opened.
#include "app/failure_reasons.h"
#include "app/shown_text.h"
#include "ftp/ftpcli.h"
#include "tests/app/window_fixture.h"
#include "tests/support/scripted_server/plain_peer.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// A three-digit reply code in front, a Winsock number in brackets and a trailing carriage return
// are dropped; the full stop stays. "426 Timeout" is replaced as a whole, and its seconds come
// from the second argument: 15 gives "No answer within 15 s".
TEST(FailureReason, ComesFromTheClientsErrorInTheUsersWords) {
    const struct {
        const char* errorMessage;
        const char* reason;
    } cases[] = {
        {"500 Connection refused (Winsock error #10061)", "Connection refused"},
        {"500 Host not found (Winsock error #11001)", "Host not found"},
        {"426 Timeout", "No answer within 15 s"},
        {"500 Control connection lost: Connection reset by peer (Winsock error #10054)",
         "Control connection lost: Connection reset by peer"},
        {"550 No such file or directory.", "No such file or directory."},
        {"553 Could not create file.\r", "Could not create file."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(app::RequestFailureReason(c.errorMessage, 15), c.reason) << c.errorMessage;
    // Without a reason the sentence comes back as it was, with no colon left hanging.
    EXPECT_EQ(app::WithReason("Cannot send a to remote host", ""), "Cannot send a to remote host");
}

TEST(ShownText, EscapesControlCharactersAndKeepsEverythingElse) {
    const struct {
        // A std::string with its length given, because a plain literal would end at the NUL:
        // "nul", the NUL and "end" make 7 bytes.
        std::string text;
        std::string shown;
    } cases[] = {
        {"My Docs", "My Docs"},          {"two\nlines.txt", "two\\nlines.txt"},       {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"\x1b[31mred", "\\x1b[31mred"}, {std::string("nul\0end", 7), "nul\\x00end"}, {"del\x7f", "del\\x7f"},
        {"Über façade", "Über façade"},
    };
    // The accented letters are UTF-8 bytes from 0x80 up, which must not pass for control
    // characters.
    for (const auto& c : cases) EXPECT_EQ(app::ShownText(c.text), c.shown);
}

// The window's log-in, pointed through the firewall option at a port of the
// test's own.
class ConnectFailureTest : public apptest::WindowTest {
protected:
    // The settings are shared by the whole process, so the firewall set below would otherwise
    // carry over into the next test.
    void TearDown() override {
        settings::GlobalSettings = {};
        WindowTest::TearDown();
    }
    void LogInThrough(const std::string& host, const std::string& port) {
        app::TForm1& window = Open({MakeFile("a.txt")});
        window.hostcmbox->setEditText("test");
        window.addressedit->setText("ftp.example.org");
        window.useredit->setText("someone");
        window.passedit->setText("secret");
        // One second keeps the silent case short, and it is the number that case expects in its
        // message.
        window.FTP->Timeout = 1;
        settings::GlobalSettings.UseFirewall = true;
        settings::GlobalSettings.FirewallHost = host;
        settings::GlobalSettings.FirewallPort = port;
        window.OKBnClick();
    }
    // The one message, which the log ends with too.
    std::string Told() {
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. The check for an empty list then keeps back() off an empty vector.
        EXPECT_EQ(dialogs.messages.size(), 1u);
        if (dialogs.messages.empty()) return {};
        EXPECT_TRUE(form->DisplayMemo->toPlainText().endsWith(QString::fromStdString(dialogs.messages.back())))
            << form->DisplayMemo->toPlainText().toStdString();
        return dialogs.messages.back();
    }
};

TEST_F(ConnectFailureTest, RefusedSaysConnectionRefused) {
    // Holding the port bound keeps another program from listening there, so the refusal is
    // certain.
    const testsupport::PlainListener closed(false);  // bound, not listening
    LogInThrough("127.0.0.1", closed.PortText());
    EXPECT_EQ(Told(), "Cannot connect to 127.0.0.1: Connection refused");
}

TEST_F(ConnectFailureTest, AnUnknownHostSaysHostNotFound) {
    LogInThrough("ftp.example.invalid", "21");  // never resolved beyond this machine
    EXPECT_EQ(Told(), "Cannot connect to ftp.example.invalid: Host not found");
}

TEST_F(ConnectFailureTest, ASilentServerSaysItDidNotAnswerInTime) {
    // Connecting succeeds here, so it is the wait for the welcome that runs out after the 1 s set
    // in LogInThrough.
    const testsupport::PlainListener silent;  // takes the connection, never speaks
    LogInThrough("127.0.0.1", silent.PortText());
    EXPECT_EQ(Told(), "Cannot connect to 127.0.0.1: No answer within 1 s");
}

}  // namespace
