#include "platform/desktop/dialogs.h"

#include "platform/core/message_loop.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace platform {
namespace {

QString Title() {
    return QCoreApplication::applicationName();
}

class MessageBoxDialogs final : public UserDialogs {
public:
    void ShowMessage(const std::string& text) override {
        QMessageBox box(QMessageBox::NoIcon, Title(), QString::fromStdString(text), QMessageBox::Ok);
        box.exec();
    }

    bool AskYesNo(const std::string& text) override {
        QMessageBox box(QMessageBox::NoIcon, Title(), QString::fromStdString(text));
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        QPushButton* no = box.addButton(QMessageBox::No);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }

    bool AskToTrust(const std::string& text) override {
        return AskToTrustAs(text, QStringLiteral("Trust this certificate for this server"));
    }

    bool AskToTrustHostKey(const std::string& text) override {
        return AskToTrustAs(text, QStringLiteral("Trust this host key for this server"));
    }

    std::optional<std::string> AskSecret(const std::string& text) override {
        bool given = false;
        const QString secret =
            QInputDialog::getText(nullptr, Title(), QString::fromStdString(text), QLineEdit::Password, {}, &given);
        if (!given) return std::nullopt;
        return secret.toStdString();
    }

    void Beep() override { QApplication::beep(); }

private:
    static bool AskToTrustAs(const std::string& text, const QString& trustCaption) {
        QMessageBox box(QMessageBox::Warning, Title(), QString::fromStdString(text));
        QPushButton* trust = box.addButton(trustCaption, QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == trust;
    }
};

MessageBoxDialogs realDialogs;
UserDialogs* current = &realDialogs;

}  // namespace

void SetUserDialogs(UserDialogs* dialogs) {
    current = dialogs ? dialogs : &realDialogs;
}

void ShowMessage(const std::string& text) {
    if (!Terminated()) current->ShowMessage(text);
}

bool AskYesNo(const std::string& text) {
    return !Terminated() && current->AskYesNo(text);
}

bool AskToTrust(const std::string& text) {
    return !Terminated() && current->AskToTrust(text);
}

bool AskToTrustHostKey(const std::string& text) {
    return !Terminated() && current->AskToTrustHostKey(text);
}

std::optional<std::string> AskSecret(const std::string& text) {
    if (Terminated()) return std::nullopt;
    return current->AskSecret(text);
}

void Beep() {
    current->Beep();
}

}  // namespace platform
