/*
 * Keeps the user's encryption decisions: trusted fingerprints per server and consent to plain FTP
 * per profile. Certificates and SSH host keys share TrustedValue and Trust and differ only in the
 * registry key they pass. Consent has two homes, the profile's own key or the in-memory
 * pendingAgreements, and PlainFtpAgreed accepts either.
 */
#include "settings/encryption_settings.h"

#include "platform/core/registry.h"
#include "settings/registry_layout.h"

#include <QString>

#include <set>

namespace settings {
namespace {

namespace ly = layout;
using platform::TRegistry;

// Goes through QString so that letters beyond ASCII are lowered too, which a byte-wise tolower
// would not do in UTF-8.
std::string Lower(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

// Host "NAS" and port "21" give "nas:21". The port is compared as text, so each spelling of it is
// an entry of its own. Reading and writing must both build the name here, or stored trust would
// not be found.
std::string ServerValueName(const std::string& host, const std::string& port) {
    return Lower(host) + ":" + port;
}

// Agreements for profiles that have no key yet, by their lower-case name.
std::set<std::string> pendingAgreements;

// Opens without creating, so asking about an unknown server leaves the settings untouched; a
// missing key and a missing entry both give an empty string.
std::string TrustedValue(const std::string& key, const std::string& host, const std::string& port) {
    TRegistry trusted;
    const std::string name = ServerValueName(host, port);
    if (!trusted.OpenKey(key, false) || !trusted.ValueExists(name)) return {};
    return trusted.ReadString(name);
}

void Trust(const std::string& key, const std::string& host, const std::string& port, const std::string& fingerprint) {
    TRegistry trusted;
    if (trusted.OpenKey(key, true)) trusted.WriteString(ServerValueName(host, port), fingerprint);
}

}  // namespace

std::string EncryptionText(TEncryption encryption) {
    switch (encryption) {
        case TEncryption::Required: return "required";
        case TEncryption::PlainOnly: return "plain";
        // Leaves the switch for the shared return below, which also answers for a value outside
        // the enum.
        case TEncryption::WhenOffered: break;
    }
    return "whenoffered";
}

TEncryption EncryptionFromText(const std::string& text) {
    if (text == "required") return TEncryption::Required;
    if (text == "plain") return TEncryption::PlainOnly;
    return TEncryption::WhenOffered;
}

std::string TrustedFingerprint(const std::string& host, const std::string& port) {
    return TrustedValue(ly::kTrustedCertificatesKey, host, port);
}

void TrustFingerprint(const std::string& host, const std::string& port, const std::string& fingerprint) {
    Trust(ly::kTrustedCertificatesKey, host, port, fingerprint);
}

std::string TrustedHostKey(const std::string& host, const std::string& port) {
    return TrustedValue(ly::kTrustedHostKeysKey, host, port);
}

void TrustHostKey(const std::string& host, const std::string& port, const std::string& fingerprint) {
    Trust(ly::kTrustedHostKeysKey, host, port, fingerprint);
}

// The pending set is asked first and needs no registry access. A stored value of false counts as
// no agreement, just like an absent one.
bool PlainFtpAgreed(const std::string& profile) {
    if (PlainFtpAgreementPending(profile)) return true;
    const auto path = ly::ProfileKeyPath(profile);
    TRegistry key;
    return path && key.OpenKey(*path, false) && key.ValueExists(ly::kPlainFtpAgreed) &&
           key.ReadBool(ly::kPlainFtpAgreed);
}

void RememberPlainFtpAgreed(const std::string& profile) {
    const auto path = ly::ProfileKeyPath(profile);
    if (!path || profile.empty()) return;
    TRegistry key;
    // Opened without creating, so agreeing does not make a key for an unsaved profile; the
    // agreement waits in memory instead.
    if (key.OpenKey(*path, false))
        key.WriteBool(ly::kPlainFtpAgreed, true);
    else
        pendingAgreements.insert(Lower(profile));
}

// Must lower the name exactly as RememberPlainFtpAgreed does when inserting.
bool PlainFtpAgreementPending(const std::string& profile) {
    return pendingAgreements.contains(Lower(profile));
}

}  // namespace settings
