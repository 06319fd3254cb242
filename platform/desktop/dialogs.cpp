#include "platform/desktop/dialogs.h"

#include "platform/core/message_loop.h"

#include <QApplication>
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
        QMessageBox box(QMessageBox::Warning, Title(), QString::fromStdString(text));
        QPushButton* trust =
            box.addButton(QStringLiteral("Trust this certificate for this server"), QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == trust;
    }

    void Beep() override { QApplication::beep(); }
};

MessageBoxDialogs realDialogs;
UserDialogs* current = &realDialogs;
std::function<void(bool)> questionWatch;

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

void ShowMessage(const std::string& text) {
    if (!Terminated()) current->ShowMessage(text);
}

bool AskYesNo(const std::string& text) {
    if (Terminated()) return false;
    const QuestionWaiting waiting;
    return current->AskYesNo(text);
}

bool AskToTrust(const std::string& text) {
    if (Terminated()) return false;
    const QuestionWaiting waiting;
    return current->AskToTrust(text);
}

void Beep() {
    current->Beep();
}

}  // namespace platform
