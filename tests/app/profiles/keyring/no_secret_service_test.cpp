// Saved passwords on a session bus without Secret Service (with_session_bus),
// as on a bare window manager.
#include "tests/app/profiles/keyring/keyring_fixture.h"

#include "settings/password_scrambler.h"

namespace {

using namespace testsupport;

using NoSecretService = KeyringTest;

TEST_F(NoSecretService, KeepsTheScrambledPasswordInTheFile) {
    TypeHomeServer(StartNoting(), "plain-old");
    Close();
    encode::Tencode encode1;
    settings::SetUpScrambler(encode1);
    const std::string section = ProfileSection(kHome);
    EXPECT_EQ(ReadText(kHomeKey, "password"), settings::ScramblePassword(encode1, "plain-old"));
    EXPECT_NE(section.find("\"password\"=hex(1):"), std::string::npos) << section;
    EXPECT_EQ(section.find("keyringentry"), std::string::npos) << section;

    ProfileForm& f = StartNoting();
    EXPECT_EQ(f.Text(f.passedit), "plain-old");
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(dialogs.messages.empty());
}

// Saved where a keyring was, loaded where none is: the entry stays named for
// when the keyring is back.
TEST_F(NoSecretService, ForAPasswordKeptInAKeyringLeavesTheBoxEmptyWithANote) {
    Write(kHosts, "lasthost", kHome);
    Write(kHomeKey, "username", std::string("me"));
    Write(kHomeKey, "remember", true);
    Write(kHomeKey, "password", std::string());
    Write(kHomeKey, "keyringentry", kHomeLabel);

    ProfileForm& f = StartAndWait();
    EXPECT_EQ(f.Text(f.passedit), "");
    EXPECT_EQ(notes, std::vector<std::string>{"The keyring did not give the saved password"});
    Close();
    EXPECT_EQ(ReadText(kHomeKey, "keyringentry"), kHomeLabel);
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
