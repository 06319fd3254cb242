// Whole upload runs over SFTP: the run of transfer/ with the SFTP store
// against the tests' sshd, through the recording host of the run's tests.
#include "tests/ssh/store_session.h"
#include "tests/support/ssh_server/cutting_relay.h"
#include "tests/support/whole_run.h"
#include "tests/transfer/recording_host.h"
#include "transfer/upload_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <map>
#include <random>

namespace ssh {
namespace {

using transfer::RunOutcome;
using Strings = std::vector<std::string>;

// The size is the seed, so files of one size have the same bytes. Tests that must notice a mix-up
// between files give each a different size.
std::string RandomBytes(std::size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

class SftpRun : public testing::Test {
protected:
    void SetUp() override { server = testsupport::StartSshd(); }

    std::string LocalFile(const std::string& name, const std::string& bytes) {
        return WriteLocalFile(local, name, bytes);
    }
    // The inputs for a run whose connections each get a store of their own. The factory holds a
    // copy of the config, so it stays usable after this method returns. The port is a parameter so
    // that a test can go through a relay instead of straight to the server.
    transfer::RunInputs InputsFor(std::vector<std::string> paths, std::uint16_t port) {
        transfer::RunInputs inputs = testsupport::RunInputsFor("web", server->Address(), std::move(paths));
        const SftpStoreConfig config = TrustingConfig(port);
        inputs.makeStore = [config] { return std::make_unique<SftpStore>(config); };
        return inputs;
    }
    // `connections` siblings on one SSH session send the run.
    transfer::RunInputs SiblingInputsFor(std::vector<std::string> paths, std::uint16_t port, int connections) {
        transfer::RunInputs inputs = InputsFor(std::move(paths), port);
        inputs.options.connections = connections;
        // Replaces the factory InputsFor has set: the stores this one makes share a session, where
        // the other's log in one by one.
        inputs.makeStore = SftpStore::Siblings(TrustingConfig(port));
        return inputs;
    }
    SftpStoreConfig TrustingConfig(std::uint16_t port) const {
        SftpStoreConfig config = ConfigFor(*server);
        config.port = port;
        config.password = testsupport::SshServer::Password();
        // With the server's real fingerprint given as the trusted one, a run has no reason to ask
        // the host about the key. Tests check this by finding no questions recorded.
        config.trustedHostKey = [fingerprint = server->HostKeyFingerprint()](const std::string&) {
            return fingerprint;
        };
        return config;
    }
    // A folder "tree" of `count` random files in `folders` sub-folders, by their remote paths.
    std::map<std::string, std::string> LocalTree(int count, int folders, std::size_t size) {
        // File i goes to sub-folder i % folders: with 5 folders, file 7 becomes tree/d2/f7.bin.
        // Its size is `size` + i, which gives every file bytes of its own, so one stored under
        // another's name is noticed. The keys serve as the local paths below the temporary folder
        // and as the remote paths.
        std::map<std::string, std::string> tree;
        for (int i = 0; i < count; ++i) {
            const std::string name = "tree/d" + std::to_string(i % folders) + "/f" + std::to_string(i) + ".bin";
            tree[name] = RandomBytes(size + static_cast<std::size_t>(i));
            LocalFile(name, tree[name]);
        }
        return tree;
    }
    void ExpectOnServer(const std::map<std::string, std::string>& tree) {
        for (const auto& [name, bytes] : tree) EXPECT_EQ(server->ReadFile(name), bytes) << name;
    }
    RunOutcome RunToEnd(transfer::RunInputs inputs) { return testsupport::RunToEnd(std::move(inputs), host); }

    std::unique_ptr<testsupport::SshServer> server;
    QTemporaryDir local;
    // One host serves all runs of a test, so a test with two runs has to word its searches to fit
    // the run it means.
    transfertest::RecordingHost host;
};

TEST_F(SftpRun, FilesAndAFolderLandUnderTemporaryNamesAndAreConfirmed) {
    const std::string a = RandomBytes(300'000);
    LocalFile("tree/sub/c.bin", "cee");
    LocalFile("tree/notes.txt", "line\n");
    // An older copy under the final name must be replaced without a question to the host.
    server->WriteFile("a.bin", "an old copy");
    transfer::RunInputs inputs =
        InputsFor({LocalFile("a.bin", a), local.filePath("tree").toStdString()}, server->Port());
    inputs.options.temporaryNames = true;
    inputs.options.asciiExtensions = {".txt"};
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("web");
    EXPECT_EQ(outcome.Text("web"), "3 files sent to web");
    EXPECT_EQ(server->ReadFile("a.bin"), a);
    EXPECT_EQ(server->ReadFile("tree/sub/c.bin"), "cee");
    EXPECT_EQ(server->ReadFile("tree/notes.txt"), "line\n");  // no ASCII mode: as it is
    // The temporary names begin with a dot, and QDir lists such files only with the Hidden flag.
    // Without it this check would pass even with a part file left behind.
    EXPECT_EQ(
        QDir(QString::fromStdString(server->Root())).entryList(QStringList{".*.part"}, QDir::Files | QDir::Hidden),
        QStringList());
    EXPECT_EQ(host.LinesWith("a.bin: 300,000 bytes confirmed by the server").size(), 1u);
    EXPECT_TRUE(host.questions.empty());
}

// Several files at once: each SFTP connection a store and a log-in of its own.
TEST_F(SftpRun, SeveralConnectionsSendAFolderEachFileOnce) {
    std::map<std::string, std::string> tree;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "tree/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin";
        tree[name] = RandomBytes(5000 + static_cast<std::size_t>(i));
        LocalFile(name, tree[name]);
    }
    transfer::RunInputs inputs = InputsFor({local.filePath("tree").toStdString()}, server->Port());
    inputs.options.connections = 3;
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("web");
    EXPECT_EQ(outcome.sent, 12);
    EXPECT_EQ(outcome.connections, 3);
    for (const auto& [name, bytes] : tree) EXPECT_EQ(server->ReadFile(name), bytes) << name;
    // Three separate log-ins leave three lines. The siblings' test further down expects one for
    // the same number of connections.
    EXPECT_EQ(host.LinesWith("Connecting to").size(), 3u);
    EXPECT_TRUE(host.questions.empty());
}

// Reads the time straight from the disk, which works because the server's folder is on this
// machine. A file that cannot be read gives -1, which matches none of the expected times.
std::int64_t ModifiedOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mtime : -1;
}

void SetModified(const std::string& path, std::int64_t when) {
    const utimbuf times{static_cast<time_t>(when), static_cast<time_t>(when)};
    EXPECT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// "Keep the files' modification times" over SFTP: each file's time set by
// SETSTAT, under a temporary name too; a second send "when different" then
// passes over what the times show unchanged and replaces a file of the
// same size edited since.
TEST_F(SftpRun, KeptTimesReachTheServerAndASecondSendReplacesOnlyTheChangedFile) {
    // A time well in the past, so a file that merely kept the moment of its upload cannot match by
    // chance.
    constexpr std::int64_t kMade = 1'700'000'123;
    const std::string a = LocalFile("tree/a.bin", "aaaa"), b = LocalFile("tree/sub/b.bin", "bbbb");
    for (const std::string& path : {a, b}) SetModified(path, kMade);
    transfer::RunInputs first = InputsFor({local.filePath("tree").toStdString()}, server->Port());
    first.options.keepTimes = true;
    first.options.temporaryNames = true;
    ASSERT_TRUE(RunToEnd(std::move(first)).EverythingSent());
    EXPECT_EQ(ModifiedOf(server->PathOf("tree/a.bin")), kMade);
    EXPECT_EQ(ModifiedOf(server->PathOf("tree/sub/b.bin")), kMade);
    EXPECT_TRUE(host.LinesWith("modification time").empty());

    // The new text has the same four bytes' length, so the size cannot give the change away and
    // the time has to. It is set after the writing, since writing the file changes its time. a.bin
    // stays untouched and must be skipped.
    LocalFile("tree/sub/b.bin", "BBBB");
    SetModified(b, kMade + 60);
    transfer::RunInputs again = InputsFor({local.filePath("tree").toStdString()}, server->Port());
    again.options.keepTimes = true;
    again.options.existing = transfer::ExistingFiles::ReplaceChanged;
    const RunOutcome outcome = RunToEnd(std::move(again));
    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("web");
    EXPECT_EQ(server->ReadFile("tree/sub/b.bin"), "BBBB");
    EXPECT_EQ(ModifiedOf(server->PathOf("tree/sub/b.bin")), kMade + 60);
    EXPECT_EQ(host.LinesWith("Skipped tree/a.bin: same size, and the server's copy is not older").size(), 1u);
    EXPECT_EQ(host.LinesWith("tree/sub/b.bin: replaced, older on the server").size(), 1u);
}

// Siblings: one log-in, three files in flight at once on the one session.
TEST_F(SftpRun, SiblingsSendAFolderOnOneSessionSeveralFilesAtOnce) {
    const std::map<std::string, std::string> tree = LocalTree(45, 5, 150'000);
    std::size_t mostSending = 0;
    // Keeps the highest number of files seen in flight in any progress report. Reaching 3 shows
    // that the siblings really send side by side and do not take turns.
    host.onProgress = [&] { mostSending = std::max(mostSending, host.lastProgress.sending.size()); };
    const RunOutcome outcome = RunToEnd(SiblingInputsFor({local.filePath("tree").toStdString()}, server->Port(), 3));

    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("web");
    EXPECT_EQ(outcome.sent, 45);
    EXPECT_EQ(outcome.connections, 3);
    ExpectOnServer(tree);
    EXPECT_EQ(server->AcceptedLogIns(), 1) << server->Log();
    EXPECT_EQ(host.LinesWith("Connecting to").size(), 1u);
    // Of three siblings one logs in and the other two join its session, hence two lines here and
    // one log-in above.
    EXPECT_EQ(host.LinesWith("] ! Joined the open SSH session").size(), 2u);
    EXPECT_EQ(mostSending, 3u);
    EXPECT_FALSE(host.LinesWith("[3] ").empty());
    EXPECT_TRUE(host.questions.empty());
}

// The session cut under three siblings: each fails its file, the first to
// try again logs in, the others join, and every file arrives whole.
TEST_F(SftpRun, ACutSessionUnderSiblingsIsLoggedInToOnceMoreAndEveryFileArrives) {
    testsupport::CuttingRelay relay(server->Address(), server->Port());
    // The 24 files have 4,800,276 bytes together, so a cut after 2,097,152 comes with more than
    // half of the run still to send. More than that limit is left to send afterwards as well, so
    // the count of one cut below also shows that the second session was spared.
    relay.CutAfter(2 << 20);
    const std::map<std::string, std::string> tree = LocalTree(24, 3, 200'000);
    const RunOutcome outcome = RunToEnd(SiblingInputsFor({local.filePath("tree").toStdString()}, relay.Port(), 3));

    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("web");
    EXPECT_EQ(relay.Cuts(), 1);
    ExpectOnServer(tree);
    EXPECT_EQ(host.LinesWith("Connecting to").size(), 2u);
    EXPECT_EQ(server->AcceptedLogIns(), 2) << server->Log();
    // How many of the siblings get as far as announcing a second try depends on timing, so one is
    // enough.
    EXPECT_GE(host.LinesWith(": try 2 of 6 in").size(), 1u);
}

// A cancel with several files in flight: what the outcome counts as sent is on the server whole.
TEST_F(SftpRun, ACancelWithSeveralFilesInFlightReportsNoPartFileAsSent) {
    const std::map<std::string, std::string> tree = LocalTree(9, 3, 3'000'000);
    // The run is made by hand here, not through RunToEnd, because the progress callback needs the
    // run to cancel it.
    transfer::UploadRun run(SiblingInputsFor({local.filePath("tree").toStdString()}, server->Port(), 3), host);
    std::optional<RunOutcome> outcome;
    run.Finished = [&](const RunOutcome& result) { outcome = result; };
    std::size_t mostSending = 0;
    host.onProgress = [&] {
        mostSending = std::max(mostSending, host.lastProgress.sending.size());
        // Each file has about 3,000,000 bytes, so at 4,000,000 of some 27,000,000 the run is far
        // from its end. mostSending never falls, so the condition can hold again in later reports
        // and Cancel may be called more than once.
        if (mostSending == 3 && host.lastProgress.runDoneBytes > 4'000'000) run.Cancel();
    };
    run.Start();
    ASSERT_TRUE(TurnUntil([&] { return outcome.has_value(); })) << "no Finished";

    EXPECT_EQ(outcome->end, RunOutcome::End::Cancelled);
    EXPECT_EQ(mostSending, 3u);
    EXPECT_LT(outcome->sent, 9);
    // A path that was never in the tree makes at() throw, which fails the test too. With nothing
    // sent before the cancel the loop has nothing to check.
    for (const std::string& sent : outcome->sentPaths) EXPECT_EQ(server->ReadFile(sent), tree.at(sent)) << sent;
}

TEST_F(SftpRun, ACutConnectionIsTriedAgainAndTheFileContinuedWhereTheServersCopyEnds) {
    testsupport::CuttingRelay relay(server->Address(), server->Port());
    // The cut comes at 3 of 12 MiB, inside the run's single file. The run has to connect a second
    // time by itself, which the two "Connecting to" lines show.
    relay.CutAfter(3 << 20);
    const std::string big = RandomBytes(12 << 20);
    const RunOutcome outcome = RunToEnd(InputsFor({LocalFile("big.bin", big)}, relay.Port()));

    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("web");
    EXPECT_EQ(relay.Cuts(), 1);
    EXPECT_EQ(server->ReadFile("big.bin"), big);
    EXPECT_EQ(host.LinesWith("Connecting to").size(), 2u);
}

TEST_F(SftpRun, AnUnknownHostKeyIsAskedAboutAndARefusalSendsNothing) {
    transfer::RunInputs inputs = InputsFor({LocalFile("a.bin", "a")}, server->Port());
    // Built without trustedHostKey, unlike the config from InputsFor, so the store has no known
    // key to compare with and the host is asked.
    SftpStoreConfig config = ConfigFor(*server);
    config.password = testsupport::SshServer::Password();
    inputs.makeStore = [config] { return std::make_unique<SftpStore>(config); };
    host.trust = false;
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    EXPECT_EQ(outcome.end, RunOutcome::End::NotConnected);
    // Exactly one question: after the refusal the run ends as not connected and does not ask
    // again.
    EXPECT_EQ(host.questions, (Strings{"trust " + server->HostKeyFingerprint()}));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(server->PathOf("a.bin"))));
}

}  // namespace
}  // namespace ssh
