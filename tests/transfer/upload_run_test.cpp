// Whole upload runs without a window: the run over the FTP store against
// real servers (pyftpdlib, vsftpd, proftpd; the fault relay where a link
// must break), through a host that records what it is told and asked.
#include "tests/support/fault_proxy/fault_proxy.h"
#include "tests/support/tls/test_pki.h"
#include "tests/support/whole_run.h"
#include "tests/transfer/recording_host.h"
#include "tests/transfer/store_fixture.h"
#include "transfer/upload_run.h"

#include <QDir>
#include <QElapsedTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using testsupport::RealFtpServer;
using transfer::ExistingFileAnswer;
using transfer::ExistingFiles;
using transfer::RunOutcome;
using transfertest::RandomBytes;
using Strings = std::vector<std::string>;

class UploadRunTest : public transfertest::StoreTest {
protected:
    // Inputs for a run to `server` (or to the relay's port when given).
    transfer::RunInputs InputsFor(const RealFtpServer& server, std::vector<std::string> paths,
                                  std::optional<std::uint16_t> through = std::nullopt) {
        transfer::RunInputs inputs = testsupport::RunInputsFor("test", "127.0.0.1", std::move(paths));
        inputs.makeStore = [&server, through] {
            auto client = transfertest::ClientFor(server);
            if (through) client->Port = std::to_string(*through);
            return std::make_unique<transfer::FtpStore>(std::move(client), transfer::FtpStore::Options{30});
        };
        return inputs;
    }
    // Runs to the end; Finished must come once, later.
    RunOutcome RunToEnd(transfer::RunInputs inputs, const std::function<void(transfer::UploadRun&)>& meanwhile = {}) {
        transfer::UploadRun run(std::move(inputs), host);
        std::optional<RunOutcome> outcome;
        int finished = 0;
        run.Finished = [&](const RunOutcome& result) {
            ++finished;
            outcome = result;
        };
        run.Start();
        EXPECT_FALSE(outcome) << "Finished inside Start";
        if (meanwhile) meanwhile(run);
        EXPECT_TRUE(transfertest::ProcessUntil([&] { return outcome.has_value(); }, 60000)) << "no Finished";
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(run.Running());
        return outcome.value_or(RunOutcome{});
    }
    // A folder on the server that an anonymous vsftpd may write into.
    static void MakeServerFolder(const RealFtpServer& server, const std::string& name) {
        const std::string path = server.PathOf(name);
        ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    }
    static std::string ReadRaw(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    transfertest::RecordingHost host;
};

// Files and a folder into a sub-directory the host agrees to make: every
// file lands, each binary one confirmed, the text file in ASCII mode.
TEST_F(UploadRunTest, FilesAndAFolderLandInTheChosenDirectory) {
    const auto server = testsupport::StartPyftpdlib();
    const std::string a = RandomBytes(300'000);
    QDir().mkpath(QString::fromStdString(PathOf("tree/sub")));
    MakeFile("tree/sub/c.bin", "cee");
    MakeFile("tree/notes.txt", "line\n");
    transfer::RunInputs inputs = InputsFor(*server, {MakeFile("a.bin", a), PathOf("tree")});
    inputs.remoteDirectory = "site";
    inputs.options.asciiExtensions = {".txt"};
    host.makeDirectory = {true};
    host.answerLater = true;
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    EXPECT_EQ(outcome.end, RunOutcome::End::Completed);
    EXPECT_TRUE(outcome.EverythingSent());
    EXPECT_EQ(outcome.sent, 3);
    EXPECT_EQ(outcome.Text("test"), "3 files sent to test");
    EXPECT_EQ(server->ReadFile("site/a.bin"), a);
    EXPECT_EQ(server->ReadFile("site/tree/sub/c.bin"), "cee");
    EXPECT_EQ(server->ReadFile("site/tree/notes.txt"), "line\n");
    EXPECT_EQ(host.questions, (Strings{"make site"}));
    EXPECT_EQ(host.LinesWith("confirmed by the server"), (Strings{"a.bin: 300,000 bytes confirmed by the server",
                                                                  "tree/sub/c.bin: 3 bytes confirmed by the server"}));
    EXPECT_EQ(host.CommandsOf({"TYPE"}), (Strings{"TYPE I", "TYPE A", "TYPE I"}));
    EXPECT_EQ(host.statuses.back(), "File transfer completed");
    EXPECT_GT(host.progressCalls, 0);
    EXPECT_EQ(host.CommandsOf({"QUIT"}).size(), 1u);
}

// The files sent are named by their paths below the run's directory (for
// their links), a file an earlier run confirmed among them; the progress
// counts the whole run's bytes, never going back, up to its total.
TEST_F(UploadRunTest, TheOutcomeNamesEveryFileSentByItsRemotePath) {
    struct ConfirmedBefore : transfer::RunObserver {
        transfer::EarlierRun Before(const transfer::ObservedFile& file) override {
            return file.remoteName == "a.bin" ? transfer::EarlierRun::Confirmed : transfer::EarlierRun::Unknown;
        }
    } earlier;
    const auto server = testsupport::StartPyftpdlib();
    QDir().mkpath(QString::fromStdString(PathOf("tree/sub")));
    MakeFile("tree/sub/c d.bin", "cee");
    transfer::RunInputs inputs =
        InputsFor(*server, {MakeFile("a.bin", "aa"), PathOf("tree"), MakeFile("b.bin", std::string(200'000, 'b'))});
    inputs.observer = &earlier;
    std::vector<std::int64_t> runDone;
    host.onProgress = [&] {
        EXPECT_EQ(host.lastProgress.runTotalBytes, 2 + 3 + 200'000);
        runDone.push_back(host.lastProgress.runDoneBytes);
    };
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    EXPECT_EQ(outcome.sent, 3);
    EXPECT_EQ(outcome.sentPaths, (Strings{"a.bin", "tree/sub/c d.bin", "b.bin"}));
    EXPECT_EQ(host.CommandsOf({"STOR"}), (Strings{"STOR tree/sub/c d.bin", "STOR b.bin"}));
    EXPECT_TRUE(std::is_sorted(runDone.begin(), runDone.end()));
    ASSERT_FALSE(runDone.empty());
    EXPECT_EQ(runDone.back(), 2 + 3 + 200'000);
}

// What was not sent is named with its reason: a refused file (the host goes
// on with the rest), a FIFO given as a file, an item passed over before the
// run; the question has one full stop, and no server code is invented.
TEST_F(UploadRunTest, EveryFileNotSentIsNamedAndNeverCountsAsCompleted) {
    const auto server = testsupport::StartPyftpdlib();
    testsupport::FaultProxy proxy(server->Address(), server->Port());
    proxy.Answer("STOR", "553 Permission denied.", 1);
    const std::string fifo = PathOf("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    transfer::RunInputs inputs =
        InputsFor(*server, {MakeFile("c.bin", "cee"), fifo, MakeFile("d.bin", "dee"), PathOf("gone")}, proxy.Port());
    inputs.items[3].rejection = "No longer there";
    host.tryTheRest = {true, true};
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    EXPECT_EQ(outcome.Text("test"),
              "1 of 4 files sent; c.bin: permission denied; fifo: not a regular file; gone: no longer there");
    EXPECT_EQ(host.statuses.back(), outcome.StatusText());
    EXPECT_NE(host.statuses.back().find("1 of 4"), std::string::npos) << host.statuses.back();
    EXPECT_EQ(host.questions,
              (Strings{"Cannot send c.bin to remote host: Permission denied. Do you want to try the rest?",
                       "Cannot send fifo to remote host: Not a regular file. Do you want to try the rest?"}));
    EXPECT_TRUE(host.LinesWith("! 426").empty());
    EXPECT_EQ(server->ReadFile("d.bin"), "dee");
    EXPECT_EQ(outcome.sentPaths, Strings{"d.bin"}) << "a failed file has no link";
}

// The link breaks mid-file and the folder is gone when it is back: every
// new log-in's CWD fails, each a failed try, and nothing is stored elsewhere.
TEST_F(UploadRunTest, ANewLogInThatCannotEnterTheFolderStoresNothingElsewhere) {
    const auto server = testsupport::StartVsftpd();
    MakeServerFolder(*server, "site");
    testsupport::FaultProxy proxy(server->Address(), server->Port());
    proxy.DropControlAfter(6 << 20);
    transfer::RunInputs inputs = InputsFor(*server, {MakeFile("big.bin", RandomBytes(20 << 20))}, proxy.Port());
    inputs.remoteDirectory = "site";
    host.onLog = [&](const std::string& line) {
        if (line.rfind("big.bin: try 2 of 6", 0) == 0)
            QDir().rename(QString::fromStdString(server->PathOf("site")),
                          QString::fromStdString(server->PathOf("moved")));
    };
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    EXPECT_FALSE(QFile::exists(QString::fromStdString(server->PathOf("big.bin"))));
    EXPECT_EQ(host.CommandsOf({"STOR"}), (Strings{"STOR big.bin"}));
    EXPECT_EQ(host.CommandsOf({"CWD"}).size(), 6u);
    EXPECT_TRUE(host.LinesWith("confirmed").empty());
    ASSERT_EQ(outcome.failed.size(), 1u);
    EXPECT_NE(outcome.failed[0].reason.find("Cannot change directory to site"), std::string::npos)
        << outcome.failed[0].reason;
    EXPECT_EQ(host.told.size(), 1u);
    EXPECT_EQ(outcome.end, RunOutcome::End::Stopped);
}

// The run's directory by its server bytes (no UTF-8): the new log-in after
// a drop sends the same bytes, and the file lands there, resumed.
TEST_F(UploadRunTest, ANewLogInEntersTheDirectoryByTheSameBytes) {
    const auto server = testsupport::StartVsftpd();
    const std::string folder = "caf\xE9";
    MakeServerFolder(*server, folder);
    testsupport::FaultProxy proxy(server->Address(), server->Port());
    proxy.DropControlAfter(6 << 20);
    const std::string bytes = RandomBytes(20 << 20);
    transfer::RunInputs inputs = InputsFor(*server, {MakeFile("big.bin", bytes)}, proxy.Port());
    inputs.remoteDirectory = folder;
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("test");
    EXPECT_EQ(host.CommandsOf({"CWD"}), (Strings{"CWD " + folder, "CWD " + folder}));
    EXPECT_EQ(host.CommandsOf({"REST"}).size(), 1u);
    EXPECT_TRUE(ReadRaw(server->PathOf(folder + "/big.bin")) == bytes);
    // The server's folder goes by its bytes: Qt would name it otherwise.
    ::unlink(server->PathOf(folder + "/big.bin").c_str());
    ::rmdir(server->PathOf(folder).c_str());
}

// The host's answer for a shorter copy, later as a dialog gives it: Resume
// over a copy that is not the file's start is caught by the server's hash
// and the file goes whole.
TEST_F(UploadRunTest, AResumeOverAnotherFilesStartIsCaughtByTheHash) {
    const auto server = testsupport::StartProftpd();
    const std::string bytes = RandomBytes(3'000'000);
    server->WriteFile("r.bin", std::string(1'500'000, '\0'));
    transfer::RunInputs inputs = InputsFor(*server, {MakeFile("r.bin", bytes)});
    inputs.options.existing = ExistingFiles::Ask;
    host.existing = {ExistingFileAnswer{ExistingFileAnswer::Choice::Resume, false}};
    host.answerLater = true;
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    ASSERT_EQ(host.existingAsked.size(), 1u);
    EXPECT_TRUE(host.existingAsked[0].resumable);
    EXPECT_EQ(host.existingAsked[0].serverSize, 1'500'000);
    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("test");
    EXPECT_TRUE(server->ReadFile("r.bin") == bytes);
    EXPECT_EQ(host.CommandsOf({"REST", "STOR"}), (Strings{"REST 1500000", "STOR r.bin", "STOR r.bin"}));
    EXPECT_EQ(host.LinesWith("confirmed"), (Strings{"r.bin: 3,000,000 bytes, SHA-256 confirmed by the server"}));
}

// Skip, and a temporary name renamed into place over an older file.
TEST_F(UploadRunTest, SkippedFilesAndTemporaryNames) {
    const auto server = testsupport::StartPyftpdlib();
    server->WriteFile("a.bin", "older");
    server->WriteFile("b.bin", "older");
    transfer::RunInputs inputs = InputsFor(*server, {MakeFile("a.bin", "new a"), MakeFile("b.bin", "new b")});
    inputs.options.existing = ExistingFiles::Ask;
    inputs.options.temporaryNames = true;
    host.existing = {ExistingFileAnswer{ExistingFileAnswer::Choice::Skip, false},
                     ExistingFileAnswer{ExistingFileAnswer::Choice::Replace, false}};
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    EXPECT_EQ(outcome.Text("test"), "1 file sent, 1 skipped (a.bin), to test");
    EXPECT_EQ(server->ReadFile("a.bin"), "older");
    EXPECT_EQ(server->ReadFile("b.bin"), "new b");
    EXPECT_EQ(host.CommandsOf({"STOR", "RNFR", "RNTO"}),
              (Strings{"STOR .b.bin.part", "RNFR .b.bin.part", "RNTO b.bin"}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(server->PathOf(".b.bin.part"))));
}

// A file's SIZE goes out in one write with the next file's first command
// and its 213 is read as SIZE's: behind PASV here. The last file waits for
// its own.
TEST_F(UploadRunTest, TheSizeCheckGoesWithTheNextFile) {
    const auto server = testsupport::StartVsftpd();
    const RunOutcome outcome =
        RunToEnd(InputsFor(*server, {MakeFile("a.bin", "aaa"), MakeFile("b.bin", "bbbb"), MakeFile("c.bin", "ccccc")}));
    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("test");
    Strings dialogue;
    for (const std::string& line : host.log) {
        if (dialogue.empty() && line.rfind("< 226", 0) != 0) continue;
        if (line.rfind("> ", 0) == 0) dialogue.push_back(line.rfind("> PASV", 0) == 0 ? "> PASV" : line);
        if (line.rfind("< ", 0) == 0) dialogue.push_back(line.substr(0, 5));
    }
    // STOR goes on the 227, before or after the 213 behind it came.
    for (std::size_t n = 1; n < dialogue.size(); ++n)
        if (dialogue[n] == "< 213" && dialogue[n - 1].rfind("> STOR", 0) == 0) std::swap(dialogue[n], dialogue[n - 1]);
    EXPECT_EQ(dialogue, (Strings{"< 226", "> PASV", "> SIZE a.bin", "< 227", "< 213", "> STOR b.bin", "< 150", "< 226",
                                 "> PASV", "> SIZE b.bin", "< 227", "< 213", "> STOR c.bin", "< 150", "< 226",
                                 "> SIZE c.bin", "< 213", "> QUIT", "< 221"}));
    EXPECT_EQ(host.LinesWith("confirmed by the server"),
              (Strings{"a.bin: 3 bytes confirmed by the server", "b.bin: 4 bytes confirmed by the server",
                       "c.bin: 5 bytes confirmed by the server"}));
}

// A size asked ahead that comes back wrong (the copy grew) fails that file,
// which is tried again whole; the next file goes as before.
TEST_F(UploadRunTest, ASizeAskedAheadThatDiffersIsAFailedTry) {
    const auto server = testsupport::StartPyftpdlib();
    const std::string bytes = RandomBytes(100'000);
    transfer::RunInputs inputs = InputsFor(*server, {MakeFile("c.bin", bytes), MakeFile("d.bin", "dee")});
    // Before the first SIZE goes out, so that the server's answer sees the longer copy.
    inputs.makeStore = [&server, grown = false]() mutable {
        auto client = transfertest::ClientFor(*server);
        client->OnCommand = [&server, &grown](ftp::TCustomFtpCli&, std::string& command) {
            if (command != "SIZE c.bin" || std::exchange(grown, true)) return;
            QFile copy(QString::fromStdString(server->PathOf("c.bin")));
            if (copy.open(QIODevice::Append)) copy.write("0123456789");
        };
        return std::make_unique<transfer::FtpStore>(std::move(client), transfer::FtpStore::Options{30});
    };
    const RunOutcome outcome = RunToEnd(std::move(inputs));
    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("test");
    EXPECT_EQ(host.LinesWith(": try "),
              (Strings{"c.bin: try 2 of 6 in 10 ms after: The server's copy has 100,010 bytes, not 100,000"}));
    EXPECT_EQ(server->ReadFile("c.bin"), bytes);
    EXPECT_EQ(server->ReadFile("d.bin"), "dee");
    EXPECT_EQ(host.LinesWith("c.bin: 100,000 bytes confirmed by the server").size(), 1u);
}

// Cancel in a retry's pause ends the run at once, told as cancelled.
TEST_F(UploadRunTest, CancelDuringAPauseEndsTheRunAtOnce) {
    const auto server = testsupport::StartPyftpdlib();
    testsupport::FaultProxy proxy(server->Address(), server->Port());
    proxy.ResetUploadsAfter(64 << 10, testsupport::FaultProxy::kAlways);
    transfer::RunInputs inputs =
        InputsFor(*server, {MakeFile("a.bin", RandomBytes(3 << 20)), MakeFile("b.bin", "bee")}, proxy.Port());
    inputs.options.retryPausesMs = {60000, 60000};
    QElapsedTimer clock;
    clock.start();
    const RunOutcome outcome = RunToEnd(std::move(inputs), [&](transfer::UploadRun& run) {
        host.onLog = [&](const std::string& line) {
            if (line.rfind("a.bin: try 2 of 3 in 60 s", 0) == 0) QTimer::singleShot(0, [&run] { run.Cancel(); });
        };
    });
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(outcome.end, RunOutcome::End::Cancelled);
    EXPECT_EQ(host.CommandsOf({"STOR"}), (Strings{"STOR a.bin"}));
    EXPECT_TRUE(host.questions.empty());
}

// The host may destroy the run at any time: mid-put, and while a question
// it answers later is open. Nothing runs after that, the late answer
// included.
TEST_F(UploadRunTest, TheRunMayBeDestroyedMidwayAndALateAnswerIsDropped) {
    const auto server = testsupport::StartPyftpdlib();
    for (const bool inAQuestion : {false, true}) {
        SCOPED_TRACE(inAQuestion ? "in a question" : "mid-put");
        server->WriteFile("a.bin", "older");
        transfer::RunInputs inputs = InputsFor(*server, {MakeFile("a.bin", RandomBytes(30 << 20))});
        if (inAQuestion) inputs.options.existing = ExistingFiles::Ask;
        host = {};
        host.answerLater = true;
        auto run = std::make_unique<transfer::UploadRun>(std::move(inputs), host);
        bool finished = false;
        run->Finished = [&](const RunOutcome&) { finished = true; };
        // From the event loop, as a host's own event would.
        host.onProgress = [&] {
            if (host.progressCalls == 1) QTimer::singleShot(0, [&run] { run.reset(); });
        };
        run->Start();
        if (inAQuestion) {
            ASSERT_TRUE(transfertest::ProcessUntil([&] { return !host.questions.empty(); }));
            run.reset();  // the answer is on its way, 5 ms later
        }
        ASSERT_TRUE(transfertest::ProcessUntil([&] { return run == nullptr; }));
        const auto settled = QDeadlineTimer(300);
        transfertest::ProcessUntil([&] { return settled.hasExpired(); });
        EXPECT_FALSE(finished);
        if (inAQuestion) {
            EXPECT_EQ(host.CommandsOf({"STOR"}).size(), 0u);
        } else {
            EXPECT_GE(host.progressCalls, 1);
            EXPECT_NE(server->ReadFile("a.bin").size(), 30u << 20) << "ended mid-put";
        }
    }
}

// A log-in refused: the run ends before any file, told why.
TEST_F(UploadRunTest, ALogInThatFailsEndsTheRunWithItsReason) {
    const auto server = testsupport::StartPyftpdlib();
    transfer::RunInputs inputs = InputsFor(*server, {MakeFile("a.bin", "a")});
    inputs.makeStore = [&server] {
        auto client = transfertest::ClientFor(*server);
        client->PassWord = "wrong";
        return std::make_unique<transfer::FtpStore>(std::move(client), transfer::FtpStore::Options{30});
    };
    const RunOutcome outcome = RunToEnd(std::move(inputs));
    EXPECT_EQ(outcome.end, RunOutcome::End::NotConnected);
    EXPECT_EQ(outcome.loginOrigin, transfer::FailureOrigin::Server);
    EXPECT_EQ(outcome.failure.rfind("Cannot connect to 127.0.0.1: ", 0), 0u) << outcome.failure;
    EXPECT_EQ(host.told, (Strings{outcome.failure}));
    EXPECT_EQ(outcome.Text("test"), outcome.failure);
}

// A certificate the host does not trust: asked once, and the run ends with
// the log-in's failure at TLS, nothing sent.
TEST_F(UploadRunTest, ACertificateTheHostRefusesEndsTheRunAtTls) {
    const testsupport::TestCertificate& certificate = testsupport::Pki().selfSigned;
    const testsupport::ServerTls tls{certificate.certificate, certificate.key};
    const auto server = testsupport::StartVsftpd(&tls);
    transfer::RunInputs inputs = InputsFor(*server, {MakeFile("a.bin", "a")});
    inputs.makeStore = [&server] {
        auto client = transfertest::ClientFor(*server);
        client->TlsMode = ftp::ftpTlsRequired;
        return std::make_unique<transfer::FtpStore>(std::move(client), transfer::FtpStore::Options{30});
    };
    host.trust = false;
    const RunOutcome outcome = RunToEnd(std::move(inputs));
    EXPECT_EQ(host.questions, (Strings{"trust " + testsupport::Sha256FingerprintOf(certificate.certificate)}));
    EXPECT_EQ(outcome.end, RunOutcome::End::NotConnected);
    EXPECT_EQ(outcome.loginOrigin, transfer::FailureOrigin::Tls);
    EXPECT_TRUE(host.CommandsOf({"USER", "STOR"}).empty());
}

}  // namespace
