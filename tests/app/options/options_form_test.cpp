/*
 * Drives the options dialog the way a user would, with clicks, typed keys and mnemonics, and
 * checks what ends up in the settings and the extension list. Some tests build the dialog directly
 * and fill it through CopyIn, to look at its widgets alone. The others go through PressOptions,
 * which opens the modal dialog, runs the test's steps inside its event loop and returns whether OK
 * ended it. Those tests then compare the caller's options and list with what the steps did: OK
 * must copy the edits back, while Cancel, Escape and the close box must leave both untouched.
 */
#include "app/options/options_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QKeySequence>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace app {
namespace {

using settings::TEncryption;
using settings::TExistingFiles;
using settings::TExtensionList;
using settings::TGlobalSettings;

using Steps = std::function<void(TOptionsFm&)>;

// Reads the texts in row order and keeps duplicates, so a comparison checks order and count as
// well as content.
QStringList Entries(const TOptionsFm& dialog) {
    QStringList entries;
    for (int row = 0; row < dialog.extlist->count(); ++row) entries << dialog.extlist->item(row)->text();
    return entries;
}

// The firewall is off although host and port are filled in, which lets tests see that the texts
// survive while unused. Connections is 4 because a new settings object shows 3, so a dialog that
// ignored its input would be noticed. TemporaryNames and KeepTimes keep their defaults, which the
// OK test expects to be off.
TGlobalSettings SomeOptions() {
    TGlobalSettings options;
    options.UseFirewall = false;
    options.FirewallHost = "fw.local";
    options.FirewallPort = "2121";
    options.UsePassive = true;
    options.ExitWhenDone = false;
    options.EmailAddress = "me@example.org";
    options.ExistingFiles = TExistingFiles::ResumeShorter;
    options.Connections = 4;
    return options;
}

// Runs the Options button's function with steps acting on the modal dialog
// while it is shown; the steps must close it.
bool PressOptions(TGlobalSettings& options, TExtensionList& txtlist, const Steps& steps) {
    QWidget owner;
    // The timer has to be armed before ShowOptionsDialog, which returns only once the dialog is
    // closed; the zero delay makes it fire inside the dialog's own event loop. With owner as
    // context it cannot fire after owner is gone, so the captured references stay valid.
    QTimer::singleShot(0, &owner, [&] {
        auto* dialog = dynamic_cast<TOptionsFm*>(QApplication::activeModalWidget());
        // A failed ASSERT returns from this lambda only, not from the test that called
        // PressOptions.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), &owner);
        steps(*dialog);
        // Steps that forget to close the dialog, or stop early at a failed ASSERT, would leave the
        // modal loop running and hang the test. Rejecting here turns that into an ordinary failure
        // and a false result.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog was left open";
            dialog->reject();
        }
    });
    const bool pressedOK = ShowOptionsDialog(&owner, options, txtlist);
    // The dialog is a child of owner, so one that was merely hidden and not destroyed would still
    // be found here.
    EXPECT_TRUE(owner.findChildren<QDialog*>().isEmpty()) << "the dialog outlived its press";
    return pressedOK;
}

// Adds through the Return key in the edit box and not through the Add button, so every use also
// relies on Return there not closing the dialog.
void TypeExtension(TOptionsFm& dialog, const QString& text) {
    dialog.extedit->setText(text);
    QTest::keyClick(dialog.extedit, Qt::Key_Return);
}

// The text shown: a mnemonic's "&" is drawn as an underline.
QString Shown(QString text) {
    return text.remove(QLatin1Char('&'));
}

TEST(OptionsForm, ShowsItsTextsAndTabsInItsOrder) {
    TOptionsFm dialog;
    EXPECT_EQ(dialog.windowTitle(), "Options");
    // Two labels form one sentence on screen. Joining them checks the wording, including the space
    // between them, without fixing where it is split.
    EXPECT_EQ(Shown(dialog.Label3->text() + dialog.Label4->text()),
              "Files with extensions listed here will be sent in ascii mode");
    EXPECT_EQ(Shown(dialog.pasvckbox->text()), "Use passive transfer mode");
    EXPECT_EQ(Shown(dialog.fwCkBox->text()), "Use firewall");
    EXPECT_EQ(Shown(dialog.Exitckbox->text()), "Exit when file transfer completed");
    EXPECT_EQ(Shown(dialog.temporarynameckbox->text()), "Upload under a temporary name, renamed once complete");
    EXPECT_EQ(Shown(dialog.keeptimesckbox->text()), "Keep the files' modification times on the server");
    EXPECT_EQ(Shown(dialog.addbn->text()), "Add");
    EXPECT_EQ(Shown(dialog.removebn->text()), "Remove");
    EXPECT_EQ(Shown(dialog.OK->text()), "OK");
    EXPECT_EQ(Shown(dialog.Cancel->text()), "Cancel");
    EXPECT_EQ(Shown(dialog.existinglabel->text()), "When a file exists on the server:");
    QStringList choices;
    for (int i = 0; i < dialog.existingcombo->count(); ++i) choices << dialog.existingcombo->itemText(i);
    EXPECT_EQ(choices, QStringList({"Replace it", "Ask", "Skip it", "Resume it when it is shorter",
                                    "Replace it when different"}));
    // N stands for the spin box between the two labels, so neither text may bring its own space at
    // the join.
    EXPECT_EQ(Shown(dialog.connectionslabel->text() + " N " + dialog.connectionsunit->text()),
              "Send up to N files at once");
    EXPECT_EQ(dialog.connectionsspin->minimum(), 1);
    EXPECT_EQ(dialog.connectionsspin->maximum(), 10);
    EXPECT_EQ(dialog.extlist->selectionMode(), QAbstractItemView::ExtendedSelection);
    const QPoint screenCentre = dialog.screen()->availableGeometry().center();
    EXPECT_LE((dialog.geometry().center() - screenCentre).manhattanLength(), 4);  // rounding of odd sizes
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

    // The order on screen, top to bottom.
    const QList<QWidget*> expected = {dialog.extlist,
                                      dialog.extedit,
                                      dialog.addbn,
                                      dialog.removebn,
                                      dialog.pasvckbox,
                                      dialog.encryptioncombo,
                                      dialog.existingcombo,
                                      dialog.connectionsspin,
                                      dialog.fwCkBox,
                                      dialog.fwhostedit,
                                      dialog.fwportedit,
                                      dialog.temporarynameckbox,
                                      dialog.Exitckbox,
                                      dialog.OK,
                                      dialog.Cancel};
    // The focus chain is a ring that also runs through widgets not listed above, such as labels
    // and the inner parts of compound widgets; those are skipped. The loop tests its end after the
    // step, so extlist is recorded first and the walk stops on coming back to it.
    QList<QWidget*> chain;
    QWidget* widget = dialog.extlist;
    do {
        if (expected.contains(widget)) chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != dialog.extlist);
    EXPECT_EQ(chain, expected);
}

TEST(OptionsForm, DefaultsOfANewSettingsFileChoosePassiveMode) {
    TGlobalSettings options;
    TExtensionList txtlist;
    PressOptions(options, txtlist, [](TOptionsFm& dialog) {
        EXPECT_TRUE(dialog.pasvckbox->isChecked());
        EXPECT_FALSE(dialog.fwCkBox->isChecked());
        EXPECT_EQ(dialog.connectionsspin->value(), 3);
        dialog.Cancel->click();
    });
}

TEST(OptionsForm, OkCopiesBackTheListAndEveryOption) {
    TGlobalSettings options = SomeOptions();
    TExtensionList txtlist{".txt", ".htm"};
    const bool pressedOK = PressOptions(options, txtlist, [](TOptionsFm& dialog) {
        EXPECT_EQ(Entries(dialog), QStringList({".txt", ".htm"}));
        // Filling the list makes no entry current, so Remove or Delete has no target until the
        // user picks one.
        EXPECT_EQ(dialog.extlist->currentRow(), -1);
        EXPECT_EQ(dialog.fwhostedit->text(), "fw.local");
        EXPECT_EQ(dialog.fwportedit->text(), "2121");
        EXPECT_TRUE(dialog.pasvckbox->isChecked());
        EXPECT_EQ(dialog.existingcombo->currentText(), "Resume it when it is shorter");
        TypeExtension(dialog, ".C");
        // Looked up by text so that the step does not depend on the order of the choices; the
        // result is checked below as the Skip value.
        dialog.existingcombo->setCurrentIndex(dialog.existingcombo->findText("Skip it"));
        EXPECT_EQ(dialog.connectionsspin->value(), 4);
        dialog.connectionsspin->setValue(1);
        dialog.pasvckbox->click();
        dialog.Exitckbox->click();
        EXPECT_FALSE(dialog.temporarynameckbox->isChecked());
        dialog.temporarynameckbox->click();
        EXPECT_FALSE(dialog.keeptimesckbox->isChecked());
        dialog.keeptimesckbox->click();
        dialog.fwhostedit->setText("gate");  // kept although the firewall stays off
        // The port is kept as free text: the dialog neither rejects nor changes something that is
        // no number.
        dialog.fwportedit->setText("not a number");
        dialog.OK->click();
    });
    EXPECT_TRUE(pressedOK);
    EXPECT_EQ(txtlist, TExtensionList({".txt", ".htm", ".C"}));
    EXPECT_FALSE(options.UseFirewall);
    EXPECT_EQ(options.FirewallHost, "gate");
    EXPECT_EQ(options.FirewallPort, "not a number");
    EXPECT_FALSE(options.UsePassive);
    EXPECT_TRUE(options.ExitWhenDone);
    EXPECT_TRUE(options.TemporaryNames);
    EXPECT_TRUE(options.KeepTimes);
    EXPECT_EQ(options.ExistingFiles, TExistingFiles::Skip);
    EXPECT_EQ(options.Connections, 1);
    // The steps never touch the mail address, so copying back must change the caller's object in
    // place and not replace it with one built from the widgets alone.
    EXPECT_EQ(options.EmailAddress, "me@example.org");
}

TEST(OptionsForm, CancelAndTheCloseBoxDiscardEveryChange) {
    const std::function<void(TOptionsFm&)> leavings[] = {
        [](TOptionsFm& dialog) { dialog.Cancel->click(); },
        [](TOptionsFm& dialog) { dialog.close(); },
    };
    // Each way out gets fresh options and a fresh list, so a change leaked by the first cannot
    // affect the second.
    for (const auto& leave : leavings) {
        TGlobalSettings options = SomeOptions();
        TExtensionList txtlist{".txt", ".htm"};
        const bool pressedOK = PressOptions(options, txtlist, [&](TOptionsFm& dialog) {
            TypeExtension(dialog, ".pl");
            dialog.extlist->setCurrentRow(0);
            dialog.removebn->click();
            dialog.fwCkBox->click();
            dialog.fwhostedit->setText("gate");
            dialog.pasvckbox->click();
            // Index 0 is "Replace it", which differs from the ResumeShorter choice the dialog
            // opened with.
            dialog.existingcombo->setCurrentIndex(0);
            dialog.connectionsspin->setValue(9);
            leave(dialog);
        });
        EXPECT_FALSE(pressedOK);
        EXPECT_EQ(txtlist, TExtensionList({".txt", ".htm"}));
        EXPECT_FALSE(options.UseFirewall);
        EXPECT_EQ(options.FirewallHost, "fw.local");
        EXPECT_TRUE(options.UsePassive);
        EXPECT_EQ(options.ExistingFiles, TExistingFiles::ResumeShorter);
        EXPECT_EQ(options.Connections, 4);
    }
}

TEST(OptionsForm, EnterLeavesItOpen) {
    TGlobalSettings options = SomeOptions();
    TExtensionList txtlist{".txt"};
    PressOptions(options, txtlist, [](TOptionsFm& dialog) {
        // Qt dialogs normally let Enter press a default button, and a focused push button can take
        // that role. Sending the key to the dialog, a field, OK and Cancel in turn shows that none
        // of them reacts. Return and the keypad's Enter are separate key codes, so both are sent.
        for (QWidget* focus : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(dialog.fwhostedit),
                               static_cast<QWidget*>(dialog.OK), static_cast<QWidget*>(dialog.Cancel)}) {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Return);
            QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
            EXPECT_TRUE(dialog.isVisible()) << focus->metaObject()->className();
        }
        dialog.Cancel->click();
    });
}

// Escape is Cancel, wherever the focus is: nothing is copied back.
TEST(OptionsForm, EscapeClosesItAsCancel) {
    for (const bool inField : {false, true}) {
        TGlobalSettings options = SomeOptions();
        TExtensionList txtlist{".txt"};
        const bool pressedOK = PressOptions(options, txtlist, [inField](TOptionsFm& dialog) {
            // The option starts as true, so if Escape copied anything back it would show as false
            // afterwards.
            dialog.pasvckbox->setChecked(false);
            QWidget* focus = inField ? static_cast<QWidget*>(dialog.fwhostedit) : dialog.extlist;
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Escape);
            EXPECT_FALSE(dialog.isVisible());
        });
        EXPECT_FALSE(pressedOK);
        EXPECT_TRUE(options.UsePassive);
    }
}

// A check box's or button's mnemonic clicks it after a short press; the
// event loop turns until that shows.
bool TurnUntil(const std::function<bool()>& condition) {
    // The condition is tested before the first wait, so one that already holds costs no time.
    // After about two seconds of 10 ms turns it gives up and returns false, which the caller
    // reports.
    for (int waited = 0; !condition(); waited += 10) {
        if (waited > 2000) return false;
        QTest::qWait(10);
    }
    return true;
}

TEST(OptionsForm, MnemonicsReachEveryLabelledFieldAndButton) {
    TGlobalSettings options = SomeOptions();
    // The firewall must be on here, since the host and port fields are disabled without it and a
    // disabled widget cannot take the focus.
    options.UseFirewall = true;
    TExtensionList txtlist{".txt", ".htm"};
    const bool pressedOK = PressOptions(options, txtlist, [](TOptionsFm& dialog) {
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog)) << "shortcuts go to the active window";
        QStringList letters;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            letters << QKeySequence::mnemonic(label->text()).toString();
        for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
            letters << QKeySequence::mnemonic(button->text()).toString();
        letters.removeAll(QString());
        // Two widgets sharing a letter would make the shortcut ambiguous, and Qt then does not
        // click the button. The set drops repeats, so its size equals the list's only if no letter
        // occurs twice; texts without a mnemonic were removed first.
        EXPECT_EQ(QSet<QString>(letters.begin(), letters.end()).size(), letters.size())
            << "each letter once: " << letters.join(' ').toStdString();

        const std::pair<Qt::Key, QWidget*> fields[] = {{Qt::Key_F, dialog.extlist},
                                                       {Qt::Key_E, dialog.encryptioncombo},
                                                       {Qt::Key_S, dialog.existingcombo},
                                                       {Qt::Key_U, dialog.connectionsspin},
                                                       {Qt::Key_H, dialog.fwhostedit},
                                                       {Qt::Key_T, dialog.fwportedit}};
        for (const auto& [key, field] : fields) {
            QTest::keyClick(&dialog, key, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), field) << "Alt+" << QKeySequence(key).toString().toStdString();
        }
        dialog.extedit->setText(".md");
        QTest::keyClick(&dialog, Qt::Key_A, Qt::AltModifier);
        // The click lands only after the event loop has turned, so each result is awaited before
        // the next step builds on it. Otherwise row 0 could be chosen and removed while .md is
        // still missing.
        EXPECT_TRUE(TurnUntil([&] { return Entries(dialog) == QStringList({".txt", ".htm", ".md"}); }));
        dialog.extlist->setCurrentRow(0);
        QTest::keyClick(&dialog, Qt::Key_R, Qt::AltModifier);
        EXPECT_TRUE(TurnUntil([&] { return Entries(dialog) == QStringList({".htm", ".md"}); }));
        for (const Qt::Key key : {Qt::Key_P, Qt::Key_W, Qt::Key_X}) QTest::keyClick(&dialog, key, Qt::AltModifier);
        // X was pressed last, so its effect is the one awaited. Alt+O must not come earlier, or OK
        // could copy the boxes back before their clicks have landed.
        EXPECT_TRUE(TurnUntil([&] { return dialog.Exitckbox->isChecked(); }));
        QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
        EXPECT_TRUE(TurnUntil([&] { return !dialog.isVisible(); }));
    });
    EXPECT_TRUE(pressedOK);
    EXPECT_EQ(txtlist, TExtensionList({".htm", ".md"}));
    EXPECT_FALSE(options.UsePassive);
    EXPECT_FALSE(options.UseFirewall);
    EXPECT_TRUE(options.ExitWhenDone);
}

TEST(OptionsForm, FirewallBoxesFollowTheirCheckBoxInColourAndState) {
    // What a box paints: the colour group of its state.
    const auto background = [](const QLineEdit* edit) {
        // A palette holds separate colours for each state, so the group has to be picked by hand
        // to get the colour that is really painted.
        return edit->palette().color(edit->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base);
    };
    const QColor normal = QApplication::palette("QLineEdit").color(QPalette::Active, QPalette::Base);
    const QColor window = QApplication::palette().color(QPalette::Disabled, QPalette::Window);
    // If the theme gave both the same colour, the comparisons below could not tell an enabled box
    // from a disabled one.
    ASSERT_NE(normal, window);

    TOptionsFm dialog;
    // One dialog is filled three times, so both switching on and switching off again are covered,
    // not just the first state.
    for (const bool inUse : {false, true, false}) {
        TGlobalSettings options = SomeOptions();
        options.UseFirewall = inUse;
        dialog.CopyIn(options, {});
        for (const QLineEdit* edit : {dialog.fwhostedit, dialog.fwportedit}) {
            EXPECT_EQ(edit->isEnabled(), inUse);
            EXPECT_EQ(background(edit), inUse ? normal : window);
        }
        EXPECT_EQ(dialog.fwhostedit->text(), "fw.local");
    }
    // Without any CopyIn the boxes must already start out disabled and in the window's colour.
    TOptionsFm fresh;
    EXPECT_FALSE(fresh.fwhostedit->isEnabled());
    EXPECT_EQ(background(fresh.fwhostedit), window);
}

TEST(OptionsForm, AddAppendsExactlyAsTyped) {
    TOptionsFm dialog;
    dialog.CopyIn(SomeOptions(), {".txt"});
    TypeExtension(dialog, ".TXT");
    TypeExtension(dialog, "txt");
    // An empty text adds nothing. The other entries show that case is kept, no dot is put in front
    // and a duplicate is allowed: four entries remain after six attempts.
    TypeExtension(dialog, "");
    dialog.extedit->setText(".txt");
    dialog.addbn->click();
    dialog.addbn->click();  // the edit box is empty now
    EXPECT_EQ(Entries(dialog), QStringList({".txt", ".TXT", "txt", ".txt"}));
    EXPECT_TRUE(dialog.extedit->text().isEmpty());
}

TEST(OptionsForm, DeleteRemovesOnlyTheCurrentEntryWhateverTheModifiers) {
    const Qt::KeyboardModifiers modifierSets[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                                  Qt::AltModifier, Qt::ControlModifier | Qt::ShiftModifier};
    for (const Qt::KeyboardModifiers modifiers : modifierSets) {
        TOptionsFm dialog;
        dialog.CopyIn(SomeOptions(), {".a", ".b", ".c", ".d"});
        dialog.extlist->setCurrentRow(1);
        // Rows 2 and 3 are selected but only row 1 is current, so deleting by selection would take
        // .c and .d along with .b.
        dialog.extlist->item(2)->setSelected(true);
        dialog.extlist->item(3)->setSelected(true);
        QTest::keyClick(dialog.extlist, Qt::Key_Delete, modifiers);
        EXPECT_EQ(Entries(dialog), QStringList({".a", ".c", ".d"})) << modifiers.toInt();
        EXPECT_EQ(dialog.extlist->currentRow(), -1);
        // After the first press .c has moved up to row 1. Had the current row stayed at 1, this
        // second press would delete it; with no current row it does nothing.
        QTest::keyClick(dialog.extlist, Qt::Key_Delete, modifiers);
        EXPECT_EQ(Entries(dialog), QStringList({".a", ".c", ".d"})) << "nothing is current";
    }
}

TEST(OptionsForm, RemoveButtonTakesOneEntryPerPress) {
    TOptionsFm dialog;
    dialog.CopyIn(SomeOptions(), {".a", ".a", ".b"});
    // No entry is current yet, so this press must leave all three in place.
    dialog.removebn->click();
    EXPECT_EQ(dialog.extlist->count(), 3);
    dialog.extlist->setCurrentRow(0);
    dialog.removebn->click();
    // Only the row itself goes, not every entry with the same text: of the two .a entries one is
    // left. Clearing the current row afterwards keeps a further press from taking the next entry
    // by accident.
    EXPECT_EQ(Entries(dialog), QStringList({".a", ".b"}));
    EXPECT_EQ(dialog.extlist->currentRow(), -1);
}

TEST(OptionsForm, EachPressStartsFromAFreshDialog) {
    TGlobalSettings options = SomeOptions();
    TExtensionList txtlist{".txt"};
    PressOptions(options, txtlist, [](TOptionsFm& dialog) {
        TypeExtension(dialog, ".pl");
        dialog.fwCkBox->click();
        dialog.Cancel->click();
    });
    // The second dialog must show the caller's values and nothing of the .pl entry or the firewall
    // click that were cancelled in the first.
    PressOptions(options, txtlist, [](TOptionsFm& dialog) {
        EXPECT_EQ(Entries(dialog), QStringList({".txt"}));
        EXPECT_FALSE(dialog.fwCkBox->isChecked());
        dialog.OK->click();
    });
}

}  // namespace
}  // namespace app
