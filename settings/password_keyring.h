#pragma once

// The desktop's keyring (the freedesktop Secret Service, or KWallet), where
// saved passwords are kept whenever the desktop has one: one entry per host
// profile.

#include <functional>
#include <memory>
#include <string>

namespace settings {

// One keyring entry. The label is what a person finds in the keyring's own
// program; together with the profile name it names the entry.
struct TKeyringEntry {
    std::string label;    // "Dravik: home server (me@ftp.example.org)"
    std::string profile;  // compared without letter case, as profile keys are
};

// The label of a profile's entry: "Dravik: <profile> (<user>@<address>)".
std::string KeyringLabel(const std::string& profile, const std::string& user, const std::string& address);

enum class TKeyringAnswer {
    kaFound,    // the entry is there; the password comes with the answer
    kaMissing,  // no such entry (removed behind the program's back), or only a locked one
                // that the user did not unlock: the Secret Service answers both alike
    kaFailed,   // no keyring, or another failure
};

// The keyring as the profile code uses it.
//
// Every call returns at once. Its answer runs later, on the GUI thread from
// the event loop, never inside the call; every call gets exactly one answer
// (the keyring may first ask the user to unlock it, which can take as long as
// the user takes). Calls are answered independently of each other; the
// caller orders them by waiting for an answer before it makes a call that
// depends on it. Answers not yet run when the keyring is destroyed are
// dropped, never run.
//
// A password passes only between the caller and the keyring: nothing of it is
// logged, printed or written to a file.
class TPasswordKeyring {
public:
    using TReadDone = std::function<void(TKeyringAnswer answer, const std::string& password)>;
    using TStoreDone = std::function<void(bool stored)>;

    virtual ~TPasswordKeyring() = default;

    // The password is empty unless the answer is kaFound.
    virtual void Read(const TKeyringEntry& entry, TReadDone done) = 0;
    // Creates or replaces the entry; done(false) when the keyring could not
    // keep it (for example when the session has no Secret Service).
    virtual void Store(const TKeyringEntry& entry, const std::string& password, TStoreDone done) = 0;
    // Removes the entry if it is there; nobody waits for the answer.
    virtual void Remove(const TKeyringEntry& entry) = 0;
    // Calls not answered yet.
    virtual int Pending() const = 0;
};

// The keyring of the user's desktop session, through QtKeychain. Never falls
// back to a file of its own: without a keyring every call fails.
std::unique_ptr<TPasswordKeyring> MakeDesktopKeyring();

}  // namespace settings
