#pragma once

// Which protocol a host profile's server speaks: the profile key's
// "protocol" value, "ftp" or "sftp". A profile without it (every profile
// written before SFTP came) is FTP, so old settings files load as before.
// Each call reads or writes the file at once; a failure of the file raises
// platform::ERegistryException.

#include <string>

namespace settings {

enum class TProtocol { Ftp, Sftp };

// "ftp", "sftp"; a missing or unknown text reads as Ftp.
std::string ProtocolText(TProtocol protocol);
TProtocol ProtocolFromText(const std::string& text);

// The stored profile's protocol; Ftp for a profile that is not stored.
TProtocol ProfileProtocol(const std::string& profile);
// Stored only for a profile that is saved (it has a key).
void SetProfileProtocol(const std::string& profile, TProtocol protocol);

}  // namespace settings
