#include "ssh/host_key_check.h"

#include <libssh2.h>

#include <QByteArray>

#include <memory>

namespace ssh {
namespace {

enum class KnownHostsAnswer { Match, Mismatch, NotFound };

int KnownHostKeyBits(int hostKeyType) {
    switch (hostKeyType) {
        case LIBSSH2_HOSTKEY_TYPE_RSA: return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
        case LIBSSH2_HOSTKEY_TYPE_DSS: return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_256: return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_384: return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_521: return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
        case LIBSSH2_HOSTKEY_TYPE_ED25519: return LIBSSH2_KNOWNHOST_KEY_ED25519;
        default: return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
    }
}

KnownHostsAnswer AskKnownHosts(LIBSSH2_SESSION* session, const HostKey& key, const std::string& file,
                               const std::string& host, std::uint16_t port) {
    const std::unique_ptr<LIBSSH2_KNOWNHOSTS, decltype(&libssh2_knownhost_free)> hosts(libssh2_knownhost_init(session),
                                                                                       &libssh2_knownhost_free);
    // A missing or unreadable file knows nothing.
    if (!hosts || file.empty() ||
        libssh2_knownhost_readfile(hosts.get(), file.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH) < 0)
        return KnownHostsAnswer::NotFound;
    const int type = LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | KnownHostKeyBits(key.libssh2Type);
    // known_hosts names a server on another port than 22 "[host]:port" and
    // only so: a key known for the host's port 22 says nothing of it.
    const std::string name = port == 22 ? host : "[" + host + "]:" + std::to_string(port);
    switch (libssh2_knownhost_check(hosts.get(), name.c_str(), key.blob.data(), key.blob.size(), type, nullptr)) {
        case LIBSSH2_KNOWNHOST_CHECK_MATCH: return KnownHostsAnswer::Match;
        case LIBSSH2_KNOWNHOST_CHECK_MISMATCH: return KnownHostsAnswer::Mismatch;
        default: return KnownHostsAnswer::NotFound;
    }
}

}  // namespace

std::string Sha256Fingerprint(std::string_view digest) {
    const QByteArray bytes(digest.data(), static_cast<qsizetype>(digest.size()));
    return "SHA256:" + bytes.toBase64(QByteArray::OmitTrailingEquals).toStdString();
}

std::string KeyTypeOfBlob(std::string_view blob) {
    if (blob.size() < 4) return {};
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(blob[i]);
    if (length > blob.size() - 4) return {};
    return std::string(blob.substr(4, length));
}

HostKey SessionHostKey(LIBSSH2_SESSION* session) {
    HostKey key;
    std::size_t length = 0;
    const char* blob = libssh2_session_hostkey(session, &length, &key.libssh2Type);
    const char* digest = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA256);
    if (!blob || !digest) return {};
    key.blob.assign(blob, length);
    key.type = KeyTypeOfBlob(key.blob);
    key.fingerprint = Sha256Fingerprint(std::string_view(digest, 32));
    return key;
}

HostKeyVerdict CheckHostKey(LIBSSH2_SESSION* session, const HostKey& key, const std::string& knownHostsFile,
                            const std::string& host, std::uint16_t port, const std::string& trustedFingerprint) {
    const KnownHostsAnswer known = AskKnownHosts(session, key, knownHostsFile, host, port);
    const bool trustedDiffers = !trustedFingerprint.empty() && trustedFingerprint != key.fingerprint;
    if (known == KnownHostsAnswer::Mismatch || trustedDiffers) return HostKeyVerdict::Changed;
    if (known == KnownHostsAnswer::Match) return HostKeyVerdict::KnownHosts;
    if (!trustedFingerprint.empty()) return HostKeyVerdict::Trusted;
    return HostKeyVerdict::Unknown;
}

}  // namespace ssh
