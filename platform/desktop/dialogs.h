#pragma once

#include <optional>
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
    // The same for an SSH host key ("Trust this host key for this server").
    virtual bool AskToTrustHostKey(const std::string& text) { return AskToTrust(text); }
    // A secret typed hidden (a key's passphrase), OK and Cancel; nothing for
    // Cancel. Never shown, logged or kept by the dialog. Unanswered (nothing)
    // unless overridden.
    virtual std::optional<std::string> AskSecret(const std::string&) { return std::nullopt; }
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
bool AskToTrustHostKey(const std::string& text);
std::optional<std::string> AskSecret(const std::string& text);
void Beep();

}  // namespace platform
