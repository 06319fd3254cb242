/*
 * Takes the settings file through saving and loading. A test puts stored values in place with
 * Write or fills the controls by hand; Start then builds a form that loads the file, and Close
 * saves what the form holds, so a round trip runs Start, edit, Close, Start. The options sit in
 * the global settings::GlobalSettings rather than in the form, and Start loads them, so a test
 * changes them after Start and before Close. What the program tells the user collects in
 * dialogs.messages, where the tests check both the wording and the number of messages.
 */
#include "settings/password_scrambler.h"
#include "tests/app/profiles/profile_fixture.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace testsupport;

class SettingsStore : public SettingsTest {};

TEST_F(SettingsStore, FirstRunStartsFromDefaults) {
    ProfileForm& f = Start();
    // Without a file the list still holds one entry, the empty name.
    EXPECT_EQ(f.ProfileList(), std::vector<std::string>{""});
    EXPECT_EQ(f.ProfileText(), "");
    for (const QLineEdit* edit : {&f.addressedit, &f.useredit, &f.passedit}) EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(f.passedit.echoMode(), QLineEdit::Password);
    EXPECT_FALSE(f.anonyckbox.isChecked());
    EXPECT_FALSE(f.remckbox.isChecked());
    EXPECT_TRUE(f.RB1.isChecked());
    EXPECT_FALSE(f.dircmbox.isEnabled());
    EXPECT_EQ(f.txtlist, settings::TExtensionList{".txt"});
    EXPECT_FALSE(settings::GlobalSettings.UseFirewall || settings::GlobalSettings.ExitWhenDone ||
                 settings::GlobalSettings.TemporaryNames);
    EXPECT_TRUE(settings::GlobalSettings.UsePassive) << "active mode fails behind NAT";
    EXPECT_TRUE(dialogs.messages.empty());
}

// Passive mode is the default of a new settings file only: a stored Options
// key keeps what it says, and one from before the value kept active mode.
TEST_F(SettingsStore, PassiveModeIsTheDefaultUnlessTheFileSaysActive) {
    ProfileForm& f = Start();
    f.Type("p");
    Close();
    // The save writes the default out as a value, so the file states the mode from then on.
    EXPECT_NE(TemporaryConfigHome::FileText().find("\"passivemode\"=dword:00000001\n"), std::string::npos)
        << TemporaryConfigHome::FileText();

    const std::pair<std::optional<bool>, bool> cases[] = {{std::nullopt, true}, {false, false}, {true, true}};
    for (const auto& [stored, passive] : cases) {
        std::filesystem::remove(platform::RegistryFilePath());
        // Writing "exit" makes the Options key exist even where "passivemode" is left out. The
        // first case therefore tests a missing value, which loads as passive, and not a missing
        // key.
        Write(kOptions, "exit", false);
        if (stored) Write(kOptions, "passivemode", *stored);
        Start();
        EXPECT_EQ(settings::GlobalSettings.UsePassive, passive) << (stored ? *stored ? "on" : "off" : "missing");
        form.reset();
    }
    // Now the file exists but has no Options key at all, which also has to give passive mode.
    std::filesystem::remove(platform::RegistryFilePath());
    Write(kHosts, "lasthost", std::string("p"));
    Start();
    EXPECT_TRUE(settings::GlobalSettings.UsePassive) << "a file without options";
}

TEST_F(SettingsStore, ClosingWithAnEmptyProfileBoxWritesNothing) {
    ProfileForm& f = Start();
    // An address, an option and the extension list all change here, yet without a profile name
    // Close does not even create the file.
    f.addressedit.setText("ftp.example.org");
    settings::GlobalSettings.UsePassive = true;
    f.txtlist = {".html"};
    Close();
    EXPECT_FALSE(std::filesystem::exists(platform::RegistryFilePath()));
}

TEST_F(SettingsStore, SavesWhatTheControlsShowAndLoadsItBack) {
    ProfileForm& f = Start();
    f.Type("home server");
    f.addressedit.setText("ftp.example.org");
    f.useredit.setText("mary");
    f.passedit.setText("s3cret \"x\"");
    f.remckbox.setChecked(true);
    f.RB2.setChecked(true);
    f.dircmbox.setEditText("incoming/new");
    f.txtlist = {".txt", ".html", ""};
    settings::GlobalSettings = {true, "fw.example.org", "2121", true, true, "ignored"};
    settings::GlobalSettings.TemporaryNames = true;
    settings::GlobalSettings.ExistingFiles = settings::TExistingFiles::Ask;
    Close();

    encode::Tencode encode1;
    settings::SetUpScrambler(encode1);
    // Scrambling the same text with an encoder set up the same way gives the same stored form, so
    // the test can compare the two without spelling either out.
    const std::string stored = settings::ScramblePassword(encode1, "s3cret \"x\"");
    EXPECT_EQ(ReadText(kHosts + "\\home server", "password"), stored);
    // The stored form's spelling depends on the build's key; the rest is fixed.
    std::string text = TemporaryConfigHome::FileText();
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    const auto passwordLine = text.find("\"password\"=");
    ASSERT_NE(passwordLine, std::string::npos);
    // The count ends just before the newline, so the line break stays and the rest of the file can
    // be compared as a whole.
    text.replace(passwordLine, text.find('\n', passwordLine) - passwordLine, "\"password\"=...");
    // Comparing the whole text pins the order of keys and values as well as their spelling.
    // Extensions are stored as value names with empty data, so the empty extension becomes a value
    // with an empty name. Nothing above sets the number of connections, so the 3 is its default.
    EXPECT_EQ(text,
              "REGEDIT4\n"
              "\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts]\n"
              "\"lasthost\"=\"home server\"\n"
              "\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\home server]\n"
              "\"address\"=\"ftp.example.org\"\n"
              "\"anonymous\"=dword:00000000\n"
              "\"username\"=\"mary\"\n"
              "\"remember\"=dword:00000001\n"
              "\"password\"=...\n"
              "\"insub\"=dword:00000001\n"
              "\"subdir\"=\"incoming/new\"\n"
              "\n[HKEY_CURRENT_USER\\Software\\Dravik\\Options]\n"
              "\"usefirewall\"=dword:00000001\n"
              "\"firewallhost\"=\"fw.example.org\"\n"
              "\"firewallport\"=\"2121\"\n"
              "\"passivemode\"=dword:00000001\n"
              "\"exit\"=dword:00000001\n"
              "\"encryption\"=\"whenoffered\"\n"
              "\"temporarynames\"=dword:00000001\n"
              "\"keeptimes\"=dword:00000000\n"
              "\"existingfiles\"=\"ask\"\n"
              "\"connections\"=dword:00000003\n"
              "\n[HKEY_CURRENT_USER\\Software\\Dravik\\Options\\Extensions]\n"
              "\".txt\"=\"\"\n"
              "\".html\"=\"\"\n"
              "\"\"=\"\"\n");

    ProfileForm& g = Start();
    EXPECT_EQ(g.ProfileList(), std::vector<std::string>{"home server"});
    EXPECT_EQ(g.ProfileText(), "home server");
    EXPECT_EQ(g.Text(g.addressedit), "ftp.example.org");
    EXPECT_EQ(g.Text(g.useredit), "mary");
    EXPECT_EQ(g.Text(g.passedit), "s3cret \"x\"");
    EXPECT_EQ(g.passedit.echoMode(), QLineEdit::Password);
    EXPECT_TRUE(g.remckbox.isChecked());
    EXPECT_TRUE(g.RB2.isChecked());
    EXPECT_TRUE(g.dircmbox.isEnabled());
    EXPECT_EQ(g.dircmbox.currentText(), "incoming/new");
    EXPECT_EQ(g.txtlist, (settings::TExtensionList{".txt", ".html", ""}));
    const settings::TGlobalSettings& options = settings::GlobalSettings;
    EXPECT_TRUE(options.UseFirewall && options.UsePassive && options.ExitWhenDone && options.TemporaryNames);
    EXPECT_EQ(options.FirewallHost, "fw.example.org");
    EXPECT_EQ(options.FirewallPort, "2121");
    // The expected file has no "emailaddress" line, so the address loads back empty.
    EXPECT_EQ(options.EmailAddress, "");
    EXPECT_EQ(options.ExistingFiles, settings::TExistingFiles::Ask);
    EXPECT_TRUE(dialogs.messages.empty());
}

// The web address of a profile's folder is one more value of its key; a
// profile without one shows none, also after one that had it.
TEST_F(SettingsStore, TheWebAddressIsStoredWithItsProfileOnly) {
    // Stored before Start so that the list has a second profile to switch to, one whose key has no
    // "weburl" value.
    Write(kHosts + "\\plain", "address", std::string("plain.example.org"));
    ProfileForm& f = Start();
    f.Type("site");
    f.addressedit.setText("ftp.example.org");
    f.weburledit.setText("https://example.org/files/");
    Close();
    EXPECT_EQ(ReadText(kHosts + "\\site", "weburl"), "https://example.org/files/");

    ProfileForm& g = Start();
    EXPECT_EQ(g.Text(g.weburledit), "https://example.org/files/");
    // The address shown for "site" has to be cleared here, or closing under "plain" would store it
    // there.
    g.Pick("plain");
    EXPECT_EQ(g.Text(g.weburledit), "");
    g.Pick("site");
    g.weburledit.clear();
    Close();
    // The cleared address overwrites the old one with an empty value, while "plain" was never
    // given the value at all.
    EXPECT_EQ(ReadText(kHosts + "\\site", "weburl"), "");
    EXPECT_EQ(ReadText(kHosts + "\\plain", "weburl"), "(missing)");
    EXPECT_TRUE(dialogs.messages.empty());
}

// A settings file from before the choice (or with a text this version does
// not know) replaces existing files, as the program always did.
TEST_F(SettingsStore, TheChoiceForExistingFilesLoadsFromItsText) {
    using settings::TExistingFiles;
    // The text has to match exactly: "Skip" with a capital counts as unknown and falls back to
    // Replace, as the empty text does.
    const std::pair<std::optional<std::string>, TExistingFiles> cases[] = {
        {std::nullopt, TExistingFiles::Replace},
        {"replace", TExistingFiles::Replace},
        {"ask", TExistingFiles::Ask},
        {"skip", TExistingFiles::Skip},
        {"resume", TExistingFiles::ResumeShorter},
        {"changed", TExistingFiles::ReplaceChanged},
        {"Skip", TExistingFiles::Replace},
        {"", TExistingFiles::Replace},
    };
    // The case without a value has to come first. The file is not removed between cases, so a text
    // written by one case stays until the next one overwrites it.
    for (const auto& [text, choice] : cases) {
        // A second option that must load in every case, which shows that an unknown text does not
        // cut the loading of the options short.
        Write(kOptions, "passivemode", true);
        if (text) Write(kOptions, "existingfiles", *text);
        Start();
        EXPECT_EQ(settings::GlobalSettings.ExistingFiles, choice) << text.value_or("(missing)");
        EXPECT_TRUE(settings::GlobalSettings.UsePassive);
        form.reset();
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

// A settings file from before the choice sends three files at once; a number
// out of range is taken as the nearest the dialog offers.
TEST_F(SettingsStore, TheFilesSentAtOnceLoadWithinTheirRange) {
    // The range is 1 to 10, so 0 becomes 1 and 11 becomes 10. 0xffffffff must also give 10: taken
    // as a signed number it would be -1 and end up at 1. The missing value stands first because
    // the file is kept from case to case.
    const std::pair<std::optional<std::uint32_t>, int> cases[] = {
        {std::nullopt, 3}, {1u, 1}, {10u, 10}, {0u, 1}, {11u, 10}, {0xffffffffu, 10},
    };
    for (const auto& [stored, connections] : cases) {
        Write(kOptions, "passivemode", true);
        if (stored) Write(kOptions, "connections", *stored);
        Start();
        // The 12345 only labels the missing case in a failure message; it is never stored.
        EXPECT_EQ(settings::GlobalSettings.Connections, connections) << stored.value_or(12345u);
        EXPECT_TRUE(settings::GlobalSettings.UsePassive);
        form.reset();
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SettingsStore, LastHostNamingAMissingProfileLoadsNoField) {
    Write(kHosts, "lasthost", std::string("gone"));
    Write(kHosts + "\\other", "address", std::string("other.example.org"));
    ProfileForm& f = Start();
    EXPECT_EQ(f.ProfileList(), std::vector<std::string>{"other"});
    // The box keeps the name from "lasthost" although no such key exists, while the list holds
    // stored profiles only.
    EXPECT_EQ(f.ProfileText(), "gone");
    EXPECT_EQ(f.Text(f.addressedit), "");
}

TEST_F(SettingsStore, AProfileWithoutAddressShowsItsOwnName) {
    Write(kHosts, "lasthost", std::string("ftp.local"));
    Write(kHosts + "\\ftp.local", "username", std::string("joe"));
    ProfileForm& f = Start();
    // Here the profile's key exists, so it is loaded and its name stands in for the missing
    // address. In the test before, the key itself is missing and the address stays empty.
    EXPECT_EQ(f.Text(f.addressedit), "ftp.local");
    EXPECT_EQ(f.Text(f.useredit), "joe");
}

TEST_F(SettingsStore, APasswordNotToBeSavedIsStoredEmpty) {
    ProfileForm& f = Start();
    f.Type("p");
    f.passedit.setText("typed");
    Close();
    // The value is written as empty text rather than left out, since ReadText gives "(missing)"
    // for a value that is not there.
    EXPECT_EQ(ReadText(kHosts + "\\p", "password"), "");
}

// A stored password under save-password off is read on a switch only.
TEST_F(SettingsStore, StartUpReadsAPasswordOnlyWhenSavePasswordIsOn) {
    encode::Tencode encode1;
    settings::SetUpScrambler(encode1);
    Write(kHosts, "lasthost", std::string("p"));
    Write(kHosts + "\\p", "remember", false);
    Write(kHosts + "\\p", "password", settings::ScramblePassword(encode1, "secret"));
    ProfileForm& f = Start();
    EXPECT_EQ(f.Text(f.passedit), "");
    // The same profile is loaded a second time, now by the user's choice, and this load does read
    // the password.
    f.Pick("p");
    EXPECT_EQ(f.Text(f.passedit), "secret");
}

TEST_F(SettingsStore, AnAnonymousProfileKeepsItsStoredUserAndPassword) {
    ProfileForm& f = Start();
    f.Type("p");
    f.useredit.setText("bob");
    f.passedit.setText("pw");
    f.remckbox.setChecked(true);
    Close();
    // The email address belongs to the Hosts key and not to one profile, so it serves whichever
    // profile is anonymous.
    Write(kHosts, "emailaddress", std::string("me@example.org"));

    ProfileForm& g = Start();
    g.anonyckbox.setChecked(true);
    EXPECT_EQ(g.Text(g.useredit), "anonymous");
    EXPECT_EQ(g.Text(g.passedit), "me@example.org");
    // While anonymous is ticked the password box holds the email address, so text typed here must
    // end up in "emailaddress" and not in the profile's password.
    g.passedit.setText("other@example.org");
    const std::string storedPassword = ReadText(kHosts + "\\p", "password");
    Close();
    // The boxes showed "anonymous" and an address at the time of the save. Storing them as usual
    // would have lost "bob" and his password.
    EXPECT_EQ(ReadText(kHosts + "\\p", "username"), "bob");
    EXPECT_EQ(ReadText(kHosts + "\\p", "password"), storedPassword);
    EXPECT_EQ(ReadText(kHosts, "emailaddress"), "other@example.org");

    ProfileForm& h = Start();
    EXPECT_TRUE(h.anonyckbox.isChecked());
    EXPECT_EQ(h.Text(h.useredit), "anonymous");
    EXPECT_EQ(h.Text(h.passedit), "other@example.org");
    EXPECT_EQ(h.passedit.echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(h.remckbox.isChecked());
}

TEST_F(SettingsStore, ExtensionsDifferingInLetterCaseBecomeOne) {
    ProfileForm& f = Start();
    f.Type("p");
    f.txtlist = {".TXT", ".c", ".txt", ".c"};
    Close();
    // Each extension is a value name, and those match in any letter case. ".txt" therefore meets
    // the stored ".TXT", and the second ".c" meets the first, so the earlier spelling and place
    // remain.
    EXPECT_EQ(Start().txtlist, (settings::TExtensionList{".TXT", ".c"}));
}

TEST_F(SettingsStore, AnEmptyExtensionsKeyGivesAnEmptyList) {
    ProfileForm& f = Start();
    f.Type("p");
    f.txtlist.clear();
    Close();
    // A stored empty list stays empty; the default of ".txt" is for a first run without a file.
    EXPECT_TRUE(Start().txtlist.empty());
}

// The old words, then where and why.
TEST_F(SettingsStore, ASettingsFolderThatCannotBeWrittenIsReportedOnceWithThePathAndTheReason) {
    const std::filesystem::path folder = platform::RegistryFilePath().parent_path();
    const std::string lock = platform::RegistryFilePath().string() + ".lock";
    struct Case {
        std::function<void()> spoil;
        std::string reason;
    };
    // Permission bits would not stop root, so both cases block the path itself: a plain file where
    // the folder belongs, and a directory where the lock file belongs, which nobody can open for
    // writing.
    const std::vector<Case> cases = {
        {[&] {
             std::filesystem::create_directories(folder.parent_path());
             std::ofstream(folder) << "in the way";
         },
         "Cannot create " + folder.string() + ": "},
        // A folder the program may not write in, as far as root can be kept out.
        {[&] { std::filesystem::create_directories(lock); }, "Cannot open " + lock + ": Is a directory"},
    };
    for (const Case& c : cases) {
        // Works for both cases, since remove_all takes a plain file as well as a folder with its
        // contents.
        std::filesystem::remove_all(folder);
        c.spoil();
        // Cleared before Start, so the single message expected below covers the load and the save
        // together.
        dialogs.messages.clear();
        ProfileForm& f = Start();
        f.Type("p");
        Close();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.reason;
        // Only the start is compared, because the first case leaves out the system's own error
        // text that follows the colon.
        EXPECT_TRUE(dialogs.messages[0].starts_with("Error opening Registry Key \"Dravik\"\n" + c.reason))
            << dialogs.messages[0];
        std::filesystem::remove_all(folder);
    }
}

// An extension taken from a file name can hold a line end, which no value
// name can: the options keep their stored state rather than a half list.
TEST_F(SettingsStore, AnExtensionThatCannotBeStoredLeavesTheStoredOptionsWhole) {
    ProfileForm& f = Start();
    f.Type("p");
    f.txtlist = {".txt", ".html"};
    Close();
    ProfileForm& g = Start();
    // The bad name stands between two good ones. A save that wrote straight through would have
    // replaced the old list with ".c" before it failed.
    g.txtlist = {".c", ".bad\nname", ".h"};
    settings::GlobalSettings.UsePassive = false;
    Close();
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"Failed to set data for '.bad\nname': the name cannot be stored"});
    EXPECT_EQ(Start().txtlist, (settings::TExtensionList{".txt", ".html"}));
    // The change to active mode is dropped along with the list, so the options are stored all
    // together or not at all.
    EXPECT_TRUE(settings::GlobalSettings.UsePassive);
}

TEST_F(SettingsStore, APasswordThatWouldNotReadBackIsNotSaved) {
    // The byte after "abc" and a UTF-8 lead byte meets the key's first
    // character, and XOR gives 255 there.
    const std::string key = DRAVIK_SCRAMBLE_KEY;
    // The last byte must continue the character that 0xC3 begins. A key starting with 'A' (0x41)
    // gives 0xbe, which does; one starting with '0' (0x30) would give 0xcf, which does not, and
    // the check of the box below would end the test.
    const std::string password = std::string("abc\xC3") + static_cast<char>(0xff ^ static_cast<unsigned char>(key[0]));
    ProfileForm& f = Start();
    f.Type("p");
    f.passedit.setText(QString::fromStdString(password));
    ASSERT_EQ(f.Text(f.passedit), password);
    f.remckbox.setChecked(true);
    Close();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find("cannot be saved"), std::string::npos);
    // The message may name the profile but must not show the password.
    EXPECT_EQ(dialogs.messages[0].find(password), std::string::npos);
    EXPECT_EQ(ReadText(kHosts + "\\p", "password"), "");
    // The object of a call is evaluated before its arguments, so Start() has already replaced the
    // form when form->passedit is read.
    EXPECT_EQ(Start().Text(form->passedit), "");
}

TEST_F(SettingsStore, AValueOfTheWrongTypeIsShownAndTheOptionsStillLoad) {
    Write(kHosts, "lasthost", std::string("p"));
    // Stored as text, while the program keeps this value as a number.
    Write(kHosts + "\\p", "anonymous", std::string("1"));
    Write(kOptions, "passivemode", true);
    Start();
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Invalid data type for 'anonymous'"});
    EXPECT_TRUE(settings::GlobalSettings.UsePassive);
}

TEST_F(SettingsStore, AProfileNameWithABackslashIsNotSaved) {
    ProfileForm& f = Start();
    f.Type("work\\home");
    settings::GlobalSettings.UsePassive = true;
    Close();
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back(),
              "The profile \"work\\home\" was not saved: a profile name cannot hold a backslash (\\).");
    // Only the profile is left out; the options are still saved. A backslash separates keys in a
    // path, so this name would have meant a key "home" inside a key "work".
    platform::TRegistry registry;
    EXPECT_FALSE(registry.KeyExists(kHosts));
    EXPECT_TRUE(registry.KeyExists(kOptions));
}

// Another running copy must be able to take the lock on the settings file
// while the message about it is open.
bool LockIsFree() {
    const std::string lock = platform::RegistryFilePath().string() + ".lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A flock lock belongs to one opening of the file, so this second opening competes with the
    // program's lock even within the same process. LOCK_NB makes a held lock fail at once instead
    // of waiting, and the close below gives back a lock that was won.
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return free;
}

TEST_F(SettingsStore, ADamagedFileIsToldOnceWithTheFileLetGo) {
    const std::string damaged = "REGEDIT4\n\"value\"=\"before any key\"\n";
    std::vector<bool> lockFree;
    // Runs while a message is up and adds one entry for each, so the size of lockFree also counts
    // the messages.
    dialogs.onMessage = [&](const std::string&) { lockFree.push_back(LockIsFree()); };
    TemporaryConfigHome::WriteFile(damaged);
    ProfileForm& f = Start();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find("could not be read. It was moved to"), std::string::npos);

    // Damaged again by the time of the close: moved aside by the save's own
    // read, under the lock, and not told a second time.
    f.Type("p");
    f.addressedit.setText("ftp.example.org");
    // Written after Start has loaded, so it is the save that comes upon the damage.
    TemporaryConfigHome::WriteFile(damaged);
    Close();
    EXPECT_EQ(dialogs.messages.size(), 1u);
    // The save goes on after the damaged file is moved aside and stores the profile in a new one.
    EXPECT_EQ(ReadText(kHosts + "\\p", "address"), "ftp.example.org");
    EXPECT_EQ(lockFree, std::vector<bool>{true});

    // A failed save is told with the lock let go as well.
    ProfileForm& g = Start();
    // A line end in the name makes the save fail, which brings up the second message.
    g.txtlist = {".bad\nname"};
    Close();
    EXPECT_EQ(lockFree, (std::vector<bool>{true, true}));
}

}  // namespace
