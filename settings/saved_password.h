#pragma once

// Where a profile's saved password is kept, and how it reaches the password
// box (through OnPassword; the box itself is the window's).
//
// With a keyring the password lives in the keyring and the profile key holds
// "keyringentry" = the entry's label, with "password" as the empty text. So
// a version of the program that knows no keyring reads no password and
// leaves the marker alone, and a settings file without the marker loads as
// before. A non-empty "password" is newer than any marker (only a version
// without keyring writes it beside one) and wins; it is moved into the
// keyring at the next save. Without a keyring the scrambled password stays
// in the file, as always.

#include "settings/password_keyring.h"

#include <functional>
#include <memory>
#include <string>

namespace encode {
class Tencode;
}
namespace platform {
class TRegistry;
}

namespace settings {

// What a save writes for a profile's password.
struct TStoredPassword {
    std::string password;  // the "password" value: scrambled, or empty
    std::string entry;     // the "keyringentry" value: a label, or empty
    std::string problem;   // for a message box: why the password is not saved; or empty
};

class TSavedPassword {
public:
    TSavedPassword(encode::Tencode* encode1, std::unique_ptr<TPasswordKeyring> keyring);

    // A note for the status bar: a saved password the keyring did not give.
    std::function<void(const std::string& note)> OnNote;
    // The password box takes this text.
    std::function<void(const std::string& password)> OnPassword;

    // Fills the password box from the open profile key: the scrambled value
    // at once, or the keyring's entry when its answer comes (the box is
    // emptied until then, and when none comes, with a note).
    void Load(const platform::TRegistry& profile, const std::string& name, bool remembered);
    // The box was given other contents: an answer still to come is dropped.
    void Forget();
    // Turns the event loop until the awaited answer has filled the box (or
    // failed); false when the program ends first.
    bool WaitForLoad();

    // The entry a stored profile key names, or the empty text.
    static std::string StoredEntry(const platform::TRegistry& profile);
    // What to write for the box's password. Tries the keyring first and
    // waits for it (painting, but taking no input); falls back to the
    // scrambled form. An empty box keeps an entry that is named already,
    // since its password was only not fetched. A password that has no
    // scrambled form that reads back is not saved, and the problem says so.
    TStoredPassword Prepare(const std::string& name, const std::string& user, const std::string& address,
                            const std::string& password, const std::string& storedEntry);
    // Drops an entry the file no longer names.
    void Discard(const std::string& name, const std::string& entry);
    // Waits until the keyring has answered every call (before the program
    // ends, so that removals are done).
    void Settle();

private:
    void Fetch(const std::string& name, const std::string& entry);
    void Answered(TKeyringAnswer answer, const std::string& password);
    TStoredPassword Scrambled(const std::string& name, const std::string& password);
    void Fill(const std::string& password);
    bool Stored(const TKeyringEntry& entry, const std::string& password);

    encode::Tencode* encode1_;
    std::unique_ptr<TPasswordKeyring> keyring_;
    // Counts the box's loads; an answer for an earlier one is dropped.
    unsigned loads_ = 0;
    bool awaited_ = false;
};

}  // namespace settings
