/*
 * Connects to a real sshd and checks how the host key is judged: by known_hosts, by the program's
 * own store of fingerprints, or by asking the user. Each test fills a config, hands it to a
 * StoreSession and lets the session's answer or a replaced question stand for the user. The
 * outcome, the log and the recorded questions then show which source decided.
 */
#include "tests/ssh/store_session.h"

#include <QFile>

namespace ssh {
namespace {

using testsupport::SshServer;
using transfer::FailureOrigin;

// The form "address:port" is what the own store is asked for and what the question shows.
// known_hosts writes the same server as "[address]:port".
std::string ServerName(const SshServer& server) {
    return server.Address() + ":" + std::to_string(server.Port());
}

void WriteKnownHosts(const std::string& path, const std::string& text, bool hashed) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    // ssh-keygen -H rewrites the file in place with hashed host names, so the text must be written
    // out and the file closed before it runs.
    if (hashed) testsupport::RunProgram("ssh-keygen", {"-H", "-f", QString::fromStdString(path)});
}

TEST(SftpHostKey, AcceptsAKnownKeyAsksAboutAnUnknownOneAndRefusesAChangedOne) {
    const auto server = testsupport::StartSshd();
    // known_hosts puts the address in brackets when a port is named. The space at the end
    // separates the name from the key line added to it.
    const std::string port = "[" + server->Address() + "]:" + std::to_string(server->Port()) + " ";
    const std::string fingerprint = server->HostKeyFingerprint();
    struct Case {
        const char* what;
        std::string knownHosts;  // empty: none
        bool hashed;
        std::string trusted;  // the own store's fingerprint
        // Where no question is expected, this is the opposite of the expected result: no for a key
        // that is accepted, yes for one that is refused. A question asked by mistake would
        // therefore change the outcome.
        bool answer;          // to the question, where one comes
        bool asked;
        FailureOrigin origin;
        std::string logged;
    };
    // In the case of a hashed file with another key, the own store holds the right fingerprint,
    // and the connect still fails: a contradiction in known_hosts outweighs the own store.
    const Case cases[] = {
        {"unknown, accepted", "", false, "", true, true, FailureOrigin::None, "host key trusted by you"},
        {"unknown, declined", "", false, "", false, true, FailureOrigin::Tls, "is unknown"},
        {"trusted in the own store", "", false, fingerprint, false, false, FailureOrigin::None, "trusted by you"},
        {"in known_hosts", port + server->HostKeyLine() + "\n", false, "", false, false, FailureOrigin::None,
         "known from known_hosts"},
        {"hashed in known_hosts", port + server->HostKeyLine() + "\n", true, "", false, false, FailureOrigin::None,
         "known from known_hosts"},
        {"known_hosts holds another key", port + server->OtherKeyLine() + "\n", false, "", true, false,
         FailureOrigin::Tls, "WARNING: THE HOST KEY OF " + ServerName(*server) + " HAS CHANGED"},
        {"hashed known_hosts holds another key", port + server->OtherKeyLine() + "\n", true, fingerprint, true, false,
         FailureOrigin::Tls, "HAS CHANGED"},
        {"the own store holds another key", "", false, "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", true,
         false, FailureOrigin::Tls, "HAS CHANGED"},
        // The port is part of the name: the key known for port 22 says nothing of this one.
        {"known for another port only", server->Address() + " " + server->OtherKeyLine() + "\n", false, "", true, true,
         FailureOrigin::None, "trusted by you"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SftpStoreConfig config = ConfigFor(*server);
        config.password = SshServer::Password();
        if (!c.knownHosts.empty()) {
            config.knownHostsFile = server->FilePath("known_hosts");
            WriteKnownHosts(config.knownHostsFile, c.knownHosts, c.hashed);
        }
        const std::string trusted = c.trusted;
        std::vector<std::string> looked;
        // Records the names looked up and gives the case's fingerprint. An empty string stands for
        // a server the store doesn't know.
        config.trustedHostKey = [&looked, trusted](const std::string& name) {
            looked.push_back(name);
            return trusted;
        };
        StoreSession session(config);
        session.trustAnswer = c.answer;
        const auto outcome = session.Connect();
        EXPECT_EQ(outcome.origin, c.origin) << outcome.text << "\n" << session.Log();
        EXPECT_TRUE(session.Logged(c.logged)) << session.Log();
        // The own store is asked exactly once for each connect, even where known_hosts settles the
        // matter.
        EXPECT_EQ(looked, std::vector<std::string>{ServerName(*server)});
        // Has to be an ASSERT, because front() below needs an entry.
        ASSERT_EQ(session.asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const transfer::PeerIdentity& identity = session.asked.front();
            EXPECT_EQ(identity.kind, transfer::PeerIdentity::Kind::HostKey);
            EXPECT_EQ(identity.server, ServerName(*server));
            EXPECT_EQ(identity.fingerprint, fingerprint);
            EXPECT_EQ(identity.keyType, "ssh-ed25519");
        }
        // A refused key must end the connect before any login.
        if (c.origin != FailureOrigin::None) {
            EXPECT_FALSE(session.Logged("Logged in")) << session.Log();
        }
    }
}

TEST(SftpHostKey, AKeyAcceptedOnceIsNotAskedAboutAgainOnTheNextConnect) {
    const auto server = testsupport::StartSshd();
    SftpStoreConfig config = ConfigFor(*server);
    config.password = SshServer::Password();
    StoreSession session(config);
    ASSERT_TRUE(session.Connect().Succeeded()) << session.Log();
    // Drops the connection, so that the second Connect on the same store has to check the host key
    // anew. The count of questions runs over both connects, so 1 means that the second asked
    // nothing.
    session.store.Abort();
    ASSERT_TRUE(session.Connect().Succeeded()) << session.Log();
    EXPECT_EQ(session.asked.size(), 1u);
}

TEST(SftpHostKey, AbortWhileTheKeyIsAskedAboutEndsTheConnectOnceAsCancelled) {
    const auto server = testsupport::StartSshd();
    SftpStoreConfig config = ConfigFor(*server);
    config.password = testsupport::SshServer::Password();
    StoreSession session(config);
    std::function<void(bool)> pending;
    // Aborts from inside the question and keeps the answer function, so that the answer can be
    // given after the connect has ended.
    session.questions.trust = [&](const transfer::PeerIdentity&, std::function<void(bool)> answer) {
        session.store.Abort();
        pending = std::move(answer);
    };
    int answers = 0;
    transfer::StoreOutcome outcome;
    session.store.Connect(session.questions, [&](const transfer::StoreOutcome& o) {
        ++answers;
        outcome = o;
    });
    ASSERT_TRUE(TurnUntil([&] { return answers > 0; }));
    pending(true);  // the user answers after all
    // The condition is never true, so this turns the event loop for the whole time given. A second
    // result caused by the late answer would arrive here and make the count 2.
    TurnUntil([&] { return false; }, 300);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(outcome.origin, transfer::FailureOrigin::Cancelled);
    EXPECT_FALSE(session.store.Connected());
}

}  // namespace
}  // namespace ssh
