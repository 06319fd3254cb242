// Saved passwords against gnome-keyring's Secret Service (with_session_bus
// --secret-service).
#include "tests/app/profiles/keyring/keyring_fixture.h"

#include "settings/password_scrambler.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <csignal>

namespace {

using namespace testsupport;

using Keyring = KeyringTest;

// A profile kept in the keyring: the file names the entry and holds no
// password, in any form.
void ExpectKeptInKeyring(const std::string& section, const std::string& label, const std::string& password) {
    EXPECT_NE(section.find("\"keyringentry\"=\"" + label + "\""), std::string::npos) << section;
    EXPECT_NE(section.find("\"password\"=\"\""), std::string::npos) << section;
    EXPECT_EQ(TemporaryConfigHome::FileText().find(password), std::string::npos);
}

TEST_F(Keyring, SavedLoadedChangedUntickedAndDeleted) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();

    TypeHomeServer(StartNoting(), "s3cret-1");
    Close();
    ExpectKeptInKeyring(ProfileSection(kHome), kHomeLabel, "s3cret-1");
    EXPECT_EQ(InKeyring(kHomeLabel), "s3cret-1");

    // The box fills when the keyring answers, never inside the load.
    ProfileForm& loaded = StartNoting();
    EXPECT_EQ(loaded.Text(loaded.passedit), "");
    ASSERT_TRUE(loaded.profiles.WaitForPassword());
    EXPECT_EQ(loaded.Text(loaded.passedit), "s3cret-1");

    // A new password and address: one entry, under the new label.
    loaded.passedit.setText("s3cret-2");
    loaded.addressedit.setText("ftp2.example.org");
    Close();
    const std::string movedLabel = "Dravik: home server (me@ftp2.example.org)";
    ExpectKeptInKeyring(ProfileSection(kHome), movedLabel, "s3cret-2");
    EXPECT_EQ(InKeyring(movedLabel), "s3cret-2");
    EXPECT_EQ(InKeyring(kHomeLabel), std::nullopt);

    // Unticking save password removes the entry and the marker.
    ProfileForm& unticked = StartAndWait();
    EXPECT_EQ(unticked.Text(unticked.passedit), "s3cret-2");
    unticked.remckbox.setChecked(false);
    Close();
    EXPECT_EQ(InKeyring(movedLabel), std::nullopt);
    EXPECT_NE(ProfileSection(kHome).find("\"keyringentry\"=\"\""), std::string::npos) << ProfileSection(kHome);

    // Deleting the profile removes its entry with it.
    ProfileForm& again = StartAndWait();
    again.passedit.setText("s3cret-3");
    again.remckbox.setChecked(true);
    Close();
    EXPECT_EQ(InKeyring(movedLabel), "s3cret-3");
    ProfileForm& deleting = StartAndWait();
    dialogs.answers = {true};
    deleting.profiles.deletebnClick();
    Close();  // waits for the keyring
    EXPECT_EQ(ProfileSection(kHome), "(missing)");
    EXPECT_EQ(InKeyring(movedLabel), std::nullopt);

    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* password : {"s3cret-1", "s3cret-2", "s3cret-3"}) {
        EXPECT_EQ(out.find(password), std::string::npos);
        EXPECT_EQ(err.find(password), std::string::npos);
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Keyring, AnEntryRemovedBehindTheProgramsBackLeavesTheBoxEmptyWithANote) {
    TypeHomeServer(StartNoting(), "gone-soon");
    Close();
    RemoveFromKeyring(kHomeLabel);

    ProfileForm& f = StartAndWait();
    EXPECT_EQ(f.Text(f.passedit), "");
    EXPECT_EQ(f.Text(f.useredit), "me");
    EXPECT_EQ(notes, std::vector<std::string>{"The keyring is locked or no longer holds the saved password"});
    EXPECT_TRUE(dialogs.messages.empty());

    // Typed again, it is saved again.
    f.passedit.setText("typed-again");
    Close();
    EXPECT_EQ(InKeyring(kHomeLabel), "typed-again");
}

// A name typed over a loaded profile saves a new profile, with an entry of
// its own beside the old one.
TEST_F(Keyring, ARenamedProfileGetsAnEntryOfItsOwn) {
    TypeHomeServer(StartNoting(), "shared");
    Close();
    ProfileForm& f = StartAndWait();
    f.Type("work server");
    Close();
    const std::string workLabel = "Dravik: work server (me@ftp.example.org)";
    EXPECT_EQ(InKeyring(kHomeLabel), "shared");
    EXPECT_EQ(testsupport::InKeyring(workLabel, "work server"), "shared");
    ExpectKeptInKeyring(ProfileSection(kHome), kHomeLabel, "shared");
    ExpectKeptInKeyring(ProfileSection("work server"), workLabel, "shared");
}

TEST_F(Keyring, AScrambledPasswordMovesIntoTheKeyringAtTheNextSave) {
    encode::Tencode encode1;
    settings::SetUpScrambler(encode1);
    const std::string scrambled = settings::ScramblePassword(encode1, "from-before");
    Write(kHosts, "lasthost", kHome);
    Write(kHomeKey, "address", std::string("ftp.example.org"));
    Write(kHomeKey, "anonymous", false);
    Write(kHomeKey, "username", std::string("me"));
    Write(kHomeKey, "remember", true);
    Write(kHomeKey, "password", scrambled);
    Write(kHomeKey, "insub", false);
    const std::string before = ProfileSection(kHome);

    ProfileForm& f = StartNoting();
    EXPECT_EQ(f.Text(f.passedit), "from-before");  // at once, from the file
    Close();
    const std::string after = ProfileSection(kHome);
    ExpectKeptInKeyring(after, kHomeLabel, scrambled);
    EXPECT_EQ(InKeyring(kHomeLabel), "from-before");
    EXPECT_EQ(after.find("hex(1)"), std::string::npos) << after;
    EXPECT_NE(before.find("hex(1)"), std::string::npos) << before;

    ProfileForm& reloaded = StartAndWait();
    EXPECT_EQ(reloaded.Text(reloaded.passedit), "from-before");
}

// A version without keyring writes a scrambled password beside the marker it
// does not know; that password is the newer one.
TEST_F(Keyring, AScrambledPasswordBesideAMarkerWins) {
    TypeHomeServer(StartNoting(), "older");
    Close();
    encode::Tencode encode1;
    settings::SetUpScrambler(encode1);
    Write(kHomeKey, "password", settings::ScramblePassword(encode1, "newer"));

    ProfileForm& f = StartNoting();
    EXPECT_EQ(f.Text(f.passedit), "newer");
    Close();
    EXPECT_EQ(InKeyring(kHomeLabel), "newer");
    ExpectKeptInKeyring(ProfileSection(kHome), kHomeLabel, "newer");
}

// The keyring daemon is stopped for a while, as a keyring waiting for the
// user to unlock it would be: the window paints on, and the wait that OK
// makes ends with the password in the box.
TEST_F(Keyring, ASlowKeyringKeepsTheWindowPaintingUntilThePasswordComes) {
    TypeHomeServer(StartNoting(), "worth-the-wait");
    Close();
    const pid_t pid = KeyringDaemon();
    ASSERT_NE(pid, 0) << "run under with_session_bus --secret-service";

    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ProfileForm& f = StartNoting();
    f.window.show();
    int paints = 0;
    struct PaintCounter : QObject {
        int* paints;
        explicit PaintCounter(int* p) : paints(p) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++*paints;
            return false;
        }
    } counter(&paints);
    f.window.installEventFilter(&counter);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &f.window, [&] { f.window.update(); });
    repaint.start(20);
    QTimer::singleShot(1500, [pid] { kill(pid, SIGCONT); });

    QElapsedTimer waited;
    waited.start();
    const bool filled = f.profiles.WaitForPassword();
    kill(pid, SIGCONT);  // whatever happened
    EXPECT_TRUE(filled);
    EXPECT_GE(waited.elapsed(), 1400);
    EXPECT_GE(paints, 20) << "the window did not paint while the keyring was slow";
    EXPECT_EQ(f.Text(f.passedit), "worth-the-wait");
    f.window.removeEventFilter(&counter);
    Close();
    ExpectKeptInKeyring(ProfileSection(kHome), kHomeLabel, "worth-the-wait");
}

}  // namespace
