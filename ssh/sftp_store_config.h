#pragma once

// What an SFTP store is given to reach and log in to one server. It holds no
// widget and reads no setting: whoever makes the store fills it (the run's
// store factory from the profile, a test from its own server).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ssh {

// A secret only the user knows, asked for when a log-in needs it.
struct SecretQuestion {
    enum class Kind { Password, Passphrase };
    Kind kind = Kind::Password;
    std::string server;   // "user@host:port"
    std::string keyFile;  // Passphrase: the key file it unlocks
};
// The answer; nothing when the user gave none (the method is passed over).
using SecretAnswer = std::function<void(std::optional<std::string> secret)>;

struct SftpStoreConfig {
    std::string host;  // a name, an IPv4 address or an IPv6 literal without brackets
    std::uint16_t port = 22;
    std::string user;
    // The password for keyboard-interactive and password log-ins; nothing:
    // asked through askSecret when one of those is reached.
    std::optional<std::string> password;
    // The user's key files, tried in this order after the agent.
    std::vector<std::string> identityFiles;
    // The SSH agent's socket; empty: no agent.
    std::string agentSocket;
    // The user's OpenSSH known_hosts; empty or missing: it knows no key.
    std::string knownHostsFile;
    // The program's own store: the "SHA256:…" the user trusted for
    // "host:port", empty when none.
    std::function<std::string(const std::string& server)> trustedHostKey;
    // Asks the user for a secret; without it no secret is asked for.
    std::function<void(const SecretQuestion&, SecretAnswer)> askSecret;
    // How long the server may be silent while an answer is awaited.
    int timeoutMs = 30000;
};

// The OpenSSH places of the user running the program: ~/.ssh/id_ed25519,
// id_ecdsa, id_rsa, ~/.ssh/known_hosts, $SSH_AUTH_SOCK.
void FillUsersOpenSshPlaces(SftpStoreConfig& config);

}  // namespace ssh
