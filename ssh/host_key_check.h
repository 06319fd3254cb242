#pragma once

// Whether the server's host key is the one known for it: from the user's
// OpenSSH known_hosts file (plain and hashed entries, "[host]:port" for a
// port other than 22), and from the program's own store of keys the user
// trusted ("host:port" = "SHA256:…"). A key that either knows differently is
// a changed key: it is never accepted, whatever the other says.

#include <cstdint>
#include <string>
#include <string_view>

struct _LIBSSH2_SESSION;

namespace ssh {

// The key the server presented.
struct HostKey {
    std::string blob;         // the key in SSH wire form
    std::string type;         // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa"
    std::string fingerprint;  // "SHA256:" and the base64 of its SHA-256, without padding, as OpenSSH prints it
    int libssh2Type = 0;      // LIBSSH2_HOSTKEY_TYPE_*
};

// The host key of a session whose handshake is done; empty blob when none.
HostKey SessionHostKey(_LIBSSH2_SESSION* session);

// "SHA256:…" of 32 digest bytes, as OpenSSH prints it.
std::string Sha256Fingerprint(std::string_view digest);
// The key type named at the start of a wire-form key ("ssh-ed25519"); empty when unreadable.
std::string KeyTypeOfBlob(std::string_view blob);

enum class HostKeyVerdict {
    KnownHosts,  // known_hosts holds this key for the host
    Trusted,     // the user trusted this key for host:port before
    Unknown,     // neither knows a key for the host
    Changed,     // one of them holds another key for the host
};

// knownHostsFile may be missing (nothing known from it); trustedFingerprint
// is the own store's value for host:port, empty when none.
HostKeyVerdict CheckHostKey(_LIBSSH2_SESSION* session, const HostKey& key, const std::string& knownHostsFile,
                            const std::string& host, std::uint16_t port, const std::string& trustedFingerprint);

}  // namespace ssh
