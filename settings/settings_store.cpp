// Loading the settings at start and saving them at close.

#include "settings/encryption_settings.h"
#include "settings/existing_files_setting.h"
#include "settings/host_profiles.h"
#include "settings/stored_settings.h"

#include "platform/core/registry.h"
#include "settings/registry_layout.h"
#include "settings/settings_messages.h"
#include "settings/widget_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace settings {
namespace {

using platform::TRegistry;
namespace ly = layout;

const std::string kErrorOpeningHosts = "Error opening Registry Key \"Dravik\"";

void ReadText(const TRegistry& key, const std::string& name, std::string& text) {
    if (key.ValueExists(name)) text = key.ReadString(name);
}

// Read from the accessor's snapshot, before its first change takes the lock.
std::string StoredEntryOf(TRegistry& registry, const std::string& profilePath) {
    return registry.OpenKey(profilePath, false) ? TSavedPassword::StoredEntry(registry) : std::string();
}

}  // namespace

// One accessor, so one read of the file, for the whole load.
void THostProfiles::LoadSettings() {
    TSettingsMessages messages(fileProblemTold_);
    {
        TRegistry registry;
        messages.Catching([&] { LoadHosts(registry); });
        messages.Catching([&] { LoadOptions(registry); });
        messages.AddReadProblem(registry);
    }
    messages.Show();
}

void THostProfiles::LoadHosts(TRegistry& hosts) {
    if (!hosts.OpenKey(ly::kHostsKey, false)) return;
    ReplaceProfileList(hosts.GetKeyNames());
    if (hosts.ValueExists(ly::kLastHost)) c_.hostcmbox->setEditText(QtText(hosts.ReadString(ly::kLastHost)));
    ReadText(hosts, ly::kEmailAddress, GlobalSettings.EmailAddress);
    LoadStoredProfile(hosts, TextOf(c_.hostcmbox), TProfileLoad::plStartUp);
}

void THostProfiles::LoadOptions(TRegistry& options) {
    ReadStoredOptions(options, GlobalSettings, *c_.txtlist);
}

// The list takes the stored names; the box keeps the text it had.
void THostProfiles::ReplaceProfileList(const std::vector<std::string>& names) {
    const QString text = c_.hostcmbox->currentText();
    c_.hostcmbox->clear();
    for (const std::string& name : names) c_.hostcmbox->addItem(QtText(name));
    c_.hostcmbox->setCurrentIndex(-1);
    c_.hostcmbox->setEditText(text);
}

void THostProfiles::LoadProfile(const std::string& name, TProfileLoad variant) {
    TSettingsMessages messages(fileProblemTold_);
    {
        TRegistry registry;
        messages.Catching([&] { LoadStoredProfile(registry, name, variant); });
        messages.AddReadProblem(registry);
    }
    messages.Show();
}

void THostProfiles::LoadStoredProfile(TRegistry& profile, const std::string& name, TProfileLoad variant) {
    const auto path = ly::ProfileKeyPath(name);
    if (!path || !profile.OpenKey(*path, false)) return;

    c_.addressedit->setText(QtText(profile.ValueExists(ly::kAddress) ? profile.ReadString(ly::kAddress) : name));
    if (profile.ValueExists(ly::kAnonymous)) c_.anonyckbox->setChecked(profile.ReadBool(ly::kAnonymous));
    if (c_.anonyckbox->isChecked()) {
        ShowAnonymousLogIn();
    } else {
        c_.passedit->setEchoMode(QLineEdit::Password);
        if (profile.ValueExists(ly::kUserName)) c_.useredit->setText(QtText(profile.ReadString(ly::kUserName)));
        if (profile.ValueExists(ly::kRemember)) c_.remckbox->setChecked(profile.ReadBool(ly::kRemember));
        const bool remembered = c_.remckbox->isChecked();
        if (variant == TProfileLoad::plSwitch || remembered) password_.Load(profile, name, remembered);
    }
    if (profile.ValueExists(ly::kInSub)) SetInSub(profile.ReadBool(ly::kInSub));
    if (!c_.RB2->isChecked()) {
        c_.dircmbox->setEditText(QString());
        c_.RB1->setChecked(true);
    } else if (profile.ValueExists(ly::kSubDir)) {
        c_.dircmbox->setEditText(QtText(profile.ReadString(ly::kSubDir)));
    }
}

// The profile and the options go to the file in one rewrite, so that no
// moment leaves the one new and the other old. Each is stored whole or, when
// one of its values cannot be stored, left as it was.
void THostProfiles::SaveSettings() {
    // A password still coming from the keyring is part of what is saved.
    password_.Settle();
    const std::string name = TextOf(c_.hostcmbox);
    if (name.empty()) return;
    TSettingsMessages messages(fileProblemTold_);
    const auto path = ly::ProfileKeyPath(name);
    if (!path) messages.Add("The profile \"" + name + "\" was not saved: a profile name cannot hold a backslash (\\).");
    const bool savesPassword = path && !c_.anonyckbox->isChecked() && c_.remckbox->isChecked();
    std::string storedEntry;
    bool stored = false;
    TStoredPassword password;
    {
        TRegistry registry;
        messages.Catching([&] {
            if (path) storedEntry = StoredEntryOf(registry, *path);
            // Worked out before the first change, so that the keyring (or a
            // message box) never keeps the settings file locked.
            if (savesPassword)
                password = password_.Prepare(name, TextOf(c_.useredit), TextOf(c_.addressedit), storedEntry);
            if (path) {
                registry.ChangeWhole([&] {
                    if (!SaveProfile(registry, name, *path, password, storedEntry)) messages.Add(kErrorOpeningHosts);
                });
            }
        });
        messages.Catching([&] { registry.ChangeWhole([&] { SaveOptions(registry); }); });
        messages.Catching([&] {
            registry.CloseKey();
            stored = true;
        });
        messages.AddReadProblem(registry);
    }
    messages.Show();
    // Only once the file no longer names it.
    if (stored && path && !c_.anonyckbox->isChecked() && storedEntry != password.entry)
        password_.Discard(name, storedEntry);
    password_.Settle();
}

bool THostProfiles::WaitForPassword() {
    return password_.WaitForLoad();
}

bool THostProfiles::SaveProfile(TRegistry& registry, const std::string& name, const std::string& keyPath,
                                const TStoredPassword& password, const std::string& storedEntry) {
    const bool anonymous = c_.anonyckbox->isChecked();
    if (!registry.OpenKey(ly::kHostsKey, true)) return false;
    registry.WriteString(ly::kLastHost, name);
    if (anonymous) registry.WriteString(ly::kEmailAddress, TextOf(c_.passedit));
    if (!registry.OpenKey(keyPath, true)) return true;
    registry.WriteString(ly::kAddress, TextOf(c_.addressedit));
    registry.WriteBool(ly::kAnonymous, anonymous);
    if (!anonymous) {
        registry.WriteString(ly::kUserName, TextOf(c_.useredit));
        registry.WriteBool(ly::kRemember, c_.remckbox->isChecked());
        registry.WriteString(ly::kPassword, password.password);
        // A file that never named an entry keeps its old text.
        if (!storedEntry.empty() || !password.entry.empty()) registry.WriteString(ly::kKeyringEntry, password.entry);
    }
    registry.WriteBool(ly::kInSub, c_.RB2->isChecked());
    if (c_.RB2->isChecked()) registry.WriteString(ly::kSubDir, TextOf(c_.dircmbox));
    return true;
}

// The Extensions key is emptied and filled again in the same rewrite of the
// file, so that no moment leaves it empty on disk.
void THostProfiles::SaveOptions(TRegistry& options) {
    if (!options.OpenKey(ly::kOptionsKey, true)) return;
    options.WriteBool(ly::kUseFirewall, GlobalSettings.UseFirewall);
    options.WriteString(ly::kFirewallHost, GlobalSettings.FirewallHost);
    options.WriteString(ly::kFirewallPort, GlobalSettings.FirewallPort);
    options.WriteBool(ly::kPassiveMode, GlobalSettings.UsePassive);
    options.WriteBool(ly::kExit, GlobalSettings.ExitWhenDone);
    options.WriteString(ly::kEncryption, EncryptionText(GlobalSettings.Encryption));
    options.WriteBool(ly::kTemporaryNames, GlobalSettings.TemporaryNames);
    options.WriteString(ly::kExistingFiles, ExistingFilesText(GlobalSettings.ExistingFiles));
    options.DeleteKey(ly::kExtensionsKey);
    if (options.OpenKey(ly::kExtensionsKey, true))
        for (const std::string& extension : *c_.txtlist) options.WriteString(extension, std::string());
}

}  // namespace settings
