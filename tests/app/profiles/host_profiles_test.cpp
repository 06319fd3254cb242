/*
 * Works the profile box and its buttons as a user would and checks what the controls show and what
 * the settings file keeps. Profiles are written to the file before the form starts, because the
 * form reads them at its start. Picking an entry loads it, typing a name only renames what will be
 * saved, and Close does the saving. Deleting differs in that it changes the file at once, after a
 * question answered from dialogs.answers.
 */
#include "tests/app/profiles/profile_fixture.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

using namespace testsupport;

class HostProfiles : public SettingsTest {
protected:
    // Two stored profiles, "alpha" the last one used.
    ProfileForm& StartWithTwoProfiles() {
        Write(kHosts, "lasthost", std::string("alpha"));
        Write(kHosts + "\\alpha", "address", std::string("alpha.example.org"));
        // The two profiles differ in their folder choice, so a switch between them has to move the
        // radio buttons, the folder box and its text.
        Write(kHosts + "\\alpha", "insub", false);
        Write(kHosts + "\\beta", "address", std::string("beta.example.org"));
        Write(kHosts + "\\beta", "insub", true);
        Write(kHosts + "\\beta", "subdir", std::string("up"));
        return Start();
    }
};

TEST_F(HostProfiles, PickingAnEntryLoadsItEvenWhenAlreadyShown) {
    ProfileForm& f = StartWithTwoProfiles();
    f.addressedit.setText("edited");
    // The box already shows "alpha", so a load tied to a change of entry would miss this pick and
    // leave the edited address.
    f.Pick("alpha");
    EXPECT_EQ(f.Text(f.addressedit), "alpha.example.org");
    f.Pick("beta");
    EXPECT_EQ(f.Text(f.addressedit), "beta.example.org");
    EXPECT_TRUE(f.RB2.isChecked());
    EXPECT_TRUE(f.dircmbox.isEnabled());
    EXPECT_EQ(f.dircmbox.currentText(), "up");
    f.Pick("alpha");
    EXPECT_TRUE(f.RB1.isChecked());
    EXPECT_FALSE(f.dircmbox.isEnabled());
    // "alpha" has no "subdir" value, so the "up" left by "beta" has to be cleared.
    EXPECT_EQ(f.dircmbox.currentText(), "");
}

TEST_F(HostProfiles, ATypedNameKeepsTheFieldsAndSavesANewProfile) {
    ProfileForm& f = StartWithTwoProfiles();
    f.Type("gamma");
    EXPECT_EQ(f.Text(f.addressedit), "alpha.example.org");
    // The typed name does not join the list while the form is open; its key is written by the
    // Close below.
    EXPECT_EQ(f.ProfileList(), (std::vector<std::string>{"alpha", "beta"}));
    Close();
    EXPECT_EQ(ReadText(kHosts + "\\gamma", "address"), "alpha.example.org");
    EXPECT_EQ(ReadText(kHosts + "\\alpha", "address"), "alpha.example.org");
    EXPECT_EQ(ReadText(kHosts, "lasthost"), "gamma");
}

TEST_F(HostProfiles, ABackslashCannotBeTypedIntoAProfileName) {
    ProfileForm& f = Start();
    for (const QString& key : {QString("a"), QString("\\"), QString("b")}) {
        // The key code is 0 and only the text tells the keys apart, so the backslash has to be
        // refused by its text.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
        QApplication::sendEvent(f.hostcmbox.lineEdit(), &press);
    }
    EXPECT_EQ(f.ProfileText(), "ab");
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"A profile name cannot hold a backslash (\\)."});
}

TEST_F(HostProfiles, NewProfileEmptiesTheFieldsAndWritesNothing) {
    Write(kHosts, "emailaddress", std::string("me@example.org"));
    ProfileForm& f = StartWithTwoProfiles();
    f.Pick("beta");
    // "beta" turned on the folder box, and anonymous fills the user and password boxes and unmasks
    // the latter, so the checks below have something to undo.
    f.anonyckbox.setChecked(true);
    // Taken after the pick and the tick, so a difference could only come from newbnClick.
    const std::string before = TemporaryConfigHome::FileText();
    f.profiles.newbnClick();
    EXPECT_EQ(f.ProfileText(), "");
    for (const QLineEdit* edit : {&f.addressedit, &f.useredit, &f.passedit}) EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(f.passedit.echoMode(), QLineEdit::Password);
    EXPECT_FALSE(f.anonyckbox.isChecked());
    EXPECT_FALSE(f.remckbox.isChecked());
    EXPECT_TRUE(f.RB1.isChecked());
    EXPECT_FALSE(f.dircmbox.isEnabled());
    EXPECT_EQ(f.dircmbox.currentText(), "");
    EXPECT_EQ(f.ProfileList(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(TemporaryConfigHome::FileText(), before);
}

TEST_F(HostProfiles, TurningAnonymousOffAndOnShowsTheStartUpAddress) {
    Write(kHosts, "emailaddress", std::string("me@example.org"));
    ProfileForm& f = StartWithTwoProfiles();
    f.useredit.setText("joe");
    f.anonyckbox.setChecked(true);
    EXPECT_EQ(f.Text(f.useredit), "anonymous");
    EXPECT_EQ(f.Text(f.passedit), "me@example.org");
    EXPECT_EQ(f.passedit.echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(f.remckbox.isChecked()) << "only the user ticks save password";
    f.passedit.setText("typed@example.org");
    f.anonyckbox.setChecked(false);
    // Neither "joe" nor the typed address comes back: turning anonymous off empties both boxes.
    EXPECT_EQ(f.Text(f.useredit), "");
    EXPECT_EQ(f.Text(f.passedit), "");
    EXPECT_EQ(f.passedit.echoMode(), QLineEdit::Password);
    EXPECT_FALSE(f.remckbox.isChecked());
    f.anonyckbox.setChecked(true);
    // The address read at the start is shown again, since the typed one was never saved.
    EXPECT_EQ(f.Text(f.passedit), "me@example.org");
}

// A password typed after anonymous went on and off again is not saved
// unless the user ticks save password.
TEST_F(HostProfiles, APasswordIsSavedOnlyUnderTheUsersOwnTick) {
    // The second round runs over the file saved by the first; StartWithTwoProfiles sets "lasthost"
    // back to "alpha".
    for (const bool ticked : {false, true}) {
        ProfileForm& f = StartWithTwoProfiles();
        f.Type("typed");
        f.anonyckbox.setChecked(true);
        f.anonyckbox.setChecked(false);
        f.useredit.setText("me");
        f.passedit.setText("s3cret");
        if (ticked) f.remckbox.setChecked(true);
        Close();
        // Without the tick the value has to exist and be empty, as a missing one would read
        // "(missing)".
        EXPECT_EQ(ReadText(kHosts + "\\typed", "password").empty(), !ticked) << ticked;
    }
}

TEST_F(HostProfiles, AnAnonymousProfileShowsItsOwnSavePasswordTick) {
    // The key has no "remember" value, so the tick has to be cleared on loading and not merely
    // left alone.
    Write(kHosts + "\\anon", "anonymous", true);
    ProfileForm& f = StartWithTwoProfiles();
    f.remckbox.setChecked(true);
    f.Pick("anon");
    EXPECT_TRUE(f.anonyckbox.isChecked());
    EXPECT_FALSE(f.remckbox.isChecked()) << "not the tick of the profile shown before";
}

TEST_F(HostProfiles, DeleteAsksFirst) {
    ProfileForm& f = StartWithTwoProfiles();
    f.profiles.deletebnClick();  // answered No
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Delete profile: alpha?"});
    EXPECT_EQ(ReadText(kHosts + "\\alpha", "address"), "alpha.example.org");
    EXPECT_EQ(f.ProfileList(), (std::vector<std::string>{"alpha", "beta"}));
}

TEST_F(HostProfiles, DeletingTheLastHostMovesItToTheLastEntry) {
    ProfileForm& f = StartWithTwoProfiles();
    // Queues one yes; with nothing queued the question counts as No, as in the test before.
    dialogs.answers = {true};
    f.profiles.deletebnClick();
    platform::TRegistry registry;
    EXPECT_FALSE(registry.KeyExists(kHosts + "\\alpha"));
    // Read without a Close, so the deletion itself has stored the new last host.
    EXPECT_EQ(ReadText(kHosts, "lasthost"), "beta");
    EXPECT_EQ(f.ProfileList(), std::vector<std::string>{"beta"});
    EXPECT_EQ(f.ProfileText(), "beta");
    EXPECT_EQ(f.Text(f.addressedit), "beta.example.org");
}

TEST_F(HostProfiles, DeletingTheOnlyProfileLeavesTheNewProfileState) {
    Write(kHosts, "lasthost", std::string("solo"));
    Write(kHosts + "\\solo", "address", std::string("solo.example.org"));
    ProfileForm& f = Start();
    dialogs.answers = {true};
    f.profiles.deletebnClick();
    // No entry remains, not even the empty name that a first run without a file shows.
    EXPECT_TRUE(f.ProfileList().empty());
    EXPECT_EQ(f.ProfileText(), "");
    EXPECT_EQ(f.Text(f.addressedit), "");
    EXPECT_EQ(ReadText(kHosts, "lasthost"), "");
    EXPECT_FALSE(platform::TRegistry().KeyExists(kHosts + "\\solo"));
}

TEST_F(HostProfiles, DeletingANameTypedInOtherCaseKeepsItsListEntry) {
    ProfileForm& f = StartWithTwoProfiles();
    f.Type("BETA");
    dialogs.answers = {true};
    f.profiles.deletebnClick();
    // Key names match in any letter case, so "BETA" deletes the key "beta", while the entry in the
    // list stays.
    EXPECT_FALSE(platform::TRegistry().KeyExists(kHosts + "\\beta"));
    EXPECT_EQ(f.ProfileList(), (std::vector<std::string>{"alpha", "beta"}));
    // "alpha" was the last host and not the profile deleted, so it is kept, although the box moves
    // to the last entry.
    EXPECT_EQ(ReadText(kHosts, "lasthost"), "alpha");
    EXPECT_EQ(f.ProfileText(), "beta");
}

}  // namespace
