/*
 * Makes RSA keys and X.509 certificates with OpenSSL and writes them as PEM files whose paths the
 * tests receive. The first call of Pki() runs MakePki(), and later calls return the same object.
 * MakePki() builds the CA first, because Issue() needs its certificate and key to sign others, and
 * Save() puts each certificate beside its key. The folder is static as well, so the paths hold
 * until the program exits.
 */
#include "tests/support/tls/test_pki.h"

#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr long kDay = 24 * 60 * 60;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

Key NewKey() {
    Key key(EVP_RSA_gen(2048), EVP_PKEY_free);
    if (!key) throw std::runtime_error("test PKI: cannot make an RSA key");
    return key;
}

// Parses value in the syntax of OpenSSL's configuration files, which is why a "critical," prefix
// works. The context lets OpenSSL look into the subject and issuer certificates while it builds
// the extension. X509_add_ext stores a copy, at the end for -1, so the local extension is freed
// here.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("test PKI: bad extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

struct Request {
    const char* commonName;
    const char* altNames;  // nullptr for a CA
    long validFrom;        // seconds from now
    long validUntil;
};

// Signs with issuerKey under issuer (nullptr: self-signed).
Certificate Issue(const Request& request, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    // Gives each certificate of the program a different serial number. The counter has no lock:
    // its calls come from MakePki(), which runs inside the initialisation of a static.
    static long serial = 1;
    Certificate certificate(X509_new(), X509_free);
    // The encoded version counts from zero, so 2 means X.509 v3, the version that may carry
    // extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), request.validFrom);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), request.validUntil);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Dravik tests"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(request.commonName), -1,
                               -1, 0);
    // The subject name must be complete by now: a self-signed certificate is its own signer and
    // copies that name as its issuer.
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    // altNames decides the kind of certificate: with names it becomes a server certificate that
    // may not sign others, even when self-signed; without them it becomes a CA that may sign
    // certificates and revocation lists.
    if (request.altNames) {
        AddExtension(certificate.get(), signer, NID_subject_alt_name, request.altNames);
        AddExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    } else {
        AddExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // "hash" derives the identifier from the certificate's public key, so X509_set_pubkey must
    // come earlier.
    AddExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers every field and extension set above; a later
    // change would invalidate it. Zero means failure, otherwise the result is the signature's
    // length.
    if (X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        throw std::runtime_error("test PKI: cannot sign");
    return certificate;
}

template <typename Write>
void WritePem(const std::string& path, Write write) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file || !write(file)) throw std::runtime_error("test PKI: cannot write " + path);
    std::fclose(file);
}

TestCertificate Save(const QTemporaryDir& folder, const std::string& name, X509* certificate, EVP_PKEY* key) {
    const std::string base = folder.path().toStdString() + "/" + name;
    TestCertificate files{base + ".pem", base + ".key"};
    WritePem(files.certificate, [&](FILE* f) { return PEM_write_X509(f, certificate) == 1; });
    WritePem(files.key,
             [&](FILE* f) { return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1; });
    // Qt's permission bits form one hex digit each for owner, user, group and others, with 4 for
    // read, 2 for write and 1 for execute. 0x6644 thus lets the first two read and write and the
    // others read; the folder's 0x7755 also lets everybody enter it.
    for (const std::string& path : {files.certificate, files.key})
        QFile::setPermissions(QString::fromStdString(path), QFileDevice::Permissions(0x6644));
    return files;
}

TestPki MakePki() {
    static QTemporaryDir folder;
    if (!folder.isValid()) throw std::runtime_error("test PKI: no temporary folder");
    // Servers under test may run as an unprivileged user: they must read
    // the files (test keys, worth nothing outside the tests).
    QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7755));
    const Key caKey = NewKey();
    const Key serverKey = NewKey();
    const Key otherKey = NewKey();
    const char* loopback = "IP:127.0.0.1,IP:::1,DNS:localhost";
    const Certificate ca = Issue({"Dravik test CA", nullptr, -kDay, 30 * kDay}, caKey.get(), nullptr, nullptr);
    TestPki pki;
    pki.caCertificate = Save(folder, "ca", ca.get(), caKey.get()).certificate;
    // The CA-signed server certificates share serverKey, so they differ in names and validity but
    // not in key.
    auto signedByCa = [&](const char* name, const Request& request) {
        const Certificate certificate = Issue(request, serverKey.get(), ca.get(), caKey.get());
        return Save(folder, name, certificate.get(), serverKey.get());
    };
    pki.good = signedByCa("good", {"127.0.0.1", loopback, -kDay, 30 * kDay});
    // Valid from 30 days ago until one day ago, with the right names and signer, so the date alone
    // is the reason to reject it.
    pki.expired = signedByCa("expired", {"127.0.0.1", loopback, -30 * kDay, -kDay});
    pki.otherHost = signedByCa("other-host", {"elsewhere.invalid", "DNS:elsewhere.invalid", -kDay, 30 * kDay});
    const Certificate self = Issue({"127.0.0.1", loopback, -kDay, 30 * kDay}, serverKey.get(), nullptr, nullptr);
    pki.selfSigned = Save(folder, "self-signed", self.get(), serverKey.get());
    // Same names and validity as the previous one but made with otherKey, so a client that
    // remembered the first certificate's fingerprint sees a different one.
    const Certificate selfNew = Issue({"127.0.0.1", loopback, -kDay, 30 * kDay}, otherKey.get(), nullptr, nullptr);
    pki.selfSignedNew = Save(folder, "self-signed-new", selfNew.get(), otherKey.get());
    return pki;
}

}  // namespace

std::string Sha256FingerprintOf(const std::string& pemPath) {
    FILE* file = std::fopen(pemPath.c_str(), "r");
    if (!file) throw std::runtime_error("test PKI: cannot read " + pemPath);
    const Certificate certificate(PEM_read_X509(file, nullptr, nullptr, nullptr), X509_free);
    std::fclose(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate.get(), EVP_sha256(), digest, &length) != 1)
        throw std::runtime_error("test PKI: no certificate in " + pemPath);
    std::string text;
    char pair[4];
    // Two hex digits per byte, with a colon before each but the first: bytes 0A FF give "0A:FF". A
    // SHA-256 digest has 32 bytes and so gives 95 characters. The buffer of 4 holds a colon, two
    // digits and the terminating null.
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
        text += pair;
    }
    return text;
}

const TestPki& Pki() {
    // Initialisation of a local static is thread-safe, and when MakePki() throws, the next call
    // tries again.
    static const TestPki pki = MakePki();
    return pki;
}

}  // namespace testsupport
