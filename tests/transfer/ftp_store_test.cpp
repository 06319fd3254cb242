// The FTP store against real servers: every operation answers later from the
// event loop with a typed outcome, never a string to parse; the questions of
// a log-in go through their callbacks, answered at once or later.
#include "ftp/failure_text.h"
#include "ftp/local_file.h"
#include "tests/support/scripted_server/plain_peer.h"
#include "tests/support/scripted_server/scripted_ftp_server.h"
#include "tests/support/tls/test_pki.h"
#include "tests/transfer/store_fixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTimer>

namespace {

using testsupport::RealFtpServer;
using transfer::FailureOrigin;
using transfer::FtpStore;
using transfer::RemoteFileInfo;
using transfer::RemoteHash;
using transfer::StoreOutcome;
using transfertest::RandomBytes;

class FtpStoreTest : public transfertest::StoreTest {
protected:
    FtpStore& Open(const RealFtpServer& server, int timeoutSeconds = 30) {
        store = std::make_unique<FtpStore>(transfertest::ClientFor(server), FtpStore::Options{timeoutSeconds});
        store->OnLog = [this](const std::string& line) { log.push_back(line); };
        return *store;
    }
    StoreOutcome Connect(transfer::LoginQuestions questions = {}) {
        return Wait([&](auto done) { store->Connect(questions, done); });
    }
    std::optional<RemoteFileInfo> Stat(const std::string& name, StoreOutcome* outcome = nullptr) {
        std::optional<RemoteFileInfo> info;
        const StoreOutcome result = Wait([&](auto done) {
            store->Stat(name, [&info, done](const StoreOutcome& o, const std::optional<RemoteFileInfo>& i) {
                info = i;
                done(o);
            });
        });
        EXPECT_TRUE(outcome || result.Succeeded()) << result.text;
        if (outcome) *outcome = result;
        return info;
    }
    StoreOutcome Put(transfer::PutRequest request) {
        return Wait([&](auto done) { store->Put(request, done); });
    }
    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    std::unique_ptr<FtpStore> store;
    std::vector<std::string> log;
};

std::string Sha256Of(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// proftpd offers all a store can use: MLST, REST STREAM, HASH.
TEST_F(FtpStoreTest, EachOperationOnAServerThatOffersEverything) {
    const auto server = testsupport::StartProftpd();
    Open(*server);
    ASSERT_TRUE(Connect().Succeeded());
    EXPECT_TRUE(store->Connected());
    EXPECT_TRUE(store->Features().resume);
    EXPECT_TRUE(store->Features().size);
    EXPECT_EQ(store->Features().hashes, (std::vector<std::string>{"SHA-256", "SHA-1"}));
    EXPECT_TRUE(Logged("> PASS (hidden)"));

    ASSERT_TRUE(Wait([&](auto done) { store->MakeDirectory("site", done); }).Succeeded());
    ASSERT_TRUE(Wait([&](auto done) { store->ChangeDirectory("site", done); }).Succeeded());
    EXPECT_FALSE(Stat("a.bin")) << "no such file yet";

    const std::string bytes = RandomBytes(3'000'000);
    std::string hashed;
    std::int64_t lastProgress = 0;
    transfer::PutRequest put{.localPath = MakeFile("a.bin", bytes), .remoteName = "a.part"};
    put.bytesRead = [&](const char* data, std::size_t size) { hashed.append(data, size); };
    put.progress = [&](std::int64_t sent) { lastProgress = sent; };
    ASSERT_TRUE(Put(put).Succeeded());
    EXPECT_EQ(server->ReadFile("site/a.part"), bytes);
    EXPECT_TRUE(hashed == bytes) << "every byte handed to bytesRead, in order";
    EXPECT_EQ(lastProgress, 3'000'000);

    server->WriteFile("site/a.bin", "an older file");
    ASSERT_TRUE(Wait([&](auto done) { store->Rename("a.part", "a.bin", done); }).Succeeded());
    EXPECT_EQ(server->ReadFile("site/a.bin"), bytes) << "the older file replaced";
    const std::optional<RemoteFileInfo> info = Stat("a.bin");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 3'000'000);
    EXPECT_FALSE(info->directory);
    ASSERT_TRUE(info->modifyTimeUtc) << "MLST's modify fact, in UTC";
    EXPECT_LT(std::abs(*info->modifyTimeUtc - QDateTime::currentSecsSinceEpoch()), 300);

    std::optional<RemoteHash> hash;
    ASSERT_TRUE(Wait([&](auto done) {
                    store->Hash("a.bin", "SHA-256", 0, 3'000'000,
                                [&hash, done](const StoreOutcome& o, const std::optional<RemoteHash>& h) {
                                    hash = h;
                                    done(o);
                                });
                }).Succeeded());
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->hex, Sha256Of(bytes));
    EXPECT_EQ(hash->from, 0);
    EXPECT_EQ(hash->to, 3'000'000);

    ASSERT_TRUE(Wait([&](auto done) { store->ChangeDirectory("..", done); }).Succeeded());
    EXPECT_TRUE(Stat("site")->directory);
    ASSERT_TRUE(Wait([&](auto done) { store->Delete("site/a.bin", done); }).Succeeded());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(server->PathOf("site/a.bin"))));
    ASSERT_TRUE(Wait([&](auto done) { store->End(done); }).Succeeded());
    EXPECT_FALSE(store->Connected());
}

// A rename refused by an existing target (RNTO 553) deletes the target
// where the server allows it and renames again; a refused DELE leaves the
// rename's refusal as the failure.
TEST_F(FtpStoreTest, ARenameRefusedByAnExistingTargetDeletesItWhereAllowed) {
    struct Case {
        const char* deleteReply;
        bool moved;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"250 Deleted\r\n", true, {"RNFR .a.bin.part", "RNTO a.bin", "DELE a.bin", "RNFR .a.bin.part", "RNTO a.bin"}},
        {"550 a.bin: Permission denied\r\n", false, {"RNFR .a.bin.part", "RNTO a.bin", "DELE a.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleteReply);
        testsupport::FtpScript script;
        script.Accept().Send("220 ready\r\n");
        script.Command().Send("331 Password required\r\n");
        script.Command().Send("230 Logged in\r\n");
        script.Command().Send("211 No features\r\n");
        script.Command().Send("350 Ready for RNTO\r\n");
        script.Command().Send("553 a.bin: File exists\r\n");
        script.Command().Send(c.deleteReply);
        script.Command().Send("350 Ready for RNTO\r\n");
        script.Command().Send("250 Renamed\r\n");
        testsupport::ScriptedFtpServer scripted(std::move(script));
        auto client = std::make_unique<ftp::TCustomFtpCli>();
        client->HostName = "127.0.0.1";
        client->Port = scripted.PortText();
        client->UserName = "u";
        client->PassWord = "p";
        store = std::make_unique<FtpStore>(std::move(client), FtpStore::Options{30});
        ASSERT_TRUE(Connect().Succeeded());
        const StoreOutcome renamed = Wait([&](auto done) { store->Rename(".a.bin.part", "a.bin", done); });
        EXPECT_EQ(renamed.Succeeded(), c.moved);
        if (!c.moved) {
            EXPECT_EQ(renamed.serverCode, 553);
            EXPECT_EQ(renamed.text, "a.bin: File exists");
        }
        std::vector<std::string> commands = scripted.Commands();
        commands.erase(commands.begin(), commands.begin() + 3);  // USER, PASS, FEAT
        EXPECT_EQ(commands, c.commands);
    }
}

// A put from an offset continues the server's copy; vsftpd has no MLST, so
// Stat asks SIZE in binary type.
TEST_F(FtpStoreTest, APutFromAnOffsetContinuesTheCopy) {
    const auto server = testsupport::StartVsftpd();
    Open(*server);
    ASSERT_TRUE(Connect().Succeeded());
    const std::string bytes = RandomBytes(500'000);
    server->WriteFile("b.bin", bytes.substr(0, 200'000));
    QFile::setPermissions(QString::fromStdString(server->PathOf("b.bin")), QFileDevice::Permissions(0x6666));
    EXPECT_EQ(Stat("b.bin")->size, 200'000);
    std::string hashed;
    transfer::PutRequest put{.localPath = MakeFile("b.bin", bytes), .remoteName = "b.bin", .from = 200'000};
    put.bytesRead = [&](const char* data, std::size_t size) { hashed.append(data, size); };
    ASSERT_TRUE(Put(put).Succeeded());
    EXPECT_TRUE(server->ReadFile("b.bin") == bytes);
    EXPECT_TRUE(hashed == bytes.substr(200'000)) << "from the offset on";
    EXPECT_TRUE(Logged("> REST 200000"));
}

// Failures by where they lie: the server's refusal with its code, the local
// file, a name that cannot be sent (nothing goes out), a lost log-in.
TEST_F(FtpStoreTest, FailuresAreTypedByWhereTheyLie) {
    const auto server = testsupport::StartPyftpdlib();
    Open(*server);
    ASSERT_TRUE(Connect().Succeeded());

    const StoreOutcome cwd = Wait([&](auto done) { store->ChangeDirectory("missing", done); });
    EXPECT_EQ(cwd.origin, FailureOrigin::Server);
    EXPECT_EQ(cwd.serverCode, 550);
    EXPECT_EQ(cwd.text.rfind("550", 0), std::string::npos) << "no code in the text: " << cwd.text;

    const StoreOutcome local = Put({.localPath = PathOf("not-there.bin"), .remoteName = "x.bin"});
    EXPECT_EQ(local.origin, FailureOrigin::LocalFile) << local.text;
    EXPECT_EQ(local.serverCode, 0) << "no invented server code";

    // Readable, but held by another upload whose sharing keeps this one out.
    const std::string held = MakeFile("held.bin", "held");
    {
        const auto holder = ftp::TFtpLocalFile::OpenForReading(held, ftp::ftpShareExclusive);
        ASSERT_NE(holder, nullptr);
        const StoreOutcome shared = Put({.localPath = held, .remoteName = "held.bin"});
        EXPECT_EQ(shared.origin, FailureOrigin::LocalFile) << shared.text;
        EXPECT_EQ(shared.text, "in use by another upload");
    }

    const std::size_t before = log.size();
    const StoreOutcome name = Wait([&](auto done) { store->MakeDirectory("a\r\nDELE b", done); });
    EXPECT_EQ(name.origin, FailureOrigin::Server);
    EXPECT_EQ(log.size(), before) << "nothing sent";

    StoreOutcome stat;
    EXPECT_FALSE(Stat("not-there.bin", &stat));
    EXPECT_TRUE(stat.Succeeded()) << "550 is no such file";

    auto client = transfertest::ClientFor(*server);
    client->PassWord = "wrong";
    store = std::make_unique<FtpStore>(std::move(client), FtpStore::Options{30});
    const StoreOutcome login = Connect();
    EXPECT_EQ(login.origin, FailureOrigin::Server) << login.text;
    EXPECT_EQ(login.serverCode, 530);
}

// A refused single command is told by its own reply, whatever an earlier
// one said: after a Stat of a missing file (SIZE or MLST answered 550), a
// CWD into a missing folder and an MKD below it are the server's refusals
// with their own 550 lines, and the connection stands.
TEST_F(FtpStoreTest, EachRefusalIsToldByItsOwnReply) {
    using Start = std::unique_ptr<RealFtpServer> (*)();
    const std::pair<const char*, Start> servers[] = {
        {"pyftpdlib", [] { return testsupport::StartPyftpdlib(); }},
        {"vsftpd", [] { return testsupport::StartVsftpd(); }},
        {"proftpd", &testsupport::StartProftpd},
    };
    for (const auto& [name, start] : servers) {
        SCOPED_TRACE(name);
        const auto server = start();
        log.clear();
        Open(*server);
        ASSERT_TRUE(Connect().Succeeded());
        const std::pair<std::string, std::function<void(transfer::RemoteStore::Done)>> refused[] = {
            {"CWD missing-folder", [&](auto done) { store->ChangeDirectory("missing-folder", done); }},
            {"MKD missing-folder/sub", [&](auto done) { store->MakeDirectory("missing-folder/sub", done); }},
        };
        for (const auto& [command, operation] : refused) {
            SCOPED_TRACE(command);
            StoreOutcome stat;
            EXPECT_FALSE(Stat("not-there.bin", &stat));
            ASSERT_TRUE(stat.Succeeded()) << stat.text;
            const StoreOutcome outcome = Wait(operation);
            const auto sent = std::find(log.begin(), log.end(), "> " + command);
            ASSERT_NE(sent, log.end());
            const auto reply =
                std::find_if(sent, log.end(), [](const std::string& line) { return line.rfind("< 5", 0) == 0; });
            ASSERT_NE(reply, log.end());
            EXPECT_EQ(outcome.origin, FailureOrigin::Server) << outcome.text;
            EXPECT_EQ(outcome.serverCode, 550) << *reply;
            EXPECT_EQ(outcome.text, ftp::FailureReason(reply->substr(2)));
            EXPECT_TRUE(store->Connected());
        }
    }
}

// Abort ends a put at once; its Done still comes later, as cancelled.
TEST_F(FtpStoreTest, AbortEndsAPutAsCancelled) {
    const auto server = testsupport::StartPyftpdlib();
    Open(*server);
    ASSERT_TRUE(Connect().Succeeded());
    std::optional<StoreOutcome> outcome;
    bool aborted = false;
    transfer::PutRequest put{.localPath = MakeFile("big.bin", RandomBytes(50 << 20)), .remoteName = "big.bin"};
    put.progress = [&](std::int64_t sent) {
        if (sent < (1 << 20) || aborted) return;
        aborted = true;
        store->Abort();
        EXPECT_FALSE(outcome) << "not inside Abort";
    };
    store->Put(put, [&](const StoreOutcome& result) { outcome = result; });
    ASSERT_TRUE(transfertest::ProcessUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->origin, FailureOrigin::Cancelled);
    EXPECT_FALSE(store->Connected());
}

// A server that never says a word: the log-in fails after the time-out.
TEST_F(FtpStoreTest, SilenceEndsTheOperationAfterTheTimeOut) {
    const testsupport::PlainListener silent;
    auto client = std::make_unique<ftp::TCustomFtpCli>();
    client->HostName = "127.0.0.1";
    client->Port = silent.PortText();
    client->UserName = "u";
    client->PassWord = "p";
    store = std::make_unique<FtpStore>(std::move(client), FtpStore::Options{1});
    const StoreOutcome outcome = Connect();
    EXPECT_EQ(outcome.origin, FailureOrigin::Connection);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_EQ(outcome.text, "No answer within 1 s");
}

// A server without TLS while the profile takes it when offered: the
// question, answered at once or later; no stops the log-in.
TEST_F(FtpStoreTest, TheQuestionBeforeALogInWithoutEncryption) {
    const auto server = testsupport::StartPyftpdlib();
    for (const bool later : {false, true}) {
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(std::string(later ? "answered later" : "answered at once") + (yes ? ", yes" : ", no"));
            auto client = transfertest::ClientFor(*server);
            client->TlsMode = ftp::ftpTlsWhenOffered;
            store = std::make_unique<FtpStore>(std::move(client), FtpStore::Options{30});
            int asked = 0;
            transfer::LoginQuestions questions;
            questions.plainLogin = [&](const std::string& host, std::function<void(bool)> answer) {
                ++asked;
                EXPECT_EQ(host, "127.0.0.1");
                if (later)
                    QTimer::singleShot(10, [answer, yes] { answer(yes); });
                else
                    answer(yes);
            };
            const StoreOutcome outcome = Connect(questions);
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(outcome.Succeeded(), yes) << outcome.text;
            EXPECT_EQ(outcome.origin, yes ? FailureOrigin::None : FailureOrigin::Tls);
            EXPECT_EQ(store->Connected(), yes);
        }
    }
}

// A self-signed certificate: trust is asked with its fingerprint, and
// trusted, the log-in goes on; refused, it fails as TLS.
TEST_F(FtpStoreTest, ACertificateThatDoesNotVerifyIsPutToTheUser) {
    const testsupport::TestCertificate& certificate = testsupport::Pki().selfSigned;
    const testsupport::ServerTls tls{certificate.certificate, certificate.key};
    const auto server = testsupport::StartVsftpd(&tls);
    for (const bool trust : {false, true}) {
        SCOPED_TRACE(trust ? "trusted" : "refused");
        auto client = transfertest::ClientFor(*server);
        client->TlsMode = ftp::ftpTlsRequired;
        store = std::make_unique<FtpStore>(std::move(client), FtpStore::Options{30});
        std::vector<transfer::PeerIdentity> asked;
        transfer::LoginQuestions questions;
        questions.trust = [&](const transfer::PeerIdentity& identity, std::function<void(bool)> answer) {
            asked.push_back(identity);
            QTimer::singleShot(0, [answer, trust] { answer(trust); });
        };
        const StoreOutcome outcome = Connect(questions);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].fingerprint, testsupport::Sha256FingerprintOf(certificate.certificate));
        EXPECT_FALSE(asked[0].problems.empty());
        EXPECT_FALSE(asked[0].changed);
        EXPECT_EQ(outcome.Succeeded(), trust) << outcome.text;
        EXPECT_EQ(outcome.origin, trust ? FailureOrigin::None : FailureOrigin::Tls);
        EXPECT_EQ(store->Security(), trust ? "TLS" : "");
    }
}

}  // namespace
