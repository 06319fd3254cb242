#include "tests/ssh/store_session.h"

namespace ssh {
namespace {

using transfer::FailureOrigin;

// What the session settles on is the client's first choice the server also
// offers; a server offering only weak methods gets no connection at all.
TEST(SshMethods, TheFastestStrongMethodsTheServerOffersAreTakenWeakOnesRefused) {
    struct Case {
        const char* serverOffers;  // sshd_config lines
        std::string security;      // the cipher in the store's security text; empty: refused
    };
    const Case cases[] = {
        {"", "SSH, aes128-ctr,"},
        {"Ciphers aes256-ctr,aes192-ctr,aes128-ctr\n", "SSH, aes128-ctr,"},
        {"Ciphers aes256-ctr\nMACs hmac-sha2-512\n", "SSH, aes256-ctr,"},
        {"MACs hmac-sha2-256\n", "SSH, aes128-ctr,"},
        {"MACs hmac-sha1\n", "SSH, aes128-ctr,"},
        {"Ciphers aes128-cbc,aes256-cbc\n", ""},
        {"Ciphers 3des-cbc\n", ""},
        {"MACs hmac-md5,hmac-md5-96\n", ""},
        {"MACs hmac-sha1-96\n", ""},
        {"KexAlgorithms diffie-hellman-group14-sha256\n", "SSH, aes128-ctr,"},
        {"KexAlgorithms diffie-hellman-group1-sha1\n", ""},
        {"KexAlgorithms diffie-hellman-group-exchange-sha1\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverOffers);
        testsupport::SshdOptions options;
        options.extraConfiguration = c.serverOffers;
        const auto server = testsupport::StartSshd(options);
        SftpStoreConfig config = ConfigFor(*server);
        config.identityFiles = {server->ClientKey()};
        StoreSession session(config);
        session.trustAnswer = true;
        const auto outcome = session.Connect();
        if (c.security.empty()) {
            EXPECT_EQ(outcome.origin, FailureOrigin::Tls) << outcome.text << "\n" << session.Log();
            EXPECT_EQ(outcome.text.rfind("The SSH handshake failed", 0), 0u) << outcome.text;
            EXPECT_FALSE(session.Logged("Logged in")) << session.Log();
        } else {
            ASSERT_TRUE(outcome.Succeeded()) << outcome.text << "\n" << session.Log();
            EXPECT_EQ(session.store.Security().rfind(c.security, 0), 0u) << session.store.Security();
        }
    }
}

}  // namespace
}  // namespace ssh
