// Loading the settings at start and saving them at close.

#include "app/host_profiles.h"

#include "app/settings_messages.h"
#include "app/widget_text.h"
#include "platform/core/registry.h"
#include "settings/encryption_settings.h"
#include "settings/options_store.h"
#include "settings/registry_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace app {
namespace {

using platform::TRegistry;
namespace ly = settings::layout;

const std::string kErrorOpeningHosts = "Error opening Registry Key \"Dravik\"";

// Read from the accessor's snapshot, before its first change takes the lock.
std::string StoredEntryOf(TRegistry& registry, const std::string& profilePath) {
    return registry.OpenKey(profilePath, false) ? settings::TSavedPassword::StoredEntry(registry) : std::string();
}

}  // namespace

// One accessor, so one read of the file, for the whole load.
void THostProfiles::LoadSettings() {
    TSettingsMessages messages(fileProblemTold_);
    {
        TRegistry registry;
        messages.Catching([&] { LoadHosts(registry); });
        messages.Catching([&] { settings::ReadOptions(registry, settings::GlobalSettings, *c_.txtlist); });
        messages.Catching([&] { placements_ = settings::ReadWindowPlacements(registry); });
        messages.AddReadProblem(registry);
    }
    messages.Show();
}

void THostProfiles::LoadHosts(TRegistry& registry) {
    const std::optional<settings::THostsKey> hosts = settings::ReadHostsKey(registry);
    if (!hosts) return;
    ReplaceProfileList(hosts->profiles);
    if (hosts->lastHost) c_.hostcmbox->setEditText(QtText(*hosts->lastHost));
    if (hosts->emailAddress) settings::GlobalSettings.EmailAddress = *hosts->emailAddress;
    LoadStoredProfile(registry, TextOf(c_.hostcmbox), TProfileLoad::plStartUp);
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

// A value the key does not hold leaves its control as it is.
void THostProfiles::LoadStoredProfile(TRegistry& registry, const std::string& name, TProfileLoad variant) {
    const std::optional<settings::TStoredProfile> stored = settings::ReadStoredProfile(registry, name);
    if (!stored) return;

    c_.addressedit->setText(QtText(stored->address.value_or(name)));
    if (stored->anonymous) c_.anonyckbox->setChecked(*stored->anonymous);
    if (c_.anonyckbox->isChecked()) {
        // Its own stored tick, never one left by the profile shown before.
        c_.remckbox->setChecked(stored->remember.value_or(false));
        ShowAnonymousLogIn();
    } else {
        c_.passedit->setEchoMode(QLineEdit::Password);
        if (stored->userName) c_.useredit->setText(QtText(*stored->userName));
        if (stored->remember) c_.remckbox->setChecked(*stored->remember);
        const bool remembered = c_.remckbox->isChecked();
        if (variant == TProfileLoad::plSwitch || remembered) password_.Load(registry, name, remembered);
    }
    if (stored->inSub) SetInSub(*stored->inSub);
    if (!c_.RB2->isChecked()) {
        c_.dircmbox->setEditText(QString());
        c_.RB1->setChecked(true);
    } else if (stored->subDir) {
        c_.dircmbox->setEditText(QtText(*stored->subDir));
    }
    // Another profile's web address never stays.
    c_.weburledit->setText(QtText(stored->webUrl.value_or(std::string())));
}

settings::TProfile THostProfiles::ShownProfile() const {
    settings::TProfile profile;
    profile.address = TextOf(c_.addressedit);
    profile.anonymous = c_.anonyckbox->isChecked();
    profile.emailAddress = TextOf(c_.passedit);
    profile.userName = TextOf(c_.useredit);
    profile.remember = c_.remckbox->isChecked();
    profile.inSub = c_.RB2->isChecked();
    profile.subDir = TextOf(c_.dircmbox);
    profile.webUrl = TextOf(c_.weburledit);
    profile.plainFtpAgreed = settings::PlainFtpAgreementPending(TextOf(c_.hostcmbox));
    return profile;
}

// The profile and the options go to the file in one rewrite, so that no
// moment leaves the one new and the other old. Each is stored whole or, when
// one of its values cannot be stored, left as it was.
void THostProfiles::SaveSettings(const std::optional<settings::TScreenPlacement>& window) {
    // A password still coming from the keyring is part of what is saved.
    password_.Settle();
    const std::string name = TextOf(c_.hostcmbox);
    if (name.empty()) return;
    TSettingsMessages messages(fileProblemTold_);
    const auto path = ly::ProfileKeyPath(name);
    if (!path) messages.Add("The profile \"" + name + "\" was not saved: a profile name cannot hold a backslash (\\).");
    const settings::TProfile profile = ShownProfile();
    const bool savesPassword = path && !profile.anonymous && profile.remember;
    std::string storedEntry;
    bool stored = false;
    settings::TStoredPassword password;
    {
        TRegistry registry;
        messages.Catching([&] {
            if (path) storedEntry = StoredEntryOf(registry, *path);
            // Worked out before the first change, so that the keyring never
            // keeps the settings file locked.
            if (savesPassword)
                password = password_.Prepare(name, profile.userName, profile.address, TextOf(c_.passedit), storedEntry);
            if (!password.problem.empty()) messages.Add(password.problem);
            if (path) {
                registry.ChangeWhole([&] {
                    if (!settings::WriteProfile(registry, name, *path, profile, password, storedEntry))
                        messages.AddFailedChange(kErrorOpeningHosts, registry);
                });
            }
        });
        messages.Catching([&] {
            registry.ChangeWhole([&] { settings::WriteOptions(registry, settings::GlobalSettings, *c_.txtlist); });
        });
        if (window)
            messages.Catching([&] { settings::WriteWindowPlacement(registry, window->screen, window->placement); });
        messages.Catching([&] {
            registry.CloseKey();
            stored = true;
        });
        messages.AddReadProblem(registry);
    }
    messages.Show();
    // Only once the file no longer names it.
    if (stored && path && !profile.anonymous && storedEntry != password.entry) password_.Discard(name, storedEntry);
    password_.Settle();
}

bool THostProfiles::WaitForPassword() {
    return password_.WaitForLoad();
}

}  // namespace app
