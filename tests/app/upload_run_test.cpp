/*
 * Drives whole upload runs through the window's OK handler against FTP servers on the loopback
 * address, then checks the stored files, the logged commands, the status panels and the recorded
 * dialogs. OpenWithProfile fills in the fields and points the global firewall settings at the
 * fixture's server, so a test that wants another route changes those settings after that call.
 * OKBnClick returns only when the run is over, which lets the checks follow it directly. Whatever
 * must happen in the middle of a run is hooked to a client event, a timer or a second thread
 * beforehand.
 */
#include "tests/app/upload_fixture.h"
#include "tests/support/scripted_server/plain_peer.h"

#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <utility>

namespace {

using apptest::ProcessUntil;
using apptest::RandomBytes;
using apptest::UploadTest;
using Strings = std::vector<std::string>;

TEST_F(UploadTest, SendsEachFileInItsModeThroughTheFirewall) {
    const std::string binary = RandomBytes(100'000) + "\r\n\0end";
    app::TForm1& window =
        OpenWithProfile({MakeFile("a.txt", "one\ntwo\n"), MakeFile("b.TXT", "three\n"), MakeFile("c.bin", binary)});
    window.OKBnClick();

    EXPECT_EQ(CommandsOf({"USER", "TYPE", "STOR", "QUIT"}),
              (Strings{"USER dravik@127.0.0.1", "STOR a.txt", "STOR b.TXT", "TYPE I", "STOR c.bin", "QUIT"}));
    EXPECT_EQ(server->ReadFile("a.txt"), "one\ntwo\n");
    EXPECT_EQ(server->ReadFile("b.TXT"), "three\n");
    EXPECT_TRUE(server->ReadFile("c.bin") == binary) << "the binary file arrives byte for byte";
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
    EXPECT_EQ(window.StatusBar1->PanelText(0), "");
    EXPECT_EQ(window.ProgressBar1->value(), 0);
    // The bar counts thousands of bytes here. Its value goes back to 0 after the run while its
    // maximum stays at that of the last file.
    EXPECT_EQ(window.ProgressBar1->maximum(), 100) << "the last file's 100000 bytes, scaled once";
    EXPECT_FALSE(window.OKBn->isEnabled());
    EXPECT_FALSE(window.CancelBn->isEnabled());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.beeps, 0);

    const Strings log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "> PASS (hidden)"), log.end());
    EXPECT_EQ(window.DisplayMemo->toPlainText().indexOf("secret"), -1) << "the password never shows";
}

// The rows only show the list: what the run sends comes from its entries.
TEST_F(UploadTest, TheRunSendsTheEntriesWhateverTheRowsShow) {
    const std::string bytes(70'000, 'x');
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt", "one\n"), MakeFile("b.bin", bytes)});
    // Overwrites the shown texts after the list was built. A run that read its data back from the
    // rows would lose the names, and with them the transfer modes, as well as the size that scales
    // the progress bar.
    for (int row = 0; row < 2; ++row) {
        QTreeWidgetItem* item = window.ListView1->topLevelItem(row);
        item->setText(0, "shown otherwise");
        item->setText(1, "");
    }
    window.OKBnClick();
    EXPECT_EQ(CommandsOf({"TYPE", "STOR"}), (Strings{"STOR a.txt", "TYPE I", "STOR b.bin"}));
    EXPECT_TRUE(server->ReadFile("b.bin") == bytes);
    EXPECT_EQ(window.ProgressBar1->maximum(), 70) << "scaled from the entry's 70000 bytes";
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
}

TEST_F(UploadTest, LogInFailureNamesTheHostActuallyAsked) {
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt")});
    // The listener stays in scope for the whole test, which keeps its port taken, so no other
    // program can start answering there between the two runs.
    const testsupport::PlainListener closed(false);  // bound, not listening: refuses
    // Written as a name so that the message can tell the firewall's host from the profile's
    // address, which is 127.0.0.1.
    settings::GlobalSettings.FirewallHost = "localhost";
    settings::GlobalSettings.FirewallPort = closed.PortText();
    window.OKBnClick();
    EXPECT_EQ(dialogs.messages, Strings{"Cannot connect to localhost: Connection refused"});
    EXPECT_TRUE(window.OKBn->isEnabled());

    settings::GlobalSettings.UseFirewall = false;
    // The machine's own FTP port is not the test's: the log-in is stopped as
    // it begins, before its look-up ends and anything reaches for that port.
    bool stopped = false;
    window.FTP->OnStateChange = [&](ftp::TCustomFtpCli& client) {
        // The exchange makes the abort happen on the first state change only; later changes,
        // including those that the abort itself may bring about, pass through.
        if (!std::exchange(stopped, true)) client.AbortNow();
    };
    window.OKBnClick();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(window.FTP->HostName, "127.0.0.1");
    EXPECT_EQ(window.FTP->Port, "ftp") << "without the firewall the standard FTP port";
    EXPECT_EQ(window.FTP->UserName, "dravik");
    // Only the start of the message is compared, because the reason after the colon depends on how
    // far the aborted log-in had come.
    EXPECT_EQ(dialogs.messages.back().rfind("Cannot connect to 127.0.0.1: ", 0), 0u) << dialogs.messages.back();
    EXPECT_EQ(dialogs.beeps, 2);
    EXPECT_TRUE(window.OKBn->isEnabled());
    EXPECT_FALSE(ServerHas("a.txt"));
}

// A server off port 21 is reached as a person types it, without the
// firewall, and a pasted URL fills the fields it names on the way.
TEST_F(UploadTest, AServerOnItsOwnPortIsReachedAsTyped) {
    const auto own = testsupport::StartPyftpdlib();
    // The directory must exist before the run, or the CWD would fail and the window would ask
    // whether to create it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(own->PathOf("www"))));
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt", "one\n"), MakeFile("b.bin", "\r\n\x01")});
    // Has to follow OpenWithProfile, which switches the firewall on each time it is called.
    settings::GlobalSettings.UseFirewall = false;
    const std::string hostPort = "127.0.0.1:" + std::to_string(own->Port());
    window.addressedit->setText(QString::fromStdString("ftp://dravik:secret@" + hostPort + "/www/"));
    // With both fields emptied, the user name and password can come only from the pasted URL.
    // After the run the address field holds just host and port, the rest having been taken out of
    // it.
    window.useredit->clear();
    window.passedit->clear();
    window.OKBnClick();

    EXPECT_EQ(window.addressedit->text().toStdString(), hostPort);
    EXPECT_EQ(window.FTP->HostName, "127.0.0.1");
    EXPECT_EQ(window.FTP->Port, std::to_string(own->Port()));
    EXPECT_EQ(CommandsOf({"USER", "CWD", "STOR"}), (Strings{"USER dravik", "CWD www", "STOR a.txt", "STOR b.bin"}));
    // The whole order is fixed here: each STOR has a PORT of its own before it, TYPE comes once
    // the mode changes to binary, and SIZE follows the binary file alone.
    EXPECT_EQ(Verbs(),
              (Strings{"USER", "PASS", "FEAT", "OPTS", "CWD", "PORT", "STOR", "TYPE", "PORT", "STOR", "SIZE", "QUIT"}))
        << "a plain run to 127.0.0.1 as before, with FEAT and OPTS UTF8 ON (pyftpdlib offers UTF8), and the binary "
           "file's size checked";
    EXPECT_EQ(own->ReadFile("www/a.txt"), "one\n");
    EXPECT_EQ(own->ReadFile("www/b.bin"), "\r\n\x01");
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
    EXPECT_TRUE(dialogs.messages.empty());
}

// An IPv6 server typed as [::1]:port takes uploads in both modes.
TEST_F(UploadTest, AnIPv6ServerTakesUploadsInBothModes) {
    const auto own = testsupport::StartPyftpdlib(nullptr, "::1");
    for (const bool passive : {false, true}) {
        const std::string name = passive ? "passive.bin" : "active.bin";
        app::TForm1& window = OpenWithProfile({MakeFile(name, "\x00\xff\r\n" + name)});
        // Set anew in each round, since OpenWithProfile turns the firewall on again for the second
        // window.
        settings::GlobalSettings.UseFirewall = false;
        settings::GlobalSettings.UsePassive = passive;
        window.addressedit->setText(QString::fromStdString("[::1]:" + std::to_string(own->Port())));
        window.OKBnClick();
        EXPECT_EQ(own->ReadFile(name), "\x00\xff\r\n" + name);
        // One address command in total, and the next check says which. Together they rule out a
        // run that first tries PASV or PORT and falls back to the extended command after a
        // refusal.
        EXPECT_EQ(CommandsOf({"EPSV", "EPRT", "PASV", "PORT"}).size(), 1u);
        EXPECT_EQ(CommandsOf({passive ? "EPSV" : "EPRT"}).size(), 1u) << "PASV and PORT cannot name IPv6";
        EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
    }
}

// Off port 21 the firewall is told the server's port as well.
TEST_F(UploadTest, TheFirewallIsToldAPortOtherThan21) {
    // Replaces the fixture's server before the window is opened, because OpenWithProfile reads the
    // port and password from the current one. The account carries the full user@host:port name, so
    // a log-in that left out the port would be refused.
    server = apptest::StartFirewalledPyftpdlib("dravik@127.0.0.1:2121");
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt", "one\n")});
    window.addressedit->setText("127.0.0.1:2121");
    window.OKBnClick();
    EXPECT_EQ(CommandsOf({"USER", "STOR"}), (Strings{"USER dravik@127.0.0.1:2121", "STOR a.txt"}));
    EXPECT_EQ(server->ReadFile("a.txt"), "one\n");
}

TEST_F(UploadTest, EmptyFieldsAreNamedInOrderAndNothingIsSent) {
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt")});
    window.show();
    struct Field {
        QWidget* widget;
        std::function<void()> empty;
        const char* message;
    };
    const Field fields[] = {
        {window.hostcmbox, [&] { window.hostcmbox->setEditText(""); }, "Please enter a profile name"},
        {window.addressedit, [&] { window.addressedit->clear(); }, "Please enter a remote host (FTP server) address"},
        {window.useredit, [&] { window.useredit->clear(); }, "Please enter your username"},
        {window.passedit, [&] { window.passedit->clear(); }, "Please enter your password"},
    };
    // Goes from the last field to the first and leaves the emptied ones empty. In the second round
    // both user name and password are missing and the user name must be named, so each round shows
    // that an earlier field wins over all those after it.
    for (auto field = std::rbegin(fields); field != std::rend(fields); ++field) {
        field->empty();
        dialogs.messages.clear();
        window.OKBnClick();
        EXPECT_EQ(dialogs.messages, Strings{field->message});
        EXPECT_EQ(window.focusWidget(), field->widget) << field->message;
    }
    EXPECT_EQ(dialogs.beeps, 4);
    EXPECT_TRUE(window.OKBn->isEnabled());
    // An empty log shows that the fields are checked before any connection is attempted.
    EXPECT_TRUE(Log().empty());
}

class SubDirectoryTest : public UploadTest {
protected:
    // Selects the subdirectory option and names the directory without creating it on the server,
    // so the first CWD fails unless the test has made it.
    app::TForm1& OpenIntoSubDirectory(const char* directory) {
        app::TForm1& window = OpenWithProfile({MakeFile("a.txt", "hello\n")});
        window.RB2->setChecked(true);
        window.dircmbox->setEditText(directory);
        return window;
    }
};

TEST_F(SubDirectoryTest, MissingDirectoryIsCreatedWhenTheUserAgrees) {
    app::TForm1& window = OpenIntoSubDirectory("incoming");
    dialogs.answers = {true};
    window.OKBnClick();
    EXPECT_EQ(dialogs.questions,
              Strings{"Cannot change directory to incoming, do you want to create this directory first?"});
    // CWD is sent a second time because MKD creates a directory without entering it; without that
    // step the file would land in the log-in directory.
    EXPECT_EQ(CommandsOf({"CWD", "MKD", "STOR"}),
              (Strings{"CWD incoming", "MKD incoming", "CWD incoming", "STOR a.txt"}));
    EXPECT_EQ(server->ReadFile("incoming/a.txt"), "hello\n");
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
}

TEST_F(SubDirectoryTest, NoKeepsTheConnectionForTheNextTry) {
    app::TForm1& window = OpenIntoSubDirectory("incoming");
    window.show();
    // No answer is scripted here, and the dialogs then answer No.
    window.OKBnClick();
    EXPECT_EQ(dialogs.questions.size(), 1u) << "answered No";
    EXPECT_TRUE(window.OKBn->isEnabled());
    EXPECT_EQ(window.focusWidget(), window.dircmbox);
    EXPECT_TRUE(window.FTP->ControlConnectionOpen());
    EXPECT_TRUE(CommandsOf({"MKD", "STOR"}).empty());

    // Created behind the client's back, so the second click gets through its CWD without a
    // question. The log covers both clicks, which is why a single USER proves that the connection
    // was kept.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(server->PathOf("incoming"))));
    window.OKBnClick();
    EXPECT_EQ(CommandsOf({"USER"}).size(), 1u) << "the open connection is used again";
    EXPECT_EQ(server->ReadFile("incoming/a.txt"), "hello\n");
}

TEST_F(SubDirectoryTest, FailedCreationEndsTheRunWithTheConnectionOpen) {
    // The parents do not exist either, so the server refuses the MKD. The path is sent whole and
    // not built up level by level, as the one MKD in the log shows.
    app::TForm1& window = OpenIntoSubDirectory("no/such/parent");
    dialogs.answers = {true};
    window.OKBnClick();
    EXPECT_EQ(CommandsOf({"MKD", "STOR"}), Strings{"MKD no/such/parent"});
    EXPECT_EQ(dialogs.beeps, 2) << "the failed change, then the failed creation";
    EXPECT_TRUE(window.OKBn->isEnabled());
    EXPECT_TRUE(window.FTP->ControlConnectionOpen());
}

// A file that vanished between listing and sending cannot be stored.
class FailedFileTest : public UploadTest {
protected:
    app::TForm1& OpenAndRemove(const char* vanished) {
        app::TForm1& window = OpenWithProfile({MakeFile("a.txt"), MakeFile("b.txt"), MakeFile("c.txt")});
        // The file is removed only after the window has listed it; removed earlier, it would be a
        // rejected row and not a failed send. EXPECT is used because an ASSERT cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(QFile::remove(QString::fromStdString(PathOf(vanished))));
        return window;
    }
};

TEST_F(FailedFileTest, YesSendsTheRest) {
    app::TForm1& window = OpenAndRemove("a.txt");
    dialogs.answers = {true};
    window.OKBnClick();
    EXPECT_EQ(dialogs.questions,
              Strings{"Cannot send a.txt to remote host: No longer there. Do you want to try the rest?"});
    EXPECT_TRUE(ServerHas("b.txt") && ServerHas("c.txt"));
    // A run that the user lets go on ends with the count and the failed file, without the word
    // aborted, and the box with the question is the only one shown.
    EXPECT_EQ(window.StatusBar1->PanelText(1), "2 of 3 files sent; a.txt: no longer there");
    EXPECT_TRUE(dialogs.messages.empty());
    // The client's own note, without a reply code no server sent.
    EXPECT_EQ(LogLinesWith("! Unable to open local file").size(), 1u);
    EXPECT_TRUE(LogLinesWith("! 426").empty());
}

TEST_F(FailedFileTest, NoAbortsTheRun) {
    app::TForm1& window = OpenAndRemove("a.txt");
    window.OKBnClick();
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_FALSE(ServerHas("b.txt") || ServerHas("c.txt"));
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer aborted; 0 of 3 files sent; a.txt: no longer there");
    EXPECT_FALSE(window.FTP->ControlConnectionOpen());
    // Unlike a failed log-in or a refused directory, which leave OK enabled for another try, a run
    // that got as far as its files uses the window up.
    EXPECT_FALSE(window.OKBn->isEnabled()) << "a window sends its files once";
    EXPECT_TRUE(window.CancelBn->isEnabled());
}

TEST_F(UploadTest, ALineBreakInAFilesNameShowsEscapedInTheMessageAndTheLog) {
    app::TForm1& window = OpenWithProfile({MakeFile("two\nlines.txt")});
    ASSERT_TRUE(QFile::remove(QString::fromStdString(PathOf("two\nlines.txt"))));
    // The only file is also the last one, so its failure comes as a message and not as a question
    // about the rest.
    window.OKBnClick();
    EXPECT_EQ(dialogs.messages, Strings{"Cannot send two\\nlines.txt to remote host: No longer there"});
    const Strings log = Log();
    // Log() splits the memo at line breaks, so a raw break in the name would spread the message
    // over two entries and the search would find neither.
    EXPECT_NE(std::find(log.begin(), log.end(), dialogs.messages.front()), log.end()) << "one line in the log";
}

TEST_F(FailedFileTest, LastFileIsReportedWithoutAQuestion) {
    app::TForm1& window = OpenAndRemove("c.txt");
    window.OKBnClick();
    // After the last file there is no rest to ask about, so a plain message takes the question's
    // place. The status still says aborted, although two files arrived.
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(dialogs.messages, Strings{"Cannot send c.txt to remote host: No longer there"});
    const Strings log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), dialogs.messages.front()), log.end()) << "the log says it too";
    EXPECT_TRUE(ServerHas("a.txt") && ServerHas("b.txt"));
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer aborted; 2 of 3 files sent; c.txt: no longer there");
    EXPECT_FALSE(window.OKBn->isEnabled());
}

// A listed file replaced by a FIFO or by a link to a device between start-up
// and OK is a file that cannot be opened: the run neither waits in open() for
// a writer nor sends the device's bytes without end.
TEST_F(FailedFileTest, FileReplacedByAPipeOrADeviceIsNotSent) {
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt"), MakeFile("b.txt"), MakeFile("c.txt")});
    const std::string fifo = PathOf("a.txt");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(fifo)));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(PathOf("b.txt"))));
    ASSERT_EQ(::symlink("/dev/zero", PathOf("b.txt").c_str()), 0);
    bool endless = false;
    AfterEachChunk(window, [&](ftp::TCustomFtpCli& sender, std::int64_t count, bool&) {
        // A safety stop for a failing run: /dev/zero never ends, so once 10,000,000 bytes are out
        // the transfer is aborted and the flag records it. The flag also keeps the abort from
        // being repeated.
        if (count < 10'000'000 || endless) return;
        endless = true;
        sender.AbortNow();
    });
    // Should the run wait in open() for a writer, one comes after a while.
    std::mutex mutex;
    std::condition_variable ran;
    bool runEnded = false;
    bool waitedForAWriter = false;
    // If the run is not over within five seconds, this thread opens the pipe for writing, which
    // releases a run stuck in open() and lets the test fail instead of hanging. No ASSERT may come
    // between here and the join, since destroying a thread that is still joinable ends the
    // program.
    std::thread writer([&] {
        std::unique_lock lock(mutex);
        if (ran.wait_for(lock, std::chrono::seconds(5), [&] { return runEnded; })) return;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // succeeds only while a reader waits
        waitedForAWriter = fd >= 0;
        if (fd >= 0) ::close(fd);
    });
    dialogs.answers = {true, true};
    window.OKBnClick();
    {
        // The flag is set under the mutex and tested by the wait's predicate, so the wake-up is
        // not lost even if the run ends before the thread has begun to wait.
        std::lock_guard lock(mutex);
        runEnded = true;
    }
    ran.notify_all();
    writer.join();

    EXPECT_FALSE(waitedForAWriter);
    EXPECT_FALSE(endless);
    EXPECT_EQ(dialogs.questions,
              (Strings{"Cannot send a.txt to remote host: Not a regular file. Do you want to try the rest?",
                       "Cannot send b.txt to remote host: Not a regular file. Do you want to try the rest?"}));
    EXPECT_EQ(CommandsOf({"STOR"}), Strings{"STOR c.txt"});
    EXPECT_TRUE(ServerHas("c.txt"));
}

TEST_F(UploadTest, ARunOfRejectedRowsLogsInAndSendsNothing) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(PathOf("folder"))));
    app::TForm1& window = OpenWithProfile({PathOf("folder"), PathOf("gone.txt")});
    window.OKBnClick();
    EXPECT_EQ(CommandsOf({"USER", "STOR", "QUIT"}), (Strings{"USER dravik@127.0.0.1", "QUIT"}));
    // The folder does not count towards the total, so one file remains: the missing one. The run
    // still logs in and quits properly, but sends no STOR.
    EXPECT_EQ(window.StatusBar1->PanelText(1), "0 of 1 file sent; gone.txt: file not found: gone.txt");
}

TEST_F(UploadTest, ExitWhenDoneClosesTheWindowAndSavesTheSettings) {
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt")});
    settings::GlobalSettings.ExitWhenDone = true;
    // Shown first, so that the later check for a hidden window proves that the run closed it.
    window.show();
    window.OKBnClick();
    EXPECT_TRUE(ServerHas("a.txt"));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(platform::Terminated());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(ConfigDir() + "/dravik/registry.reg")));
}

// A handler run by a waiting call cannot start a second request on the
// client: the drop-down during a run and OK during a fetch do nothing.
// Each half starts the other handler from the client's own event that proves
// its request is under way: the upload's first chunk, the listing command
// (MLSD: pyftpdlib offers MLST).
TEST_F(UploadTest, TheClientServesOneHandlerAtATime) {
    const std::string bytes = RandomBytes(3'000'000);
    {
        app::TForm1& window = OpenWithProfile({MakeFile("big.bin", bytes)});
        bool tried = false;
        AfterEachChunk(window, [&](ftp::TCustomFtpCli&, std::int64_t, bool&) {
            // Called from inside the upload's progress event, once. Had the drop-down started a
            // request, MLSD, LIST or CWD would appear in the log.
            if (!std::exchange(tried, true)) window.dircmboxDropDown();
        });
        window.OKBnClick();
        EXPECT_TRUE(tried);
        EXPECT_TRUE(CommandsOf({"MLSD", "LIST", "CWD"}).empty());
        EXPECT_TRUE(server->ReadFile("big.bin") == bytes) << "the run went on undisturbed";
        EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
    }
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt")});
    bool tried = false;
    // Keeps the window's own handler so that the replacement can call it first; without it the log
    // would stay empty and the check for STOR would prove nothing.
    const auto display = window.FTP->OnDisplay;
    window.FTP->OnDisplay = [&](ftp::TCustomFtpCli& client, std::string& line) {
        display(client, line);
        // The line for the sent command appears while its listing is still to come, so OK is
        // pressed with the fetch under way. OK staying enabled afterwards shows that no run began.
        if (line.rfind("> MLSD", 0) == 0 && !std::exchange(tried, true)) window.OKBnClick();
    };
    window.dircmboxDropDown();
    EXPECT_TRUE(tried);
    EXPECT_TRUE(CommandsOf({"STOR"}).empty());
    EXPECT_EQ(window.StatusBar1->PanelText(1), "Directory list received");
    EXPECT_TRUE(window.OKBn->isEnabled());
}

// Cancel and Exit in the middle of a transfer end the program cleanly: the
// waiting call gives up, no later file is sent, the settings are saved.
class StopDuringTransferTest : public UploadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StopDuringTransferTest, EndsTheProgramWithoutSendingMore) {
    const std::string big = PathOf("big.bin");
    {
        QFile file(QString::fromStdString(big));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing gives the file 2,147,483,648 bytes without writing any data, enough for the
        // transfer to be still running when the timer sees progress. The block closes the file
        // before the window opens it.
        ASSERT_TRUE(file.resize(std::int64_t{2} << 30));
    }
    app::TForm1& window = OpenWithProfile({big, MakeFile("after.txt")});
    QPushButton* stop = GetParam() ? window.CancelBn : window.ExitBn;
    window.show();
    QTimer poll;
    // The timer fires inside OKBnClick, whose waiting call runs the event loop. It stops itself
    // before the click so that the button is pressed only once, and an inactive timer later proves
    // that the click took place during the transfer.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window.ProgressBar1->value() > 0) {
            poll.stop();
            stop->click();
        }
    });
    poll.start(5);
    window.OKBnClick();

    EXPECT_FALSE(poll.isActive()) << "the transfer was under way when the window closed";
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(platform::Terminated());
    EXPECT_FALSE(window.FTP->ControlConnectionOpen());
    EXPECT_FALSE(ServerHas("after.txt"));
    // A stored size below the full 2 GiB shows that the upload was really cut and did not finish
    // before the stop took effect.
    EXPECT_LT(QFileInfo(QString::fromStdString(server->PathOf("big.bin"))).size(), std::int64_t{2} << 30);
    EXPECT_TRUE(dialogs.messages.empty() && dialogs.questions.empty()) << "no box once the program ends";
    EXPECT_TRUE(QFile::exists(QString::fromStdString(ConfigDir() + "/dravik/registry.reg")));
}

// True is the Cancel button and false is Exit, the same choice the test makes from its parameter.
INSTANTIATE_TEST_SUITE_P(CancelAndExit, StopDuringTransferTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Cancel" : "Exit"; });

// A file whose name is not UTF-8 lands under its own bytes (vsftpd keeps the
// bytes of a name as they come), and so does one with non-ASCII letters.
TEST_F(UploadTest, NamesLandUnderTheirOwnBytes) {
    const auto own = testsupport::StartVsftpd();
    // The first name holds lone E9 bytes, which are not valid UTF-8; the second is proper UTF-8
    // with two- and three-byte characters.
    const std::vector<std::string> names = {"r\xE9sum\xE9.bin", "caf\xC3\xA9 \xE2\x82\xAC.bin"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(PathOf("") + "/" + name);
        // The temporary stream is closed at the end of the statement, so the content is on disk
        // before the window lists the file.
        std::ofstream(paths.back(), std::ios::binary) << "bytes of " << name;
    }
    app::TForm1& window = OpenWithProfile(paths);
    settings::GlobalSettings.UseFirewall = false;
    window.addressedit->setText(QString::fromStdString("127.0.0.1:" + std::to_string(own->Port())));
    window.useredit->setText("anonymous");
    window.OKBnClick();
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
    for (const std::string& name : names) {
        // Opened by its raw bytes and not through ServerHas, whose conversion to QString would
        // replace the invalid bytes and look for another name.
        std::ifstream landed(own->PathOf(name), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(landed), {}), "bytes of " + name);
    }
}

}  // namespace
