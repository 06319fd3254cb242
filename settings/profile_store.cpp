/*
 * Copies host profiles between the settings file and plain structs, through the accessor the
 * caller passes in. Reading opens a key and turns each absent value into nullopt, so the caller
 * can tell it from a stored false or empty text. Writing goes through the Hosts key first and then
 * the profile's own key, and leaves some values untouched so that older keys keep their contents.
 */
#include "settings/profile_store.h"

#include "settings/registry_layout.h"

namespace settings {
namespace {

using platform::TRegistry;
namespace ly = layout;

std::optional<bool> FlagOf(const TRegistry& key, const std::string& name) {
    if (!key.ValueExists(name)) return std::nullopt;
    return key.ReadBool(name);
}

std::optional<std::string> TextOf(const TRegistry& key, const std::string& name) {
    if (!key.ValueExists(name)) return std::nullopt;
    return key.ReadString(name);
}

}  // namespace

std::optional<THostsKey> ReadHostsKey(TRegistry& hosts) {
    if (!hosts.OpenKey(ly::kHostsKey, false)) return std::nullopt;
    THostsKey key;
    key.profiles = hosts.GetKeyNames();
    key.lastHost = TextOf(hosts, ly::kLastHost);
    key.emailAddress = TextOf(hosts, ly::kEmailAddress);
    return key;
}

std::optional<TStoredProfile> ReadStoredProfile(TRegistry& profile, const std::string& name) {
    const auto path = ly::ProfileKeyPath(name);
    if (!path || !profile.OpenKey(*path, false)) return std::nullopt;
    TStoredProfile stored;
    stored.address = TextOf(profile, ly::kAddress);
    stored.anonymous = FlagOf(profile, ly::kAnonymous);
    stored.userName = TextOf(profile, ly::kUserName);
    stored.remember = FlagOf(profile, ly::kRemember);
    stored.inSub = FlagOf(profile, ly::kInSub);
    stored.subDir = TextOf(profile, ly::kSubDir);
    stored.webUrl = TextOf(profile, ly::kWebUrl);
    stored.scrambledPassword = TextOf(profile, ly::kPassword);
    stored.keyringEntry = TextOf(profile, ly::kKeyringEntry);
    stored.plainFtpAgreed = FlagOf(profile, ly::kPlainFtpAgreed);
    // Text other than "sftp" becomes Ftp, while an absent value stays nullopt.
    if (const std::optional<std::string> protocol = TextOf(profile, ly::kProtocol))
        stored.protocol = ProtocolFromText(*protocol);
    return stored;
}

bool WriteProfile(TRegistry& registry, const std::string& name, const std::string& keyPath, const TProfile& profile,
                  const TStoredPassword& password, const std::string& storedEntry) {
    if (!registry.OpenKey(ly::kHostsKey, true)) return false;
    // Hosts values go first: the next OpenKey moves the accessor to the profile's key.
    registry.WriteString(ly::kLastHost, name);
    if (profile.anonymous) registry.WriteString(ly::kEmailAddress, profile.emailAddress);
    if (!registry.OpenKey(keyPath, true)) return true;
    registry.WriteString(ly::kAddress, profile.address);
    registry.WriteBool(ly::kAnonymous, profile.anonymous);
    if (!profile.anonymous) {
        registry.WriteString(ly::kUserName, profile.userName);
        registry.WriteBool(ly::kRemember, profile.remember);
        // Written even when empty: Load prefers a scrambled text left here to the keyring entry.
        registry.WriteString(ly::kPassword, password.password);
        // With a stored label and an empty new one, the empty text replaces the label; with both
        // empty the value is not touched.
        if (!storedEntry.empty() || !password.entry.empty()) registry.WriteString(ly::kKeyringEntry, password.entry);
    }
    registry.WriteBool(ly::kInSub, profile.inSub);
    if (profile.inSub) registry.WriteString(ly::kSubDir, profile.subDir);
    // An emptied address must overwrite the old one, or the next read would bring it back.
    if (!profile.webUrl.empty() || registry.ValueExists(ly::kWebUrl)) registry.WriteString(ly::kWebUrl, profile.webUrl);
    if (profile.plainFtpAgreed) registry.WriteBool(ly::kPlainFtpAgreed, true);
    return true;
}

}  // namespace settings
