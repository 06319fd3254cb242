// A server of our own over implicit TLS, for what no real server does: a data
// connection that ends without close_notify, which must fail the transfer.

#include "tests/ftp/data_fixture.h"
#include "tests/support/tls/test_pki.h"
#include "tests/support/tls/tls_peer.h"

#include <future>
#include <map>

namespace datatest {
namespace {

using testsupport::Pki;
using testsupport::TlsPeerConnection;
using testsupport::TlsPeerListener;

// Plays an implicit TLS server on a second thread and checks that a listing cut off without
// close_notify fails although the server answers 226. PasvReply tells the client the data
// listener's port as two bytes: 50000 becomes 195,80, since 195 * 256 + 80 = 50000.
std::string PasvReply(std::uint16_t port) {
    return "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256) +
           ")";
}

TEST(TlsScriptedData, ListingCutShortWithoutCloseNotifyIsAFailedTransfer) {
    TlsPeerListener control(Pki().good);
    TlsPeerListener data(Pki().good);
    const std::map<std::string, std::string> replies = {{"USER", "331 Password"},         {"PASS", "230 In"},
                                                        {"PBSZ", "200 PBSZ=0"},           {"PROT", "200 Private"},
                                                        {"PASV", PasvReply(data.Port())}, {"QUIT", "221 Bye"}};
    auto server = std::async(std::launch::async, [&] {
        TlsPeerConnection c = control.Accept();
        if (!c.Handshake()) return;
        c.Write("220 Scripted\r\n");
        for (std::string line = c.ReadLine(); !line.empty(); line = c.ReadLine()) {
            const std::string verb = line.substr(0, line.find(' '));
            if (verb != "LIST") {
                // A verb without an entry makes at() throw; the future keeps the exception and
                // server.get() rethrows it in the test.
                c.Write(replies.at(verb) + "\r\n");
                continue;
            }
            c.Write("150 Listing\r\n");
            TlsPeerConnection d = data.Accept();
            if (d.Handshake()) d.Write("-rw-r--r-- 1 ftp ftp 5 Dec 21 01:00 a.txt\r\n");
            // The whole line has been sent by now, so the missing close_notify is the only sign
            // that the listing may be incomplete.
            d.CloseWithoutNotify();
            c.Write("226 Done\r\n");
        }
    });
    ProbeClient client;
    client.Port = control.PortText();
    client.UserName = "dravik";
    client.PassWord = "secret";
    client.TlsMode = ftpTlsImplicit;
    client.TlsTrustStore = net::TlsTrustStore::FromCaFile(Pki().caCertificate);
    client.PassiveMode = true;
    ASSERT_TRUE(client.LogInSync()) << client.Transcript();
    LocalFolder local;
    client.LocalFileName = local.Path("listing");
    EXPECT_FALSE(client.ListDirSync()) << client.Transcript();
    EXPECT_NE(client.View().StepError, 0);
    // Only the transfer failed: the control connection must still carry QUIT and its reply.
    EXPECT_TRUE(client.QuitSync()) << client.Transcript();
    // Waits for the server thread, which ends once ReadLine returns an empty line.
    server.get();
}

}  // namespace
}  // namespace datatest
