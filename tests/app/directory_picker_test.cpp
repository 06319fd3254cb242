/*
 * Drives the window's directory box against live FTP servers and checks the commands sent, the
 * items offered and the status bar. Dropping the list down for a text logs in if no connection is
 * open, enters that directory, lists it and climbs back to the log-in directory. The text then
 * goes into dir_record, which keeps it from being fetched again, while a failed fetch closes the
 * connection and records nothing. An open connection serves later fetches and the upload run, so
 * the tests count USER commands to tell reuse from a new log-in. Hooks on sent commands change the
 * window in the middle of a fetch.
 */
#include "app/shown_text.h"
#include "ftp/command_text.h"
#include "tests/app/upload_fixture.h"
#include "tests/support/scripted_server/plain_peer.h"
#include "tests/support/scripted_server/scripted_ftp_server.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace {

using apptest::UploadTest;
using Strings = std::vector<std::string>;

// The tree has a hidden folder and plain files beside the folders to be offered, so a listing that
// filters nothing fails the comparisons of items.
class DirectoryPickerTest : public UploadTest {
protected:
    void SetUp() override {
        UploadTest::SetUp();
        // mkpath makes the parents too: "pub" exists through "pub/incoming/a". The base SetUp must
        // have run before this, as its server is used here.
        for (const char* dir : {".hidden", "docs", "my docs", "pub/incoming/a", "pub/incoming/b", "pub/logs"})
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(server->PathOf(dir))));
        server->WriteFile("a.txt", "x");
        server->WriteFile("pub/readme", "x");
    }

    // The window holds a file to send, so a test can go on from the picker to a run with
    // OKBnClick. Items() reads the box through form and needs this call first.
    app::TForm1& OpenPicker() {
        app::TForm1& window = OpenWithProfile({MakeFile("up.txt", "up\n")});
        window.RB2->setChecked(true);
        return window;
    }
    // Sorted: MLSD gives the entries in the server's directory order.
    Strings Items() const {
        Strings items;
        for (int i = 0; i < form->dircmbox->count(); ++i) items.push_back(form->dircmbox->itemText(i).toStdString());
        std::sort(items.begin(), items.end());
        return items;
    }
};

// pyftpdlib offers MLST, so the picker reads its MLSD lines; each listing's
// names join the items found before.
TEST_F(DirectoryPickerTest, OffersSubDirectoriesRelativeToTheLogInDirectory) {
    // An empty text stands for the log-in directory: it is listed without a CWD and recorded as
    // "".
    app::TForm1& window = OpenPicker();
    window.dircmboxDropDown();
    EXPECT_EQ(Items(), (Strings{"docs", "my docs", "pub"})) << "\"my docs\" whole";
    EXPECT_EQ(window.dircmbox->currentText(), "");
    EXPECT_EQ(window.StatusBar1->PanelText(1), "Directory list received");

    window.dircmbox->setEditText("pub");
    window.dircmboxDropDown();
    window.dircmbox->setEditText("pub/incoming");
    window.dircmboxDropDown();
    EXPECT_EQ(Items(),
              (Strings{"docs", "my docs", "pub", "pub/incoming", "pub/incoming/a", "pub/incoming/b", "pub/logs"}));
    EXPECT_EQ(window.dircmbox->currentText(), "pub/incoming");
    // Each fetch ends where it began. "pub" is left by one CDUP, "pub/incoming", entered by a
    // single CWD, by two; without the second the next relative CWD would start from the wrong
    // directory.
    EXPECT_EQ(CommandsOf({"CWD", "CDUP", "LIST", "MLSD"}),
              (Strings{"MLSD", "CWD pub", "MLSD", "CDUP", "CWD pub/incoming", "MLSD", "CDUP", "CDUP"}));
    EXPECT_EQ(window.dir_record, (Strings{"", "pub", "pub/incoming"}));
    EXPECT_EQ(dialogs.beeps, 0);
    EXPECT_EQ(CommandsOf({"USER"}).size(), 1u);
}

// A folder with a blank in its name is offered whole and entered as it is:
// no question to create a wrongly named one.
TEST_F(DirectoryPickerTest, AFolderWithABlankIsOfferedAndEnteredWhole) {
    app::TForm1& window = OpenPicker();
    window.dircmboxDropDown();
    // Chosen by its index, as from the open list, so the text entered is exactly the one the
    // listing gave.
    window.dircmbox->setCurrentIndex(window.dircmbox->findText("my docs"));
    ASSERT_EQ(window.dircmbox->currentText(), "my docs");
    window.OKBnClick();
    EXPECT_TRUE(dialogs.questions.empty());
    // The one CWD is the run's own, since the fetch before it listed the log-in directory.
    EXPECT_EQ(CommandsOf({"CWD", "MKD"}), Strings{"CWD my docs"});
    EXPECT_EQ(server->ReadFile("my docs/up.txt"), "up\n");
}

// Someone who can write to the temporary folder turns every name that shows
// up there into a link to a file of the user's while the picker logs in and
// lists: the listing never lands there, so the file is left alone.
TEST_F(DirectoryPickerTest, TheListingNeverGoesThroughTheTemporaryFolder) {
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Set before the window opens, so that whatever the picker might put into a temporary folder
    // would go to the shared one.
    qputenv("TMPDIR", shared.path().toUtf8());
    const QString victim = QString::fromStdString(PathOf("precious.txt"));
    MakeFile("precious.txt", "keep me\n");
    QTimer swapper;
    int swapped = 0;
    // A name already turned into a link is skipped, so swapped counts each file once, even if the
    // link stays there for many rounds.
    QObject::connect(&swapper, &QTimer::timeout, [&] {
        for (const QString& name : QDir(shared.path()).entryList(QDir::Files | QDir::System | QDir::Hidden)) {
            const QString path = QDir(shared.path()).filePath(name);
            if (QFileInfo(path).isSymLink()) continue;
            QFile::remove(path);
            QFile::link(victim, path);
            ++swapped;
        }
    });
    // With an interval of 0 the timer fires whenever an event loop has nothing else to do. It gets
    // its turns while events are processed inside the window's calls.
    swapper.start(0);
    app::TForm1& window = OpenPicker();
    window.dircmboxDropDown();
    swapper.stop();
    qputenv("TMPDIR", oldTemp);

    EXPECT_EQ(Items(), (Strings{"docs", "my docs", "pub"}));
    QFile precious(victim);
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll().toStdString(), "keep me\n");
    // The intact file alone would not prove enough: a listing could have been written there and
    // missed the swap's moment. The count shows that no file turned up in any round.
    EXPECT_EQ(swapped, 0) << "nothing of the listing was ever named there";
}

// The empty text is already in dir_record at the second popup, so no second MLSD goes out.
// Changing the profile's name in between doesn't clear the record.
TEST_F(DirectoryPickerTest, ListsEachTextOnceThroughTheDropDown) {
    app::TForm1& window = OpenPicker();
    window.dircmbox->showPopup();
    window.dircmbox->hidePopup();
    window.hostcmbox->setEditText("another profile");
    window.dircmbox->showPopup();
    window.dircmbox->hidePopup();
    EXPECT_EQ(CommandsOf({"MLSD"}).size(), 1u);
    EXPECT_EQ(Items(), (Strings{"docs", "my docs", "pub"}));
}

TEST_F(DirectoryPickerTest, TheRunUsesTheConnectionLeftOpen) {
    settings::GlobalSettings.UsePassive = true;
    app::TForm1& window = OpenPicker();
    window.dircmbox->setEditText("pub");
    window.dircmboxDropDown();
    ASSERT_TRUE(window.FTP->ControlConnectionOpen());

    // A name under .invalid never resolves, so the run could not succeed by connecting anew; its
    // success and the single USER show that it took over the picker's connection.
    window.addressedit->setText("changed.invalid");
    window.OKBnClick();
    // The first CWD, PASV and CDUP belong to the listing. As that ended in the log-in directory
    // again, the run has to send its own CWD before it stores the file.
    EXPECT_EQ(CommandsOf({"USER", "PASV", "CWD", "CDUP", "STOR"}),
              (Strings{"USER dravik@127.0.0.1", "CWD pub", "PASV", "CDUP", "CWD pub", "PASV", "STOR up.txt"}));
    EXPECT_EQ(server->ReadFile("pub/up.txt"), "up\n");
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
}

// A failed MKD leaves its name in the client; the listing must not be of it.
TEST_F(DirectoryPickerTest, ListsTheWholeDirectoryAfterAFailedCreation) {
    app::TForm1& window = OpenPicker();
    // The parents don't exist either, so the MKD that the answer below agrees to is refused by the
    // server.
    window.dircmbox->setEditText("no/such/parent");
    dialogs.answers = {true};
    window.OKBnClick();
    ASSERT_EQ(CommandsOf({"MKD"}), Strings{"MKD no/such/parent"});
    // The case depends on this: with the connection closed, the listing would begin with a fresh
    // log-in instead of following the failed MKD.
    ASSERT_TRUE(window.FTP->ControlConnectionOpen());

    window.dircmbox->setEditText("");
    window.dircmboxDropDown();
    // A bare MLSD, with no path behind it, lists the directory the client is in.
    EXPECT_EQ(CommandsOf({"MLSD"}), Strings{"MLSD"});
    EXPECT_EQ(Items(), (Strings{"docs", "my docs", "pub"}));
    EXPECT_EQ(window.StatusBar1->PanelText(1), "Directory list received");
}

// A fetch has to work from the text it started with. Were the box read again after the listing,
// "docs" would give one CDUP instead of two, items under "docs/" and a wrong entry in dir_record.
TEST_F(DirectoryPickerTest, TextTypedDuringTheFetchChangesNothingOfIt) {
    app::TForm1& window = OpenPicker();
    window.dircmbox->setEditText("pub/incoming");
    bool typed = false;
    // The hook runs inside dircmboxDropDown, at the first MLSD, when the CWD is done and the steps
    // back are still to come.
    WhenSent("MLSD", 1, [&] {
        typed = true;
        window.dircmbox->setEditText("docs");
    });
    window.dircmboxDropDown();
    EXPECT_TRUE(typed);
    EXPECT_EQ(CommandsOf({"CDUP"}).size(), 2u);
    EXPECT_EQ(Items(), (Strings{"pub/incoming/a", "pub/incoming/b"}));
    EXPECT_EQ(window.dir_record, Strings{"pub/incoming"});
    EXPECT_EQ(window.dircmbox->currentText(), "docs");
}

TEST_F(DirectoryPickerTest, NoListDropsDownOnceTheWindowClosedDuringTheFetch) {
    app::TForm1& window = OpenPicker();
    window.show();
    window.dircmboxDropDown();
    // The list must have items before the window closes; an empty one might stay hidden for that
    // reason and prove nothing.
    ASSERT_GT(window.dircmbox->count(), 0);
    window.dircmbox->setEditText("pub");
    bool closed = false;
    // The count includes the MLSD of the fetch above, so the second is the one for "pub", sent
    // from within showPopup.
    WhenSent("MLSD", 2, [&] {
        closed = true;
        window.close();
    });
    window.dircmbox->showPopup();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(platform::Terminated());
    EXPECT_FALSE(window.dircmbox->view()->isVisible());
}

// One beep and the status bar report the failure, with no message box. The connection goes too, so
// each further try starts with a log-in.
TEST_F(DirectoryPickerTest, FailureIsShownInTheStatusBarAndTriedAgainNextTime) {
    app::TForm1& window = OpenPicker();
    window.dircmbox->setEditText("nothere");
    window.dircmboxDropDown();
    EXPECT_EQ(window.StatusBar1->PanelText(1), "Cannot change directory to nothere: No such file or directory.");
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(window.FTP->ControlConnectionOpen());
    EXPECT_TRUE(window.dir_record.empty());
    EXPECT_TRUE(Items().empty());

    window.dircmboxDropDown();
    EXPECT_EQ(CommandsOf({"USER"}).size(), 2u) << "not recorded, so fetched again";

    // The second failure closed the connection as well, so this try has to connect and meets the
    // refusal.
    const testsupport::PlainListener closed(false);  // bound, not listening: refuses
    settings::GlobalSettings.FirewallPort = closed.PortText();
    window.dircmboxDropDown();
    EXPECT_EQ(window.StatusBar1->PanelText(1), "Cannot connect to 127.0.0.1: Connection refused");
    EXPECT_TRUE(window.DisplayMemo->toPlainText().endsWith("Cannot connect to 127.0.0.1: Connection refused"));
}

// Without a password nothing is sent, and the text isn't recorded, so it can still be fetched once
// the field is filled in.
TEST_F(DirectoryPickerTest, MissingLogInFieldsFetchNothing) {
    app::TForm1& window = OpenPicker();
    window.passedit->clear();
    window.dircmboxDropDown();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(dialogs.beeps, 0);
    EXPECT_TRUE(window.dir_record.empty());
}

}  // namespace

namespace {

using Strings = std::vector<std::string>;

// The picker asks MLSD only of a server whose FEAT reply lists MLST; every
// other one gets LIST, and each reply is read in its own form.
class ListingCommandTest : public apptest::WindowTest {};

TEST_F(ListingCommandTest, MlsdOnlyWhenFeatListsMlst) {
    struct Case {
        const char* what;
        std::string featReply;
        const char* command;
        std::string listing;
    };
    // Each listing holds exactly one directory to offer, "my docs". Read in the wrong form it
    // would not give that name, so the item checks the parser and the command list checks the
    // choice.
    const Case cases[] = {
        {"MLST listed", "211-Features:\r\n SIZE\r\n MLST type*;size*;modify*;\r\n211 End\r\n", "MLSD",
         "type=cdir; /\r\ntype=dir;modify=20261221022700; my docs\r\ntype=file;size=1; a.txt\r\n"},
        {"no MLST", "211-Features:\r\n SIZE\r\n MDTM\r\n211 End\r\n", "LIST",
         "drwxr-xr-x 2 u g 4096 Dec 21 02:27 my docs\r\n-rw-r--r-- 1 u g 1 Dec 21 02:27 a.txt\r\n"},
        {"FEAT refused", "500 FEAT not understood\r\n", "LIST", "drwxr-xr-x 2 u g 4096 Dec 21 02:27 my docs\r\n"},
    };
    settings::GlobalSettings = {};
    settings::GlobalSettings.UsePassive = true;
    // The script answers by position, whatever the command is, so the dialogue must begin with
    // USER. An attempt at encryption before it would shift all the replies.
    settings::GlobalSettings.Encryption = settings::TEncryption::PlainOnly;
    for (const Case& c : cases) {
        testsupport::FtpScript script;
        script.Accept().Send("220 Scripted server ready\r\n");
        script.Command().Send("331 Password required\r\n");
        script.Command().Send("230 Logged in\r\n");
        script.Command().Send(c.featReply);
        // The data port listens before the 227 goes out, because the client may connect as soon as
        // it has read the address.
        script.Command().ListenData().Send("227 Entering Passive Mode ({pasv})\r\n");
        script.Command()
            .Send("150 Here it comes\r\n")
            .AcceptData()
            .SendData(c.listing)
            .CloseData()
            .Send("226 Done\r\n");
        testsupport::ScriptedFtpServer server(std::move(script));
        // A window for each case, so that neither dir_record nor items found earlier carry over;
        // the same empty text would otherwise not be fetched again.
        app::TForm1& window = Open({MakeFile("up.txt")});
        window.hostcmbox->setEditText("scripted");
        window.addressedit->setText(QString::fromStdString("127.0.0.1:" + server.PortText()));
        window.useredit->setText("u");
        window.passedit->setText("p");
        window.RB2->setChecked(true);
        window.dircmboxDropDown();
        EXPECT_EQ(server.Commands(), (Strings{"USER u", "PASS p", "FEAT", "PASV", c.command})) << c.what;
        ASSERT_EQ(window.dircmbox->count(), 1) << c.what << "\n" << window.DisplayMemo->toPlainText().toStdString();
        EXPECT_EQ(window.dircmbox->itemText(0), "my docs") << c.what;
        // Destroys the window, and with it the client, while the scripted server of this round
        // still exists.
        form.reset();
    }
    // The settings are global to the process, so they are put back to their defaults for the tests
    // that follow.
    settings::GlobalSettings = {};
}

// vsftpd offers no MLSD: the picker reads its LIST lines.
class VsftpdPickerTest : public apptest::WindowTest {};

TEST_F(VsftpdPickerTest, ReadsWholeNamesFromItsListing) {
    const auto server = testsupport::StartVsftpd();
    // "a  b" has two blanks: a parser that splits the line into words and joins them again would
    // give "a b", a directory that doesn't exist.
    for (const char* dir : {"My Docs", "a  b", "pub"})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(server->PathOf(dir))));
    server->WriteFile("notes.txt", "x");
    app::TForm1& window = Open({MakeFile("up.txt")});
    window.hostcmbox->setEditText("vsftpd");
    window.addressedit->setText(QString::fromStdString("127.0.0.1:" + std::to_string(server->Port())));
    window.useredit->setText(QString::fromStdString(server->UserName()));
    window.passedit->setText(QString::fromStdString(server->PassWord()));
    window.RB2->setChecked(true);
    settings::GlobalSettings = {};
    settings::GlobalSettings.UsePassive = true;
    settings::GlobalSettings.Encryption = settings::TEncryption::PlainOnly;
    window.dircmboxDropDown();
    Strings items;
    for (int i = 0; i < window.dircmbox->count(); ++i) items.push_back(window.dircmbox->itemText(i).toStdString());
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (Strings{"My Docs", "a  b", "pub"})) << window.DisplayMemo->toPlainText().toStdString();
    EXPECT_EQ(window.StatusBar1->PanelText(1), "Directory list received");
    const QString log = window.DisplayMemo->toPlainText();
    // The names alone don't tell which form was read, so the log is asked for the command.
    EXPECT_TRUE(log.contains("> LIST") && !log.contains("> MLSD")) << log.toStdString();
    settings::GlobalSettings = {};
}

// vsftpd lists names with their bytes as they are on its disk: a non-ASCII
// one shows as itself, one that is not UTF-8 with U+FFFD for each bad byte,
// none dropped.
TEST_F(DirectoryPickerTest, ListsNonAsciiAndInvalidNamesReadably) {
    const auto own = testsupport::StartVsftpd();
    // Made with mkdir on the raw bytes, since FF FE is not UTF-8 and would not survive the way
    // through a QString.
    for (const std::string& dir : {std::string("caf\xC3\xA9"), std::string("bad\xFF\xFE")})
        ASSERT_EQ(::mkdir(own->PathOf(dir).c_str(), 0777), 0) << dir;
    app::TForm1& window = OpenPicker();
    settings::GlobalSettings.UseFirewall = false;
    // Points the window straight at this vsftpd; the fixture's own server, with its folders, plays
    // no part in the items below.
    window.addressedit->setText(QString::fromStdString("127.0.0.1:" + std::to_string(own->Port())));
    window.useredit->setText("anonymous");
    window.dircmboxDropDown();
    Strings items = Items();
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (Strings{"bad\xEF\xBF\xBD\xEF\xBF\xBD", "caf\xC3\xA9"}));
    EXPECT_EQ(window.StatusBar1->PanelText(1), "Directory list received");

    // Picked from the list, the directory is entered under its own bytes.
    window.dircmbox->setEditText(QString::fromUtf8("bad\uFFFD\uFFFD"));
    window.dircmboxDropDown();
    EXPECT_EQ(window.StatusBar1->PanelText(1), "Directory list received");
    // The marks can't be turned back into FF FE by decoding, so the client must get the bytes that
    // were kept with the item. dir_record holds these bytes too, not the shown text.
    EXPECT_EQ(window.FTP->HostDirName, "bad\xFF\xFE");
    EXPECT_NE(std::find(window.dir_record.begin(), window.dir_record.end(), "bad\xFF\xFE"), window.dir_record.end());
}

// A listing is read only as far as a reply may be long: a server with more
// entries gives the first of them, the picker says where it was cut, and the
// connection serves on.
TEST_F(DirectoryPickerTest, AListingLongerThanAReplyMayBeIsCutAndSaysWhere) {
    // Names d100000 to d111999, all of one length, make more entries than one listing may bring.
    for (int i = 0; i < 12000; ++i) {
        const std::string name = "d" + std::to_string(100000 + i);
        ASSERT_EQ(::mkdir(server->PathOf(name).c_str(), 0755), 0) << name;
    }
    app::TForm1& window = OpenPicker();
    window.dircmboxDropDown();
    const std::string status = window.StatusBar1->PanelText(1);
    ASSERT_TRUE(status.starts_with("Directory list cut after ")) << status;
    // The number follows the prefix, and stoul stops at the first character that is not a digit.
    const std::size_t lines = std::stoul(status.substr(std::string("Directory list cut after ").size()));
    // At most, not equal: the cut may come from the length received before the bound on lines is
    // reached.
    EXPECT_LE(lines, app::kMostListingLines);
    EXPECT_EQ(window.templist.size(), lines);
    // Loose bounds, because the number of items depends on how long the server's lines are.
    EXPECT_GT(window.dircmbox->count(), 1000);
    EXPECT_LT(window.dircmbox->count(), 12000);
    EXPECT_TRUE(window.DisplayMemo->toPlainText().contains(QString::fromStdString("! " + status + ": ")));

    // Typed, not chosen, since the cut may have left this folder out of the items. It is empty, so
    // its listing comes whole and the status is the usual one again, still on the first log-in.
    window.dircmbox->setEditText("d100000");
    window.dircmboxDropDown();
    EXPECT_EQ(window.StatusBar1->PanelText(1), "Directory list received");
    EXPECT_EQ(CommandsOf({"USER"}).size(), 1u);
}

// What a server names its folders is shown, never obeyed: control
// characters (a CR, a terminal's colour and title sequences, a BEL) show as
// replacement marks, and the item keeps the name's bytes to enter it by.
TEST_F(DirectoryPickerTest, ControlCharactersInNamesShowAsReplacementMarks) {
    const std::string red = "\x1b[31mred\x1b[0m";
    const std::string title = "t\x1b]0;title\x07";
    for (const std::string& dir : {red, title, std::string("cr\rname")})
        ASSERT_EQ(::mkdir(server->PathOf(dir).c_str(), 0755), 0);
    app::TForm1& window = OpenPicker();
    window.dircmboxDropDown();
    // Keyed by what is shown, so at() below throws and fails the test when the expected text was
    // not offered.
    std::map<std::string, std::string> items;  // shown -> bytes
    for (int i = 0; i < window.dircmbox->count(); ++i)
        items[window.dircmbox->itemText(i).toStdString()] = window.dircmbox->itemData(i).toByteArray().toStdString();
    const std::string mark = "\xEF\xBF\xBD";
    EXPECT_EQ(items.at(mark + "[31mred" + mark + "[0m"), red);
    EXPECT_EQ(items.at("t" + mark + "]0;title" + mark), title);
    // A line break inside a name would end the CWD early and let the rest pass as a command of its
    // own, so all items are checked here, not just the two looked up.
    for (const auto& [shown, bytes] : items) {
        EXPECT_FALSE(ftp::BreaksCommandLine(bytes)) << "a name with a line break is never offered";
        EXPECT_TRUE(app::ShownAsIs(shown)) << shown;
    }

    // The shown text goes in and the name with its escape bytes must come out: a CWD with the
    // marks would name a folder the server doesn't have.
    window.dircmbox->setEditText(QString::fromStdString(mark + "[31mred" + mark + "[0m"));
    window.dircmboxDropDown();
    EXPECT_EQ(window.FTP->HostDirName, red);
    EXPECT_EQ(window.StatusBar1->PanelText(1), "Directory list received");
}

}  // namespace
