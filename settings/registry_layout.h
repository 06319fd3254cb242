#pragma once

// Where the settings live in the current user's registry.

#include <optional>
#include <string>

namespace settings::layout {

inline const std::string kHostsKey = "Software\\Dravik\\Hosts";
inline const std::string kOptionsKey = "Software\\Dravik\\Options";
inline const std::string kExtensionsKey = kOptionsKey + "\\Extensions";
// One value per server, named "host:port", holding the SHA-256 fingerprint of
// the certificate the user trusted for it.
inline const std::string kTrustedCertificatesKey = "Software\\Dravik\\TrustedCertificates";
// One value per screen: where the main window was on it (window_placement.h).
inline const std::string kWindowKey = "Software\\Dravik\\Window";
// One value per SSH server, named "host:port", holding the "SHA256:…"
// fingerprint of the host key the user trusted for it.
inline const std::string kTrustedHostKeysKey = "Software\\Dravik\\TrustedHostKeys";

// Hosts
inline const std::string kLastHost = "lasthost";
inline const std::string kEmailAddress = "emailaddress";
// A profile's sub-key
inline const std::string kAddress = "address";
inline const std::string kAnonymous = "anonymous";
inline const std::string kUserName = "username";
inline const std::string kRemember = "remember";
inline const std::string kPassword = "password";
// the label of the keyring entry that holds the saved password
inline const std::string kKeyringEntry = "keyringentry";
inline const std::string kInSub = "insub";
inline const std::string kSubDir = "subdir";
// 1 once the user agreed to log in without TLS to this profile's server
inline const std::string kPlainFtpAgreed = "plainftpagreed";
// "ftp" (also when missing) or "sftp"
inline const std::string kProtocol = "protocol";
// the web address of the profile's login directory; missing or empty: none
inline const std::string kWebUrl = "weburl";
// dword, the connections the server took at once when it refused one more,
// and when (seconds since the epoch); missing: no limit
inline const std::string kConnectionLimit = "connectionlimit";
inline const std::string kConnectionLimitTime = "connectionlimittime";
// Options
inline const std::string kUseFirewall = "usefirewall";
inline const std::string kFirewallHost = "firewallhost";
inline const std::string kFirewallPort = "firewallport";
inline const std::string kPassiveMode = "passivemode";
inline const std::string kExit = "exit";
// "whenoffered" (also when missing), "required" or "plain"
inline const std::string kEncryption = "encryption";
// 1: upload under .NAME.part, then rename; 0 or missing: under the name itself
inline const std::string kTemporaryNames = "temporarynames";
inline const std::string kKeepTimes = "keeptimes";  // dword; absent: off
// "replace" (also when missing), "ask", "skip" or "resume"
inline const std::string kExistingFiles = "existingfiles";
// dword, the files sent at once; absent: 3, out of range: the nearest allowed
inline const std::string kConnections = "connections";

// A profile is one key directly under Hosts, so a name holding a backslash
// (the key path separator) denotes no stored profile: such a name is refused
// rather than encoded. The empty name gives the Hosts key itself.
inline std::optional<std::string> ProfileKeyPath(const std::string& name) {
    if (name.find('\\') != std::string::npos) return std::nullopt;
    return kHostsKey + "\\" + name;
}

}  // namespace settings::layout
