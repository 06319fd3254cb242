// A keyring that is locked and stays so, as when the user declines to unlock
// it (with_session_bus --secret-service, a keyring of its own).
#include "tests/app/profiles/keyring/keyring_fixture.h"

namespace {

using namespace testsupport;

using LockedKeyring = KeyringTest;

TEST_F(LockedKeyring, LeavesTheBoxEmptyWithANoteAndTheSavedPasswordInPlace) {
    TypeHomeServer(StartNoting(), "locked-away");
    Close();
    const std::string saved = TemporaryConfigHome::FileText();
    LockLoginKeyring();

    ProfileForm& f = StartAndWait();
    EXPECT_EQ(f.Text(f.passedit), "");
    EXPECT_EQ(f.Text(f.useredit), "me");
    EXPECT_EQ(notes, std::vector<std::string>{"The keyring is locked or no longer holds the saved password"});
    Close();
    EXPECT_EQ(TemporaryConfigHome::FileText(), saved) << "the entry stays named for when the keyring opens";
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
