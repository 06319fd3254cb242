#include "tests/app/window_fixture.h"

#include "settings/global_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

using apptest::WindowTest;
using Strings = std::vector<std::string>;

class AddressBoxTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        settings::GlobalSettings = {};
        settings::GlobalSettings.EmailAddress = "me@example.org";
    }
    void TearDown() override {
        WindowTest::TearDown();
        settings::GlobalSettings = {};
    }
    app::TForm1& OpenFilled(const QString& address) {
        app::TForm1& window = Open({MakeFile("a.txt")});
        window.hostcmbox->setEditText("test");
        window.addressedit->setText(address);
        window.useredit->setText("typed");
        window.passedit->setText("typed");
        return window;
    }
    // What leaving the box after a paste does.
    void LeaveAddressBox(app::TForm1& window) { Q_EMIT window.addressedit->editingFinished(); }
};

TEST_F(AddressBoxTest, APastedUrlGoesIntoTheFieldsItNames) {
    struct Case {
        QString url;
        QString address, user, password, directory;
        bool anonymous, inSub;
    };
    const Case cases[] = {
        {"ftp://me:s3cret@ftp.example.org:2121/www/site/", "ftp.example.org:2121", "me", "s3cret", "www/site", false,
         true},
        {"ftp://me@[2001:db8::7]/", "2001:db8::7", "me", "typed", "", false, false},
        {"FTP://anonymous@ftp.example.org/pub", "ftp.example.org", "anonymous", "me@example.org", "pub", true, true},
        {"ftp://ftp:guest%40home@ftp.example.org", "ftp.example.org", "anonymous", "guest@home", "", true, false},
        {"ftp://ftp.example.org:21", "ftp.example.org:21", "typed", "typed", "", false, false},
        {"ftps://me:pw@ftp.example.org/a%20b", "ftps://ftp.example.org", "me", "pw", "a b", false, true},
        {"ftp.example.org:2121", "ftp.example.org:2121", "typed", "typed", "", false, false},
        {"host:70000", "host:70000", "typed", "typed", "", false, false},
    };
    for (const Case& c : cases) {
        app::TForm1& window = OpenFilled(c.url);
        LeaveAddressBox(window);
        const std::string url = c.url.toStdString();
        EXPECT_EQ(window.addressedit->text(), c.address) << url;
        EXPECT_EQ(window.useredit->text(), c.user) << url;
        EXPECT_EQ(window.passedit->text(), c.password) << url;
        EXPECT_EQ(window.anonyckbox->isChecked(), c.anonymous) << url;
        EXPECT_EQ(window.RB2->isChecked(), c.inSub) << url;
        EXPECT_EQ(window.dircmbox->isEnabled(), c.inSub) << url;
        EXPECT_EQ(window.dircmbox->currentText(), c.directory) << url;
    }
    EXPECT_TRUE(dialogs.messages.empty()) << "splitting asks nothing; a bad address is named at OK";
}

TEST_F(AddressBoxTest, ThePasswordOfAUrlIsNeverSavedWithTheAddress) {
    app::TForm1& window = OpenFilled("ftp://me:s3cret@ftp.example.org:2121/www");
    LeaveAddressBox(window);
    window.close();
    QFile hive(QString::fromStdString(ConfigDir() + "/dravik/registry.reg"));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const std::string text = hive.readAll().toStdString();
    EXPECT_NE(text.find("\"address\"=\"ftp.example.org:2121\""), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << "save password is off: " << text;
}

// Each bad address is named in a message box, and nothing connects: the log
// stays empty.
TEST_F(AddressBoxTest, ABadAddressIsNamedBeforeAnythingConnects) {
    const std::pair<QString, std::string> cases[] = {
        {"host:70000", "Cannot use the address \"host:70000\": The port 70000 is outside 1-65535."},
        {"host:0", "Cannot use the address \"host:0\": The port 0 is outside 1-65535."},
        {"ftp.example .org", "Cannot use the address \"ftp.example .org\": The address holds a space."},
        {"[::1:21", "Cannot use the address \"[::1:21\": The address has a \"[\" without its \"]\"."},
        {":21", "Cannot use the address \":21\": The host name is missing."},
    };
    for (const auto& [address, message] : cases) {
        app::TForm1& window = OpenFilled(address);
        window.show();
        dialogs.messages.clear();
        window.OKBnClick();
        EXPECT_EQ(dialogs.messages, Strings{message});
        EXPECT_EQ(dialogs.parents.back(), &window) << "the box belongs to its window";
        EXPECT_EQ(window.focusWidget(), window.addressedit) << message;
        EXPECT_TRUE(window.OKBn->isEnabled()) << message;
        EXPECT_TRUE(window.DisplayMemo->toPlainText().isEmpty()) << message;

        dialogs.messages.clear();
        window.RB2->setChecked(true);
        window.dircmboxDropDown();
        EXPECT_EQ(dialogs.messages, Strings{message}) << "the directory picker reads it the same way";
        EXPECT_TRUE(window.DisplayMemo->toPlainText().isEmpty()) << message;
    }
}

// The directory picker lists over FTP: it never sends FTP to an SSH server.
TEST_F(AddressBoxTest, TheDirectoryPickerNamesAnSftpAddressInsteadOfListingIt) {
    app::TForm1& window = OpenFilled("sftp://sftp.example.invalid");
    window.show();
    window.RB2->setChecked(true);
    dialogs.messages.clear();
    window.dircmboxDropDown();
    EXPECT_EQ(dialogs.messages, Strings{"Cannot use the address \"sftp://sftp.example.invalid\": The folder list comes "
                                        "over FTP only; type the folder for an SFTP server."});
    EXPECT_TRUE(window.DisplayMemo->toPlainText().isEmpty());
}

TEST_F(AddressBoxTest, ABadFirewallIsNamedBeforeAnythingConnects) {
    settings::GlobalSettings.UseFirewall = true;
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"fw]", "21", "Cannot use the firewall host \"fw]\": The address has a stray bracket: \"fw]\"."},
        {"ftp://fw", "21", "Cannot use the firewall host \"ftp://fw\": Type the firewall as host or host:port."},
        {"fw", "65536", "Cannot use the firewall port \"65536\": The port 65536 is outside 1-65535."},
    };
    for (const auto& [host, port, message] : cases) {
        settings::GlobalSettings.FirewallHost = host;
        settings::GlobalSettings.FirewallPort = port;
        app::TForm1& window = OpenFilled("ftp.example.org");
        dialogs.messages.clear();
        window.OKBnClick();
        EXPECT_EQ(dialogs.messages, Strings{message});
        EXPECT_TRUE(window.DisplayMemo->toPlainText().isEmpty()) << message;
    }
}

}  // namespace
