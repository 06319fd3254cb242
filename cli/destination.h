#pragma once

// DESTINATION of `dravik send`: a URL (ftp://, ftpes://, ftps://, sftp://,
// read as the address box reads it, its path the remote folder) or else the
// name of a saved profile (letter case ignored); sftp:// and a profile whose
// protocol is SFTP send over SFTP. The settings file is read through the
// accessor given; nothing is written and nothing connects.

#include "ftp/server_address.h"
#include "settings/profile_store.h"

#include <optional>
#include <string>

namespace platform {
class TRegistry;
}

namespace cli {

// A saved profile that DESTINATION names.
struct SavedProfile {
    std::string name;  // as first written
    settings::TStoredProfile stored;
};

struct Destination {
    std::string name;             // the profile's stored name, or the URL's host[:port], for the outcome
    ftp::TServerAddress address;  // user, password and path left out: they are below
    // An FTP URL without a user, or with "anonymous" or "ftp", logs in
    // anonymously; an sftp:// URL without one logs in as the local user (as
    // ssh does).
    bool anonymous = false;
    std::string user;             // empty when anonymous
    std::string remoteDirectory;  // the server's bytes; empty: the log-in directory
    settings::TProtocol protocol = settings::TProtocol::Ftp;
    std::optional<SavedProfile> profile;  // the saved profile, when DESTINATION names one
};

// Either a destination or one line saying what is wrong with DESTINATION
// (a URL that holds a password is refused: a password is never an argument).
struct DestinationLookup {
    std::optional<Destination> destination;
    std::string mistake;
};

DestinationLookup ResolveDestination(const std::string& text, platform::TRegistry& registry);

}  // namespace cli
