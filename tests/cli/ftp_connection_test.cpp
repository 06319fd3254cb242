#include "cli/ftp_connection.h"

#include "settings/encryption_settings.h"
#include "tests/platform/core/temporary_config_home.h"

#include <gtest/gtest.h>

namespace {

using Scheme = ftp::TAddressScheme;
using settings::TEncryption;

cli::ConnectionPlan PlanFor(Scheme scheme, std::uint16_t port, TEncryption encryption) {
    cli::ConnectionPlan plan;
    plan.address.scheme = scheme;
    plan.address.host = "ftp.example.org";
    plan.address.port = port;
    plan.encryption = encryption;
    plan.user = "me";
    return plan;
}

struct ClientCase {
    Scheme scheme;
    std::uint16_t port;
    TEncryption encryption;
    std::string clientPort;
    ftp::TFtpTlsMode tlsMode;
};

TEST(FtpConnection, ConfiguresTheClientAsTheWindowDoes) {
    testsupport::TemporaryConfigHome home;
    settings::TrustFingerprint("ftp.example.org", "2121", "AB:CD");
    const ClientCase cases[] = {
        {Scheme::asNone, 0, TEncryption::WhenOffered, "ftp", ftp::ftpTlsWhenOffered},
        {Scheme::asNone, 2121, TEncryption::PlainOnly, "2121", ftp::ftpTlsNone},
        {Scheme::asFtp, 0, TEncryption::Required, "ftp", ftp::ftpTlsRequired},
        {Scheme::asFtpes, 0, TEncryption::Required, "ftp", ftp::ftpTlsRequired},
        {Scheme::asFtps, 0, TEncryption::Required, "990", ftp::ftpTlsImplicit},
    };
    for (const ClientCase& c : cases) {
        SCOPED_TRACE(c.clientPort);
        cli::ConnectionPlan plan = PlanFor(c.scheme, c.port, c.encryption);
        plan.passive = c.port == 0;
        const cli::FtpClientMaking made = cli::MakeFtpClient(plan, "pw");
        ASSERT_TRUE(made.client) << made.mistake;
        EXPECT_EQ(made.client->HostName, "ftp.example.org");
        EXPECT_EQ(made.client->Port, c.clientPort);
        EXPECT_EQ(made.client->UserName, "me");
        EXPECT_EQ(made.client->PassWord, "pw");
        EXPECT_EQ(made.client->PassiveMode, plan.passive);
        EXPECT_EQ(made.client->TlsMode, c.tlsMode);
        EXPECT_EQ(made.client->SendChunkSize, ftp::TCustomFtpCli::kProgramChunkSize);
        EXPECT_EQ(made.client->TlsTrustedFingerprint, c.clientPort == "2121" ? "AB:CD" : "");
    }
}

TEST(FtpConnection, LogsInThroughTheFirewallAsUserAtHost) {
    testsupport::TemporaryConfigHome home;
    cli::ConnectionPlan plan = PlanFor(Scheme::asNone, 2121, TEncryption::WhenOffered);
    plan.useFirewall = true;
    plan.firewallHost = "gate.example.org:2100";
    const cli::FtpClientMaking made = cli::MakeFtpClient(plan, "pw");
    ASSERT_TRUE(made.client) << made.mistake;
    EXPECT_EQ(made.client->HostName, "gate.example.org");
    EXPECT_EQ(made.client->Port, "2100");
    EXPECT_EQ(made.client->UserName, "me@ftp.example.org:2121");

    plan.anonymous = true;
    plan.firewallPort = "2200";
    const cli::FtpClientMaking anonymous = cli::MakeFtpClient(plan, "me@example.org");
    EXPECT_EQ(anonymous.client->Port, "2200");
    EXPECT_EQ(anonymous.client->UserName, "anonymous@ftp.example.org:2121");

    plan.firewallHost = "ftp://gate.example.org";
    EXPECT_EQ(cli::MakeFtpClient(plan, "").mistake,
              "the firewall host 'ftp://gate.example.org' of the Options cannot be used: Type the firewall as host "
              "or host:port.");
    plan.firewallHost = "gate.example.org";
    plan.firewallPort = "70000";
    EXPECT_FALSE(cli::MakeFtpClient(plan, "").client);
}

}  // namespace
