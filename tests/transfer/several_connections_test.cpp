// Runs that send several files at once, each connection a store of its own,
// against real servers: every file lands once and byte for byte, a server
// that allows fewer connections is no failure, and the log-in's and the
// existing files' questions come once each.
#include "tests/support/fault_proxy/fault_proxy.h"
#include "tests/support/tls/test_pki.h"
#include "tests/support/whole_run.h"
#include "tests/transfer/recording_host.h"
#include "tests/transfer/store_fixture.h"
#include "transfer/journal_recorder.h"
#include "transfer/upload_run.h"

#include <QDir>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

namespace {

using testsupport::RealFtpServer;
using transfer::RunOutcome;
using Strings = std::vector<std::string>;

std::string Joined(const Strings& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    return joined;
}

// A plain connection to a server that holds one of its places: open once
// the server greets it with 220 (a place that has just come free may still
// be counted for a moment), closed with the object.
class HeldPlace {
public:
    explicit HeldPlace(std::uint16_t port) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Greeted(port) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~HeldPlace() { Close(); }
    HeldPlace(const HeldPlace&) = delete;
    HeldPlace& operator=(const HeldPlace&) = delete;
    bool Held() const { return handle_ >= 0; }

private:
    bool Greeted(std::uint16_t port) {
        Close();
        handle_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        char welcome[4] = {};
        if (::connect(handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::recv(handle_, welcome, 3, MSG_WAITALL) == 3 && std::string(welcome) == "220")
            return true;
        Close();
        return false;
    }
    void Close() {
        if (handle_ >= 0) ::close(handle_);
        handle_ = -1;
    }
    int handle_ = -1;
};

class SeveralConnectionsTest : public transfertest::StoreTest {
protected:
    transfer::RunInputs InputsFor(const RealFtpServer& server, std::vector<std::string> paths, int connections,
                                  ftp::TFtpTlsMode tls = ftp::ftpTlsNone) {
        transfer::RunInputs inputs = testsupport::RunInputsFor("test", "127.0.0.1", std::move(paths));
        inputs.options.connections = connections;
        // The first store drives the client given, the later ones siblings of it.
        first = transfertest::ClientFor(server);
        first->TlsMode = tls;
        inputs.makeStore = [this]() -> std::unique_ptr<transfer::RemoteStore> {
            const transfer::FtpStore::Options options{30};
            if (storesMade++ == 0) return std::make_unique<transfer::FtpStore>(*first, options);
            return transfer::FtpStore::Sibling(*first, options);
        };
        return inputs;
    }
    RunOutcome RunToEnd(transfer::RunInputs inputs) { return testsupport::RunToEnd(std::move(inputs), host); }
    // A tree of `folders` folders of `files` files each, every file its own bytes.
    std::map<std::string, std::string> MakeTree(int folders, int files) {
        std::map<std::string, std::string> made;
        for (int folder = 0; folder < folders; ++folder) {
            const std::string dir = "tree/d" + std::to_string(folder);
            QDir().mkpath(QString::fromStdString(PathOf(dir)));
            for (int file = 0; file < files; ++file) {
                const std::string name = dir + "/f" + std::to_string(file) + ".bin";
                made[name] = transfertest::RandomBytes(3000 + 100 * file, folder * 100 + file + 1);
                MakeFile(name, made[name]);
            }
        }
        return made;
    }
    // The STOR commands vsftpd logged for `name`.
    static int StoresOf(const RealFtpServer& server, const std::string& name) {
        const std::string log = server.Log();
        const std::string command = "\"STOR " + name + "\"";
        int count = 0;
        for (std::size_t at = log.find(command); at != std::string::npos; at = log.find(command, at + 1)) ++count;
        return count;
    }

    transfertest::RecordingHost host;
    std::unique_ptr<ftp::TCustomFtpCli> first;
    int storesMade = 0;
};

// Three connections asked of a server that allows any, and of one that
// allows two from an address: every file lands byte for byte with one STOR
// each, no question, no failure; the outcome says how many connections sent.
TEST_F(SeveralConnectionsTest, EveryFileLandsOnceOverTheConnectionsTheServerAllows) {
    struct Case {
        const char* name;
        std::string extraLines;
        int connectionsThatSent;
    };
    for (const Case& limit : {Case{"no limit", "", 3}, Case{"two per address", "max_per_ip=2\n", 2}}) {
        SCOPED_TRACE(limit.name);
        host = {};
        storesMade = 0;
        // Its log of commands, for the STORs.
        const auto server = testsupport::StartVsftpd(nullptr, "127.0.0.1", "xferlog_enable=YES\n" + limit.extraLines);
        ASSERT_EQ(::chmod(server->Root().c_str(), 0777), 0);
        QDir(QString::fromStdString(PathOf("tree"))).removeRecursively();
        const std::map<std::string, std::string> tree = MakeTree(4, 6);
        const std::string single = transfertest::RandomBytes(200'000, 99);
        host.answerLater = true;
        const RunOutcome outcome = RunToEnd(InputsFor(*server, {MakeFile("single.bin", single), PathOf("tree")}, 3));

        EXPECT_EQ(outcome.end, RunOutcome::End::Completed);
        EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("test");
        EXPECT_EQ(outcome.sent, 25);
        EXPECT_EQ(outcome.connections, limit.connectionsThatSent);
        EXPECT_EQ(outcome.refusedConnections, 3 - limit.connectionsThatSent);
        EXPECT_TRUE(host.questions.empty());
        EXPECT_TRUE(host.told.empty());
        EXPECT_EQ(server->ReadFile("single.bin"), single);
        EXPECT_EQ(StoresOf(*server, "single.bin"), 1);
        for (const auto& [name, bytes] : tree) {
            EXPECT_EQ(server->ReadFile(name), bytes) << name;
            EXPECT_EQ(StoresOf(*server, name), 1) << name;
        }
        // Each connection's lines carry its number (which sends what is the event loop's).
        EXPECT_FALSE(host.LinesWith("[1] > STOR").empty());
        EXPECT_FALSE(host.LinesWith("[2] > PASS").empty());
        EXPECT_EQ(host.LinesWith("> QUIT").size(), static_cast<std::size_t>(limit.connectionsThatSent));
        EXPECT_EQ(host.statuses.back(), "File transfer completed");
        EXPECT_EQ(host.lastProgress.runTotalBytes, host.lastProgress.runDoneBytes);
    }
}

// Three connections to a server that takes three from an address: one is
// dropped mid-run and, while it pauses, another client takes its place, so
// its new log-in is refused (421). It leaves the run, and its file goes on
// another connection without counting as a failed try: every file lands
// once, nothing fails, and the run's connections are the two that stayed.
TEST_F(SeveralConnectionsTest, AFileOfARefusedNewLogInGoesOnAnotherConnection) {
    const auto server = testsupport::StartVsftpd(nullptr, "127.0.0.1", "xferlog_enable=YES\nmax_per_ip=3\n");
    ASSERT_EQ(::chmod(server->Root().c_str(), 0777), 0);
    testsupport::FaultProxy proxy(server->Address(), server->Port());
    const std::map<std::string, std::string> tree = MakeTree(3, 8);
    transfer::RunInputs inputs = InputsFor(*server, {PathOf("tree")}, 3);
    first->Port = std::to_string(proxy.Port());
    std::unique_ptr<HeldPlace> held;
    int confirmed = 0;
    host.onLog = [&](const std::string& line) {
        if (line.find("confirmed by the server") != std::string::npos && ++confirmed == 6) proxy.DropControlAt("STOR");
        if (line.find(" in 10 ms after: ") != std::string::npos && !held)
            held = std::make_unique<HeldPlace>(server->Port());
    };
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    ASSERT_TRUE(held && held->Held()) << server->Log();
    EXPECT_EQ(proxy.FaultsMade(), 1);
    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("test");
    EXPECT_EQ(outcome.sent, 24);
    EXPECT_EQ(outcome.connections, 2);
    EXPECT_EQ(outcome.refusedConnections, 1);
    EXPECT_TRUE(host.questions.empty());
    EXPECT_TRUE(host.told.empty());
    const Strings left = host.LinesWith("is not used any more: There are too many connections");
    ASSERT_EQ(left.size(), 1u) << Joined(host.log);
    EXPECT_NE(left[0].find(" goes on another connection"), std::string::npos) << left[0];
    // The refused log-in was no try of the file: one try after the drop, on another connection.
    EXPECT_EQ(host.LinesWith(" in 10 ms after: ").size(), 1u) << Joined(host.log);
    EXPECT_TRUE(host.LinesWith("try 3 of").empty()) << Joined(host.log);
    for (const auto& [name, bytes] : tree) {
        EXPECT_EQ(server->ReadFile(name), bytes) << name;
        EXPECT_EQ(StoresOf(*server, name), 1) << name;
    }
    EXPECT_EQ(host.LinesWith("> QUIT").size(), 2u);
    EXPECT_EQ(host.lastProgress.runTotalBytes, host.lastProgress.runDoneBytes);
}

// A self-signed certificate with three connections: asked once, and the
// later log-ins take the answer.
TEST_F(SeveralConnectionsTest, TheLogInsQuestionIsAskedOncePerRun) {
    const testsupport::TestCertificate& certificate = testsupport::Pki().selfSigned;
    const testsupport::ServerTls tls{certificate.certificate, certificate.key};
    const auto server = testsupport::StartVsftpd(&tls);
    ASSERT_EQ(::chmod(server->Root().c_str(), 0777), 0);
    const std::map<std::string, std::string> tree = MakeTree(2, 4);
    host.trust = true;
    host.answerLater = true;
    const RunOutcome outcome = RunToEnd(InputsFor(*server, {PathOf("tree")}, 3, ftp::ftpTlsRequired));

    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("test");
    EXPECT_EQ(outcome.connections, 3);
    EXPECT_EQ(storesMade, 3);
    EXPECT_EQ(host.questions, (Strings{"trust " + testsupport::Sha256FingerprintOf(certificate.certificate)}));
    for (const auto& [name, bytes] : tree) EXPECT_EQ(server->ReadFile(name), bytes) << name;
}

// Files the server has, under "Ask": one question at a time, and an answer
// for the rest of the run holds for every connection.
TEST_F(SeveralConnectionsTest, AnAnswerForTheRestHoldsForEveryConnection) {
    const auto server = testsupport::StartVsftpd();
    ASSERT_EQ(::chmod(server->Root().c_str(), 0777), 0);
    const std::map<std::string, std::string> tree = MakeTree(1, 8);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(server->PathOf("tree/d0"))));
    for (const auto& [name, bytes] : tree) server->WriteFile(name, "old");
    transfer::RunInputs inputs = InputsFor(*server, {PathOf("tree")}, 3);
    inputs.options.existing = transfer::ExistingFiles::Ask;
    host.existing = {transfer::ExistingFileAnswer{transfer::ExistingFileAnswer::Choice::Replace, true}};
    host.answerLater = true;
    const RunOutcome outcome = RunToEnd(std::move(inputs));

    EXPECT_TRUE(outcome.EverythingSent()) << outcome.Text("test");
    EXPECT_EQ(host.questions.size(), 1u);
    for (const auto& [name, bytes] : tree) EXPECT_EQ(server->ReadFile(name), bytes) << name;
}

// Cancelled midway with three connections: the run ends cancelled, and its
// journal holds as confirmed exactly the files counted as sent, each as the
// server has it, and no file in flight with more bytes than it has.
TEST_F(SeveralConnectionsTest, TheJournalFollowsEachFileOfEveryConnection) {
    const auto server = testsupport::StartVsftpd();
    ASSERT_EQ(::chmod(server->Root().c_str(), 0777), 0);
    const std::map<std::string, std::string> tree = MakeTree(4, 6);
    QTemporaryDir journals;
    transfer::RunInputs inputs = InputsFor(*server, {PathOf("tree")}, 3);
    std::string problem;
    const auto recorder = transfer::JournalRecorder::ForNewRun(inputs, journals.path().toStdString(), problem);
    ASSERT_TRUE(recorder) << problem;
    inputs.observer = recorder.get();
    transfer::UploadRun run(std::move(inputs), host);
    int confirmed = 0;
    host.onLog = [&](const std::string& line) {
        if (line.find("confirmed by the server") != std::string::npos && ++confirmed == 8) run.Cancel();
    };
    std::optional<RunOutcome> outcome;
    run.Finished = [&](const RunOutcome& result) { outcome = result; };
    run.Start();
    ASSERT_TRUE(transfertest::ProcessUntil([&] { return outcome.has_value(); }, 60000));

    using State = transfer::JournalEntry::State;
    const transfer::RunJournal& journal = recorder->Journal();
    EXPECT_EQ(outcome->end, RunOutcome::End::Cancelled);
    EXPECT_GE(journal.Count(State::Confirmed), 8);
    EXPECT_LT(journal.Count(State::Confirmed), 24);
    EXPECT_EQ(journal.Count(State::Confirmed), outcome->sent);
    for (const transfer::JournalEntry& entry : journal.files) {
        const std::string& bytes = tree.at(entry.remoteName);
        if (entry.state == State::Confirmed) {
            EXPECT_EQ(server->ReadFile(entry.remoteName), bytes) << entry.remoteName;
        } else if (entry.state == State::InFlight) {
            EXPECT_LE(entry.sentBytes, static_cast<std::int64_t>(bytes.size())) << entry.remoteName;
        }
    }
}

}  // namespace
