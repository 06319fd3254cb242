#pragma once

// What the settings file keeps about encryption besides the Options key's
// choice: the certificates and SSH host keys the user trusted, per server,
// and the profiles
// whose server may get the log-in without TLS because the user agreed once.
// Each call reads or writes the file at once; a failure of the file raises
// platform::ERegistryException.

#include "settings/global_settings.h"

#include <cstdint>
#include <string>

namespace settings {

// The Options key's text of a choice and back; an unknown text reads as
// WhenOffered, the safe default.
std::string EncryptionText(TEncryption encryption);
TEncryption EncryptionFromText(const std::string& text);

// The fingerprint trusted for host and port (host compared without letter
// case); empty when none.
std::string TrustedFingerprint(const std::string& host, const std::string& port);
void TrustFingerprint(const std::string& host, const std::string& port, const std::string& fingerprint);

// The same for SSH host keys ("SHA256:…", as OpenSSH prints it), under
// TrustedHostKeys; empty when none.
std::string TrustedHostKey(const std::string& host, const std::string& port);
void TrustHostKey(const std::string& host, const std::string& port, const std::string& fingerprint);

// Whether the user agreed to plain FTP for the named profile (compared
// without letter case). The agreement goes to the profile's key at once when
// it has one; a profile not saved yet keeps it in memory, where it counts
// as well, until the profile's first save writes it
// (PlainFtpAgreementPending).
bool PlainFtpAgreed(const std::string& profile);
void RememberPlainFtpAgreed(const std::string& profile);
bool PlainFtpAgreementPending(const std::string& profile);

}  // namespace settings
