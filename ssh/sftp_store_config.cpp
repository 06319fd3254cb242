/*
 * Points a store's configuration at the current user's own OpenSSH files and agent, overwriting
 * whatever those fields held.
 */
#include "ssh/sftp_store_config.h"

#include <QDir>

#include <cstdlib>

namespace ssh {

void FillUsersOpenSshPlaces(SftpStoreConfig& config) {
    const std::string folder = QDir::homePath().toStdString() + "/.ssh/";
    config.identityFiles = {folder + "id_ed25519", folder + "id_ecdsa", folder + "id_rsa"};
    config.knownHostsFile = folder + "known_hosts";
    const char* agent = std::getenv("SSH_AUTH_SOCK");
    // A std::string cannot be made from null, so an unset variable becomes empty.
    config.agentSocket = agent ? agent : "";
}

}  // namespace ssh
