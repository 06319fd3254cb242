#pragma once

// Certificates made by the tests: a private CA and server certificates it
// signed (good, expired, for another host), and two self-signed ones, written
// as PEM files into a temporary folder once per test program. The good ones
// name 127.0.0.1, ::1 and localhost. Keys are unencrypted RSA 2048.

#include <string>

namespace testsupport {

struct TestCertificate {
    std::string certificate;  // PEM file
    std::string key;          // PEM file
};

struct TestPki {
    std::string caCertificate;      // PEM file of the private CA
    TestCertificate good;           // signed by the CA for 127.0.0.1, ::1 and localhost
    TestCertificate expired;        // signed by the CA, ended yesterday
    TestCertificate otherHost;      // signed by the CA for elsewhere.invalid only
    TestCertificate selfSigned;     // for 127.0.0.1, signed by itself
    TestCertificate selfSignedNew;  // the same names, another key: a changed certificate
};

// Made on first use; throws when OpenSSL fails.
const TestPki& Pki();

// The SHA-256 fingerprint of a PEM certificate file, as `openssl x509
// -fingerprint -sha256` shows it ("AB:CD:...").
std::string Sha256FingerprintOf(const std::string& pemPath);

}  // namespace testsupport
