#pragma once

// The stored options and host profiles as plain values, read from one
// accessor of the settings file without any widget: for a caller that has no
// window (the command line). A value missing from the file keeps the value it
// had before the read. A value of the wrong type raises
// platform::ERegistryException, as every read of the file does.

#include "settings/global_settings.h"

#include <optional>
#include <string>

namespace platform {
class TRegistry;
}

namespace settings {

// The Options key and its Extensions; nothing changes when the key is missing.
void ReadStoredOptions(platform::TRegistry& registry, TGlobalSettings& options, TExtensionList& extensions);

// The Hosts key's "emailaddress", the password of anonymous log-ins; empty when missing.
std::string ReadEmailAddress(platform::TRegistry& registry);

// A profile's key as stored.
struct TStoredProfile {
    std::string name;     // as first written (the lookup ignores letter case)
    std::string address;  // the address box's text; the profile's name when none is stored
    bool anonymous = false;
    std::string userName;
    bool remembered = false;        // "save password": a keyring entry is read only then
    std::string scrambledPassword;  // the "password" value; it wins over a keyring entry
    std::string keyringEntry;       // the label of the keyring entry that holds the password
    bool inSub = false;
    std::string subDir;  // the sub-directory, when inSub
    bool plainFtpAgreed = false;
};

// The stored profile of that name, letter case ignored; nothing when there is none.
std::optional<TStoredProfile> ReadStoredProfile(platform::TRegistry& registry, const std::string& name);

}  // namespace settings
