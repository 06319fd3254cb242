#include "ssh/ssh_methods.h"

#include <libssh2.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace ssh {
namespace {

// OpenSSH's own lists, less what libssh2 lacks; group14-sha1 and ssh-rsa
// (SHA-1) stay last for servers too old for anything else.
constexpr char kKeyExchanges[] =
    "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp256,ecdh-sha2-nistp384,ecdh-sha2-nistp521,"
    "diffie-hellman-group-exchange-sha256,diffie-hellman-group16-sha512,diffie-hellman-group18-sha512,"
    "diffie-hellman-group14-sha256,diffie-hellman-group14-sha1";
constexpr char kHostKeys[] =
    "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,rsa-sha2-512,rsa-sha2-256,ssh-rsa";
constexpr char kCiphers[] = "aes128-ctr,aes192-ctr,aes256-ctr";
constexpr char kMacsSha256First[] = "hmac-sha2-256,hmac-sha2-512,hmac-sha1";
constexpr char kMacsSha512First[] = "hmac-sha2-512,hmac-sha2-256,hmac-sha1";

// The least time of a few tries to hash a sample (one try may be preempted).
std::chrono::steady_clock::duration HashTime(const EVP_MD* digest, const std::vector<unsigned char>& sample) {
    auto least = std::chrono::steady_clock::duration::max();
    for (int attempt = 0; attempt < 3; ++attempt) {
        unsigned char hash[EVP_MAX_MD_SIZE];
        const auto started = std::chrono::steady_clock::now();
        EVP_Digest(sample.data(), sample.size(), hash, nullptr, digest, nullptr);
        least = std::min(least, std::chrono::steady_clock::now() - started);
    }
    return least;
}

// OpenSSL computes SHA-256 in hardware where the CPU has it (SHA
// extensions): then hmac-sha2-256 is the cheaper MAC. Without it SHA-512's
// 64-bit rounds make hmac-sha2-512 the cheaper one (1.5 times faster in
// sftp_crypto_cost). Measured once per program, a fraction of a millisecond.
const char* MacsFastestFirst() {
    static const bool sha512Faster = [] {
        const std::vector<unsigned char> sample(128 << 10, 0x5a);
        return HashTime(EVP_sha512(), sample) < HashTime(EVP_sha256(), sample);
    }();
    return sha512Faster ? kMacsSha512First : kMacsSha256First;
}

}  // namespace

bool OfferStrongMethods(LIBSSH2_SESSION* session) {
    const char* macs = MacsFastestFirst();
    return libssh2_session_method_pref(session, LIBSSH2_METHOD_KEX, kKeyExchanges) == 0 &&
           libssh2_session_method_pref(session, LIBSSH2_METHOD_HOSTKEY, kHostKeys) == 0 &&
           libssh2_session_method_pref(session, LIBSSH2_METHOD_CRYPT_CS, kCiphers) == 0 &&
           libssh2_session_method_pref(session, LIBSSH2_METHOD_CRYPT_SC, kCiphers) == 0 &&
           libssh2_session_method_pref(session, LIBSSH2_METHOD_MAC_CS, macs) == 0 &&
           libssh2_session_method_pref(session, LIBSSH2_METHOD_MAC_SC, macs) == 0;
}

}  // namespace ssh
