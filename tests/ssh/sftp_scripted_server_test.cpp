/*
 * Checks how the SFTP store adapts to what a server offers, using sshd with a scripted SFTP server
 * whose behaviours each test picks. ScriptedServer starts it, connects a session and keeps the
 * outcome for the test to check first. The tests then compare the store's announced features with
 * what Rename and Hash do: replacing a file without posix-rename, and hashing with, without or
 * with a misleading check-file.
 */
#include "tests/ssh/store_session.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace ssh {
namespace {

using testsupport::SshServer;
using transfer::FailureOrigin;
using transfer::StoreOutcome;

// The store on sshd with the scripted SFTP server behind it.
struct ScriptedServer {
    // The behaviours are words separated by spaces, and an empty string asks for none. The outcome
    // of connecting is stored because gtest's fatal assertions cannot be used in a constructor, so
    // each test asserts it itself.
    explicit ScriptedServer(const std::string& behaviours) {
        testsupport::SshdOptions options;
        options.scripted = true;
        options.scriptedBehaviours = behaviours;
        server = testsupport::StartSshd(options);
        SftpStoreConfig config = ConfigFor(*server);
        config.password = SshServer::Password();
        session = std::make_unique<StoreSession>(config);
        connected = session->Connect();
    }
    StoreOutcome Rename(const std::string& from, const std::string& to) {
        return session->Wait([&](transfer::RemoteStore::Done done) { session->store.Rename(from, to, done); });
    }
    // Returns both things the store's callback delivers, since Wait passes on the outcome alone.
    // The range runs from `from` up to, but not including, `to`, and 0, 0 stands for the whole
    // file.
    std::pair<StoreOutcome, std::optional<transfer::RemoteHash>> Hash(const std::string& name, std::int64_t from,
                                                                      std::int64_t to) {
        std::optional<transfer::RemoteHash> hash;
        const StoreOutcome outcome = session->Wait([&](transfer::RemoteStore::Done done) {
            session->store.Hash(name, "SHA-256", from, to,
                                [&hash, done](const StoreOutcome& o, const std::optional<transfer::RemoteHash>& h) {
                                    // The hash is stored before done is called, because done is
                                    // what ends the wait, and the value is read right after it.
                                    hash = h;
                                    done(o);
                                });
        });
        return {outcome, hash};
    }

    // The session is declared after the server and so is destroyed before it.
    std::unique_ptr<SshServer> server;
    std::unique_ptr<StoreSession> session;
    StoreOutcome connected;
};

TEST(SftpScriptedServer, WithoutPosixRenameTheOldFileGoesFirst) {
    ScriptedServer s("");
    ASSERT_TRUE(s.connected.Succeeded()) << s.connected.text << s.session->Log() << s.server->Log();
    // Without the extension the store cannot replace a file in one step and must say so, as its
    // callers can then expect a moment with no file under the final name.
    EXPECT_FALSE(s.session->store.Features().atomicRename);
    s.server->WriteFile(".a.part", "new");
    ASSERT_TRUE(s.Rename(".a.part", "a").Succeeded());  // nothing in the way
    EXPECT_EQ(s.server->ReadFile("a"), "new");
    EXPECT_FALSE(s.session->Logged("removed it"));

    // Now the target exists. The store removes it, then renames, and notes the removal in its log,
    // which the first rename must not have done.
    s.server->WriteFile(".a.part", "newer");
    const StoreOutcome replaced = s.Rename(".a.part", "a");
    ASSERT_TRUE(replaced.Succeeded()) << replaced.text << s.session->Log();
    EXPECT_EQ(s.server->ReadFile("a"), "newer");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(s.server->PathOf(".a.part"))));
    EXPECT_TRUE(s.session->Logged("was there: removed it")) << s.session->Log();

    // A missing source costs the file under the name nothing.
    const StoreOutcome missing = s.Rename(".gone.part", "a");
    // Removing the target before finding out that the source is missing would lose the good file,
    // so the order of these steps matters.
    EXPECT_EQ(missing.origin, FailureOrigin::Server);
    EXPECT_EQ(s.server->ReadFile("a"), "newer");
}

TEST(SftpScriptedServer, HashesOnlyWhereCheckFileIsOfferedAndOnlyWithTheAlgorithmAsked) {
    std::string bytes(100000, '\0');
    // A pattern of changing bytes, so that hashing a range shifted by a few bytes gives another
    // result.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    // toHex writes small letters, so the store's hex has to use them too for the comparison to
    // hold.
    const auto sha256 = [](const std::string& data) {
        return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    };
    {
        ScriptedServer s("check-file");
        ASSERT_TRUE(s.connected.Succeeded()) << s.connected.text;
        EXPECT_EQ(s.session->store.Features().hashes, (std::vector<std::string>{"SHA-256", "SHA-1"}));
        s.server->WriteFile("h.bin", bytes);
        const auto [whole, wholeHash] = s.Hash("h.bin", 0, 0);
        ASSERT_TRUE(whole.Succeeded()) << whole.text;
        EXPECT_EQ(wholeHash->hex, sha256(bytes));
        EXPECT_EQ(wholeHash->algorithm, "SHA-256");
        // From 1000 to 51000 is 50000 bytes, the same piece substr cuts out below. The reply also
        // repeats the range, so the caller can see what was hashed.
        const auto [part, partHash] = s.Hash("h.bin", 1000, 51000);
        ASSERT_TRUE(part.Succeeded()) << part.text;
        EXPECT_EQ(partHash->hex, sha256(bytes.substr(1000, 50000)));
        EXPECT_EQ(partHash->from, 1000);
        EXPECT_EQ(partHash->to, 51000);
    }
    {
        // This server answers with md5 when SHA-256 was asked for. The store has to compare the
        // algorithm named in the reply and drop the hash, or a sound file would look damaged.
        ScriptedServer s("check-file wrong-hash-algorithm");
        ASSERT_TRUE(s.connected.Succeeded()) << s.connected.text;
        s.server->WriteFile("h.bin", bytes);
        const auto [outcome, hash] = s.Hash("h.bin", 0, 0);
        EXPECT_EQ(outcome.origin, FailureOrigin::Server);
        EXPECT_EQ(outcome.text, "The server hashed " + s.server->PathOf("h.bin") + " with md5, not SHA-256");
        EXPECT_FALSE(hash);
    }
    {
        ScriptedServer s("");
        ASSERT_TRUE(s.connected.Succeeded()) << s.connected.text;
        EXPECT_TRUE(s.session->store.Features().hashes.empty());
        // With no check-file offered, Hash still calls back, with a failure and no hash, so a
        // caller that did not look at Features first is not left waiting.
        const auto [outcome, hash] = s.Hash("h.bin", 0, 0);
        EXPECT_EQ(outcome.origin, FailureOrigin::Server);
        EXPECT_FALSE(hash);
    }
}

}  // namespace
}  // namespace ssh
