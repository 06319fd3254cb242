#pragma once

#include <functional>
#include <string>

namespace platform {

// What the program asks of the user: the beep, a plain message box and a
// Yes/No question, both titled with the application's name. Tests install
// their own answering implementation with SetUserDialogs.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // A plain box with an OK button and no icon.
    virtual void ShowMessage(const std::string& text) = 0;
    // Yes and No, Yes the default, Escape answers No, no icon. True for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // A warning with "Trust this certificate for this server" and "Cancel",
    // Cancel the default and the escape. True for trust. Answered as a
    // Yes/No question unless overridden.
    virtual bool AskToTrust(const std::string& text) { return AskYesNo(text); }
    virtual void Beep() = 0;
};

// Installs the dialogs the program uses from now on; nullptr restores the real
// message boxes. The caller keeps ownership.
void SetUserDialogs(UserDialogs* dialogs);

// Once the program is ending (Terminated), no box is shown any more and a
// question answers No, as a modal loop does when the application terminates.
void ShowMessage(const std::string& text);
bool AskYesNo(const std::string& text);
bool AskToTrust(const std::string& text);
void Beep();

// Told whenever a question starts waiting for the user's answer (true) and
// once it has it (false): AskYesNo, AskToTrust and every QuestionWaiting.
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
