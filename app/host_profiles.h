#pragma once

#include "app/profile_controls.h"
#include "settings/password_keyring.h"
#include "settings/profile_store.h"
#include "settings/saved_password.h"
#include "settings/window_placement.h"

#include "platform/core/registry.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Which caller loads a profile. At start-up a stored password is read only
// when the stored "save password" flag is on; a switch reads it whenever it
// is stored.
enum class TProfileLoad { plStartUp, plSwitch };

// The host profiles behind the main window's profile controls: the binding
// of the settings' values (settings/profile_store.h, options_store.h,
// window_placement.h) to the window, loaded at start and saved at close.
//
// Usage in the main window:
//
//     profiles = std::make_unique<THostProfiles>(
//         TProfileControls{hostcmbox, addressedit, useredit, passedit, anonyckbox,
//                          remckbox, RB1, RB2, dircmbox, &txtlist, &encode1, weburledit});
//     connect(newbn, &QAbstractButton::clicked, profiles.get(), &THostProfiles::newbnClick);
//     connect(deletebn, &QAbstractButton::clicked, profiles.get(), &THostProfiles::deletebnClick);
//     profiles->LoadSettings();   // in FormCreate, before the file list is built
//     ...
//     profiles->SaveSettings(place);  // in FormClose, whichever way the window closes, and
//                                 // before platform::SetTerminated(true): its messages
//                                 // (a password that cannot be stored, a write error)
//                                 // are not shown once the program is ending
//
// hostcmbox and dircmbox must be editable and RB1 and RB2 share one parent
// before the constructor runs. It puts the controls into their initial state
// (one empty profile entry, empty fields, password masked, RB1 on, the
// directory box empty and disabled), makes typing in hostcmbox add nothing to
// its list and refuse a backslash (a profile is one key under Hosts), sets
// the scrambler's fixed key, and connects the
// controls' own signals itself, so that a change made by the program runs the
// same rules as one made by the user:
//   - hostcmbox activated (the user picked a list entry) -> hostcmboxChange
//   - anonyckbox toggled                                  -> anonyckboxClick
//   - RB1 / RB2 turned on                                 -> RB1Click / RB2Click
// The window must not connect these again; it forwards only the two buttons.
//
// A saved password lives in the keyring whenever one answers, else scrambled
// in the settings file (see saved_password.h). A password coming from the
// keyring fills the password box later; WaitForPassword waits for it.
//
// A load reads the settings file once and a save writes it once. Errors of
// the settings file are shown in message boxes through platform::ShowMessage
// once the file has been let go; none escapes these calls.
class THostProfiles : public QObject {
    Q_OBJECT

public:
    THostProfiles(const TProfileControls& controls,
                  std::unique_ptr<settings::TPasswordKeyring> keyring = settings::MakeDesktopKeyring(),
                  QObject* parent = nullptr);

    // A note for the status bar, such as a saved password the keyring did
    // not give.
    std::function<void(const std::string& note)> OnPasswordNote;

    // Reads the profile list, the last profile, the e-mail address, the
    // options, txtlist and the window's places from the settings file.
    void LoadSettings();
    // Where the window was on each screen, as loaded.
    const settings::TWindowPlacements& WindowPlacements() const { return placements_; }
    // Fills the profile controls from the stored profile of that name; a name
    // that is not stored changes nothing.
    void LoadProfile(const std::string& name, TProfileLoad variant);
    // Writes what the controls show, the options, txtlist and the window's
    // place on its screen, when given; writes nothing at all while the
    // profile box is empty. Waits for the keyring first (painting, taking no
    // input), so that it runs once, at close.
    void SaveSettings(const std::optional<settings::TScreenPlacement>& window = std::nullopt);
    // Turns the event loop until a password still coming from the keyring
    // is in the password box or has failed; false when the program ends
    // first. Returns at once when none is coming.
    bool WaitForPassword();

    void hostcmboxChange();
    void newbnClick();
    // Asks first; deletes the stored profile at once.
    void deletebnClick();
    void anonyckboxClick();
    void RB1Click();
    void RB2Click();

private:
    void SetInitialState();
    void ConnectRules();

    void LoadHosts(platform::TRegistry& registry);
    void LoadStoredProfile(platform::TRegistry& registry, const std::string& name, TProfileLoad variant);
    void ReplaceProfileList(const std::vector<std::string>& names);
    void ShowAnonymousLogIn();
    void SetInSub(bool inSub);
    // The profile as the controls show it.
    settings::TProfile ShownProfile() const;

    // The keyring entry the profile names; discard it once the file no longer does.
    std::string DeleteStoredProfile(platform::TRegistry& registry, const std::string& name);
    void RemoveFromProfileList(const std::string& name);
    void MoveLastHostOff(platform::TRegistry& registry, const std::string& name);

    TProfileControls c_;
    settings::TSavedPassword password_;
    bool fileProblemTold_ = false;
    settings::TWindowPlacements placements_;
};

}  // namespace app
