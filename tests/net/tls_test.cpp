/*
 * Runs the TLS side of TWSocket as a client against a TLS peer in the same process. The peer's
 * blocking calls run on a thread of their own, while the test's thread turns the event loop until
 * the client's log ends with "closed". The client's handlers start TLS and copy out what the
 * session tells, so that a test can compare it after the close. A peer's future is read only once
 * the client has closed or seen the close, since get() blocks without turning the event loop and
 * the peer may be waiting for the client.
 */
#include "net/socket_errors.h"
#include "net/tls_session.h"
#include "net/wsocket.h"
#include "tests/net/loopback.h"
#include "tests/support/tls/test_pki.h"
#include "tests/support/tls/tls_peer.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <future>
#include <string>
#include <utility>
#include <vector>

namespace net {
namespace {

using net_test::PatternBytes;
using net_test::WaitUntil;
using testsupport::Pki;
using testsupport::TestCertificate;
using testsupport::TlsPeerConnection;
using testsupport::TlsPeerListener;

using EventLog = std::vector<std::pair<std::string, std::uint16_t>>;

// The CA file is read at the first call, and later calls share that one store.
std::shared_ptr<const TlsTrustStore> PrivateCa() {
    static const auto store = TlsTrustStore::FromCaFile(Pki().caCertificate);
    return store;
}

// The host name is the address ConnectTo uses, so the peer's certificate has to be valid for
// 127.0.0.1. Tests that need another name, a session to resume or another kind of trust start from
// these settings and change a field.
TlsClientSettings TrustingTheTestCa() {
    TlsClientSettings settings;
    settings.hostName = "127.0.0.1";
    settings.trust = PrivateCa();
    return settings;
}

// A client socket that records its events and collects what it receives.
struct TlsClient {
    // The handlers capture this, so a client has to stay where it was built while its socket can
    // still report events. The settings are kept as a member because StartTls runs later, from the
    // connection event. A test may replace a handler before it connects, but then has to do that
    // handler's logging itself.
    explicit TlsClient(TlsClientSettings tls = TrustingTheTestCa()) : settings(std::move(tls)) {
        socket.OnSessionConnected = [this](TWSocket* s, std::uint16_t e) {
            log.emplace_back("connected", e);
            if (e == 0) s->StartTls(settings);
        };
        socket.OnTlsHandshakeDone = [this](TWSocket* s, std::uint16_t e) {
            log.emplace_back("tls", e);
            if (s->Tls()) {
                // Copied even when e is not 0, so that the certificate tests can look at a
                // certificate that was refused; info keeps its defaults in that case.
                certificate = s->Tls()->PeerCertificate();
                if (e == 0) info = s->Tls()->Info();
            }
        };
        socket.OnDataAvailable = [this](TWSocket* s, std::uint16_t) {
            // One read for each event: the 300'000 bytes of the TlsEndings test need at least 74
            // events.
            char buffer[4096];
            const std::ptrdiff_t n = s->Receive(buffer, sizeof buffer);
            if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
            // A TLS 1.3 server sends its session tickets after the handshake, so the session is
            // asked for when data has arrived and not in OnTlsHandshakeDone. The resumption tests
            // have their server write a line for this reason.
            if (n > 0 && s->Tls()) resumption = s->Tls()->Resumption();
        };
        socket.OnSessionClosed = [this](TWSocket*, std::uint16_t e) { log.emplace_back("closed", e); };
    }

    void ConnectTo(const TlsPeerListener& peer) {
        socket.SetAddr("127.0.0.1");
        socket.SetPort(peer.PortText());
        socket.Connect();
    }

    bool WaitForClose() {
        // Looks at the last entry alone, so an event logged after "closed" would keep this from
        // returning true.
        return WaitUntil([this] { return !log.empty() && log.back().first == "closed"; });
    }

    TlsClientSettings settings;
    TWSocket socket;
    EventLog log;
    std::string received;
    TlsCertificate certificate;
    TlsConnectionInfo info;
    std::shared_ptr<const TlsResumption> resumption;
};

// Runs the peer's side of one connection on a thread of its own.
template <typename Work>
auto Serve(TlsPeerListener& listener, Work work) {
    // The listener is captured by reference and must outlive the thread. Declaring the future
    // after the listener ensures this even when an ASSERT leaves the test early: the future is
    // destroyed first, and the destructor of a future from std::async waits for its thread.
    return std::async(std::launch::async, [&listener, work] {
        TlsPeerConnection connection = listener.Accept();
        return work(connection);
    });
}

// max goes to the peer's listener alone; the client's settings are the same for both versions, and
// protocol is the name its Info() must then give.
struct Version {
    const char* name;
    int max;
    const char* protocol;
};

class TlsVersions : public ::testing::TestWithParam<Version> {};

INSTANTIATE_TEST_SUITE_P(Tls, TlsVersions,
                         ::testing::Values(Version{"Tls12", TLS1_2_VERSION, "TLS 1.2"},
                                           Version{"Tls13", TLS1_3_VERSION, "TLS 1.3"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The 3145735 bytes go as 48 chunks of 65536 and a last one of 7. Each OnDataSent sends the next
// chunk, and the one after the last chunk finds sent equal to the size and closes. The close
// follows straight on the last data, so the peer checks both that every byte arrived and that
// close_notify came behind them.
TEST_P(TlsVersions, SendsEverythingThenCloseNotifyBeforeTheClose) {
    TlsPeerListener listener(Pki().good, GetParam().max);
    auto peer = Serve(
        listener, [](TlsPeerConnection& c) { return c.Handshake() ? c.ReadToEnd() : TlsPeerConnection::Received{}; });
    const std::string bytes = PatternBytes(3 * 1024 * 1024 + 7);
    constexpr std::size_t kChunk = 65536;
    std::size_t sent = 0;
    TlsClient client;
    auto sendNext = [&](TWSocket* s) {
        if (sent == bytes.size()) {
            s->Close();
            return;
        }
        const std::size_t n = std::min(kChunk, bytes.size() - sent);
        ASSERT_EQ(s->Send(bytes.data() + sent, n), static_cast<std::ptrdiff_t>(n));
        sent += n;
    };
    // The first chunk goes before the handshake has even started.
    client.socket.OnSessionConnected = [&](TWSocket* s, std::uint16_t e) {
        client.log.emplace_back("connected", e);
        // This handler replaces the one TlsClient set, so it starts TLS itself. StartTls has to
        // come before the first Send, or the chunk would go out unencrypted.
        s->StartTls(client.settings);
        sendNext(s);
    };
    client.socket.OnDataSent = [&](TWSocket* s, std::uint16_t) { sendNext(s); };
    client.ConnectTo(listener);
    ASSERT_TRUE(client.WaitForClose());
    EXPECT_EQ(client.log, (EventLog{{"connected", 0}, {"tls", 0}, {"closed", 0}})) << client.socket.TlsErrorText();
    EXPECT_EQ(client.info.protocol, GetParam().protocol);
    EXPECT_FALSE(client.info.cipher.empty());
    EXPECT_EQ(client.info.trust, TlsTrust::verified);
    EXPECT_FALSE(client.info.resumed);
    const TlsPeerConnection::Received got = peer.get();
    EXPECT_TRUE(got.bytes == bytes) << got.bytes.size() << " of " << bytes.size() << " bytes arrived";
    EXPECT_TRUE(got.closeNotify);
}

TEST_P(TlsVersions, DataConnectionsResumeTheFirstConnectionsSession) {
    TlsPeerListener listener(Pki().good, GetParam().max);
    // The first connection stays open, as a control connection does.
    auto control = Serve(listener, [](TlsPeerConnection& c) {
        if (!c.Handshake()) return false;
        // Brings about the client's OnDataAvailable, in which the resumption is picked up.
        c.Write("220 ready\r\n");
        // Holds this connection open until the client closes it, so control.get() would block if
        // it were called before first.socket.Close().
        c.ReadToEnd();
        return c.Reused();
    });
    TlsClient first;
    first.ConnectTo(listener);
    ASSERT_TRUE(WaitUntil([&] { return first.resumption != nullptr; })) << "no session to resume";
    // Both rounds offer the session of the first connection, not one from the round before, so a
    // single session has to serve more than once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto data = Serve(listener, [](TlsPeerConnection& c) {
            const bool ok = c.Handshake();
            c.CloseOrderly();
            return ok && c.Reused();
        });
        TlsClientSettings settings = TrustingTheTestCa();
        settings.resume = first.resumption;
        TlsClient second(settings);
        second.ConnectTo(listener);
        ASSERT_TRUE(second.WaitForClose());
        EXPECT_EQ(second.log, (EventLog{{"connected", 0}, {"tls", 0}, {"closed", 0}}));
        EXPECT_TRUE(second.info.resumed);
        EXPECT_EQ(second.info.trust, TlsTrust::verified);
        EXPECT_TRUE(data.get()) << "the server did not see a resumed session";
    }
    first.socket.Close();
    // False is expected: the first connection had no session to offer, so its handshake was a full
    // one.
    EXPECT_FALSE(control.get());
}

// A server that takes another group than the client's first: the control
// connection's handshake needs a HelloRetryRequest, the resumptions do not.
TEST(Tls, AResumptionOffersTheGroupTheServerAgreedOnFirst) {
    TlsPeerListener listener(Pki().good, TLS1_3_VERSION, "P-256");
    auto control = Serve(listener, [](TlsPeerConnection& c) {
        if (!c.Handshake()) return 0;
        c.Write("220 ready\r\n");
        c.ReadToEnd();
        return c.ClientHellos();
    });
    TlsClient first;
    first.ConnectTo(listener);
    ASSERT_TRUE(WaitUntil([&] { return first.resumption != nullptr; })) << "no session to resume";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto data = Serve(listener, [](TlsPeerConnection& c) {
            const bool ok = c.Handshake() && c.Reused();
            c.CloseOrderly();
            // One number answers both questions: 0 when the handshake failed or was not resumed, 1
            // when it was resumed at the first ClientHello, 2 when it was resumed after a
            // HelloRetryRequest.
            return ok ? c.ClientHellos() : 0;
        });
        TlsClientSettings settings = TrustingTheTestCa();
        settings.resume = first.resumption;
        TlsClient second(settings);
        second.ConnectTo(listener);
        ASSERT_TRUE(second.WaitForClose());
        EXPECT_EQ(second.log, (EventLog{{"connected", 0}, {"tls", 0}, {"closed", 0}}));
        EXPECT_EQ(data.get(), 1) << "a resumption that was not, or one that needed a HelloRetryRequest";
    }
    first.socket.Close();
    // The second ClientHello answers the HelloRetryRequest. This shows that the server does refuse
    // the client's first choice; without it, the 1 expected in the rounds above would prove
    // nothing about the group.
    EXPECT_EQ(control.get(), 2);
}

struct ServerNameCase {
    const char* name;
    const char* hostName;
    const char* sentName;  // the SNI the server sees; empty for none
};

class TlsServerNames : public ::testing::TestWithParam<ServerNameCase> {};

INSTANTIATE_TEST_SUITE_P(Tls, TlsServerNames,
                         ::testing::Values(ServerNameCase{"HostName", "localhost", "localhost"},
                                           ServerNameCase{"DottedIPv4", "127.0.0.1", ""},
                                           ServerNameCase{"IPv6Literal", "::1", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// RFC 6066, section 3: an address is never a server name; the certificate
// is still checked against it.
TEST_P(TlsServerNames, SendsOnlyAHostNameAsTheServerName) {
    TlsPeerListener listener(Pki().good);
    auto peer = Serve(listener, [](TlsPeerConnection& c) {
        const bool ok = c.Handshake();
        if (ok) c.CloseOrderly();
        // A failure travels in the same string as the name, with a prefix no expected name has, so
        // the comparison below fails and shows the reason.
        return ok ? c.ServerName() : "handshake: " + c.ErrorText();
    });
    TlsClientSettings settings = TrustingTheTestCa();
    // Changes the name that is sent and checked, not the address: ConnectTo still goes to
    // 127.0.0.1.
    settings.hostName = GetParam().hostName;
    TlsClient client(settings);
    client.ConnectTo(listener);
    ASSERT_TRUE(client.WaitForClose());
    EXPECT_EQ(client.log, (EventLog{{"connected", 0}, {"tls", 0}, {"closed", 0}})) << client.socket.TlsErrorText();
    EXPECT_EQ(peer.get(), GetParam().sentName);
}

// The two ways a peer can stop. Without close_notify a TLS client cannot tell a finished stream
// from a truncated one, so that ending has to be reported as an error even though every byte
// arrived.
struct Ending {
    const char* name;
    void (*end)(TlsPeerConnection&);
    std::uint16_t error;
};

class TlsEndings : public ::testing::TestWithParam<Ending> {};

INSTANTIATE_TEST_SUITE_P(Tls, TlsEndings,
                         ::testing::Values(Ending{"WithCloseNotify", [](TlsPeerConnection& c) { c.CloseOrderly(); }, 0},
                                           Ending{"CutShort", [](TlsPeerConnection& c) { c.CloseWithoutNotify(); },
                                                  TLS_E_CUT_SHORT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TlsEndings, DeliversEveryByteThenReportsHowThePeerEnded) {
    TlsPeerListener listener(Pki().good);
    const std::string bytes = PatternBytes(300'000);
    auto peer = Serve(listener, [&bytes](TlsPeerConnection& c) {
        if (!c.Handshake()) return;
        c.Write(bytes);
        GetParam().end(c);
    });
    TlsClient client;
    client.ConnectTo(listener);
    ASSERT_TRUE(client.WaitForClose());
    // Also rethrows here whatever the peer's thread threw.
    peer.get();
    EXPECT_EQ(client.log, (EventLog{{"connected", 0}, {"tls", 0}, {"closed", GetParam().error}}));
    EXPECT_TRUE(client.received == bytes) << client.received.size() << " of " << bytes.size() << " bytes";
}

// One certificate served to the client and the outcome expected. trustedFingerprintOf works as a
// switch: when it is set, the fingerprint of selfSigned is the trusted one. trust is compared only
// where problem is nullptr, so the refused cases leave it as {}.
struct CertificateCase {
    const char* name;
    const TestCertificate& (*served)();
    const char* trustedFingerprintOf;  // a PEM file the user trusted, or nullptr
    bool systemStore;
    std::uint16_t error;
    const char* problem;  // in TlsErrorText, or nullptr when accepted
    TlsTrust trust;
};

// These are functions so that the table of cases can hold pointers to them, and Pki() is called
// when a test runs and not while the parameters are built.
const TestCertificate& Good() {
    return Pki().good;
}
const TestCertificate& Expired() {
    return Pki().expired;
}
const TestCertificate& OtherHost() {
    return Pki().otherHost;
}
const TestCertificate& SelfSigned() {
    return Pki().selfSigned;
}
const TestCertificate& SelfSignedNew() {
    return Pki().selfSignedNew;
}

class TlsCertificates : public ::testing::TestWithParam<CertificateCase> {};

// UnknownIssuer serves the same certificate as the first case and differs only in the trust store.
// In the last case the fingerprint of selfSigned is trusted but selfSignedNew is served, so the
// user's trust must not carry over to the new certificate.
INSTANTIATE_TEST_SUITE_P(
    Tls, TlsCertificates,
    ::testing::Values(
        CertificateCase{"SignedByTheTrustedCa", Good, nullptr, false, 0, nullptr, TlsTrust::verified},
        CertificateCase{"Expired", Expired, nullptr, false, TLS_E_UNTRUSTED, "the certificate has expired", {}},
        CertificateCase{"WrongHostName",
                        OtherHost,
                        nullptr,
                        false,
                        TLS_E_UNTRUSTED,
                        "the certificate is for another host name",
                        {}},
        CertificateCase{
            "UnknownIssuer", Good, nullptr, true, TLS_E_UNTRUSTED, "the certificate's issuer is unknown", {}},
        CertificateCase{
            "SelfSigned", SelfSigned, nullptr, false, TLS_E_UNTRUSTED, "the certificate is self-signed", {}},
        CertificateCase{"SelfSignedTrustedByTheUser", SelfSigned, "self-signed", false, 0, nullptr,
                        TlsTrust::trustedByUser},
        CertificateCase{"ChangedAfterTheUserTrustedTheOldOne",
                        SelfSignedNew,
                        "self-signed",
                        false,
                        TLS_E_UNTRUSTED,
                        "the certificate is self-signed",
                        {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(TlsCertificates, AcceptsOnlyWhatVerifiesOrWhatTheUserTrusted) {
    const CertificateCase& c = GetParam();
    TlsPeerListener listener(c.served());
    auto peer = Serve(listener, [](TlsPeerConnection& p) {
        const bool ok = p.Handshake();
        if (ok) p.CloseOrderly();
        return ok;
    });
    TlsClientSettings settings = TrustingTheTestCa();
    // Without the test CA in the settings, the good certificate has no issuer the client knows.
    if (c.systemStore) settings.trust = nullptr;
    if (c.trustedFingerprintOf)
        settings.trustedFingerprint = testsupport::Sha256FingerprintOf(Pki().selfSigned.certificate);
    TlsClient client(settings);
    client.ConnectTo(listener);
    ASSERT_TRUE(client.WaitForClose());
    // A refusal has to reach the peer too: its handshake must fail, not complete and then be
    // dropped.
    EXPECT_EQ(peer.get(), c.error == 0);
    // A refusal is reported twice with the same error, first as the end of the handshake and then
    // as the reason for the close.
    EXPECT_EQ(client.log, (EventLog{{"connected", 0}, {"tls", c.error}, {"closed", c.error}}));
    EXPECT_EQ(client.certificate.fingerprint, testsupport::Sha256FingerprintOf(c.served().certificate));
    EXPECT_NE(client.certificate.subject.find("O=Dravik tests"), std::string::npos) << client.certificate.subject;
    EXPECT_FALSE(client.certificate.validUntil.empty());
    if (c.problem) {
        EXPECT_NE(client.socket.TlsErrorText().find(c.problem), std::string::npos) << client.socket.TlsErrorText();
    } else {
        EXPECT_EQ(client.info.trust, c.trust);
    }
}

// The TCP roles are turned round: the peer connects and the TWSocket accepts, yet the TWSocket is
// still the TLS client, as with a data connection that a server opens to its client.
TEST(Tls, SecuresAnAcceptedConnectionAsTheClient) {
    TlsPeerListener peerSide(Pki().good);
    TWSocket listener;
    listener.SetAddr("127.0.0.1");
    listener.Listen();
    sockaddr_in local{};
    // No port was set, so the one the peer has to connect to is read back from the socket. Listen
    // comes before the peer's thread starts, so that its connection finds a listener.
    ASSERT_TRUE(listener.GetSockName(local));
    auto peer = std::async(std::launch::async, [&] {
        TlsPeerConnection c = peerSide.ConnectTo(ntohs(local.sin_port));
        if (!c.Handshake()) return std::string("handshake: ") + c.ErrorText();
        c.Write("150 listing\r\n");
        c.CloseOrderly();
        return std::string();
    });
    TlsClient client;
    listener.OnSessionAvailable = [&](TWSocket* s, std::uint16_t) {
        // The client takes over the accepted handle and never connects by itself, so TLS is
        // started here and not in OnSessionConnected; the expected log has no "connected" entry
        // for that reason.
        client.socket.Dup(s->Accept());
        client.socket.StartTls(client.settings);
    };
    ASSERT_TRUE(client.WaitForClose());
    EXPECT_EQ(peer.get(), "");
    EXPECT_EQ(client.log, (EventLog{{"tls", 0}, {"closed", 0}}));
    EXPECT_EQ(client.received, "150 listing\r\n");
}

TEST(Tls, StartTlsNeedsAConnectionWithoutTlsYet) {
    TWSocket socket;
    // On a socket that was never connected the refusal is an exception from the call itself, not
    // an event.
    EXPECT_THROW(socket.StartTls(TrustingTheTestCa()), ESocketException);
}

}  // namespace
}  // namespace net
