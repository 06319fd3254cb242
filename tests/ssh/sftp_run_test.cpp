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

#include <map>
#include <random>

namespace ssh {
namespace {

using transfer::RunOutcome;
using Strings = std::vector<std::string>;

class SftpRun : public testing::Test {
protected:
    void SetUp() override { server = testsupport::StartSshd(); }

    std::string LocalFile(const std::string& name, const std::string& bytes) {
        const QString path = local.filePath(QString::fromStdString(name));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
    transfer::RunInputs InputsFor(std::vector<std::string> paths, std::uint16_t port) {
        transfer::RunInputs inputs = testsupport::RunInputsFor("web", server->Address(), std::move(paths));
        SftpStoreConfig config = ConfigFor(*server);
        config.port = port;
        config.password = testsupport::SshServer::Password();
        config.trustedHostKey = [fingerprint = server->HostKeyFingerprint()](const std::string&) {
            return fingerprint;
        };
        inputs.makeStore = [config] { return std::make_unique<SftpStore>(config); };
        return inputs;
    }
    RunOutcome RunToEnd(transfer::RunInputs inputs) { return testsupport::RunToEnd(std::move(inputs), host); }

    std::unique_ptr<testsupport::SshServer> server;
    QTemporaryDir local;
    transfertest::RecordingHost host;
};

std::string RandomBytes(std::size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

TEST_F(SftpRun, FilesAndAFolderLandUnderTemporaryNamesAndAreConfirmed) {
    const std::string a = RandomBytes(300'000);
    LocalFile("tree/sub/c.bin", "cee");
    LocalFile("tree/notes.txt", "line\n");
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
    EXPECT_EQ(host.LinesWith("Connecting to").size(), 3u);
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(SftpRun, ACutConnectionIsTriedAgainAndTheFileContinuedWhereTheServersCopyEnds) {
    testsupport::CuttingRelay relay(server->Address(), server->Port());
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
    SftpStoreConfig config = ConfigFor(*server);
    config.password = testsupport::SshServer::Password();
    inputs.makeStore = [config] { return std::make_unique<SftpStore>(config); };
    host.trust = false;
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    EXPECT_EQ(outcome.end, RunOutcome::End::NotConnected);
    EXPECT_EQ(host.questions, (Strings{"trust " + server->HostKeyFingerprint()}));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(server->PathOf("a.bin"))));
}

}  // namespace
}  // namespace ssh
