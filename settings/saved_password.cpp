/*
 * Moves a profile's password between the password box, the keyring and the scrambled text in the
 * settings file. Load fills the box at once or starts a keyring read whose answer arrives later
 * through the event loop, with loads_ and awaited_ deciding whether it still counts. Prepare works
 * out what a save writes, trying the keyring before the scrambled form; Discard then removes an
 * entry the saved file has stopped naming, and Settle waits for the calls still open.
 */
#include "settings/saved_password.h"

#include "platform/core/message_loop.h"
#include "platform/core/registry.h"
#include "settings/password_scrambler.h"
#include "settings/registry_layout.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace settings {
namespace {

namespace ly = layout;

// While the window closes: it keeps painting and the keyring can ask to be
// unlocked, but no click starts anything new.
template <typename Condition>
void WaitTakingNoInput(Condition done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace

TSavedPassword::TSavedPassword(encode::Tencode* encode1, std::unique_ptr<TPasswordKeyring> keyring)
    : encode1_(encode1), keyring_(std::move(keyring)) {}

void TSavedPassword::Fill(const std::string& password) {
    if (OnPassword) OnPassword(password);
}

void TSavedPassword::Load(const platform::TRegistry& profile, const std::string& name, bool remembered) {
    Forget();
    const bool hasPassword = profile.ValueExists(ly::kPassword);
    const std::string scrambled = hasPassword ? profile.ReadString(ly::kPassword) : std::string();
    const std::string entry = StoredEntry(profile);
    // When neither branch applies, for example no "password" value and remembered false, the box
    // keeps its text.
    if (scrambled.empty() && !entry.empty() && remembered) {
        Fill({});
        Fetch(name, entry);
    } else if (hasPassword) {
        Fill(UnscramblePassword(*encode1_, scrambled));
    }
}

void TSavedPassword::Fetch(const std::string& name, const std::string& entry) {
    awaited_ = true;
    keyring_->Read({entry, name}, [this, load = loads_](TKeyringAnswer answer, const std::string& password) {
        // If loads_ was 4 at the read and a later Load made it 5, this answer is dropped before it
        // can clear awaited_, which may now belong to the newer read.
        if (load != loads_) return;
        awaited_ = false;
        Answered(answer, password);
    });
}

void TSavedPassword::Answered(TKeyringAnswer answer, const std::string& password) {
    switch (answer) {
        case TKeyringAnswer::kaFound: Fill(password); return;
        case TKeyringAnswer::kaMissing:
            if (OnNote) OnNote("The keyring is locked or no longer holds the saved password");
            return;
        case TKeyringAnswer::kaFailed:
            if (OnNote) OnNote("The keyring did not give the saved password");
            return;
    }
}

void TSavedPassword::Forget() {
    ++loads_;
    awaited_ = false;
}

// Forget clears awaited_ too, so giving up the load ends the wait with true.
bool TSavedPassword::WaitForLoad() {
    while (awaited_ && !platform::Terminated()) platform::WaitForMessages(50);
    return !awaited_;
}

std::string TSavedPassword::StoredEntry(const platform::TRegistry& profile) {
    return profile.ValueExists(ly::kKeyringEntry) ? profile.ReadString(ly::kKeyringEntry) : std::string();
}

TStoredPassword TSavedPassword::Prepare(const std::string& name, const std::string& user, const std::string& address,
                                        const std::string& password, const std::string& storedEntry) {
    // Returning the stored label unchanged also keeps SaveSettings from discarding the entry, as
    // it compares the two.
    if (password.empty()) return {{}, storedEntry, {}};
    const TKeyringEntry entry{KeyringLabel(name, user, address), name};
    if (Stored(entry, password)) return {{}, entry.label, {}};
    return Scrambled(name, password);
}

bool TSavedPassword::Stored(const TKeyringEntry& entry, const std::string& password) {
    bool answered = false;
    bool stored = false;
    // The callback writes to these locals by reference, so the method may return only after it has
    // run; the wait below sees to that.
    keyring_->Store(entry, password, [&](bool ok) {
        stored = ok;
        answered = true;
    });
    WaitTakingNoInput([&] { return answered; });
    return stored;
}

// A character whose XOR with its key character gives 255 would come back as
// another one; such a password is stored as not saved rather than wrong.
TStoredPassword TSavedPassword::Scrambled(const std::string& name, const std::string& password) {
    const std::string stored = ScramblePassword(*encode1_, password);
    if (UnscramblePassword(*encode1_, stored) == password) return {stored, {}, {}};
    return {{},
            {},
            "The password of profile \"" + name +
                "\" cannot be saved: it holds a character that its stored form cannot keep. "
                "Please type it again next time."};
}

void TSavedPassword::Discard(const std::string& name, const std::string& entry) {
    if (!entry.empty()) keyring_->Remove({entry, name});
}

void TSavedPassword::Settle() {
    // Pending counts reads as well, so a password still awaited reaches the box before this
    // returns.
    WaitTakingNoInput([this] { return keyring_->Pending() == 0; });
}

}  // namespace settings
