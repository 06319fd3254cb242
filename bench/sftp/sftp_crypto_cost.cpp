// What SSH's packet protection costs this CPU per GiB sent, one thread, in
// 32 KiB packets (OpenSSH's channel packet size), to tell the crypto floor of
// an SFTP upload from the client's own work:
//   - AES-CTR through EVP_Cipher one 16-byte block a call, the way libssh2
//     1.10 encrypts (its profile: EVP_Cipher and a single-block AES per
//     block), and a whole packet a call, the way OpenSSH does;
//   - AEAD ciphers a whole packet a call (what OpenSSH negotiates by
//     default, and what libssh2 1.10 does not offer);
//   - each HMAC libssh2 offers, keyed anew per packet as SSH does.
//
//     sftp_crypto_cost [MIB]      (default 1024)

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr std::size_t kPacket = 32768;
unsigned char key[32] = {1, 2, 3};
unsigned char iv[16] = {4, 5, 6};

// Seconds per GiB of `protect` called once per packet for `mib` MiB.
double SecondsPerGiB(std::size_t mib, const std::function<void()>& protect) {
    const std::size_t packets = (mib << 20) / kPacket;
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < packets; ++i) protect();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return seconds * 1024.0 / static_cast<double>(mib);
}

void Cipher(std::size_t mib, const char* name, const EVP_CIPHER* type, std::size_t step) {
    std::vector<unsigned char> in(kPacket, 7), out(kPacket + 16);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, type, nullptr, key, iv);
    const double cost = SecondsPerGiB(mib, [&] {
        if (step == 0) {  // an AEAD: one update and its tag per packet
            int length = 0;
            EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, iv);
            EVP_EncryptUpdate(context, out.data(), &length, in.data(), static_cast<int>(kPacket));
            EVP_EncryptFinal_ex(context, out.data() + length, &length);
            return;
        }
        for (std::size_t at = 0; at < kPacket; at += step)
            EVP_Cipher(context, out.data() + at, in.data() + at, static_cast<unsigned>(step));
    });
    EVP_CIPHER_CTX_free(context);
    std::printf("  %-40s %6.3f s/GiB\n", name, cost);
}

void Hmac(std::size_t mib, const char* name, const char* digest) {
    std::vector<unsigned char> in(kPacket, 7);
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
                           OSSL_PARAM_construct_end()};
    const double cost = SecondsPerGiB(mib, [&] {
        unsigned char tag[EVP_MAX_MD_SIZE];
        std::size_t length = 0;
        EVP_MAC_init(context, key, sizeof key, params);
        EVP_MAC_update(context, in.data(), kPacket);
        EVP_MAC_final(context, tag, &length, sizeof tag);
    });
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
    std::printf("  %-40s %6.3f s/GiB\n", name, cost);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    if (mib == 0) {
        std::fprintf(stderr, "usage: sftp_crypto_cost [MIB]\n");
        return 2;
    }
    std::printf("CPU seconds per GiB in %zu-byte packets, one thread:\n", kPacket);
    Cipher(mib, "aes128-ctr, a 16-byte block a call", EVP_aes_128_ctr(), 16);
    Cipher(mib, "aes256-ctr, a 16-byte block a call", EVP_aes_256_ctr(), 16);
    Cipher(mib, "aes128-ctr, a packet a call", EVP_aes_128_ctr(), kPacket);
    Cipher(mib, "aes128-gcm, a packet a call (with tag)", EVP_aes_128_gcm(), 0);
    Cipher(mib, "chacha20-poly1305, a packet a call", EVP_chacha20_poly1305(), 0);
    Hmac(mib, "hmac-sha2-256 per packet", "SHA2-256");
    Hmac(mib, "hmac-sha2-512 per packet", "SHA2-512");
    Hmac(mib, "hmac-sha1 per packet", "SHA1");
    return 0;
}
