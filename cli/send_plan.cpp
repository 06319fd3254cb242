/*
 * Works out one SendPlan from the arguments, the resolved destination and the saved options,
 * without connecting or reading anything. Contradictions are looked for first and returned as a
 * mistake, so a plan is filled in only once it can be completed. For most choices a given argument
 * wins over the saved option; the destination's scheme also has a say in the encryption. The order
 * matters near the end: the ASCII extensions must be settled before the items are made, since each
 * item is marked by them.
 */
#include "cli/send_plan.h"

#include <QString>

#include <algorithm>

namespace cli {
namespace {

constexpr int kFirstPauseMs = 1000;
constexpr int kLongestPauseMs = 60000;

using settings::TEncryption;
using transfer::ExistingFiles;

// A saved Ask is kept only if a terminal can answer; a run from cron, say, skips existing files
// instead of waiting or replacing them. Replace leaves the switch by break and is returned below;
// with no default, a compiler's warning about unhandled enumerators can point here when one is
// added.
ExistingFiles SavedExistingFiles(settings::TExistingFiles saved, bool terminalCanAnswer) {
    switch (saved) {
        case settings::TExistingFiles::Skip: return ExistingFiles::Skip;
        case settings::TExistingFiles::ResumeShorter: return ExistingFiles::Resume;
        case settings::TExistingFiles::Ask: return terminalCanAnswer ? ExistingFiles::Ask : ExistingFiles::Skip;
        case settings::TExistingFiles::ReplaceChanged: return ExistingFiles::ReplaceChanged;
        case settings::TExistingFiles::Replace: break;
    }
    return ExistingFiles::Replace;
}

TEncryption EncryptionOf(TlsChoice choice) {
    switch (choice) {
        case TlsChoice::Required: return TEncryption::Required;
        case TlsChoice::Off: return TEncryption::PlainOnly;
        case TlsChoice::WhenOffered: break;
    }
    return TEncryption::WhenOffered;
}

// ftp:// is plain FTP, as in the address box, unless --tls asks for more
// (curl and lftp take their TLS options on ftp:// URLs too); an address
// without a scheme follows the saved option.
std::optional<TEncryption> Encryption(const std::optional<TlsChoice>& tls, ftp::TAddressScheme scheme,
                                      TEncryption saved) {
    // These schemes promise TLS, so nothing weaker is accepted: `--tls` as WhenOffered is raised
    // to Required, and Off gives nothing, the one result PlanSend reports as a contradiction.
    const bool secured = scheme == ftp::TAddressScheme::asFtpes || scheme == ftp::TAddressScheme::asFtps;
    if (secured) {
        if (tls == TlsChoice::Off) return std::nullopt;
        return TEncryption::Required;
    }
    if (tls) return EncryptionOf(*tls);
    return scheme == ftp::TAddressScheme::asFtp ? TEncryption::PlainOnly : saved;
}

// Brings the saved list to the form the arguments already have: ".TXT" becomes ".txt". Going
// through QString lowers letters beyond ASCII too.
std::vector<std::string> Lowered(const settings::TExtensionList& extensions) {
    std::vector<std::string> lowered;
    for (const std::string& extension : extensions)
        lowered.push_back(QString::fromStdString(extension).toLower().toStdString());
    return lowered;
}

// --web-address, else the saved profile's; a blank one is none.
std::optional<std::string> WebAddress(const SendArguments& arguments, const Destination& destination) {
    // The blank test comes after the choice, so a --web-address of spaces alone hides the
    // profile's address and leaves none.
    std::optional<std::string> address = arguments.webAddress;
    if (!address && destination.profile) address = destination.profile->stored.webUrl;
    if (!address || address->find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    return address;
}

}  // namespace

// Each pause is capped before it is doubled again, so the value cannot overflow. Eight retries
// give 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, as 64000 is cut to the cap; 0 gives an
// empty list. The cast keeps the comparison signed.
std::vector<int> RetryPausesMs(int retries) {
    std::vector<int> pauses;
    for (int pause = kFirstPauseMs; static_cast<int>(pauses.size()) < retries;
         pause = std::min(2 * pause, kLongestPauseMs))
        pauses.push_back(pause);
    return pauses;
}

SendPlanning PlanSend(const SendArguments& arguments, const Destination& destination,
                      const settings::TGlobalSettings& saved, const settings::TExtensionList& savedAscii,
                      bool terminalCanAnswer) {
    const std::optional<TEncryption> encryption =
        Encryption(arguments.tls, destination.address.scheme, saved.Encryption);
    if (!encryption) return {std::nullopt, "--tls=off contradicts the destination's ftpes:// or ftps://"};
    const std::optional<std::string> webAddress = WebAddress(arguments, destination);
    if (arguments.printUrls && !webAddress)
        return {std::nullopt, "--print-urls needs a web address: save one in the profile, or give --web-address=URL"};

    SendPlan plan;
    ConnectionPlan& connection = plan.connection;
    connection.protocol = destination.protocol;
    connection.address = destination.address;
    connection.encryption = *encryption;
    connection.passive =
        arguments.dataConnection ? *arguments.dataConnection == DataConnection::Passive : saved.UsePassive;
    connection.useFirewall = saved.UseFirewall;
    connection.firewallHost = saved.FirewallHost;
    connection.firewallPort = saved.FirewallPort;
    connection.anonymous = destination.anonymous;
    connection.user = destination.user;
    // False for a URL without a profile and for a profile that has no stored answer.
    connection.plainLoginAgreed = destination.profile && destination.profile->stored.plainFtpAgreed.value_or(false);
    connection.trustedFingerprint = arguments.trustedFingerprint;

    transfer::RunOptions& options = plan.run.options;
    options.existing = arguments.existing.value_or(SavedExistingFiles(saved.ExistingFiles, terminalCanAnswer));
    // Here and for keepTimes the argument can only switch the option on; leaving it out does not
    // switch off a saved one.
    options.temporaryNames = arguments.temporaryNames || saved.TemporaryNames;
    options.keepTimes = arguments.keepTimes || saved.KeepTimes;
    // A given list replaces the saved one even when it is empty, so that no extension counts as
    // ASCII.
    options.asciiExtensions = arguments.asciiExtensions.value_or(Lowered(savedAscii));
    // Without --retries the pauses RunOptions starts with are kept; a given 0 replaces them with
    // an empty list, which is not the same.
    if (arguments.retries) options.retryPausesMs = RetryPausesMs(*arguments.retries);
    // One connection unless asked: a script's run keeps its single log-in.
    options.connections = arguments.connections.value_or(1);

    plan.run.destinationName = destination.name;
    plan.run.remoteDirectory = destination.remoteDirectory;
    for (const std::string& path : arguments.paths) {
        transfer::RunItem item;
        item.localPath = path;
        // Reads the extensions set above through `options`, which refers into the plan, so this
        // loop must stay below that assignment.
        item.ascii = options.AsciiByExtension(path);
        plan.run.items.push_back(std::move(item));
    }

    plan.passwordFromStdin = arguments.passwordFromStdin;
    plan.logFile = arguments.logFile;
    plan.quiet = arguments.quiet;
    plan.dryRun = arguments.dryRun;
    // Filled only for --print-urls, because SendCommand prints links whenever it is set. The check
    // at the top ensures there is an address here.
    if (arguments.printUrls) plan.linksFrom = webAddress;
    return {std::move(plan), {}};
}

}  // namespace cli
