/*
 * Turns the DESTINATION text into a server address, user, remote folder and protocol, or into one
 * line saying why it cannot. Text with "://" is parsed as a URL and anything else is looked up
 * among the saved profiles, so a bare host name works only if a profile bears it. Both ways strip
 * the address down to the server and carry the user and folder as separate fields.
 */
#include "cli/destination.h"

#include <QString>

#include <pwd.h>
#include <unistd.h>

namespace cli {
namespace {

// Used for FTP URLs only; a profile has its own anonymous flag.
bool AnonymousUser(const std::string& user) {
    const QString name = QString::fromStdString(user);
    return name.compare("anonymous", Qt::CaseInsensitive) == 0 || name.compare("ftp", Qt::CaseInsensitive) == 0;
}

// A bare address follows the profile's protocol, as in the window.
settings::TProtocol ProtocolOf(ftp::TAddressScheme scheme, settings::TProtocol stored) {
    if (scheme == ftp::TAddressScheme::asSftp) return settings::TProtocol::Sftp;
    return scheme == ftp::TAddressScheme::asNone ? stored : settings::TProtocol::Ftp;
}

DestinationLookup Mistaken(std::string text) {
    return {std::nullopt, std::move(text)};
}

// The name this process runs under, as ssh takes it for a host without a
// user; empty when the system has no entry for it.
std::string LocalUserName() {
    // getpwuid returns null for an unknown user id, and its entry may be overwritten by a later
    // call, so the name is copied out at once.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_name ? entry->pw_name : std::string();
}

DestinationLookup FromUrl(const std::string& text) {
    const ftp::TAddressParse parse = ftp::ParseServerAddress(text);
    if (!parse.address) return Mistaken("DESTINATION '" + text + "': " + parse.error);
    ftp::TServerAddress address = *parse.address;
    // This message leaves out the URL, unlike the others here, because the text holds the
    // password.
    if (address.password)
        return Mistaken(
            "a password is never taken from the command line: leave it out of the URL and use "
            "--password-stdin, a saved profile's password or the prompt on a terminal");
    Destination destination;
    destination.name = ftp::HostPortText(address);
    destination.remoteDirectory = address.path;
    destination.protocol = ProtocolOf(address.scheme, settings::TProtocol::Ftp);
    if (destination.protocol == settings::TProtocol::Sftp) {
        // SSH has no anonymous log-in: every name is a user's.
        destination.user = address.user.value_or(LocalUserName());
        if (destination.user.empty())
            return Mistaken("DESTINATION '" + text +
                            "' names no user, and this process's user has no name: give "
                            "sftp://USER@host/");
    } else {
        destination.anonymous = !address.user || AnonymousUser(*address.user);
        if (!destination.anonymous) destination.user = *address.user;
    }
    // Cleared only now, after the user and the remote folder have been copied from here.
    address.user.reset();
    address.path.clear();
    destination.address = std::move(address);
    return {std::move(destination), {}};
}

// The stored key name that matches, letter case ignored.
std::optional<std::string> StoredProfileName(platform::TRegistry& registry, const std::string& name) {
    // If two stored names differ only in letter case, the first in the list wins. The stored
    // spelling is returned, since the profile is then read by that name.
    const std::optional<settings::THostsKey> hosts = settings::ReadHostsKey(registry);
    if (!hosts) return std::nullopt;
    const QString wanted = QString::fromStdString(name);
    for (const std::string& stored : hosts->profiles)
        if (QString::fromStdString(stored).compare(wanted, Qt::CaseInsensitive) == 0) return stored;
    return std::nullopt;
}

DestinationLookup FromProfile(SavedProfile profile) {
    const settings::TStoredProfile& stored = profile.stored;
    // A profile without a stored address uses its own name as one: a profile named "myserver"
    // connects to the host myserver.
    ftp::TAddressParse parse = ftp::ParseServerAddress(stored.address.value_or(profile.name));
    if (!parse.address)
        return Mistaken("the profile '" + profile.name + "' has an address that cannot be used: " + parse.error);
    // A user or path written into the profile's address is dropped; the stored user name and
    // subfolder count instead.
    parse.address->user.reset();
    parse.address->password.reset();
    parse.address->path.clear();
    const bool anonymous = stored.anonymous.value_or(false);
    // stored refers into profile, so profile must be moved last; the initializers run in the order
    // written. A profile that is not anonymous and has no user name yields an empty user, not a
    // mistake.
    Destination destination{
        .name = profile.name,
        .address = *parse.address,
        .anonymous = anonymous,
        .user = anonymous ? std::string() : stored.userName.value_or(std::string()),
        .remoteDirectory = stored.inSub.value_or(false) ? stored.subDir.value_or(std::string()) : std::string(),
        .protocol = ProtocolOf(parse.address->scheme, stored.protocol.value_or(settings::TProtocol::Ftp)),
        .profile = std::move(profile)};
    return {std::move(destination), {}};
}

}  // namespace

DestinationLookup ResolveDestination(const std::string& text, platform::TRegistry& registry) {
    if (text.find("://") != std::string::npos) return FromUrl(text);
    // A name that is listed but whose profile cannot be read falls through to the same message as
    // an unknown one.
    if (const std::optional<std::string> name = StoredProfileName(registry, text))
        if (std::optional<settings::TStoredProfile> stored = settings::ReadStoredProfile(registry, *name))
            return FromProfile({*name, std::move(*stored)});
    return Mistaken("no saved profile is named '" + text + "' (a server without one is given as a URL: ftp://" + text +
                    "/)");
}

}  // namespace cli
