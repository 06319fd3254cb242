/*
 * Builds an FTP client from a connection plan and fills in its settings without connecting. A
 * firewall setting that cannot be used gives a null client and a line saying why, so callers must
 * check the client before using it.
 */
#include "cli/ftp_connection.h"

#include "settings/encryption_settings.h"

#include "platform/core/registry.h"

namespace cli {
namespace {

ftp::TFtpTlsMode TlsModeOf(const ConnectionPlan& connection) {
    if (connection.address.scheme == ftp::TAddressScheme::asFtps) return ftp::ftpTlsImplicit;
    switch (connection.encryption) {
        case settings::TEncryption::Required: return ftp::ftpTlsRequired;
        case settings::TEncryption::PlainOnly: return ftp::ftpTlsNone;
        case settings::TEncryption::WhenOffered: break;
    }
    return ftp::ftpTlsWhenOffered;
}

// The user name as the log-in sends it: anonymous log-ins as "anonymous".
std::string LogInUser(const ConnectionPlan& connection) {
    return connection.anonymous ? "anonymous" : connection.user;
}

}  // namespace

FtpClientMaking MakeFtpClient(const ConnectionPlan& connection, const std::string& password) {
    auto client = std::make_unique<ftp::TCustomFtpCli>();
    if (connection.useFirewall) {
        const ftp::TAddressParse firewall = ftp::ParseServerAddress(connection.firewallHost);
        // A firewall given as a URL does parse, but is refused too; as the parser has no error for
        // it, the message brings its own text.
        if (!firewall.address || firewall.address->IsUrl())
            return {nullptr, "the firewall host '" + connection.firewallHost + "' of the Options cannot be used: " +
                                 (firewall.address ? "Type the firewall as host or host:port." : firewall.error)};
        if (const std::string error = ftp::CheckPortText(connection.firewallPort); !error.empty())
            return {nullptr,
                    "the firewall port '" + connection.firewallPort + "' of the Options cannot be used: " + error};
        // The client connects to the firewall, and the real server's address goes into
        // FirewallUserName. A port setting wins over the port in the host text: "fw:2121" with
        // port "8021" uses 8021, and with an empty port setting the host text decides.
        client->HostName = firewall.address->host;
        client->Port =
            connection.firewallPort.empty() ? ftp::ClientPortText(*firewall.address) : connection.firewallPort;
        client->UserName = ftp::FirewallUserName(LogInUser(connection), connection.address);
    } else {
        client->HostName = connection.address.host;
        client->Port = ftp::ClientPortText(connection.address);
        client->UserName = LogInUser(connection);
    }
    client->PassWord = password;
    client->PassiveMode = connection.passive;
    client->SendChunkSize = ftp::TCustomFtpCli::kProgramChunkSize;
    client->TlsMode = TlsModeOf(connection);
    try {
        // Looked up by the host and port set above, so this must come after the firewall branch.
        client->TlsTrustedFingerprint = settings::TrustedFingerprint(client->HostName, client->Port);
    } catch (const platform::ERegistryException&) {
        // No certificate trusted before: an unverified one is asked about.
    }
    return {std::move(client), {}};
}

}  // namespace cli
