#include "settings/stored_settings.h"

#include "settings/encryption_settings.h"
#include "settings/existing_files_setting.h"
#include "settings/registry_layout.h"

#include "platform/core/registry.h"

#include <QString>

namespace settings {
namespace {

using platform::TRegistry;
namespace ly = layout;

void ReadFlag(const TRegistry& key, const std::string& name, bool& flag) {
    if (key.ValueExists(name)) flag = key.ReadBool(name);
}

void ReadText(const TRegistry& key, const std::string& name, std::string& text) {
    if (key.ValueExists(name)) text = key.ReadString(name);
}

// The stored key name that matches, letter case ignored.
std::optional<std::string> StoredProfileName(TRegistry& registry, const std::string& name) {
    if (!registry.OpenKey(ly::kHostsKey, false)) return std::nullopt;
    const QString wanted = QString::fromStdString(name);
    for (const std::string& stored : registry.GetKeyNames())
        if (QString::fromStdString(stored).compare(wanted, Qt::CaseInsensitive) == 0) return stored;
    return std::nullopt;
}

}  // namespace

void ReadStoredOptions(TRegistry& registry, TGlobalSettings& options, TExtensionList& extensions) {
    if (!registry.OpenKey(ly::kOptionsKey, false)) return;
    ReadFlag(registry, ly::kUseFirewall, options.UseFirewall);
    ReadFlag(registry, ly::kPassiveMode, options.UsePassive);
    ReadFlag(registry, ly::kExit, options.ExitWhenDone);
    ReadFlag(registry, ly::kTemporaryNames, options.TemporaryNames);
    ReadText(registry, ly::kFirewallHost, options.FirewallHost);
    ReadText(registry, ly::kFirewallPort, options.FirewallPort);
    if (registry.ValueExists(ly::kEncryption))
        options.Encryption = EncryptionFromText(registry.ReadString(ly::kEncryption));
    if (registry.ValueExists(ly::kExistingFiles))
        options.ExistingFiles = ExistingFilesFromText(registry.ReadString(ly::kExistingFiles));
    if (registry.OpenKey(ly::kExtensionsKey, false)) extensions = registry.GetValueNames();
}

std::string ReadEmailAddress(TRegistry& registry) {
    std::string address;
    if (registry.OpenKey(ly::kHostsKey, false)) ReadText(registry, ly::kEmailAddress, address);
    return address;
}

std::optional<TStoredProfile> ReadStoredProfile(TRegistry& registry, const std::string& name) {
    const std::optional<std::string> stored = StoredProfileName(registry, name);
    if (!stored || !registry.OpenKey(*ly::ProfileKeyPath(*stored), false)) return std::nullopt;
    TStoredProfile profile;
    profile.name = profile.address = *stored;
    ReadText(registry, ly::kAddress, profile.address);
    ReadFlag(registry, ly::kAnonymous, profile.anonymous);
    ReadText(registry, ly::kUserName, profile.userName);
    ReadFlag(registry, ly::kRemember, profile.remembered);
    ReadText(registry, ly::kPassword, profile.scrambledPassword);
    ReadText(registry, ly::kKeyringEntry, profile.keyringEntry);
    ReadFlag(registry, ly::kInSub, profile.inSub);
    if (profile.inSub) ReadText(registry, ly::kSubDir, profile.subDir);
    ReadFlag(registry, ly::kPlainFtpAgreed, profile.plainFtpAgreed);
    return profile;
}

}  // namespace settings
