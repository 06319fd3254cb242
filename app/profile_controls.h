#pragma once

#include "settings/global_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace encode {
class Tencode;
}

namespace app {

// The main window's controls that show the current host profile, with the
// ASCII extension list and the password scrambler. The window owns all of
// them; the host profiles only read and fill them.
struct TProfileControls {
    QComboBox* hostcmbox = nullptr;  // editable; its items are the stored profile names
    QLineEdit* addressedit = nullptr;
    QLineEdit* useredit = nullptr;
    QLineEdit* passedit = nullptr;  // masked with QLineEdit::Password except while anonymous
    QCheckBox* anonyckbox = nullptr;
    QCheckBox* remckbox = nullptr;
    QRadioButton* RB1 = nullptr;    // "in default login directory"; same parent as RB2
    QRadioButton* RB2 = nullptr;    // "in Sub-directory:"
    QComboBox* dircmbox = nullptr;  // editable
    settings::TExtensionList* txtlist = nullptr;
    encode::Tencode* encode1 = nullptr;
    QLineEdit* weburledit = nullptr;  // the web address of the profile's folder, empty for none
};

}  // namespace app
