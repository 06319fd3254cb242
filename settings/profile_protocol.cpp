/*
 * Translates a host profile's protocol to and from its settings text, and reads or stores it
 * through a registry accessor opened for the one call.
 */
#include "settings/profile_protocol.h"

#include "platform/core/registry.h"
#include "settings/registry_layout.h"

namespace settings {

namespace ly = layout;

std::string ProtocolText(TProtocol protocol) {
    return protocol == TProtocol::Sftp ? "sftp" : "ftp";
}

TProtocol ProtocolFromText(const std::string& text) {
    // The comparison is exact: "SFTP" reads as Ftp.
    return text == "sftp" ? TProtocol::Sftp : TProtocol::Ftp;
}

TProtocol ProfileProtocol(const std::string& profile) {
    const auto path = ly::ProfileKeyPath(profile);
    platform::TRegistry key;
    // The empty name is turned away here because its path leads to the Hosts key.
    if (!path || profile.empty() || !key.OpenKey(*path, false) || !key.ValueExists(ly::kProtocol))
        return TProtocol::Ftp;
    return ProtocolFromText(key.ReadString(ly::kProtocol));
}

void SetProfileProtocol(const std::string& profile, TProtocol protocol) {
    const auto path = ly::ProfileKeyPath(profile);
    platform::TRegistry key;
    if (path && !profile.empty() && key.OpenKey(*path, false)) key.WriteString(ly::kProtocol, ProtocolText(protocol));
}

}  // namespace settings
