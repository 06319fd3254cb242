#pragma once

#include "platform/desktop/certificate_question.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace platform {

// What the program asks of the user: the beep, a message box and the
// questions, titled with the application's name. Each box belongs to a
// window (its parent: transient for it and centred on it, never on another
// program's window), the one the call names or else the owner below. Tests
// install their own answering implementation with SetUserDialogs.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // An OK button and the error icon.
    virtual void ShowMessage(const std::string& text, QWidget* parent) = 0;
    // Yes and No, Yes the default, Escape answers No, the question icon. True for Yes.
    virtual bool AskYesNo(const std::string& text, QWidget* parent) = 0;
    // The warning icon, the question's facts on lines of their own and
    // selectable, "Trust this certificate for this server" and "Cancel",
    // Cancel the default and the escape. True for trust. Answered as a
    // Yes/No question on CertificateText unless overridden.
    virtual bool AskToTrust(const TCertificateQuestion& question, QWidget* parent) {
        return AskYesNo(CertificateText(question), parent);
    }
    // The same for an SSH host key, told in `text` ("Trust this host key for
    // this server").
    virtual bool AskToTrustHostKey(const std::string& text, QWidget* parent) { return AskYesNo(text, parent); }
    // A secret typed hidden (a key's passphrase), OK and Cancel; nothing for
    // Cancel. Never shown, logged or kept by the dialog. Unanswered (nothing)
    // unless overridden.
    virtual std::optional<std::string> AskSecret(const std::string&, QWidget*) { return std::nullopt; }
    virtual void Beep() = 0;
};

// Installs the dialogs the program uses from now on; nullptr restores the real
// message boxes. The caller keeps ownership.
void SetUserDialogs(UserDialogs* dialogs);

// The window whose boxes are shown when a call names none (the main window,
// while it lives; nullptr when it goes). A modal window open above it (the
// Options dialog, a question of the run) owns them instead.
void SetDialogOwner(QWidget* window);

// Once the program is ending (Terminated), no box is shown any more and a
// question answers No, as a modal loop does when the application terminates.
void ShowMessage(const std::string& text, QWidget* parent = nullptr);
bool AskYesNo(const std::string& text, QWidget* parent = nullptr);
bool AskToTrust(const TCertificateQuestion& question, QWidget* parent = nullptr);
bool AskToTrustHostKey(const std::string& text, QWidget* parent = nullptr);
std::optional<std::string> AskSecret(const std::string& text, QWidget* parent = nullptr);
void Beep();

// Told whenever a question starts waiting for the user's answer (true) and
// once it has it (false): every question above and every QuestionWaiting.
// One watch at a time; an empty function removes it.
void SetQuestionWatch(std::function<void(bool waiting)> watch);

// A question of the program's own dialog waits while this lives.
class QuestionWaiting {
public:
    QuestionWaiting();
    ~QuestionWaiting();
    QuestionWaiting(const QuestionWaiting&) = delete;
    QuestionWaiting& operator=(const QuestionWaiting&) = delete;
};

}  // namespace platform
