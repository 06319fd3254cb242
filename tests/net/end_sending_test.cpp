// EndSending: the end of a sender's stream reported as orderly only once the
// peer has it all and has ended the connection in order itself.

#include "net/socket_errors.h"
#include "net/wsocket.h"
#include "tests/net/loopback.h"
#include "tests/support/tls/test_pki.h"
#include "tests/support/tls/tls_peer.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace net {
namespace {

using net_test::PatternBytes;
using net_test::PlainListener;
using net_test::UniqueFd;
using net_test::WaitUntil;
using testsupport::Pki;
using testsupport::TlsPeerConnection;
using testsupport::TlsPeerListener;

// More than the system buffers of both ends hold while the peer does not read.
const std::string& Payload() {
    static const std::string bytes = PatternBytes(4 * 1024 * 1024 + 11);
    return bytes;
}

// A socket that sends the payload and ends its side at once, recording what
// the peer sends back and how the connection ended.
struct EndingSender {
    EndingSender() {
        socket.OnDataAvailable = [this](TWSocket* s, std::uint16_t) {
            char buffer[4096];
            const std::ptrdiff_t n = s->Receive(buffer, sizeof buffer);
            if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
        };
        socket.OnDataSent = [this](TWSocket*, std::uint16_t) { ++dataSent; };
        socket.OnSessionClosed = [this](TWSocket* s, std::uint16_t e) {
            closes.push_back(e);
            unacknowledged = s->UnacknowledgedAtEnd();
        };
    }
    void SendAndEnd() {
        ASSERT_EQ(socket.Send(Payload().data(), Payload().size()), static_cast<std::ptrdiff_t>(Payload().size()));
        ASSERT_TRUE(socket.EndSending());
    }
    bool WaitForClose() {
        return WaitUntil([this] { return !closes.empty(); });
    }

    TWSocket socket;
    std::string received;
    int dataSent = 0;
    std::vector<std::uint16_t> closes;
    std::size_t unacknowledged = 0;
};

struct PeerBehaviour {
    const char* name;
    // Plays the peer on a thread of its own and returns what it read; the
    // connection stays open after it unless it ends it.
    std::string (*play)(UniqueFd& peer);
    std::uint16_t error;
    bool mostUnacknowledged;  // most of the payload never reached the peer, and that is known
};

std::string ReadSome(int fd) {
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_WAITALL);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string ReadsAllAnswersAndCloses(UniqueFd& peer) {
    std::string got = net_test::ReadToEnd(peer.Get());
    net_test::WriteAll(peer.Get(), "226 Transfer complete\r\n");
    peer = UniqueFd();
    return got;
}

std::string ReadsPartThenCloses(UniqueFd& peer) {
    std::string got = ReadSome(peer.Get());
    peer = UniqueFd();  // a close over unread data resets
    return got;
}

std::string ReadsPartThenResets(UniqueFd& peer) {
    std::string got = ReadSome(peer.Get());
    net_test::CloseWithReset(std::move(peer));
    return got;
}

// An orderly end of its side, with the data left unread and unacknowledged.
std::string EndsWithoutReading(UniqueFd& peer) {
    ::shutdown(peer.Get(), SHUT_WR);
    return {};
}

void PrintTo(const PeerBehaviour& behaviour, std::ostream* out) {
    *out << behaviour.name;
}

class EndSendingPlain : public testing::TestWithParam<PeerBehaviour> {};

INSTANTIATE_TEST_SUITE_P(
    Peers, EndSendingPlain,
    testing::Values(PeerBehaviour{"ReadsAllAnswersAndCloses", ReadsAllAnswersAndCloses, 0, false},
                    PeerBehaviour{"ReadsPartThenCloses", ReadsPartThenCloses, WSAECONNRESET, false},
                    PeerBehaviour{"ReadsPartThenResets", ReadsPartThenResets, WSAECONNRESET, false},
                    PeerBehaviour{"EndsWithoutReading", EndsWithoutReading, WSAECONNABORTED, true}),
    [](const testing::TestParamInfo<PeerBehaviour>& info) { return info.param.name; });

TEST_P(EndSendingPlain, TheEndIsOrderlyOnlyWhenThePeerHadEveryByte) {
    PlainListener listener;
    EndingSender sender;
    UniqueFd peer = net_test::ConnectSocket(sender.socket, listener);
    sender.SendAndEnd();
    auto played = std::async(std::launch::async, GetParam().play, std::ref(peer));
    const bool closed = sender.WaitForClose();
    const std::string got = played.get();
    ASSERT_TRUE(closed);
    EXPECT_EQ(sender.closes, std::vector<std::uint16_t>{GetParam().error});
    EXPECT_EQ(sender.dataSent, 0) << "the end of the connection reports, not OnDataSent";
    if (GetParam().error == 0) {
        EXPECT_TRUE(got == Payload()) << got.size() << " of " << Payload().size() << " bytes";
        EXPECT_EQ(sender.received, "226 Transfer complete\r\n") << "the peer is still heard after our end";
        EXPECT_EQ(sender.unacknowledged, 0u);
    }
    if (GetParam().mostUnacknowledged) {
        EXPECT_GT(sender.unacknowledged, Payload().size() / 2);
        EXPECT_LE(sender.unacknowledged, Payload().size());
    }
}

TEST(EndSending, RefusesSendsAfterwardsAndNeedsAConnection) {
    TWSocket unconnected;
    EXPECT_FALSE(unconnected.EndSending());
    EXPECT_EQ(unconnected.LastError(), WSAENOTCONN);

    PlainListener listener;
    EndingSender sender;
    UniqueFd peer = net_test::ConnectSocket(sender.socket, listener);
    ASSERT_EQ(sender.socket.SendStr("STOR"), 4);
    ASSERT_TRUE(sender.socket.EndSending());
    EXPECT_TRUE(sender.socket.EndSending()) << "a second call changes nothing";
    EXPECT_EQ(sender.socket.SendStr("more"), -1);
    EXPECT_EQ(sender.socket.LastError(), WSAESHUTDOWN);
    EXPECT_EQ(net_test::ReadToEnd(peer.Get()), "STOR");
    peer = UniqueFd();
    ASSERT_TRUE(sender.WaitForClose());
    EXPECT_EQ(sender.closes, std::vector<std::uint16_t>{0});
    EXPECT_EQ(sender.dataSent, 0);
}

// Everything was handed to the system and our FIN queued behind it: the
// peer's orderly end then still finds most of it unacknowledged there.
TEST(EndSending, PeerEndWithBytesUnacknowledgedIsNoOrderlyEnd) {
    PlainListener listener;
    EndingSender sender;
    UniqueFd peer = net_test::ConnectSocket(sender.socket, listener);
    const std::string bytes = PatternBytes(1024 * 1024);
    bool handedOver = false;
    sender.socket.OnDataSent = [&](TWSocket* s, std::uint16_t) {
        handedOver = true;
        EXPECT_TRUE(s->EndSending());
    };
    ASSERT_EQ(sender.socket.Send(bytes.data(), bytes.size()), static_cast<std::ptrdiff_t>(bytes.size()));
    ASSERT_TRUE(WaitUntil([&] { return handedOver; }));
    ::shutdown(peer.Get(), SHUT_WR);
    ASSERT_TRUE(sender.WaitForClose());
    EXPECT_EQ(sender.closes, std::vector<std::uint16_t>{WSAECONNABORTED});
    EXPECT_GT(sender.unacknowledged, 0u);
    EXPECT_LT(sender.unacknowledged, bytes.size());
}

// Over TLS our end is close_notify before the FIN; the peer's close_notify
// alone does not end the wait, its TCP end does.
struct TlsEnding {
    const char* name;
    int maxVersion;
    bool peerReadsAll;
};

class EndSendingTls : public testing::TestWithParam<TlsEnding> {};

INSTANTIATE_TEST_SUITE_P(Tls, EndSendingTls,
                         testing::Values(TlsEnding{"Tls12ReadsAll", TLS1_2_VERSION, true},
                                         TlsEnding{"Tls13ReadsAll", TLS1_3_VERSION, true},
                                         TlsEnding{"Tls13ReadsPart", TLS1_3_VERSION, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EndSendingTls, TheEndIsOrderlyOnlyWhenThePeerHadEveryByte) {
    TlsPeerListener listener(Pki().good, GetParam().maxVersion);
    const bool readsAll = GetParam().peerReadsAll;
    auto peer = std::async(std::launch::async, [&listener, readsAll] {
        TlsPeerConnection c = listener.Accept();
        if (!c.Handshake()) return TlsPeerConnection::Received{};
        if (!readsAll) {
            TlsPeerConnection::Received part{c.ReadLine(), false};
            c.CloseOrderly();  // close_notify, then a close over unread data: a reset
            return part;
        }
        TlsPeerConnection::Received all = c.ReadToEnd();
        c.CloseOrderly();
        return all;
    });
    EndingSender sender;
    TlsClientSettings settings;
    settings.hostName = "127.0.0.1";
    settings.trust = TlsTrustStore::FromCaFile(Pki().caCertificate);
    sender.socket.OnSessionConnected = [&](TWSocket* s, std::uint16_t e) {
        ASSERT_EQ(e, 0);
        s->StartTls(settings);
        // Queued before the handshake: our end waits for it and for the data.
        s->SendStr("first line\r\n");
        sender.SendAndEnd();
    };
    sender.socket.SetAddr("127.0.0.1");
    sender.socket.SetPort(listener.PortText());
    sender.socket.Connect();
    ASSERT_TRUE(sender.WaitForClose()) << sender.socket.TlsErrorText();
    const TlsPeerConnection::Received got = peer.get();
    ASSERT_EQ(sender.closes.size(), 1u);
    if (readsAll) {
        EXPECT_EQ(sender.closes[0], 0) << sender.socket.TlsErrorText();
        EXPECT_TRUE(got.bytes == "first line\r\n" + Payload()) << got.bytes.size() << " bytes arrived";
        EXPECT_TRUE(got.closeNotify);
        EXPECT_EQ(sender.unacknowledged, 0u);
    } else {
        EXPECT_NE(sender.closes[0], 0);
        EXPECT_EQ(got.bytes, "first line");
    }
}

}  // namespace
}  // namespace net
