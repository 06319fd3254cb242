// SFTP destinations: an sftp:// address (or a bare one while the Protocol
// box says SFTP) sent by the upload run over the SFTP store, with the
// user's OpenSSH keys, agent and known_hosts, and the host keys trusted here
// kept in the settings file.
#include "app/form1.h"

#include "app/registry_errors.h"
#include "app/shown_text.h"
#include "ftp/ftpcli.h"
#include "platform/desktop/dialogs.h"
#include "settings/encryption_settings.h"
#include "app/widget_text.h"

#include <QComboBox>

namespace app {

bool TForm1::IsSftpDestination(const std::string& address) const {
    const ftp::TAddressParse parse = ftp::ParseServerAddress(address);
    if (!parse.address) return false;
    if (parse.address->scheme == ftp::TAddressScheme::asSftp) return true;
    return parse.address->scheme == ftp::TAddressScheme::asNone && protocolbox->currentText() == "SFTP";
}

// No firewall applies: the FTP proxies it names do not relay SSH.
void TForm1::ConfigureSftp(const std::string& address, const std::string& user, const std::string& password) {
    const ftp::TServerAddress server = *ftp::ParseServerAddress(address).address;
    ssh::SftpStoreConfig config;
    ssh::FillUsersOpenSshPlaces(config);
    config.host = server.host;
    config.port = server.port != 0 ? server.port : ftp::DefaultPort(ftp::TAddressScheme::asSftp);
    config.user = user;
    config.password = password;
    config.timeoutMs = FTP->Timeout * 1000;
    const std::string port = std::to_string(config.port);
    config.trustedHostKey = [this, host = config.host, port](const std::string&) {
        std::string fingerprint;
        TellingRegistryErrors([&] { fingerprint = settings::TrustedHostKey(host, port); });
        return fingerprint;
    };
    // Only a key's passphrase is asked: the password is the password box's.
    // It is used for this log-in and kept nowhere.
    config.askSecret = [](const ssh::SecretQuestion& question, ssh::SecretAnswer answer) {
        if (question.kind != ssh::SecretQuestion::Kind::Passphrase) return answer(std::nullopt);
        answer(platform::AskSecret("The key " + ShownText(question.keyFile) + " for " + ShownText(question.server) +
                                   " is locked. Its passphrase:"));
    };
    sftp_ = std::move(config);
}

void TForm1::AskHostKeyTrust(const transfer::PeerIdentity& identity, std::function<void(bool)> answer) {
    platform::Beep();
    const std::string question = "The host key of " + identity.server + " is not known.\n\nType: " + identity.keyType +
                                 "\nFingerprint: " + identity.fingerprint + "\n\nTrust this host key for this server?";
    if (!sftp_ || !platform::AskToTrustHostKey(ShownText(question))) return answer(false);
    TellingRegistryErrors(
        [&] { settings::TrustHostKey(sftp_->host, std::to_string(sftp_->port), identity.fingerprint); });
    answer(true);
}

}  // namespace app
