// The saved password in the keyring, read by `dravik send` under Qt Core's
// application object alone: gnome-keyring's Secret Service on a private
// session bus (with_session_bus --secret-service), and a bus without one.
#include "tests/cli/send_fixture.h"

#include "platform/core/registry.h"

#include <QEventLoop>

namespace {

using testsupport::SendTest;

// The profile's keyringentry and the entry stored in the keyring both take this one label, so that
// they cannot drift apart.
const std::string kLabel = "Dravik: home (me@127.0.0.1)";

void SaveProfileInKeyring() {
    platform::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts\\home", true));
    registry.WriteString("address", "127.0.0.1");
    registry.WriteString("username", "me");
    registry.WriteBool("remember", true);
    registry.WriteString("password", "");
    registry.WriteString("keyringentry", kLabel);
    registry.CloseKey();
}

using SendKeyring = SendTest;
using SendWithoutSecretService = SendTest;

TEST_F(SendKeyring, TakesTheSavedPasswordFromTheKeyring) {
    SaveProfileInKeyring();
    auto keyring = settings::MakeDesktopKeyring();
    // Store reports through a callback, so the test waits in this loop until it has come.
    QEventLoop stored;
    bool kept = false;
    keyring->Store({kLabel, "home"}, "from the keyring", [&](bool ok) {
        kept = ok;
        stored.quit();
    });
    // The callback must arrive while this loop runs: a quit before exec has no effect, and exec
    // would not return.
    stored.exec();
    ASSERT_TRUE(kept);

    // The keyring is handed over only after the entry is confirmed; this pointer is empty from
    // here on.
    EXPECT_EQ(Send({"home", "/d/a.txt"}, nullptr, std::move(keyring)), 0) << err.str();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->password, "from the keyring");
}

TEST_F(SendWithoutSecretService, SaysTheKeyringGaveNoPassword) {
    SaveProfileInKeyring();
    // With neither a terminal nor --password-stdin there is nothing to fall back on, so a keyring
    // without an answer ends the command with 3 before the run.
    EXPECT_EQ(Send({"home", "/d/a.txt"}, nullptr, settings::MakeDesktopKeyring()), 3);
    EXPECT_EQ(err.str(),
              "dravik send: the keyring did not give the saved password of 'home' (give it with --password-stdin, or "
              "run on a terminal to type it)\n");
    EXPECT_FALSE(started);
}

}  // namespace
