/*
 * Logs in to a real sshd and checks which way was used, in which order the ways are tried and how
 * a failure is reported. StartWithMethods narrows what the server accepts, the config holds what
 * the user has set up, and SecretAnswers replies in the user's place when something is missing.
 * The last test needs no SSH server: Listeners offers two plain ports, one silent and one closed,
 * to tell a timeout from a refused connection.
 */
#include "tests/ssh/store_session.h"
#include "tests/support/ssh_server/ssh_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace ssh {
namespace {

using testsupport::SshAgent;
using testsupport::SshServer;

// With only the named methods allowed, a login can't succeed by some other way than the one under
// test.
std::unique_ptr<SshServer> StartWithMethods(const std::string& methods) {
    testsupport::SshdOptions options;
    options.authenticationMethods = methods;
    return testsupport::StartSshd(options);
}

// Answers every secret question with `secret` and counts them.
struct SecretAnswers {
    std::string secret;
    std::vector<SecretQuestion::Kind> asked;
    // The function returned keeps a pointer to this object, so the object must outlive the session
    // that asks. It answers at once, before the question returns.
    std::function<void(const SecretQuestion&, SecretAnswer)> Asker() {
        return [this](const SecretQuestion& question, SecretAnswer answer) {
            asked.push_back(question.kind);
            answer(secret);
        };
    }
};

TEST(SftpLogin, LogsInEveryWayOpenSshOffersAndNamesTheWayNeverTheSecret) {
    struct Case {
        const char* serverMethods;
        // Selects the setup in the ifs below. With "password" the config holds the secret and
        // nothing is asked; with "password asked" the config lacks it and the asker supplies it.
        const char* given;  // what the config holds
        std::string logged;
    };
    const Case cases[] = {
        {"password", "password", "with a password"},
        {"keyboard-interactive", "password", "with keyboard-interactive"},
        {"keyboard-interactive", "password asked", "with keyboard-interactive"},
        {"publickey", "key", "with the key "},
        {"publickey", "key with passphrase", "with the key "},
        {"publickey", "agent", "with the SSH agent's key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.serverMethods) + ", " + c.given);
        const auto server = StartWithMethods(c.serverMethods);
        SftpStoreConfig config = ConfigFor(*server);
        SecretAnswers answers;
        // Declared outside the if so that the agent still runs while the session connects.
        std::unique_ptr<SshAgent> agent;
        const std::string given = c.given;
        if (given == "password") config.password = SshServer::Password();
        if (given == "password asked") answers.secret = SshServer::Password();
        if (given == "key") config.identityFiles = {server->ClientKey()};
        if (given == "key with passphrase") {
            config.identityFiles = {server->ClientKeyWithPassphrase()};
            answers.secret = SshServer::KeyPassphrase();
        }
        if (given == "agent") {
            agent = std::make_unique<SshAgent>(std::vector<std::string>{server->ClientKey()});
            config.agentSocket = agent->Socket();
        }
        // Set in every case, so that a needless question is counted as well.
        config.askSecret = answers.Asker();
        StoreSession session(config);
        const auto outcome = session.Connect();
        ASSERT_TRUE(outcome.Succeeded()) << outcome.text << "\n" << session.Log() << server->Log();
        EXPECT_TRUE(session.Logged("Logged in as " + server->UserName() + " " + c.logged)) << session.Log();
        // An empty secret marks the cases that need no question. The others must ask exactly once:
        // "agent" expects 0, "key with passphrase" expects 1.
        EXPECT_EQ(answers.asked.size(), answers.secret.empty() ? 0u : 1u);
        // Neither secret may appear in the log, whichever way was used.
        EXPECT_FALSE(session.Logged(SshServer::Password())) << session.Log();
        EXPECT_FALSE(session.Logged(SshServer::KeyPassphrase())) << session.Log();
        EXPECT_TRUE(session.store.Connected());
    }
}

TEST(SftpLogin, TriesTheAgentFirstThenKeysThenPasswords) {
    const auto server = testsupport::StartSshd();
    SshAgent agent({server->ClientKey()});
    SftpStoreConfig config = ConfigFor(*server);
    config.agentSocket = agent.Socket();
    // The same key that the agent holds, so only the wording of the log tells whether the agent or
    // the file was used.
    config.identityFiles = {server->ClientKey()};
    config.password = SshServer::Password();
    StoreSession session(config);
    ASSERT_TRUE(session.Connect().Succeeded()) << session.Log();
    EXPECT_TRUE(session.Logged("with the SSH agent's key")) << session.Log();

    // Without the agent, the key comes before the password.
    config.agentSocket.clear();
    StoreSession keyFirst(config);
    ASSERT_TRUE(keyFirst.Connect().Succeeded()) << keyFirst.Log();
    EXPECT_TRUE(keyFirst.Logged("with the key " + server->ClientKey())) << keyFirst.Log();
}

TEST(SftpLogin, AWrongOrMissingSecretIsARefusalThatSaysWhatWasOffered) {
    const auto server = StartWithMethods("password");
    // The second value is an unset optional: no password at all, as opposed to a wrong one.
    for (const std::optional<std::string>& password :
         {std::optional<std::string>("wrong"), std::optional<std::string>()}) {
        SftpStoreConfig config = ConfigFor(*server);
        config.password = password;
        config.identityFiles = {server->ClientKey()};  // not offered: the server wants a password
        StoreSession session(config);
        const auto outcome = session.Connect();
        // The server was reached and said no, so the origin is Server and not Connection.
        EXPECT_EQ(outcome.origin, transfer::FailureOrigin::Server) << outcome.text;
        EXPECT_NE(outcome.text.find("accepted none of the ways to log in"), std::string::npos) << outcome.text;
        EXPECT_FALSE(session.store.Connected());
    }
}

// A loopback port that takes connections into its backlog and never answers,
// and one that nobody listens on.
struct Listeners {
    // Both sockets bind to port 0, which lets the system choose a free port, and getsockname then
    // reads the number chosen. That way the test needs no fixed port.
    Listeners() {
        // The kernel completes the TCP handshake for a listening socket without an accept, so a
        // client gets connected and then waits for a greeting that doesn't come.
        silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(silent, 4);
        ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
        silentPort = ntohs(address.sin_port);
        // Bound but never listened on, then closed, so a connect to its port is refused. It is
        // bound while silent still holds its own port, so the two numbers differ.
        const int closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // getsockname has stored the silent socket's port in address. Without this reset the
        // second bind would ask for a port already in use.
        address.sin_port = 0;
        ::bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length);
        closedPort = ntohs(address.sin_port);
        ::close(closed);
    }
    ~Listeners() { ::close(silent); }
    // Stays open until the destructor, because closing it would turn the silent port into a
    // refusing one.
    int silent;
    std::uint16_t silentPort, closedPort;
};

TEST(SftpConnect, ASilentServerTimesOutAndARefusedOneFailsAtOnce) {
    Listeners listeners;
    struct Case {
        std::uint16_t port;
        bool timedOut;
    };
    for (const Case c : {Case{listeners.silentPort, true}, Case{listeners.closedPort, false}}) {
        SftpStoreConfig config;
        config.host = "127.0.0.1";
        config.port = c.port;
        config.user = "nobody";
        // Keeps the silent case short; the refused connection fails without waiting for it.
        config.timeoutMs = 300;
        StoreSession session(config);
        const transfer::StoreOutcome outcome = session.Connect();
        // Both failures have the same origin, so timedOut alone tells them apart.
        EXPECT_EQ(outcome.origin, transfer::FailureOrigin::Connection) << outcome.text;
        EXPECT_EQ(outcome.timedOut, c.timedOut) << outcome.text;
        EXPECT_FALSE(session.store.Connected());
    }
}

}  // namespace
}  // namespace ssh
