/*
 * Checks that reading a profile keeps a stored value apart from a missing one. The test writes
 * kSettings into a temporary config home first, then looks profiles up by name through one
 * registry object. A profile without a key gives no result at all, while a key without values
 * gives a profile whose fields are all unset.
 */
#include "settings/profile_store.h"

#include "tests/platform/core/temporary_config_home.h"

#include <gtest/gtest.h>

namespace {

// Home has every value, Old only a protocol that isn't known, and Empty is a key with nothing in
// it.
const std::string kSettings =
    "REGEDIT4\n\n"
    "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts]\n"
    "\"lasthost\"=\"Home\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\Home]\n"
    "\"address\"=\"sftp://files.example.org\"\n"
    "\"anonymous\"=dword:00000000\n"
    "\"username\"=\"me\"\n"
    "\"remember\"=dword:00000001\n"
    "\"password\"=\"XYZ\"\n"
    "\"keyringentry\"=\"Dravik: Home (me@files.example.org)\"\n"
    "\"insub\"=dword:00000001\n"
    "\"subdir\"=\"www\"\n"
    "\"plainftpagreed\"=dword:00000001\n"
    "\"protocol\"=\"sftp\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\Old]\n"
    "\"protocol\"=\"gopher\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\Empty]\n";

TEST(ProfileStore, ReadsEveryStoredValueAndLeavesAMissingOneMissing) {
    testsupport::TemporaryConfigHome home;
    testsupport::TemporaryConfigHome::WriteFile(kSettings);
    platform::TRegistry registry;

    // The key is written "Home", so this also shows that case doesn't matter in the name.
    const std::optional<settings::TStoredProfile> full = settings::ReadStoredProfile(registry, "home");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->address, "sftp://files.example.org");
    // A stored 0 has to come back as false. An unset optional would not equal false and would fail
    // here.
    EXPECT_EQ(full->anonymous, false);
    EXPECT_EQ(full->userName, "me");
    EXPECT_EQ(full->remember, true);
    EXPECT_EQ(full->scrambledPassword, "XYZ");
    EXPECT_EQ(full->keyringEntry, "Dravik: Home (me@files.example.org)");
    EXPECT_EQ(full->inSub, true);
    EXPECT_EQ(full->subDir, "www");
    EXPECT_EQ(full->plainFtpAgreed, true);
    EXPECT_EQ(full->protocol, settings::TProtocol::Sftp);

    // An unknown protocol is FTP, as for the window.
    EXPECT_EQ(settings::ReadStoredProfile(registry, "Old")->protocol, settings::TProtocol::Ftp);

    const std::optional<settings::TStoredProfile> empty = settings::ReadStoredProfile(registry, "Empty");
    ASSERT_TRUE(empty);
    // Tests presence, not content: a field set to false or to an empty string would fail too.
    EXPECT_FALSE(empty->address || empty->anonymous || empty->userName || empty->remember || empty->scrambledPassword ||
                 empty->keyringEntry || empty->inSub || empty->subDir || empty->plainFtpAgreed || empty->protocol);

    EXPECT_FALSE(settings::ReadStoredProfile(registry, "Nobody"));
    // A backslash separates keys in a registry path, so a name containing one is refused.
    EXPECT_FALSE(settings::ReadStoredProfile(registry, "back\\slash"));
}

}  // namespace
