#pragma once

// The SFTP benchmark drivers' common arguments, HOST PORT USER KEY
// FINGERPRINT (argv[1] to argv[5]): a store config that logs in with the key
// and trusts the host key by its fingerprint.

#include "ssh/sftp_store_config.h"

#include <string>

namespace bench {

inline ssh::SftpStoreConfig DriverConfig(char** argv) {
    ssh::SftpStoreConfig config;
    config.host = argv[1];
    config.port = static_cast<std::uint16_t>(std::stoi(argv[2]));
    config.user = argv[3];
    config.identityFiles = {argv[4]};
    config.trustedHostKey = [fingerprint = std::string(argv[5])](const std::string&) { return fingerprint; };
    return config;
}

}  // namespace bench
