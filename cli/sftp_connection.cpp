#include "cli/sftp_connection.h"

#include "cli/terminal.h"
#include "settings/encryption_settings.h"

#include "platform/core/registry.h"

namespace cli {
namespace {

std::string Prompt(const ssh::SecretQuestion& question) {
    if (question.kind == ssh::SecretQuestion::Kind::Passphrase)
        return "Passphrase of the key " + question.keyFile + " for " + question.server + ": ";
    return "Password for " + question.server + ": ";
}

}  // namespace

ssh::SftpStoreConfig MakeSftpConfig(const ConnectionPlan& connection, const std::optional<std::string>& password,
                                    Terminal* terminal) {
    ssh::SftpStoreConfig config;
    ssh::FillUsersOpenSshPlaces(config);
    config.host = connection.address.host;
    config.port =
        connection.address.port != 0 ? connection.address.port : ftp::DefaultPort(ftp::TAddressScheme::asSftp);
    config.user = connection.user;
    config.password = password;
    config.trustedHostKey = [host = config.host, port = std::to_string(config.port)](const std::string&) {
        try {
            return settings::TrustedHostKey(host, port);
        } catch (const platform::ERegistryException&) {
            // No key trusted before: an unknown one is asked about.
            return std::string();
        }
    };
    if (terminal)
        config.askSecret = [terminal](const ssh::SecretQuestion& question, ssh::SecretAnswer answer) {
            terminal->Ask(Prompt(question), true, std::move(answer));
        };
    return config;
}

}  // namespace cli
