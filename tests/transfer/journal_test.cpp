// The journal of a run: its text read back exactly, journals that cannot be
// trusted set aside, writes that replace it whole with mode 0600, the lock
// between two processes, and a recorder that writes a few times a second at
// most and removes the journal once every file is done.
#include "transfer/journal_file.h"
#include "transfer/journal_recorder.h"
#include "transfer/journal_resume.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using transfer::JournalEntry;
using transfer::JournalFile;
using transfer::RunJournal;
using State = JournalEntry::State;

// Holds one entry each in Waiting, InFlight, Confirmed, Skipped and Failed. Tests further down
// lean on these values: the destination name, the number of files and their states come back in
// the expected texts and counts, so a change here has to be followed there.
RunJournal SampleJournal() {
    RunJournal journal;
    journal.destinationName = "home server";
    journal.serverName = "ftp.example.org";
    // The length has to follow any change to the literal: 5 for "site/", 3 for the two \xE9 with
    // the t between them, 1 for the space, 4 for "100%" and 1 for \x01 make 14.
    journal.remoteDirectory = std::string("site/\xE9t\xE9 100%\x01", 14);  // Latin-1 bytes, a "%", a control
    journal.items = {{"/home/me/a.bin", false, "a.bin", {}, {}}, {"/home/me/notes.txt", true, "notes.txt", {}, {}}};
    journal.existing = transfer::ExistingFiles::Resume;
    journal.temporaryNames = true;
    journal.keepTimes = true;
    journal.asciiExtensions = {".txt", ".html"};
    journal.startedUtc = 1'799'000'000;
    journal.updatedUtc = 1'799'000'060;
    JournalEntry waiting{"/home/me/w", "w", false, 10, 5, State::Waiting, 0, {}, {}};
    // The size needs more than 32 bits, and the time in nanoseconds lies above 2^53, about
    // 9.007e15, from where a double no longer holds every whole number. If it passed through a
    // double on the way to the JSON and back, its last digits would change and the comparison
    // would fail.
    JournalEntry inFlight{
        "/home/me/a.bin",  "a.bin", false, 9'000'000'000'123, 1'799'000'000'123'456'789, State::InFlight,
        4'000'000'000'007, {},      {}};
    JournalEntry confirmed{"/home/me/c", "tree/c", false, 3, 7, State::Confirmed, 0, {}, {}};
    confirmed.confirmed = {3, true, "SHA-256"};
    JournalEntry skipped{"/home/me/s", "s", true, 1, 1, State::Skipped, 0, {}, {}};
    JournalEntry failed{"/home/me/f", "f", false, 2, 2, State::Failed, 0, {}, {}};
    failed.reason = "Permission denied";
    journal.files = {waiting, inFlight, confirmed, skipped, failed};
    return journal;
}

// Compares field by field, so a field added to JournalEntry has to be added here too; otherwise
// its loss between writing and reading would go unnoticed.
bool SameEntries(const JournalEntry& a, const JournalEntry& b) {
    return a.localPath == b.localPath && a.remoteName == b.remoteName && a.ascii == b.ascii &&
           a.localSize == b.localSize && a.localModifiedNs == b.localModifiedNs && a.state == b.state &&
           a.sentBytes == b.sentBytes && a.confirmed.size == b.confirmed.size &&
           a.confirmed.sizeConfirmed == b.confirmed.sizeConfirmed && a.confirmed.hash == b.confirmed.hash &&
           a.reason == b.reason;
}

TEST(Journal, ReadsBackExactlyWhatWasWritten) {
    const RunJournal journal = SampleJournal();
    const QByteArray text = transfer::JournalText(journal);
    EXPECT_TRUE(text.contains("\"version\": 1")) << text.toStdString();
    // Bytes outside printable ASCII become a "%" and two hex digits, and the "%" itself becomes
    // %25 so that it cannot be taken for the start of such a group: \xE9 gives %E9 and \x01 gives
    // %01, while the slash and the space stay.
    EXPECT_TRUE(text.contains("site/%E9t%E9 100%25%01")) << "bytes kept exactly, ASCII readable";
    const transfer::JournalRead read = transfer::ReadJournal(text);
    ASSERT_TRUE(read.journal) << read.problem;
    const RunJournal& back = *read.journal;
    EXPECT_EQ(back.destinationName, journal.destinationName);
    EXPECT_EQ(back.serverName, journal.serverName);
    EXPECT_EQ(back.remoteDirectory, journal.remoteDirectory);
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(back.items[1].localPath, "/home/me/notes.txt");
    EXPECT_TRUE(back.items[1].ascii);
    EXPECT_EQ(back.items[1].shownName, "notes.txt");
    EXPECT_EQ(back.existing, journal.existing);
    EXPECT_EQ(back.temporaryNames, journal.temporaryNames);
    EXPECT_EQ(back.keepTimes, journal.keepTimes);
    EXPECT_EQ(back.asciiExtensions, journal.asciiExtensions);
    EXPECT_EQ(back.startedUtc, journal.startedUtc);
    EXPECT_EQ(back.updatedUtc, journal.updatedUtc);
    ASSERT_EQ(back.files.size(), journal.files.size());
    for (std::size_t i = 0; i < journal.files.size(); ++i)
        EXPECT_TRUE(SameEntries(back.files[i], journal.files[i])) << "entry " << i;
}

// Anything but a whole journal of this version is refused, saying why.
TEST(Journal, RefusesWhatIsNotAWholeJournal) {
    QByteArray good = transfer::JournalText(SampleJournal());
    QByteArray otherVersion = good;
    // QByteArray::replace changes nothing when the pattern is absent. If the writer's spacing
    // after the colon changed, this text would stay a good journal and its case would fail for
    // that reason alone.
    otherVersion.replace("\"version\": 1", "\"version\": 7");
    QByteArray badState = good;
    badState.replace("\"confirmed\"", "\"sent, I think\"");
    const struct {
        QByteArray text;
        std::string problem;
    } cases[] = {
        {good.left(good.size() / 2), "not JSON"},
        {"", "not JSON"},
        {"[1, 2]", "not JSON"},
        {R"({"format": "something else", "version": 1})", "not a journal of Dravik's"},
        {otherVersion, "version 7, not 1"},
        {R"({"format": "dravik-run-journal", "version": 1})", "lacks what a journal holds"},
        {badState, "a file's entry cannot be read"},
    };
    for (const auto& each : cases) {
        const transfer::JournalRead read = transfer::ReadJournal(each.text);
        EXPECT_FALSE(read.journal) << each.text.toStdString();
        EXPECT_NE(read.problem.find(each.problem), std::string::npos) << read.problem;
    }
}

// Gives each test a state folder of its own, deleted with the fixture. The "dravik" folder inside
// it is not made here: creating it is left to the code under test, so a test can also check the
// mode it gets.
class JournalFolderTest : public ::testing::Test {
protected:
    std::string Folder() const { return states_.filePath("dravik").toStdString(); }
    static mode_t ModeOf(const std::string& path) {
        // Starts zeroed, so a failed stat returns mode 0. The mask 07777 drops the file type,
        // which lets files and folders be compared with plain octal modes.
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }
    static QByteArray Read(const std::string& path) {
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        return file.readAll();
    }
    // Each call makes another journal in the same folder. Assigning the result over a JournalFile
    // that already holds one lets the older one go, which is how the tests play a run that
    // stopped. The check is an EXPECT because gtest's ASSERT macros need a function that returns
    // void.
    JournalFile Created() {
        std::string problem;
        std::optional<JournalFile> file = JournalFile::Create(Folder(), problem);
        EXPECT_TRUE(file) << problem;
        return std::move(*file);
    }
    QStringList Names() const { return QDir(QString::fromStdString(Folder())).entryList(QDir::Files); }

    QTemporaryDir states_;
};

TEST_F(JournalFolderTest, FolderFollowsXdgStateHome) {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", states_.path().toUtf8());
    EXPECT_EQ(transfer::JournalFolder(), Folder());
    qputenv("XDG_STATE_HOME", "relative/is/ignored");
    EXPECT_EQ(transfer::JournalFolder(), QDir::homePath().toStdString() + "/.local/state/dravik");
    qputenv("XDG_STATE_HOME", saved);
}

// Whatever the umask, the journal is the user's alone; a write replaces it
// whole and leaves no temporary file; a write that cannot be made leaves
// the journal as it was.
TEST_F(JournalFolderTest, WritesReplaceTheJournalWholeWithMode0600) {
    // With a umask of 0 the system takes no bits away, so the 0600 and 0700 checked below can come
    // only from the modes the code itself asks for. It stays in force while the folder is created
    // and the journal first written.
    const mode_t umaskBefore = ::umask(0);
    JournalFile file = Created();
    RunJournal journal = SampleJournal();
    std::string problem;
    ASSERT_TRUE(file.Write(journal, problem)) << problem;
    ::umask(umaskBefore);
    EXPECT_EQ(ModeOf(file.Path()), 0600u);
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    const QByteArray first = Read(file.Path());
    journal.destinationName = "second";
    ASSERT_TRUE(file.Write(journal, problem)) << problem;
    EXPECT_EQ(transfer::ReadJournal(Read(file.Path())).journal->destinationName, "second");
    EXPECT_EQ(Names().filter(".tmp"), QStringList{});

    // The temporary name taken by a folder: the write fails, the journal stays.
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(file.Path() + ".tmp")));
    // Opening a folder for writing fails even for root, so this failure does not depend on who
    // runs the test.
    journal.destinationName = "third";
    EXPECT_FALSE(file.Write(journal, problem));
    EXPECT_NE(problem.find(".tmp"), std::string::npos) << problem;
    EXPECT_EQ(transfer::ReadJournal(Read(file.Path())).journal->destinationName, "second");
    QDir().rmdir(QString::fromStdString(file.Path() + ".tmp"));
    file.Remove();
    EXPECT_EQ(Names(), QStringList{}) << "the journal and its lock both go";
}

// A damaged or foreign journal is set aside with a message and never
// offered; a good one is; one in use by a live process is neither.
TEST_F(JournalFolderTest, ScanSetsAsideWhatCannotBeTrusted) {
    JournalFile good = Created();
    std::string problem;
    ASSERT_TRUE(good.Write(SampleJournal(), problem));
    const std::string goodPath = good.Path();
    good = Created();                                   // the first is released: its run stopped
    ASSERT_TRUE(good.Write(SampleJournal(), problem));  // held: its run goes on
    QFile damaged(QString::fromStdString(Folder() + "/damaged.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(transfer::JournalText(SampleJournal()).left(100));
    damaged.close();

    std::vector<std::string> setAside;
    const std::vector<transfer::StoppedRun> runs = transfer::StoppedRuns(Folder(), setAside);
    // Three journals lie in the folder and one comes back: the held one is left out without a
    // message, and the damaged one shows up only in setAside.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].path, goodPath);
    // The sample has one entry per state. Two of the states count as sent and the other three as
    // left, so the counts add up: 2 + 3 = 5.
    EXPECT_EQ(runs[0].files, 5);
    EXPECT_EQ(runs[0].sent, 2);
    EXPECT_EQ(runs[0].left, 3);
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_NE(setAside[0].find("damaged.json cannot be read (it is not JSON"), std::string::npos) << setAside[0];
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Folder() + "/damaged.json.set-aside")));
    EXPECT_TRUE(transfer::StoppedRuns(Folder(), setAside).size() == 1 && setAside.size() == 1)
        << "set aside once, never read again";

    transfer::StoppedRun run = runs[0];
    // This QDateTime constructor takes local time, and the texts are expected to show 21:30 again,
    // so the check holds in whatever time zone the test runs.
    run.stoppedUtc = QDateTime(QDate(2027, 1, 4), QTime(21, 30)).toSecsSinceEpoch();
    run.files = 412;
    run.sent = 37;
    run.left = 375;
    EXPECT_EQ(transfer::FinishQuestion(run),
              "An upload of 412 files to home server stopped on 4 Jan 2027 21:30: 37 sent, 375 left. Finish it now?");
    EXPECT_EQ(transfer::StoppedRunLine(run), "4 Jan 2027 21:30  home server  37 sent, 375 left  " + goodPath);
}

// The lock holds against another process, and the kernel releases it when
// that process is killed.
TEST_F(JournalFolderTest, TwoProcessesNeverHoldOneJournal) {
    JournalFile file = Created();
    std::string problem;
    ASSERT_TRUE(file.Write(SampleJournal(), problem));
    const std::string path = file.Path();

    // Carries one byte from a child once it has tried its claim. The parent blocks in read until
    // then, so the order is certain without a sleep. Both children use this pipe.
    int toParent[2];
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string childProblem;
        const std::optional<JournalFile> claimed = JournalFile::Claim(path, childProblem);
        // Told while it still holds what it claimed.
        const char said = claimed ? 'y' : 'n';
        // Leaving by _exit keeps the child from running on into the rest of the test and gtest's
        // teardown, which would delete the temporary folder the parent still works in.
        if (::write(toParent[1], &said, 1) != 1) ::_exit(2);
        ::pause();
        ::_exit(0);
    }
    char said = 0;
    ASSERT_EQ(::read(toParent[0], &said, 1), 1);
    EXPECT_EQ(said, 'n') << "the child took a journal this process holds";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // Now the other way round: the child holds it, then dies by kill -9.
    file = Created();
    const std::string second = file.Path();
    ASSERT_TRUE(file.Write(SampleJournal(), problem));
    // A third journal takes over the variable, so the second, whose path is kept above, is free
    // for the child. This has to come before the fork.
    file = Created();  // the second is let go
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        std::string childProblem;
        const std::optional<JournalFile> claimed = JournalFile::Claim(second, childProblem);
        const char childSaid = claimed ? 'y' : 'n';
        if (::write(toParent[1], &childSaid, 1) != 1) ::_exit(2);
        ::pause();
        ::_exit(0);
    }
    // Only after this byte is the child known to hold the journal; a claim tried earlier by the
    // parent could win it instead.
    ASSERT_EQ(::read(toParent[0], &said, 1), 1);
    EXPECT_EQ(said, 'y');
    EXPECT_FALSE(JournalFile::Claim(second, problem));
    EXPECT_EQ(problem, "Another Dravik is finishing this upload");
    // Looks for the one path instead of counting runs, because the first journal, also let go by
    // now, lies in the same folder and would blur a count.
    const auto offered = [this, &second] {
        std::vector<std::string> setAside;
        const auto runs = transfer::StoppedRuns(Folder(), setAside);
        return std::any_of(runs.begin(), runs.end(),
                           [&](const transfer::StoppedRun& run) { return run.path == second; });
    };
    EXPECT_FALSE(offered()) << "a journal in use is not offered";
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // waitpid has returned, so the dead child's files are closed and its lock is gone, with no
    // need to poll. SIGKILL runs no cleanup, so nothing in the child released it.
    EXPECT_TRUE(offered());
    EXPECT_TRUE(JournalFile::Claim(second, problem)) << problem;
    ::close(toParent[0]);
    ::close(toParent[1]);
}

// A burst of state changes and a stream of chunks: a few writes a second,
// the last state always written in the end; a run that ends with every
// file done removes its journal, one that does not keeps it.
TEST_F(JournalFolderTest, RecorderWritesAFewTimesASecondAtMost) {
    QTemporaryDir files;
    std::vector<std::string> paths;
    transfer::RunInputs inputs;
    inputs.destinationName = "home server";
    for (int i = 0; i < 200; ++i) {
        const std::string path = files.filePath(QString("f%1").arg(i)).toStdString();
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        inputs.items.push_back({path, false, {}, {}, {}});
        paths.push_back(path);
    }
    std::string problem;
    auto recorder = transfer::JournalRecorder::ForNewRun(inputs, Folder(), problem);
    ASSERT_TRUE(recorder) << problem;
    EXPECT_EQ(recorder->Writes(), 1) << "written at the start";
    EXPECT_EQ(recorder->Journal().Count(State::Waiting), 200);

    QElapsedTimer clock;
    clock.start();
    std::size_t next = 0;
    while (clock.elapsed() < 1000) {
        const transfer::ObservedFile file{paths[next % paths.size()], "f" + std::to_string(next % paths.size())};
        recorder->Sending(file, 0);
        // Each report is the file's running total, from 1514 up to 151400 bytes. Nothing is really
        // sent, and the file on disk holds a single byte; the recorder is only told so.
        for (int chunk = 1; chunk <= 100; ++chunk) recorder->Progressed(chunk * 1514);
        recorder->Sent(file, {1, true, {}});
        ++next;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_GT(next, 20u);
    // One write at the start, 1000 / 250 = 4 during the second and one of leeway make 6 at most,
    // against more than 2000 reports for over 20 files.
    EXPECT_LE(recorder->Writes(), 1 + 1000 / 250 + 1);
    transfer::RunOutcome incomplete;
    incomplete.end = transfer::RunOutcome::End::Cancelled;
    recorder->Ended(incomplete);
    // Read from the file and not from recorder->Journal(), since the point is that the last state
    // reached the disk.
    const auto kept = transfer::ReadJournal(Read(recorder->Path())).journal;
    ASSERT_TRUE(kept);
    // With next at 120 there are 120 confirmed files; at 350 the index has wrapped round, and the
    // count stays at the 200 there are.
    EXPECT_EQ(kept->Count(State::Confirmed), static_cast<int>(std::min<std::size_t>(next, 200)));

    auto complete = transfer::JournalRecorder::ForNewRun(inputs, Folder(), problem);
    ASSERT_TRUE(complete);
    const std::string path = complete->Path();
    // No file was reported as sent to this recorder, so it is the outcome handed over, not the
    // entries, that decides the removal.
    complete->Ended(transfer::RunOutcome{});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".lock")));
}

}  // namespace
