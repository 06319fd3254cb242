#pragma once

// The key exchanges, host key types, encryption and integrity methods an
// SSH session offers its server, in
// the order the client prefers them (the client's order decides). Only
// methods without known weaknesses are offered, fastest first as measured
// for bulk uploads (bench/sftp/sftp_crypto_cost):
//   ciphers  aes128-ctr, aes192-ctr, aes256-ctr: CTR mode only, no CBC
//            (its plaintext-recovery attacks), arcfour, 3des, blowfish or
//            cast128; AES-128 is the fastest of the three (fewest rounds).
//   MACs     hmac-sha2-256 and hmac-sha2-512, whichever this CPU computes
//            faster first (measured once: SHA-256 wins where the CPU has SHA
//            instructions, SHA-512 where it has not), then hmac-sha1 for
//            servers that offer nothing newer (HMAC does not rest on SHA-1's
//            collision resistance, and OpenSSH still offers it); no hmac-md5,
//            hmac-ripemd160 or the truncated -96 forms.
//   key exchange  curve25519, ECDH and the 2048-bit and larger Diffie-Hellman
//            groups, as OpenSSH offers them; no diffie-hellman-group1-sha1
//            (1024 bits) or group-exchange-sha1; group14-sha1 last.
//   host keys ssh-ed25519, ECDSA, RSA with SHA-2, then ssh-rsa (SHA-1) for
//            old servers; no ssh-dss (1024-bit DSA).
// A server that offers none of them is refused by the handshake
// ("Unable to exchange encryption keys"). Compression stays none.

struct _LIBSSH2_SESSION;

namespace ssh {

// Sets the lists on a session before its handshake; false when libssh2
// takes none of them (the session must not be used then).
bool OfferStrongMethods(_LIBSSH2_SESSION* session);

}  // namespace ssh
