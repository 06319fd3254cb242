/*
 * Moves the program-wide options and the ASCII extension list between memory and the registry.
 * Both directions work through the registry object's current key: first the Options key, then the
 * extensions key, so the plain options must be finished before the second OpenKey. Extensions are
 * stored as value names with empty data.
 */
#include "settings/options_store.h"

#include "settings/encryption_settings.h"
#include "settings/existing_files_setting.h"
#include "settings/registry_layout.h"

#include <algorithm>
#include <cstdint>

namespace settings {
namespace {

using platform::TRegistry;
namespace ly = layout;

// An absent value leaves the caller's setting alone, so whatever options held before the call acts
// as the default.
void ReadFlag(const TRegistry& key, const std::string& name, bool& flag) {
    if (key.ValueExists(name)) flag = key.ReadBool(name);
}

void ReadText(const TRegistry& key, const std::string& name, std::string& text) {
    if (key.ValueExists(name)) text = key.ReadString(name);
}

}  // namespace

void ReadOptions(TRegistry& registry, TGlobalSettings& options, TExtensionList& extensions) {
    // Without an Options key nothing is read, not even the extensions.
    if (!registry.OpenKey(ly::kOptionsKey, false)) return;
    ReadFlag(registry, ly::kUseFirewall, options.UseFirewall);
    ReadFlag(registry, ly::kPassiveMode, options.UsePassive);
    ReadFlag(registry, ly::kExit, options.ExitWhenDone);
    ReadFlag(registry, ly::kTemporaryNames, options.TemporaryNames);
    ReadFlag(registry, ly::kKeepTimes, options.KeepTimes);
    ReadText(registry, ly::kFirewallHost, options.FirewallHost);
    ReadText(registry, ly::kFirewallPort, options.FirewallPort);
    if (registry.ValueExists(ly::kEncryption))
        options.Encryption = EncryptionFromText(registry.ReadString(ly::kEncryption));
    if (registry.ValueExists(ly::kExistingFiles))
        options.ExistingFiles = ExistingFilesFromText(registry.ReadString(ly::kExistingFiles));
    // Limits a hand-edited number before the cast to int: 0 becomes 1 and 40 becomes 10.
    if (registry.ValueExists(ly::kConnections))
        options.Connections = static_cast<int>(
            std::clamp<std::uint32_t>(registry.ReadInteger(ly::kConnections), kConnectionsLowest, kConnectionsHighest));
    // Replaces the whole list when the key exists, even with an empty one; a missing key keeps the
    // list passed in.
    if (registry.OpenKey(ly::kExtensionsKey, false)) extensions = registry.GetValueNames();
}

void WriteOptions(TRegistry& registry, const TGlobalSettings& options, const TExtensionList& extensions) {
    if (!registry.OpenKey(ly::kOptionsKey, true)) return;
    registry.WriteBool(ly::kUseFirewall, options.UseFirewall);
    registry.WriteString(ly::kFirewallHost, options.FirewallHost);
    registry.WriteString(ly::kFirewallPort, options.FirewallPort);
    registry.WriteBool(ly::kPassiveMode, options.UsePassive);
    registry.WriteBool(ly::kExit, options.ExitWhenDone);
    registry.WriteString(ly::kEncryption, EncryptionText(options.Encryption));
    registry.WriteBool(ly::kTemporaryNames, options.TemporaryNames);
    registry.WriteBool(ly::kKeepTimes, options.KeepTimes);
    registry.WriteString(ly::kExistingFiles, ExistingFilesText(options.ExistingFiles));
    registry.WriteInteger(ly::kConnections, static_cast<std::uint32_t>(options.Connections));
    // Deleting the key first drops extensions the user removed: with .txt and .htm stored and only
    // .txt in the list, writing alone would leave .htm behind.
    registry.DeleteKey(ly::kExtensionsKey);
    // The key is created again even for an empty list, so that the next read yields no extensions
    // rather than the caller's defaults. Writing in list order keeps that order, since
    // GetValueNames returns values as first written.
    if (registry.OpenKey(ly::kExtensionsKey, true))
        for (const std::string& extension : extensions) registry.WriteString(extension, std::string());
}

}  // namespace settings
