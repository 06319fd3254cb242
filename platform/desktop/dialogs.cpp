/*
 * Routes each message and question through one replaceable UserDialogs, which is the message box
 * implementation here unless another is installed. The free functions first check Terminated, then
 * pick a parent window, and questions also hold a QuestionWaiting so that the watch hears when
 * waiting begins and ends. The current dialogs, the owner window and the watch are globals without
 * any locking, and Qt widgets belong to the GUI thread, so calls have to come from there.
 */
#include "platform/desktop/dialogs.h"

#include "platform/core/message_loop.h"
#include "platform/desktop/caption_width.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace platform {
namespace {

QString Title() {
    return QCoreApplication::applicationName();
}

// A box with a parent is transient for it, for the window manager, and Qt
// centres it on it.
class MessageBoxDialogs final : public UserDialogs {
public:
    void ShowMessage(const std::string& text, QWidget* parent) override {
        QMessageBox box(QMessageBox::Critical, Title(), QString::fromStdString(text), QMessageBox::Ok, parent);
        box.exec();
    }

    bool AskYesNo(const std::string& text, QWidget* parent) override {
        QMessageBox box(QMessageBox::Question, Title(), QString::fromStdString(text), QMessageBox::NoButton, parent);
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        QPushButton* no = box.addButton(QMessageBox::No);
        box.setDefaultButton(yes);
        // Escape or closing the window counts as clicking this button, so the comparison below
        // yields false for both.
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }

    bool AskToTrust(const TCertificateQuestion& question, QWidget* parent) override {
        QMessageBox box(QMessageBox::Warning, Title(), CertificateRichText(question), QMessageBox::NoButton, parent);
        // The text is HTML built with its values escaped, so the format is set outright instead of
        // being left to Qt's detection.
        box.setTextFormat(Qt::RichText);
        return TrustedIn(box, QStringLiteral("Trust this certificate for this server"));
    }

    bool AskToTrustHostKey(const std::string& text, QWidget* parent) override {
        QMessageBox box(QMessageBox::Warning, Title(), QString::fromStdString(text), QMessageBox::NoButton, parent);
        return TrustedIn(box, QStringLiteral("Trust this host key for this server"));
    }

    std::optional<std::string> AskSecret(const std::string& text, QWidget* parent) override {
        bool given = false;
        const QString secret =
            QInputDialog::getText(parent, Title(), QString::fromStdString(text), QLineEdit::Password, {}, &given);
        // The flag tells Cancel from an empty entry: OK on an empty field returns an empty string,
        // not nullopt.
        if (!given) return std::nullopt;
        return secret.toStdString();
    }

    void Beep() override { QApplication::beep(); }

private:
    // The box's facts selectable, the trust button and Cancel, Cancel the
    // default and the escape; true for trust.
    static bool TrustedIn(QMessageBox& box, const QString& trustCaption) {
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QPushButton* trust = box.addButton(trustCaption, QMessageBox::AcceptRole);
        // Takes the wider of the style's hint and the measured caption, so a long caption in a
        // large font is not cut off.
        trust->setMinimumWidth(std::max(trust->sizeHint().width(), CaptionWidth(trust)));
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == trust;
    }
};

MessageBoxDialogs realDialogs;
// Never null, since SetUserDialogs turns nullptr back into the built-in dialogs; calls through it
// therefore need no check.
UserDialogs* current = &realDialogs;
// QPointer becomes null by itself when the window is destroyed, so a stale owner is never used as
// a parent.
QPointer<QWidget> owner;
std::function<void(bool)> questionWatch;

// The named parent wins, then the active modal widget, then the owner. A box parented to a window
// beneath an open modal one could end up behind it. The result may be null, which gives a box
// without a parent.
QWidget* ParentFor(QWidget* parent) {
    if (parent) return parent;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return owner.data();
}

void TellQuestionWatch(bool waiting) {
    if (questionWatch) questionWatch(waiting);
}

}  // namespace

void SetQuestionWatch(std::function<void(bool waiting)> watch) {
    questionWatch = std::move(watch);
}

QuestionWaiting::QuestionWaiting() {
    TellQuestionWatch(true);
}

QuestionWaiting::~QuestionWaiting() {
    TellQuestionWatch(false);
}

void SetUserDialogs(UserDialogs* dialogs) {
    current = dialogs ? dialogs : &realDialogs;
}

void SetDialogOwner(QWidget* window) {
    owner = window;
}

void ShowMessage(const std::string& text, QWidget* parent) {
    // A message waits for no answer, so the question watch is not told of it.
    if (!Terminated()) current->ShowMessage(text, ParentFor(parent));
}

bool AskYesNo(const std::string& text, QWidget* parent) {
    if (Terminated()) return false;
    // Lives until the function returns, so the watch hears false only after the answer is in, and
    // also when the dialog throws. The early return above comes first, so a question that is never
    // shown is never announced.
    const QuestionWaiting waiting;
    return current->AskYesNo(text, ParentFor(parent));
}

bool AskToTrust(const TCertificateQuestion& question, QWidget* parent) {
    if (Terminated()) return false;
    const QuestionWaiting waiting;
    return current->AskToTrust(question, ParentFor(parent));
}

bool AskToTrustHostKey(const std::string& text, QWidget* parent) {
    if (Terminated()) return false;
    const QuestionWaiting waiting;
    return current->AskToTrustHostKey(text, ParentFor(parent));
}

std::optional<std::string> AskSecret(const std::string& text, QWidget* parent) {
    // An ending program gives the same result as Cancel, so callers need only one path for having
    // no secret.
    if (Terminated()) return std::nullopt;
    const QuestionWaiting waiting;
    return current->AskSecret(text, ParentFor(parent));
}

void Beep() {
    current->Beep();
}

}  // namespace platform
