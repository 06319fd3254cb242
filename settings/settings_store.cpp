// Loading the settings at start and saving them at close.

#include "settings/host_profiles.h"

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "settings/password_scrambler.h"
#include "settings/registry_errors.h"
#include "settings/registry_layout.h"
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

void ReadFlag(const TRegistry& key, const std::string& name, bool& flag) {
    if (key.ValueExists(name)) flag = key.ReadBool(name);
}

void ReadText(const TRegistry& key, const std::string& name, std::string& text) {
    if (key.ValueExists(name)) text = key.ReadString(name);
}

}  // namespace

void THostProfiles::LoadSettings() {
    ShowingRegistryErrors([this] { LoadHosts(); });
    ShowingRegistryErrors([this] { LoadOptions(); });
}

void THostProfiles::LoadHosts() {
    TRegistry hosts;
    if (!hosts.OpenKey(ly::kHostsKey, false)) return;
    ReplaceProfileList(hosts.GetKeyNames());
    if (hosts.ValueExists(ly::kLastHost)) c_.hostcmbox->setEditText(QtText(hosts.ReadString(ly::kLastHost)));
    ReadText(hosts, ly::kEmailAddress, GlobalSettings.EmailAddress);
    LoadStoredProfile(TextOf(c_.hostcmbox), TProfileLoad::plStartUp);
}

void THostProfiles::LoadOptions() {
    TRegistry options;
    if (!options.OpenKey(ly::kOptionsKey, false)) return;
    ReadFlag(options, ly::kUseFirewall, GlobalSettings.UseFirewall);
    ReadFlag(options, ly::kPassiveMode, GlobalSettings.UsePassive);
    ReadFlag(options, ly::kExit, GlobalSettings.ExitWhenDone);
    ReadText(options, ly::kFirewallHost, GlobalSettings.FirewallHost);
    ReadText(options, ly::kFirewallPort, GlobalSettings.FirewallPort);
    if (options.OpenKey(ly::kExtensionsKey, false)) *c_.txtlist = options.GetValueNames();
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
    ShowingRegistryErrors([&] { LoadStoredProfile(name, variant); });
}

void THostProfiles::LoadStoredProfile(const std::string& name, TProfileLoad variant) {
    const auto path = ly::ProfileKeyPath(name);
    TRegistry profile;
    if (!path || !profile.OpenKey(*path, false)) return;

    c_.addressedit->setText(QtText(profile.ValueExists(ly::kAddress) ? profile.ReadString(ly::kAddress) : name));
    if (profile.ValueExists(ly::kAnonymous)) c_.anonyckbox->setChecked(profile.ReadBool(ly::kAnonymous));
    if (c_.anonyckbox->isChecked()) {
        ShowAnonymousLogIn();
    } else {
        c_.passedit->setEchoMode(QLineEdit::Password);
        if (profile.ValueExists(ly::kUserName)) c_.useredit->setText(QtText(profile.ReadString(ly::kUserName)));
        if (profile.ValueExists(ly::kRemember)) c_.remckbox->setChecked(profile.ReadBool(ly::kRemember));
        const bool readPassword = variant == TProfileLoad::plSwitch || c_.remckbox->isChecked();
        if (readPassword && profile.ValueExists(ly::kPassword))
            c_.passedit->setText(QtText(UnscramblePassword(*c_.encode1, profile.ReadString(ly::kPassword))));
    }
    if (profile.ValueExists(ly::kInSub)) SetInSub(profile.ReadBool(ly::kInSub));
    if (!c_.RB2->isChecked()) {
        c_.dircmbox->setEditText(QString());
        c_.RB1->setChecked(true);
    } else if (profile.ValueExists(ly::kSubDir)) {
        c_.dircmbox->setEditText(QtText(profile.ReadString(ly::kSubDir)));
    }
}

void THostProfiles::SaveSettings() {
    const std::string name = TextOf(c_.hostcmbox);
    if (name.empty()) return;
    ShowingRegistryErrors([&] {
        SaveProfile(name);
        SaveOptions();
    });
}

void THostProfiles::SaveProfile(const std::string& name) {
    const auto path = ly::ProfileKeyPath(name);
    if (!path) {
        platform::ShowMessage("The profile \"" + name +
                              "\" was not saved: a profile name cannot hold a backslash (\\).");
        return;
    }
    const bool anonymous = c_.anonyckbox->isChecked();
    const bool remember = c_.remckbox->isChecked();
    // Worked out before the first write, so that its message box never keeps
    // the settings file locked.
    const std::string password = !anonymous && remember ? StoredPassword(name) : std::string();

    TRegistry registry;
    if (!registry.OpenKey(ly::kHostsKey, true)) {
        platform::ShowMessage(kErrorOpeningHosts);
        return;
    }
    registry.WriteString(ly::kLastHost, name);
    if (anonymous) registry.WriteString(ly::kEmailAddress, TextOf(c_.passedit));
    if (registry.OpenKey(*path, true)) {
        registry.WriteString(ly::kAddress, TextOf(c_.addressedit));
        registry.WriteBool(ly::kAnonymous, anonymous);
        if (!anonymous) {
            registry.WriteString(ly::kUserName, TextOf(c_.useredit));
            registry.WriteBool(ly::kRemember, remember);
            registry.WriteString(ly::kPassword, password);
        }
        registry.WriteBool(ly::kInSub, c_.RB2->isChecked());
        if (c_.RB2->isChecked()) registry.WriteString(ly::kSubDir, TextOf(c_.dircmbox));
    }
    registry.CloseKey();
}

// A character whose XOR with its key character gives 255 would come back as
// another one; such a password is stored as not saved rather than wrong.
std::string THostProfiles::StoredPassword(const std::string& name) {
    const std::string password = TextOf(c_.passedit);
    const std::string stored = ScramblePassword(*c_.encode1, password);
    if (UnscramblePassword(*c_.encode1, stored) == password) return stored;
    platform::ShowMessage("The password of profile \"" + name +
                          "\" cannot be saved: it holds a character that its stored form cannot keep. "
                          "Please type it again next time.");
    return {};
}

// The Extensions key is emptied and filled again in the same rewrite of the
// file, so that no moment leaves it empty on disk.
void THostProfiles::SaveOptions() {
    TRegistry options;
    if (!options.OpenKey(ly::kOptionsKey, true)) return;
    options.WriteBool(ly::kUseFirewall, GlobalSettings.UseFirewall);
    options.WriteString(ly::kFirewallHost, GlobalSettings.FirewallHost);
    options.WriteString(ly::kFirewallPort, GlobalSettings.FirewallPort);
    options.WriteBool(ly::kPassiveMode, GlobalSettings.UsePassive);
    options.WriteBool(ly::kExit, GlobalSettings.ExitWhenDone);
    options.DeleteKey(ly::kExtensionsKey);
    if (options.OpenKey(ly::kExtensionsKey, true))
        for (const std::string& extension : *c_.txtlist) options.WriteString(extension, std::string());
    options.CloseKey();
}

}  // namespace settings
