#pragma once

// The host profiles as the settings file keeps them: the Hosts key (the
// profile names, the last profile used, the anonymous password) and one key
// per profile. Values only; the window shows and edits them. The registry
// accessor is the caller's, so that one load reads the file once and one
// save writes it once; a failure of the file raises
// platform::ERegistryException.

#include "platform/core/registry.h"
#include "settings/profile_protocol.h"
#include "settings/saved_password.h"

#include <optional>
#include <string>
#include <vector>

namespace settings {

// The Hosts key; a value missing from it is missing here.
struct THostsKey {
    std::vector<std::string> profiles;  // the names of the profile keys
    std::optional<std::string> lastHost;
    std::optional<std::string> emailAddress;  // the password of anonymous log-ins
};

// Nothing when the Hosts key is not there.
std::optional<THostsKey> ReadHostsKey(platform::TRegistry& registry);

// A profile's key as stored; a value missing from the key is missing here.
struct TStoredProfile {
    std::optional<std::string> address;
    std::optional<bool> anonymous;
    std::optional<std::string> userName;
    std::optional<bool> remember;
    std::optional<bool> inSub;
    std::optional<std::string> subDir;
    std::optional<std::string> webUrl;
    std::optional<std::string> scrambledPassword;  // the "password" value, as stored
    std::optional<std::string> keyringEntry;       // the label of the keyring entry that holds the password
    std::optional<bool> plainFtpAgreed;
    std::optional<TProtocol> protocol;
};

// Nothing when the name denotes no stored profile (letter case is ignored, as
// for every key). The registry is left open
// on the profile's key (for TSavedPassword::Load).
std::optional<TStoredProfile> ReadStoredProfile(platform::TRegistry& registry, const std::string& name);

// What a save writes for the profile the window shows.
struct TProfile {
    std::string address;
    bool anonymous = false;
    std::string emailAddress;  // written to the Hosts key for an anonymous profile
    std::string userName;      // written, with remember and the password, when not anonymous
    bool remember = false;
    bool inSub = false;
    std::string subDir;  // written when inSub
    // The web address of the login directory: written when set or when the
    // key had one, so a profile that never had it keeps its old values only.
    std::string webUrl;
    // Written when set, never taken back: the user agreed to log in without
    // TLS before the profile had a key to keep it.
    bool plainFtpAgreed = false;
};

// Makes "lasthost" name the profile and writes its key (keyPath, see
// layout::ProfileKeyPath). A file that never named a keyring entry keeps its
// old "keyringentry" text. False when the Hosts key could not be opened.
bool WriteProfile(platform::TRegistry& registry, const std::string& name, const std::string& keyPath,
                  const TProfile& profile, const TStoredPassword& password, const std::string& storedEntry);

}  // namespace settings
