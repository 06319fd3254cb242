#pragma once

#include "settings/global_settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace app {

// The Options dialog: the extensions sent in ASCII mode, passive mode, the
// encryption for addresses without a scheme, what to do with a file that
// exists on the server, how many files are sent at once, the firewall host and port, uploading under
// temporary names and exit-when-done. It works on copies: CopyIn
// fills it, and only a caller that saw OK takes the values back with CopyOut.
// Neither button is the default, so Enter leaves it open; Escape and the
// close box end it as Cancel. Tab goes through the controls in their order
// on screen.
// Every label, check box and button has a mnemonic; a label's moves the focus
// to the field it names.
class TOptionsFm final : public QDialog {
public:
    explicit TOptionsFm(QWidget* owner = nullptr);

    // Fills the controls from the option values and the list (no entry current).
    void CopyIn(const settings::TGlobalSettings& options, const settings::TExtensionList& txtlist);
    // The list as shown, and the option values; the host and port texts are
    // copied whether or not the firewall is in use. EmailAddress is untouched.
    void CopyOut(settings::TGlobalSettings& options, settings::TExtensionList& txtlist) const;

    // Controls, named by role and kind.
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QListWidget* extlist = nullptr;
    QLineEdit* extedit = nullptr;
    QPushButton* addbn = nullptr;
    QPushButton* removebn = nullptr;
    QCheckBox* pasvckbox = nullptr;
    QLabel* encryptionlabel = nullptr;
    QComboBox* encryptioncombo = nullptr;  // in the order of settings::TEncryption
    QLabel* existinglabel = nullptr;
    QComboBox* existingcombo = nullptr;  // in the order of settings::TExistingFiles
    QLabel* connectionslabel = nullptr;  // "Send up to"
    QSpinBox* connectionsspin = nullptr;
    QLabel* connectionsunit = nullptr;  // "files at once"
    QCheckBox* fwCkBox = nullptr;
    QLabel* fwhostlabel = nullptr;
    QLineEdit* fwhostedit = nullptr;
    QLabel* fwportlabel = nullptr;
    QLineEdit* fwportedit = nullptr;
    QCheckBox* temporarynameckbox = nullptr;
    QCheckBox* keeptimesckbox = nullptr;
    QCheckBox* Exitckbox = nullptr;
    QPushButton* OK = nullptr;
    QPushButton* Cancel = nullptr;

    // Handlers.
    void addbnClick();
    void removebnClick();
    void fwCkBoxClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void LayOut();
    void SetTabOrder();
    void Connect();
    void FormCreate();
    bool exteditKeyPress(const QKeyEvent& key);
    bool extlistKeyDown(const QKeyEvent& key);
};

// What the main window's Options button does: a fresh dialog owned by owner,
// filled from options and txtlist, shown modally; on OK the list and the
// option values are copied back. The dialog is gone when this returns. True
// when OK closed it: the caller then re-marks its files' ASCII ticks.
bool ShowOptionsDialog(QWidget* owner, settings::TGlobalSettings& options, settings::TExtensionList& txtlist);

}  // namespace app
