#include "ssh/ssh_methods.h"

#include <libssh2.h>

namespace ssh {
namespace {

constexpr char kCiphers[] = "aes128-ctr,aes192-ctr,aes256-ctr";
constexpr char kMacs[] = "hmac-sha2-256,hmac-sha2-512,hmac-sha1";

}  // namespace

bool OfferStrongMethods(LIBSSH2_SESSION* session) {
    return libssh2_session_method_pref(session, LIBSSH2_METHOD_CRYPT_CS, kCiphers) == 0 &&
           libssh2_session_method_pref(session, LIBSSH2_METHOD_CRYPT_SC, kCiphers) == 0 &&
           libssh2_session_method_pref(session, LIBSSH2_METHOD_MAC_CS, kMacs) == 0 &&
           libssh2_session_method_pref(session, LIBSSH2_METHOD_MAC_SC, kMacs) == 0;
}

}  // namespace ssh
