// A run killed with SIGKILL at a few points, then finished from its journal
// by a new process: every file arrives byte for byte, none that the journal
// held as confirmed is stored again (its copy on the server keeps its
// modification time), the file cut off is continued and checked by hash,
// and the journal is gone once every file is done.
#include "tests/support/random_bytes.h"
#include "tests/support/real_servers/real_ftp_server.h"
#include "transfer/journal_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>

namespace {

using State = transfer::JournalEntry::State;

// Identifies one stored copy of a file. Equality takes all three fields, so a copy rewritten with
// the same size still differs by time, and one put in place as a new file by its inode. A size of
// -1 means there is no file.
struct Stamp {
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    ino_t inode = 0;
    bool operator==(const Stamp&) const = default;
};

// A missing file gives the default Stamp, whose size of -1 lies below any threshold, so callers
// can ask before the upload has begun.
Stamp StampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {};
    // Seconds and nanoseconds joined into one number, so that two writes within the same second
    // can be told apart.
    return {status.st_size, status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec, status.st_ino};
}

// Holds what outlives a killed process: the server with its copies, the folder of the journals,
// and the local files with their expected bytes.
class JournalKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = testsupport::StartProftpd();
        ASSERT_TRUE(QDir().mkpath(local_.filePath("tree")));
        // Each name serves as the path below local_, as the name on the server and as the key in
        // contents_. big.bin is far larger than the rest, to leave time for a kill in its middle.
        const std::pair<const char*, std::size_t> files[] = {{"a.bin", 200'000},
                                                             {"b.bin", 150'000},
                                                             {"big.bin", 4'000'000},
                                                             {"tree/e.bin", 100'000},
                                                             {"tree/f.bin", 120'000}};
        unsigned seed = 1;
        for (const auto& [name, size] : files) {
            // Another seed for each file, so that one file's bytes stored under another's name
            // would not pass.
            const std::string bytes = testsupport::RandomBytes(size, seed++);
            QFile file(local_.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes.data(), static_cast<qint64>(bytes.size()));
            contents_[name] = bytes;
        }
    }

    QStringList Arguments(const QString& verb) const {
        return {verb, QString::number(server_->Port()), QString::fromStdString(server_->UserName()),
                QString::fromStdString(server_->PassWord())};
    }
    void StartProgram(QProcess& program, const QStringList& arguments) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both the killed process and the resuming one get this folder, so the second finds the
        // first one's journal and no journal from outside the test.
        environment.insert("XDG_STATE_HOME", states_.path());
        program.setProcessEnvironment(environment);
        // Failures go to stderr; merged, they show up in the log that the failure messages print.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(DRAVIK_JOURNAL_RUN, arguments);
    }

    // Sends slowly and kills the process (SIGKILL) once `when` holds for a
    // line of its log.
    std::string SendAndKill(const std::function<bool(const std::string&)>& when) {
        QProcess program;
        // "300" is the pause in microseconds after each chunk. The folder goes in as one argument
        // and stands for tree/e.bin and tree/f.bin.
        StartProgram(program, Arguments("send") << "300" << local_.filePath("a.bin") << local_.filePath("b.bin")
                                                << local_.filePath("big.bin") << local_.filePath("tree"));
        std::string seen;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && program.state() != QProcess::NotRunning) {
            // Lines already buffered are taken first, since waitForReadyRead waits for new data
            // only. The short wait brings the loop back to its checks of the clock and the
            // process.
            if (!program.canReadLine() && !program.waitForReadyRead(100)) continue;
            while (program.canReadLine()) {
                const std::string line = program.readLine().trimmed().toStdString();
                seen += line + "\n";
                // Asked exactly once for each line, which a condition that counts its calls relies
                // on.
                if (when(line)) {
                    program.kill();
                    // Waits until the process is really gone, so that it cannot change the journal
                    // or the server's files while the test reads them.
                    program.waitForFinished();
                    return seen;
                }
            }
        }
        ADD_FAILURE() << "the run ended before its kill point:\n" << seen;
        return seen;
    }

    std::vector<transfer::FoundJournal> Journals() const {
        return transfer::ScanJournals(states_.filePath("dravik").toStdString()).journals;
    }

    QTemporaryDir states_, local_;
    std::unique_ptr<testsupport::RealFtpServer> server_;
    std::map<std::string, std::string> contents_;
};

TEST_F(JournalKillTest, AKilledRunIsFinishedWithoutStoringAConfirmedFileTwice) {
    // Looks at the server's disk and not at the line; the line only sets the moment of asking.
    // Above 500,000 of 4,000,000 bytes the copy is well begun.
    const auto bigCutOff = [this](const std::string&) { return StampOf(server_->PathOf("big.bin")).size > 500'000; };
    int confirmations = 0;
    const auto afterTwo = [&confirmations](const std::string& line) {
        // The count goes up only for lines that confirm a file, as && stops before it on others.
        return line.find("confirmed by the server") != std::string::npos && ++confirmations == 2;
    };
    const auto inTheFolder = [](const std::string& line) {
        // rfind from position 0 matches only at the start of the line.
        return line.rfind("tree/e.bin:", 0) == 0 && line.find("confirmed by the server") != std::string::npos;
    };
    const struct {
        const char* point;
        std::function<bool(const std::string&)> when;
        bool continued;  // the file cut off is continued where the server's copy ends
    } cases[] = {
        {"while big.bin goes", bigCutOff, true},
        {"after two files confirmed", afterTwo, false},
        {"inside the folder", inTheFolder, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.point);
        // Clears the copies the last case left, which would otherwise be found by this run. A name
        // not there yet is no error.
        for (const auto& [name, bytes] : contents_) QFile::remove(QString::fromStdString(server_->PathOf(name)));
        // afterTwo holds this counter by reference, so it must start from 0 before each send.
        confirmations = 0;
        const std::string killedLog = SendAndKill(each.when);

        const std::vector<transfer::FoundJournal> journals = Journals();
        // Exactly one also shows that the case before left no journal behind.
        ASSERT_EQ(journals.size(), 1u) << killedLog;
        std::map<std::string, Stamp> confirmed;
        for (const transfer::JournalEntry& entry : journals[0].journal.files)
            if (entry.state == State::Confirmed)
                confirmed[entry.remoteName] = StampOf(server_->PathOf(entry.remoteName));
        // Five entries: the folder is listed by its files, not as one item, even for files the
        // killed run never reached.
        EXPECT_EQ(journals[0].journal.files.size(), contents_.size()) << "every file listed from the start";
        EXPECT_FALSE(QFile(QString::fromStdString(journals[0].path)).readAll().contains(server_->PassWord().c_str()));

        QProcess resume;
        // No files are passed, so what is left to send can come only from the journal.
        StartProgram(resume, Arguments("resume"));
        ASSERT_TRUE(resume.waitForFinished(60000));
        const std::string log = resume.readAll().toStdString();
        EXPECT_EQ(resume.exitCode(), 0) << log;
        for (const auto& [name, bytes] : contents_)
            EXPECT_TRUE(server_->ReadFile(name) == bytes) << name << " arrives byte for byte\n" << log;
        // The stamps were taken between the kill and the resume, so any new store of a confirmed
        // file would show as a changed time or inode.
        for (const auto& [name, stamp] : confirmed) {
            EXPECT_EQ(StampOf(server_->PathOf(name)), stamp) << name << " was stored again";
            EXPECT_NE(log.find(name + ": sent and confirmed before, not sent again"), std::string::npos) << log;
        }
        // Looks for the first confirmed name, such as "> STOR a.bin". With none confirmed, "?"
        // stands in as a name no file here has.
        EXPECT_EQ(log.find("> STOR " + (confirmed.empty() ? std::string("?") : confirmed.begin()->first)),
                  std::string::npos);
        // Only the first kill point makes sure of a partial copy; the other two fall right after a
        // confirmation.
        if (each.continued) {
            EXPECT_NE(log.find("big.bin: resuming at byte"), std::string::npos) << log;
            // The hash covers all 4,000,000 bytes, including those the killed process sent.
            EXPECT_NE(log.find("big.bin: 4,000,000 bytes, SHA-256 confirmed by the server"), std::string::npos) << log;
        }
        EXPECT_TRUE(Journals().empty()) << "the journal goes once every file is done";
        // Stricter than the scan above: no file of any kind may remain in the folder.
        EXPECT_EQ(QDir(states_.filePath("dravik")).entryList(QDir::Files), QStringList{});
    }
}

}  // namespace
