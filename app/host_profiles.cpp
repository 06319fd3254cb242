// The behaviour of the profile controls: picking, new, delete, the anonymous
// rule and the directory choice.

#include "app/host_profiles.h"

#include "app/settings_messages.h"
#include "app/widget_text.h"
#include "encode/encode.h"
#include "platform/desktop/dialogs.h"
#include "settings/password_scrambler.h"
#include "settings/registry_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace app {

namespace ly = settings::layout;

namespace {

const std::string kNoBackslash = "A profile name cannot hold a backslash (\\).";

}  // namespace

THostProfiles::THostProfiles(const TProfileControls& controls, std::unique_ptr<settings::TPasswordKeyring> keyring,
                             QObject* parent)
    : QObject(parent), c_(controls), password_(c_.encode1, std::move(keyring)) {
    password_.OnNote = [this](const std::string& note) {
        if (OnPasswordNote) OnPasswordNote(note);
    };
    password_.OnPassword = [this](const std::string& password) { c_.passedit->setText(QtText(password)); };
    SetInitialState();
    settings::SetUpScrambler(*c_.encode1);
    ConnectRules();
}

void THostProfiles::SetInitialState() {
    // Typing never adds to the list of stored profiles, and a backslash
    // cannot be typed into a profile name.
    c_.hostcmbox->setInsertPolicy(QComboBox::NoInsert);
    c_.hostcmbox->setValidator(new QRegularExpressionValidator(QRegularExpression(R"([^\\]*)"), c_.hostcmbox));
    c_.hostcmbox->clear();
    c_.hostcmbox->addItem(QString());
    c_.hostcmbox->setEditText(QString());
    for (QLineEdit* edit : {c_.addressedit, c_.useredit, c_.passedit, c_.weburledit}) edit->clear();
    c_.passedit->setEchoMode(QLineEdit::Password);
    c_.anonyckbox->setChecked(false);
    c_.remckbox->setChecked(false);
    c_.RB1->setChecked(true);
    c_.dircmbox->setEditText(QString());
    c_.dircmbox->setEnabled(false);
}

// The rules run for the program's own changes as for the user's, since they
// hang on the controls' state signals.
void THostProfiles::ConnectRules() {
    connect(c_.hostcmbox, &QComboBox::activated, this, &THostProfiles::hostcmboxChange);
    connect(c_.hostcmbox->lineEdit(), &QLineEdit::inputRejected, this, [] { platform::ShowMessage(kNoBackslash); });
    connect(c_.anonyckbox, &QAbstractButton::toggled, this, &THostProfiles::anonyckboxClick);
    // What the user types wins over a password still coming from the keyring.
    connect(c_.passedit, &QLineEdit::textEdited, this, [this] { password_.Forget(); });
    connect(c_.RB1, &QAbstractButton::toggled, this, [this](bool on) {
        if (on) RB1Click();
    });
    connect(c_.RB2, &QAbstractButton::toggled, this, [this](bool on) {
        if (on) RB2Click();
    });
}

// Only a pick from the list arrives here; typed names change nothing else.
void THostProfiles::hostcmboxChange() {
    LoadProfile(TextOf(c_.hostcmbox), TProfileLoad::plSwitch);
}

void THostProfiles::newbnClick() {
    password_.Forget();
    c_.hostcmbox->setEditText(QString());
    for (QLineEdit* edit : {c_.addressedit, c_.useredit, c_.passedit, c_.weburledit}) edit->clear();
    c_.anonyckbox->setChecked(false);
    c_.remckbox->setChecked(false);
    c_.RB1->setChecked(true);
    c_.hostcmbox->setFocus();
}

void THostProfiles::deletebnClick() {
    const std::string name = TextOf(c_.hostcmbox);
    if (name.empty()) return;
    if (!platform::AskYesNo("Delete profile: " + name + "?")) return;
    RemoveFromProfileList(name);
    // One rewrite of the file takes the profile away and moves "lasthost" off it.
    TSettingsMessages messages(fileProblemTold_);
    std::string entry;
    bool stored = false;
    {
        platform::TRegistry registry;
        messages.Catching([&] { entry = DeleteStoredProfile(registry, name); });
        messages.Catching([&] { MoveLastHostOff(registry, name); });
        messages.Catching([&] {
            registry.CloseKey();
            stored = true;
        });
        messages.AddReadProblem(registry);
    }
    messages.Show();
    // Only once the file no longer names it.
    if (stored) password_.Discard(name, entry);
    if (c_.hostcmbox->count() == 0) {
        newbnClick();
        return;
    }
    c_.hostcmbox->setEditText(c_.hostcmbox->itemText(c_.hostcmbox->count() - 1));
    LoadProfile(TextOf(c_.hostcmbox), TProfileLoad::plSwitch);
}

// Registry names ignore letter case, so a name typed in other case than its
// list entry still deletes the stored profile, and its keyring entry.
std::string THostProfiles::DeleteStoredProfile(platform::TRegistry& registry, const std::string& name) {
    const auto path = ly::ProfileKeyPath(name);
    if (!path) return {};
    const std::string entry =
        registry.OpenKey(*path, false) ? settings::TSavedPassword::StoredEntry(registry) : std::string();
    registry.DeleteKey(*path);
    return entry;
}

// When "lasthost" named the deleted profile it moves to the last remaining
// list entry (or the empty text).
void THostProfiles::MoveLastHostOff(platform::TRegistry& hosts, const std::string& name) {
    if (!hosts.OpenKey(ly::kHostsKey, true)) return;
    const std::string lastHost = hosts.ValueExists(ly::kLastHost) ? hosts.ReadString(ly::kLastHost) : "";
    if (lastHost == name) {
        const int count = c_.hostcmbox->count();
        hosts.WriteString(ly::kLastHost, count ? TextOf(c_.hostcmbox, count - 1) : std::string());
    }
}

// Exact entries only: one typed in other letter case stays listed.
void THostProfiles::RemoveFromProfileList(const std::string& name) {
    for (int i = c_.hostcmbox->count() - 1; i >= 0; --i)
        if (c_.hostcmbox->itemText(i) == QtText(name)) c_.hostcmbox->removeItem(i);
}

void THostProfiles::anonyckboxClick() {
    password_.Forget();
    if (c_.anonyckbox->isChecked()) {
        ShowAnonymousLogIn();
        return;
    }
    c_.useredit->clear();
    c_.passedit->clear();
    c_.passedit->setEchoMode(QLineEdit::Password);
    c_.useredit->setFocus();
}

// The e-mail address loaded at start-up is the anonymous password. "save
// password" stays as it is: only the user's own tick saves a password.
void THostProfiles::ShowAnonymousLogIn() {
    c_.useredit->setText("anonymous");
    c_.passedit->setEchoMode(QLineEdit::Normal);
    c_.passedit->setText(QtText(settings::GlobalSettings.EmailAddress));
}

void THostProfiles::RB1Click() {
    c_.dircmbox->setEditText(QString());
    c_.dircmbox->setEnabled(false);
}

void THostProfiles::RB2Click() {
    c_.dircmbox->setEnabled(true);
}

// One of the two is always on: a checked radio button of a group cannot be
// turned off itself.
void THostProfiles::SetInSub(bool inSub) {
    (inSub ? c_.RB2 : c_.RB1)->setChecked(true);
}

}  // namespace app
