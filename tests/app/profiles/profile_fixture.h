/*
 * Gives tests the profile controls without the main window itself, and plays a program start and
 * close against stored settings. Start builds a form and loads the settings into it, the test
 * edits the widgets, and Close saves them and destroys the form. Write and ReadText go to the
 * registry directly, to seed values before a start or inspect them after a close.
 * settings::GlobalSettings is shared by the whole process, so each start resets it.
 */
#pragma once

#include "encode/encode.h"
#include "platform/core/registry.h"
#include "app/host_profiles.h"
#include "tests/platform/core/temporary_config_home.h"
#include "tests/support/recording_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testsupport {

// The main window's profile controls, built as the window builds them.
struct ProfileForm {
    ProfileForm() : profiles(Controls()) {}

    // Runs while profiles is being initialised, so the members whose addresses it hands out must
    // be declared before profiles.
    app::TProfileControls Controls() {
        hostcmbox.setEditable(true);
        dircmbox.setEditable(true);
        return {&hostcmbox, &addressedit, &useredit, &passedit, &anonyckbox, &remckbox,
                &RB1,       &RB2,         &dircmbox, &txtlist,  &encode1,    &weburledit};
    }

    std::string Text(const QLineEdit& edit) const { return edit.text().toStdString(); }
    std::string ProfileText() const { return hostcmbox.currentText().toStdString(); }
    std::vector<std::string> ProfileList() const {
        std::vector<std::string> names;
        for (int i = 0; i < hostcmbox.count(); ++i) names.push_back(hostcmbox.itemText(i).toStdString());
        return names;
    }
    // What the user's pick of a list entry does.
    void Pick(const std::string& name) {
        const int index = hostcmbox.findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(index, 0) << name;
        hostcmbox.setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt keeps for user interaction, so the
        // signal is sent by hand.
        emit hostcmbox.activated(index);
    }
    void Type(const std::string& name) { hostcmbox.setEditText(QString::fromStdString(name)); }

    QWidget window;
    QComboBox hostcmbox{&window};
    QLineEdit addressedit{&window};
    QLineEdit useredit{&window};
    QLineEdit passedit{&window};
    QCheckBox anonyckbox{&window};
    QCheckBox remckbox{&window};
    QRadioButton RB1{&window};
    QRadioButton RB2{&window};
    QComboBox dircmbox{&window};
    QLineEdit weburledit{&window};
    settings::TExtensionList txtlist{".txt"};
    encode::Tencode encode1;
    app::THostProfiles profiles;
};

// Each test runs the program's start and close against a real settings file
// in a temporary XDG_CONFIG_HOME.
class SettingsTest : public testing::Test {
protected:
    SettingsTest() { settings::GlobalSettings = {}; }

    ProfileForm& Start() {
        settings::GlobalSettings = {};
        form = std::make_unique<ProfileForm>();
        form->profiles.LoadSettings();
        return *form;
    }
    // Needs a Start before it, as form is null until then. The reference that Start returned
    // dangles afterwards.
    void Close() {
        form->profiles.SaveSettings();
        form.reset();
    }

    static void Write(const std::string& key, const std::string& name, const std::string& text) {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key, true));
        registry.WriteString(name, text);
    }
    // A bare string literal as the value would pick this overload, since pointer to bool beats the
    // conversion to std::string; hence std::string("me") in the tests.
    static void Write(const std::string& key, const std::string& name, bool flag) {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key, true));
        registry.WriteBool(name, flag);
    }
    static void Write(const std::string& key, const std::string& name, std::uint32_t number) {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key, true));
        registry.WriteInteger(name, number);
    }
    static std::string ReadText(const std::string& key, const std::string& name) {
        platform::TRegistry registry;
        // The marker tells an absent key or value from a stored empty string.
        if (!registry.OpenKey(key, false) || !registry.ValueExists(name)) return "(missing)";
        return registry.ReadString(name);
    }

    TemporaryConfigHome home;
    RecordingDialogs dialogs;
    // Declared last, so a form still open when a test ends is destroyed before dialogs and home.
    std::unique_ptr<ProfileForm> form;
};

inline const std::string kHosts = "Software\\Dravik\\Hosts";
inline const std::string kOptions = "Software\\Dravik\\Options";

}  // namespace testsupport
