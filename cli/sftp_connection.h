#pragma once

// The SFTP store's configuration for `dravik send`, made as the window makes
// its own: the user's OpenSSH keys, agent and known_hosts, the host keys
// trusted in Dravik (TrustedHostKeys), no firewall (the FTP proxies it names
// do not relay SSH). A password or a key's passphrase that a log-in needs and
// was not given is asked on the terminal without echo, used for that log-in
// and kept nowhere; without a terminal it is not asked and that way is
// passed over.

#include "cli/send_plan.h"
#include "ssh/sftp_store_config.h"

#include <optional>
#include <string>

namespace cli {

class Terminal;

ssh::SftpStoreConfig MakeSftpConfig(const ConnectionPlan& connection, const std::optional<std::string>& password,
                                    Terminal* terminal);

}  // namespace cli
