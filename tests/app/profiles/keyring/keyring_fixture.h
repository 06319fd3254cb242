#pragma once

#include "tests/app/profiles/profile_fixture.h"
#include "tests/support/session_bus/keyring_look.h"

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

inline const std::string kHome = "home server";
inline const std::string kHomeLabel = "Dravik: home server (me@ftp.example.org)";
inline const std::string kHomeKey = kHosts + "\\" + kHome;

// The profile controls over the real settings file, on the session bus that
// with_session_bus set up.
class KeyringTest : public SettingsTest {
protected:
    // Starts the program and lets the keyring answer.
    ProfileForm& StartAndWait() {
        ProfileForm& f = StartNoting();
        EXPECT_TRUE(f.profiles.WaitForPassword());
        return f;
    }
    ProfileForm& StartNoting() {
        notes.clear();
        ProfileForm& f = Start();
        f.profiles.OnPasswordNote = [this](const std::string& note) { notes.push_back(note); };
        return f;
    }

    // Types the profile "home server" with save password ticked.
    static void TypeHomeServer(ProfileForm& f, const std::string& password) {
        f.Type(kHome);
        f.addressedit.setText("ftp.example.org");
        f.useredit.setText("me");
        f.passedit.setText(QString::fromStdString(password));
        f.remckbox.setChecked(true);
    }

    static std::optional<std::string> InKeyring(const std::string& label) {
        return testsupport::InKeyring(label, kHome);
    }
    static void RemoveFromKeyring(const std::string& label) { testsupport::RemoveFromKeyring(label, kHome); }

    // The lines of the profile's key in the settings file, its header first.
    static std::string ProfileSection(const std::string& name) {
        const std::string text = TemporaryConfigHome::FileText();
        const std::string header = "[HKEY_CURRENT_USER\\" + kHosts + "\\" + name + "]";
        const auto start = text.find(header);
        if (start == std::string::npos) return "(missing)";
        const auto end = text.find("\n\n", start);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    std::vector<std::string> notes;
};

}  // namespace testsupport
