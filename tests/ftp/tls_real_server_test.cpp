// FTP over TLS against real servers on 127.0.0.1 that require it, with
// certificates the tests made: vsftpd with its strict defaults (session reuse
// on every data connection, uploads ended by close_notify) explicit and
// implicit, pyftpdlib's TLS handler and pure-ftpd with TLS required (-Y 2);
// active and passive.

#include "net/socket_errors.h"
#include "tests/ftp/real_server_session.h"
#include "tests/support/tls/test_pki.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <tuple>
#include <utility>

namespace datatest {
namespace {

using testsupport::Pki;

// CaseName uses an enumerator's value as its index into kNames, so the two lists must keep the
// same order and length. Vsftpd and VsftpdImplicit start the same server program and differ only
// in when TLS begins.
enum class Server { Pyftpdlib, Vsftpd, VsftpdImplicit, PureFtpd };

// The static local loads the CA file on the first call; every later client shares that one
// read-only store.
std::shared_ptr<const net::TlsTrustStore> PrivateCa() {
    static const auto store = net::TlsTrustStore::FromCaFile(Pki().caCertificate);
    return store;
}

// The default branch serves both vsftpd kinds, which the implicit flag in `tls` tells apart. `tls`
// is a local, so the pointers passed here are good only until this function returns.
std::unique_ptr<testsupport::RealFtpServer> StartTlsServer(Server kind, const testsupport::TestCertificate& cert) {
    testsupport::ServerTls tls{cert.certificate, cert.key, kind == Server::VsftpdImplicit};
    switch (kind) {
        case Server::Pyftpdlib: return testsupport::StartPyftpdlib(&tls);
        case Server::PureFtpd: return testsupport::StartPureFtpdWithTls(tls);
        default: return testsupport::StartVsftpd(&tls);
    }
}

// The log line of a secured control connection, "TLS 1.3, <cipher>, <trust>".
bool LoggedTlsLine(const ProbeClient& client, const std::string& trust) {
    // rfind with position 0 matches only at the start of the line. The minor version is left open,
    // so TLS 1.2 and 1.3 both pass, and the ", " before `trust` makes it the whole last field, not
    // just the tail of a longer one.
    return std::any_of(client.log.begin(), client.log.end(), [&](const std::string& line) {
        return line.rfind("! TLS 1.", 0) == 0 && line.ends_with(", " + trust);
    });
}

// Call it before the log-in. It leaves PassiveMode to the caller and sets TlsMode to one of the
// two modes that insist on TLS, so a test that wants another mode must set it afterwards.
void PointAt(ProbeClient& client, const testsupport::RealFtpServer& server, Server kind) {
    client.Port = std::to_string(server.Port());
    client.UserName = server.UserName();
    client.PassWord = server.PassWord();
    client.TlsMode = kind == Server::VsftpdImplicit ? ftpTlsImplicit : ftpTlsRequired;
    client.TlsTrustStore = PrivateCa();
    client.Timeout = 60;
}

// The parameter is the server kind and whether data connections are passive. Each test body starts
// with `client` already logged in over TLS.
class TlsTransfers : public RealServerSession<std::tuple<Server, bool>> {
protected:
    void SetUp() override {
        const auto [kind, passive] = GetParam();
        server = StartTlsServer(kind, Pki().good);
        PointAt(client, *server, kind);
        client.PassiveMode = passive;
        // A fatal failure in SetUp keeps the test body from running, so the tests need not check
        // the log-in again.
        ASSERT_TRUE(client.LogInSync()) << client.ErrorMessage << "\n" << client.Transcript() << server->Log();
    }
};

TEST_P(TlsTransfers, LogsInEncryptedAndProtectsTheData) {
    EXPECT_TRUE(client.ControlEncrypted());
    EXPECT_TRUE(LoggedTlsLine(client, "certificate verified")) << client.Transcript();
    EXPECT_TRUE(client.Logged("> PBSZ 0")) << client.Transcript();
    EXPECT_TRUE(client.Logged("> PROT P")) << client.Transcript();
    // Implicit TLS begins with the connection itself, so AUTH TLS must be missing there and
    // present for every other kind.
    EXPECT_EQ(client.Logged("> AUTH TLS"), std::get<0>(GetParam()) != Server::VsftpdImplicit);
}

// A second connection to the server (a run's next one) given the first's
// session: its handshake resumes it, and its own data connections resume
// its session in turn, as vsftpd's session reuse demands.
TEST_P(TlsTransfers, AnotherConnectionResumesTheFirstConnectionsSession) {
    // Without a session to hand over, the sibling could only make a full handshake, and the check
    // for resumption below would fail for the wrong reason.
    ASSERT_TRUE(client.ControlTlsResumption());
    // The first connection had nothing to resume. This shows that the flag can be false, which
    // gives the sibling's true its meaning.
    EXPECT_FALSE(client.ControlTlsResumed());
    ProbeClient sibling;
    PointAt(sibling, *server, std::get<0>(GetParam()));
    sibling.PassiveMode = std::get<1>(GetParam());
    // Has to be set before LogInSync, since the handshake that uses it happens in there. `client`
    // stays logged in meanwhile.
    sibling.TlsResumeFrom = client.ControlTlsResumption();
    ASSERT_TRUE(sibling.LogInSync()) << sibling.ErrorMessage << "\n" << sibling.Transcript() << server->Log();
    EXPECT_TRUE(sibling.ControlTlsResumed()) << sibling.Transcript();
    EXPECT_TRUE(LoggedTlsLine(sibling, "certificate verified")) << sibling.Transcript();
    sibling.LocalFileName = local.Write("sibling.bin", "resumed");
    sibling.HostFileName = "sibling.bin";
    ASSERT_TRUE(sibling.StoreFileSync()) << sibling.Transcript() << server->Log();
    EXPECT_EQ(server->ReadFile("sibling.bin"), "resumed");
}

TEST_P(TlsTransfers, UploadsLandByteForByteOverOneControlConnection) {
    ASSERT_TRUE(client.BinaryTypeSync());
    // Every file after the first reuses the control connection's session:
    // vsftpd refuses a data connection that does not.
    for (std::size_t size : {0u, 1u, 1514u, 1515u, 3u * 1024 * 1024 + 7}) {
        // The size in the name gives each upload its own remote file, so a leftover of an earlier
        // one cannot pass for it.
        const std::string name = "up" + std::to_string(size) + ".bin";
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        ASSERT_TRUE(Store(name, bytes)) << client.ErrorMessage << "\n" << client.Transcript() << server->Log();
        // EXPECT_EQ would print both strings on a mismatch, here up to 3 MiB of random bytes; this
        // prints only the name.
        EXPECT_TRUE(server->ReadFile(name) == bytes) << name;
    }
}

// In the program's chunks a file is sent before the server's session
// ticket for the data connection has arrived: a close that reset the ticket
// would cost the server the end of the file it had not read yet.
TEST_P(TlsTransfers, FastUploadsEndWithoutAResetThatCostsTheirEnd) {
    ASSERT_TRUE(client.BinaryTypeSync());
    client.SendChunkSize = TCustomFtpCli::kProgramChunkSize;
    const std::string bytes = RandomBytes(1024 * 1024 + 1, 5);
    // Whether the ticket arrives before or after the close is a matter of timing, so one good
    // upload would prove little.
    for (int round = 0; round < 5; ++round) {
        const std::string name = "fast" + std::to_string(round) + ".bin";
        ASSERT_TRUE(Store(name, bytes)) << client.ErrorMessage << "\n" << client.Transcript() << server->Log();
        EXPECT_TRUE(server->ReadFile(name) == bytes) << name;
    }
}

TEST_P(TlsTransfers, AsciiUploadAndListing) {
    ASSERT_TRUE(client.AsciiTypeSync());
    ASSERT_TRUE(Store("text.txt", "one\ntwo\r\n\nthree")) << client.Transcript() << server->Log();
    // Both kinds of local line end, LF and CR LF, come out as one LF on the server: "two\r\n\n" is
    // stored as "two\n\n". The last line had no line end and gets none.
    EXPECT_EQ(server->ReadFile("text.txt"), "one\ntwo\n\nthree");
    client.LocalFileName = local.Path("listing");
    ASSERT_TRUE(client.ListDirSync()) << client.Transcript() << server->Log();
    EXPECT_NE(local.Read("listing").find("text.txt"), std::string::npos) << local.Read("listing");
}

// The first data connection comes right after the log-in, before any other
// command: with TLS 1.3 the control connection's session ticket arrives after
// its handshake, and vsftpd refuses a data connection that resumes nothing.
TEST_P(TlsTransfers, ListsRightAfterAFreshLogIn) {
    server->WriteFile("seen.txt", "x");
    client.LocalFileName = local.Path("listing");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Ends the log-in made by SetUp, or by the round before, so that every round lists on a
        // fresh one.
        ASSERT_TRUE(client.QuitSync()) << client.Transcript();
        // Otherwise the TLS line looked for at the end of the round could be one from an earlier
        // log-in.
        client.log.clear();
        ASSERT_TRUE(client.LogInSync()) << client.Transcript() << server->Log();
        ASSERT_TRUE(client.ListDirSync()) << client.Transcript() << server->Log();
        EXPECT_NE(local.Read("listing").find("seen.txt"), std::string::npos) << local.Read("listing");
        // The late ticket belongs to TLS 1.3. Under 1.2 the ticket comes within the handshake, and
        // the rounds would pass without meeting the case.
        EXPECT_TRUE(client.LoggedStartingWith("! TLS 1.3, ")) << client.Transcript();
    }
}

// A transfer with its TLS data connection open, ended from outside: by an
// abort, or by the time-out once the server stops answering (its processes
// stopped). Neither may hang on the TLS close; the call ends with its error,
// both connections are closed, and a new log-in works at once.
TEST_P(TlsTransfers, AbortAndTimeOutMidTransferEndWithoutHanging) {
    enum class Ending { Abort, TimeOut };
    ASSERT_TRUE(client.BinaryTypeSync());
    const std::string big(48u << 20, 'x');  // far more than the loopback buffers hold
    server->WriteFile("remote.bin", big);
    const std::string bigFile = local.Write("big.bin", big);
    for (const bool upload : {true, false}) {
        for (const Ending ending : {Ending::Abort, Ending::TimeOut}) {
            SCOPED_TRACE(std::string(upload ? "upload, " : "download, ") +
                         (ending == Ending::Abort ? "abort" : "time-out"));
            // One second lets the stopped server run into the time-out soon; with 60 the abort
            // case cannot be ended by the time-out instead.
            client.Timeout = ending == Ending::TimeOut ? 1 : 60;
            bool interrupted = false;
            client.OnProgress = [&](TCustomFtpCli&, std::int64_t count, bool&) {
                // The exchange runs only once `count` has reached 100000. It sets the flag and
                // returns its old value, so the first such event acts and later ones return here.
                if (count < 100000 || std::exchange(interrupted, true)) return;
                if (ending == Ending::Abort) {
                    client.AbortSync();
                } else {
                    // The stopped processes keep their connections open, so the client sees no
                    // close and only its own time-out can end the call.
                    server->Pause();
                }
            };
            client.HostFileName = upload ? "big.bin" : "remote.bin";
            client.LocalFileName = upload ? bigFile : local.Path("fetched.bin");
            const auto start = std::chrono::steady_clock::now();
            // Not an ASSERT: leaving the test here would skip Resume and leave the server's
            // processes stopped.
            EXPECT_FALSE(upload ? client.StoreFileSync() : client.ExecuteBlocking(&TCustomFtpCli::StartFetchFile));
            const auto took = std::chrono::steady_clock::now() - start;
            // Comes before the checks and the new log-in, which needs a server that answers.
            server->Resume();
            // The handler refers to locals of this loop pass and would also be called by the
            // upload below, so it must go before either matters.
            client.OnProgress = nullptr;

            EXPECT_TRUE(interrupted);
            EXPECT_EQ(client.ErrorMessage, ending == Ending::Abort ? "426 Operation aborted." : "426 Timeout");
            // The time-out case gets its one second plus room for a slow machine. A TLS close that
            // waited for the peer would overrun the limit.
            EXPECT_LT(took, std::chrono::seconds(ending == Ending::Abort ? 3 : 6)) << client.Transcript();
            EXPECT_FALSE(client.ControlConnectionOpen());
            EXPECT_EQ(client.View().DataSocketState, net::wsClosed);

            client.Timeout = 60;
            // The same client object logs in again, so anything the broken transfer left behind in
            // it would show here.
            ASSERT_TRUE(client.LogInSync()) << client.Transcript() << server->Log();
            EXPECT_TRUE(client.ControlEncrypted());
            // The type belongs to the session, and a new FTP session starts in ASCII, so binary
            // has to be asked for again.
            ASSERT_TRUE(client.BinaryTypeSync());
            const std::string bytes = RandomBytes(30000, 21);
            ASSERT_TRUE(Store("after.bin", bytes)) << client.Transcript() << server->Log();
            EXPECT_TRUE(server->ReadFile("after.bin") == bytes);
        }
    }
}

// Builds names such as "VsftpdImplicitPassive" for (VsftpdImplicit, true). GoogleTest wants them
// unique within a suite and made of letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Server, bool>>& info) {
    static const char* const kNames[] = {"Pyftpdlib", "Vsftpd", "VsftpdImplicit", "PureFtpd"};
    return std::string(kNames[static_cast<int>(std::get<0>(info.param))]) +
           (std::get<1>(info.param) ? "Passive" : "Active");
}

// Three servers times two modes make six runs of every TlsTransfers test. PureFtpd is left out
// here and has its own suite below.
INSTANTIATE_TEST_SUITE_P(
    ActiveAndPassive, TlsTransfers,
    ::testing::Combine(::testing::Values(Server::Pyftpdlib, Server::Vsftpd, Server::VsftpdImplicit), ::testing::Bool()),
    CaseName);

// pure-ftpd takes a few seconds per log-in: one run of each kind of transfer.
using PureFtpdTransfers = TlsTransfers;

// The alias gives the same fixture a second suite name. GoogleTest registers by that name, so the
// TlsTransfers tests do not run against pure-ftpd.
TEST_P(PureFtpdTransfers, UploadsAndListsOverTls) {
    ASSERT_TRUE(client.BinaryTypeSync());
    for (std::size_t size : {0u, 1u, 1515u, 3u * 1024 * 1024 + 7}) {
        const std::string name = "up" + std::to_string(size) + ".bin";
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        ASSERT_TRUE(Store(name, bytes)) << client.ErrorMessage << "\n" << client.Transcript() << server->Log();
        EXPECT_TRUE(server->ReadFile(name) == bytes) << name;
    }
    client.LocalFileName = local.Path("listing");
    ASSERT_TRUE(client.ListDirSync()) << client.Transcript() << server->Log();
    // 3145735 is 3 * 1024 * 1024 + 7, the last size of the loop above; change the two together.
    EXPECT_NE(local.Read("listing").find("up3145735.bin"), std::string::npos) << local.Read("listing");
}

INSTANTIATE_TEST_SUITE_P(ActiveAndPassive, PureFtpdTransfers,
                         ::testing::Combine(::testing::Values(Server::PureFtpd), ::testing::Bool()), CaseName);

// What the client does with certificates that do not verify.
struct CertificateCase {
    const char* name;
    // A function, not a reference, so that Pki() is called when the test runs and not while the
    // list of cases is built.
    const testsupport::TestCertificate& (*served)();
    // A part of the expected error message, found anywhere in it.
    const char* problem;
};

// Not built on RealServerSession's log-in fixture above, whose SetUp demands a log-in that
// succeeds; here it has to fail.
class TlsCertificateTrust : public ::testing::TestWithParam<CertificateCase> {};

TEST_P(TlsCertificateTrust, RefusesBeforeTheUserNameAndNamesTheProblem) {
    const auto server = StartTlsServer(Server::Vsftpd, GetParam().served());
    ProbeClient client;
    PointAt(client, *server, Server::Vsftpd);
    ASSERT_FALSE(client.LogInSync());
    EXPECT_EQ(client.View().StepError, 500);
    EXPECT_NE(client.ErrorMessage.find(GetParam().problem), std::string::npos) << client.ErrorMessage;
    EXPECT_FALSE(client.LoggedStartingWith("> USER")) << client.Transcript();
    // The refused certificate stays readable after the failure, which is what lets a user look at
    // it and choose to trust it.
    EXPECT_FALSE(client.TlsPeerCertificate.fingerprint.empty());
    EXPECT_FALSE(client.ControlConnectionOpen());
}

// The lambdas need their written return type: without it they would return a copy and not convert
// to the function pointer in CertificateCase.
INSTANTIATE_TEST_SUITE_P(
    Vsftpd, TlsCertificateTrust,
    ::testing::Values(CertificateCase{"Expired", []() -> const testsupport::TestCertificate& { return Pki().expired; },
                                      "has expired"},
                      CertificateCase{"WrongHostName",
                                      []() -> const testsupport::TestCertificate& { return Pki().otherHost; },
                                      "another host name"},
                      CertificateCase{"SelfSigned",
                                      []() -> const testsupport::TestCertificate& { return Pki().selfSigned; },
                                      "self-signed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TlsTrustedByTheUser, SelfSignedCertificateWorksOnceTrustedAndIsRefusedOnceChanged) {
    auto server = StartTlsServer(Server::Vsftpd, Pki().selfSigned);
    ProbeClient client;
    PointAt(client, *server, Server::Vsftpd);
    // This failure is needed: it fills in TlsPeerCertificate, whose fingerprint the next line
    // takes over as the user's consent.
    ASSERT_FALSE(client.LogInSync());
    client.TlsTrustedFingerprint = client.TlsPeerCertificate.fingerprint;
    client.PassiveMode = true;
    ASSERT_TRUE(client.LogInSync()) << client.Transcript();
    EXPECT_TRUE(LoggedTlsLine(client, "certificate trusted by you")) << client.Transcript();
    LocalFolder local;
    client.LocalFileName = local.Write("local.bin", "trusted");
    client.HostFileName = "trusted.bin";
    ASSERT_TRUE(client.StoreFileSync()) << client.Transcript() << server->Log();
    EXPECT_EQ(server->ReadFile("trusted.bin"), "trusted");
    ASSERT_TRUE(client.QuitSync());

    // The new server starts before the assignment destroys the old one, so it cannot count on the
    // same port and the client's has to be set again. The trusted fingerprint is still that of the
    // first certificate.
    server = StartTlsServer(Server::Vsftpd, Pki().selfSignedNew);
    client.Port = std::to_string(server->Port());
    ASSERT_FALSE(client.LogInSync());
    EXPECT_NE(client.TlsPeerCertificate.fingerprint, client.TlsTrustedFingerprint);
    EXPECT_NE(client.ErrorMessage.find("self-signed"), std::string::npos) << client.ErrorMessage;
    EXPECT_FALSE(client.ControlConnectionOpen());
}

TEST(TlsAgainstAPlainServer, RequireTlsSendsNoUserName) {
    const auto server = testsupport::StartPyftpdlib();
    ProbeClient client;
    PointAt(client, *server, Server::Pyftpdlib);
    ASSERT_FALSE(client.LogInSync());
    // Shows that the log-in ended because TLS was asked for and not granted, rather than before
    // the question.
    EXPECT_TRUE(client.Logged("> AUTH TLS")) << client.Transcript();
    EXPECT_FALSE(client.LoggedStartingWith("> USER")) << client.Transcript();
    EXPECT_FALSE(client.ControlConnectionOpen());
}

TEST(TlsAgainstAPlainServer, WhenOfferedAsksAndSendsThePasswordOnlyAfterYes) {
    const auto server = testsupport::StartPyftpdlib();
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        ProbeClient client;
        PointAt(client, *server, Server::Pyftpdlib);
        // Must follow PointAt, which sets ftpTlsRequired, a mode that ends the log-in without
        // asking.
        client.TlsMode = ftpTlsWhenOffered;
        int asked = 0;
        client.OnTlsRefused = [&](TCustomFtpCli&, bool& agreed) {
            ++asked;
            // Checked inside the handler because after a yes the log does hold USER; only at this
            // moment does its absence prove the order.
            EXPECT_FALSE(client.LoggedStartingWith("> USER"));
            agreed = yes;
        };
        EXPECT_EQ(client.LogInSync(), yes) << client.Transcript();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(client.LoggedStartingWith("> PASS"), yes) << client.Transcript();
        EXPECT_FALSE(client.Logged("> PROT P"));
        // After a no the log-in has failed and there is no session to quit.
        if (yes) {
            EXPECT_TRUE(client.QuitSync());
        }
    }
}

}  // namespace
}  // namespace datatest
