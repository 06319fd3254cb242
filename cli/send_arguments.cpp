/*
 * Turns the arguments of dravik send and dravik resume into a SendParse: the settings given, or a
 * request for help, for the list, or a mistake with its text. ReadArguments goes through the
 * arguments once, finds each option in the table and lets the option's reader check the value and
 * store it. The first mistake ends the reading. Each parse function then checks the operands,
 * which send needs and resume refuses. A reader overwrites what its field held, so the last of
 * several settings for the same field wins, as with --passive and --active.
 */
#include "cli/send_arguments.h"

#include "settings/global_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <initializer_list>
#include <string_view>

namespace cli {
namespace {

constexpr int kMostRetries = 100;
// A SHA-256 hash is 32 bytes long, which makes 64 hex digits, or 43 base64 digits without padding.
constexpr std::size_t kFingerprintBytes = 32;

// The text of a mistake, or nothing when the value was taken.
using Mistake = std::optional<std::string>;
using ValueReader = std::function<Mistake(const std::string& value, SendArguments& into)>;

// One row of the option table. The reader checks the value, stores it and returns the text of a
// mistake or nothing. notForResume is put straight after the option's name, so its text has to
// start with a space.
struct Option {
    std::string_view name;  // with its dashes
    bool takesValue;
    ValueReader read;  // for an option without a value, called with ""
    // Why `dravik resume` refuses it (after the option's name), or nothing.
    const char* notForResume = nullptr;
};

// One of a few words, each standing for a value: "replace, skip or resume".
template <typename Value>
Mistake ReadWord(std::string_view option, const std::string& value,
                 std::initializer_list<std::pair<std::string_view, Value>> words, std::optional<Value>& into) {
    std::string allowed;
    // Counts the words still to come, to choose what follows each one. Four words leave 3, 2, 1
    // and 0, which gives "replace, skip, resume or changed".
    std::size_t left = words.size();
    for (const auto& [word, meaning] : words) {
        // The word has to match exactly, so "Skip" is refused. `into` is written only on a match,
        // and the list of allowed words is complete only when none matched.
        if (value == word) {
            into = meaning;
            return {};
        }
        allowed += std::string(word) + (--left > 1 ? ", " : left == 1 ? " or " : "");
    }
    return std::string(option) + " takes " + allowed + ", not '" + value + "'";
}

// The field is an optional, so an option left out stays apart from one given, and the saved option
// can apply to it.
Mistake ReadExisting(const std::string& value, SendArguments& into) {
    using transfer::ExistingFiles;
    return ReadWord<ExistingFiles>("--existing", value,
                                   {{"replace", ExistingFiles::Replace},
                                    {"skip", ExistingFiles::Skip},
                                    {"resume", ExistingFiles::Resume},
                                    {"changed", ExistingFiles::ReplaceChanged}},
                                   into.existing);
}

Mistake ReadTls(const std::string& value, SendArguments& into) {
    return ReadWord<TlsChoice>(
        "--tls", value,
        {{"required", TlsChoice::Required}, {"when-offered", TlsChoice::WhenOffered}, {"off", TlsChoice::Off}},
        into.tls);
}

std::string Lowered(std::string text) {
    // The characters go through unsigned char because tolower is undefined for the negative values
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "txt,.HTML" gives ".txt" and ".html"; the empty text gives no extension.
Mistake ReadAscii(const std::string& value, SendArguments& into) {
    std::vector<std::string> extensions;
    std::size_t start = 0;
    // The end position is still let in, so that a comma at the end is noticed: "txt," has length
    // 4, the second round starts at 4, finds an empty extension and is refused. Without that
    // comma, as in "txt", the next start is 4, past the length of 3, and the loop ends.
    while (!value.empty() && start <= value.size()) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        std::string extension = value.substr(start, comma - start);
        // One leading dot is dropped, and a dot still left is a mistake: ".txt" is taken, "..txt"
        // and "tar.gz" are refused.
        if (extension.starts_with('.')) extension.erase(0, 1);
        if (extension.empty() || extension.find_first_of("./ \t") != std::string::npos)
            return "--ascii takes extensions such as txt,html, not '" + value + "'";
        extensions.push_back("." + Lowered(extension));
        start = comma + 1;
    }
    // Stored only after every extension has passed, so a mistake leaves the field alone. An empty
    // value stores an empty list, which is how --ascii= asks for binary throughout.
    into.asciiExtensions = std::move(extensions);
    return {};
}

// A whole number from `least` to `most`, for the option `name`.
template <std::optional<int> SendArguments::*Field, int least, int most>
Mistake ReadNumber(const char* name, const std::string& value, SendArguments& into) {
    // Starts just below the range, and from_chars leaves it so when it fails.
    int number = least - 1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars skips no spaces and takes no plus sign, so " 5" and "+5" are errors, as are an
    // empty value and a number too large for an int. It stops at the first character that is not a
    // digit, so "5x" is caught by comparing the end.
    if (error != std::errc() || end != value.data() + value.size() || number < least || number > most)
        return std::string(name) + " takes a whole number from " + std::to_string(least) + " to " +
               std::to_string(most) + ", not '" + value + "'";
    into.*Field = number;
    return {};
}

Mistake ReadRetries(const std::string& value, SendArguments& into) {
    return ReadNumber<&SendArguments::retries, 0, kMostRetries>("--retries", value, into);
}

Mistake ReadConnections(const std::string& value, SendArguments& into) {
    return ReadNumber<&SendArguments::connections, settings::kConnectionsLowest, settings::kConnectionsHighest>(
        "--connections", value, into);
}

// 64 hex digits, either in pairs parted by ':' or all together, in either case.
// A host key's fingerprint as OpenSSH prints it: "SHA256:" and the hash in
// base64 without its padding.
bool HostKeyFingerprint(const std::string& value) {
    constexpr std::string_view kPrefix = "SHA256:";
    // Four digits hold three bytes, rounded up: (4 * 32 + 2) / 3 is 130 / 3, so 43. With the
    // prefix of 7 characters the whole value has 50, and one that still has its "=" padding is too
    // long.
    constexpr std::size_t kBase64Digits = (4 * kFingerprintBytes + 2) / 3;
    if (!value.starts_with(kPrefix) || value.size() != kPrefix.size() + kBase64Digits) return false;
    return std::all_of(value.begin() + kPrefix.size(), value.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '+' || c == '/'; });
}

Mistake ReadTrust(const std::string& value, SendArguments& into) {
    // Tried first, because the colon in "SHA256:" would make the code below take the value for hex
    // pairs and refuse it. It is stored as typed, since upper and lower case differ in base64.
    if (HostKeyFingerprint(value)) {
        into.trustedFingerprint = value;
        return {};
    }
    const bool colons = value.find(':') != std::string::npos;
    std::string digits;
    // 32 pairs and the 31 colons between them make 3 * 32 - 1 = 95 characters. The form without
    // colons has its length checked after the loop, by the count of digits.
    bool wellFormed = !colons || value.size() == 3 * kFingerprintBytes - 1;
    for (std::size_t i = 0; i < value.size() && wellFormed; ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        // In the parted form the positions 2, 5, 8 and so on must hold a colon, and the others a
        // hex digit. Without colons every position must hold a digit.
        wellFormed = colons && i % 3 == 2 ? c == ':' : std::isxdigit(c) != 0;
        if (wellFormed && c != ':') digits.push_back(static_cast<char>(std::toupper(c)));
    }
    if (!wellFormed || digits.size() != 2 * kFingerprintBytes)
        return "--trust takes a SHA-256 fingerprint (64 hex digits, pairs may be parted by ':') or a host key's "
               "SHA256: fingerprint, not '" +
               value + "'";
    std::string fingerprint;
    // Both forms end up the same, in capitals with a colon between the pairs: "ab12…" and
    // "AB:12:…" are each stored as "AB:12:…".
    for (std::size_t i = 0; i < digits.size(); i += 2) fingerprint += (i ? ":" : "") + digits.substr(i, 2);
    into.trustedFingerprint = fingerprint;
    return {};
}

// An option without a value: it sets one member.
template <auto Member, auto Value>
Mistake Set(const std::string&, SendArguments& into) {
    // The member and its value are template arguments, so each flag in the table gets a plain
    // function of its own. The text is ignored: ReadArguments refuses a flag that is given one.
    into.*Member = Value;
    return {};
}

Mistake ReadLog(const std::string& value, SendArguments& into) {
    // "--log=" ends here. The file is not opened at this point, so a name that cannot be written
    // to still passes.
    if (value.empty()) return std::string("--log takes a file name");
    into.logFile = value;
    return {};
}

Mistake ReadWebAddress(const std::string& value, SendArguments& into) {
    // Only an empty value is refused; the form of the URL is not checked here.
    if (value.empty()) return std::string("--web-address takes a URL such as https://example.org/files/");
    into.webAddress = value;
    return {};
}

// `dravik resume` takes only how to connect and what to show: the journal
// holds what the run does with its files, and where they go.
constexpr const char* kJournals = " is the stopped run's own: dravik resume sends its files as it was to";
constexpr const char* kNoLinks = " is dravik send's only: a resumed run's folder is its journal's";
constexpr const char* kNoDryRun = " is dravik send's only: dravik resume --list shows what is left";

const std::vector<Option>& Options() {
    using A = SendArguments;
    // Built at the first call and kept until the program ends, so the pointers FindOption gives
    // out stay valid. A row without a last text is open to both commands. A new option needs its
    // row here and its lines in the usage text.
    static const std::vector<Option> options = {
        {"--existing", true, ReadExisting, kJournals},
        {"--ascii", true, ReadAscii, kJournals},
        {"--passive", false, Set<&A::dataConnection, DataConnection::Passive>},
        {"--active", false, Set<&A::dataConnection, DataConnection::Active>},
        {"--tls", true, ReadTls},
        {"--retries", true, ReadRetries, kJournals},
        {"--connections", true, ReadConnections, kJournals},
        {"--temporary-names", false, Set<&A::temporaryNames, true>, kJournals},
        {"--keep-times", false, Set<&A::keepTimes, true>, kJournals},
        {"--trust", true, ReadTrust},
        {"--password-stdin", false, Set<&A::passwordFromStdin, true>},
        {"--log", true, ReadLog},
        {"--quiet", false, Set<&A::quiet, true>},
        {"--print-urls", false, Set<&A::printUrls, true>, kNoLinks},
        {"--web-address", true, ReadWebAddress, kNoLinks},
        {"--dry-run", false, Set<&A::dryRun, true>, kNoDryRun},
    };
    return options;
}

const Option* FindOption(std::string_view name) {
    for (const Option& option : Options())
        if (option.name == name) return &option;
    return nullptr;
}

SendParse Mistaken(std::string text) {
    // The arguments are left empty: what earlier options set is not handed on with a mistake.
    return {SendParse::Request::Mistake, {}, std::move(text)};
}

// The options into `into`, the other arguments into `operands`; a request
// other than Send (Help, a Mistake) ends the reading.
SendParse ReadArguments(const std::vector<std::string>& arguments, bool resume, SendArguments& into,
                        std::vector<std::string>& operands) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument and a lone "-" count as operands, as does everything after "--".
        // Operands do not end the options, so "home a.txt --quiet" still sets quiet.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The arguments are read from left to right, so help shows only if no mistake came before
        // it: "--help --bad" gives help, "--bad --help" the mistake.
        if (argument == "--help" || argument == "-h") return {SendParse::Request::Help, {}, {}};
        if (resume && argument == "--list") return {SendParse::Request::List, {}, {}};
        // The first "=" parts the name from the value, so "--log=a=b" names the file "a=b".
        // Without one, find gives npos and the name is the whole argument.
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const Option* option = FindOption(name);
        if (!option) return Mistaken("unknown option '" + name + "'");
        if (resume && option->notForResume) return Mistaken(name + option->notForResume);
        std::string value;
        // An "=" with nothing after it still gives a value, the empty one, and each reader decides
        // whether to take it. A flag is refused with any "=", even "--quiet=".
        if (equals != std::string::npos) {
            if (!option->takesValue) return Mistaken(name + " takes no value");
            value = argument.substr(equals + 1);
        } else if (option->takesValue) {
            if (i + 1 == arguments.size()) return Mistaken(name + " needs a value");
            // The next argument is taken whatever it looks like, so "--log --quiet" names a file
            // "--quiet" and does not set quiet.
            value = arguments[++i];
        }
        if (Mistake mistake = option->read(value, into)) return Mistaken(*mistake);
    }
    // Says only that the reading went through; the settings are in `into` and `operands`, from
    // which the caller builds its result.
    return {SendParse::Request::Send, {}, {}};
}

}  // namespace

SendParse ParseSendArguments(const std::vector<std::string>& arguments) {
    SendArguments into;
    std::vector<std::string> operands;
    if (SendParse read = ReadArguments(arguments, false, into, operands); read.request != SendParse::Request::Send)
        return read;
    if (operands.empty()) return Mistaken("no DESTINATION given (a saved profile's name or a URL)");
    if (operands.size() == 1) return Mistaken("no PATH given: name the files or folders to send");
    // Checked once all the options are read, because the two may come in either order.
    if (into.dryRun && into.printUrls)
        return Mistaken("--dry-run sends nothing, so --print-urls has no links to print");
    // The first operand is the destination and the others are the paths, in the order given: "home
    // a b" sends a and b to home.
    into.destination = operands.front();
    into.paths.assign(operands.begin() + 1, operands.end());
    return {SendParse::Request::Send, std::move(into), {}};
}

SendParse ParseResumeArguments(const std::vector<std::string>& arguments) {
    SendArguments into;
    std::vector<std::string> operands;
    if (SendParse read = ReadArguments(arguments, true, into, operands); read.request != SendParse::Request::Send)
        return read;
    // Names only the first operand, even when there are more. On success the destination and the
    // paths are still empty.
    if (!operands.empty()) return Mistaken("dravik resume takes no DESTINATION or PATH: '" + operands.front() + "'");
    return {SendParse::Request::Send, std::move(into), {}};
}

const char* ResumeUsage() {
    // The options named here are the rows of the table without a text for resume, so a change to
    // one list belongs in the other too.
    return "Usage: dravik resume [OPTIONS]\n"
           "       dravik resume --list\n"
           "Finish the newest upload that stopped before its end (killed, logged out, power\n"
           "lost), without a window: to its saved profile, into its folder, with its rule\n"
           "for existing files; a file the server confirmed is not sent again and the file\n"
           "cut off continues where the server's copy ends. --list prints one line per\n"
           "stopped upload, newest first. The options are dravik send's --passive,\n"
           "--active, --tls, --trust, --password-stdin, --log and --quiet; the exit status\n"
           "is dravik send's, and 0 when there is nothing to finish.\n";
}

const char* SendUsage() {
    // The ranges and defaults are written out by hand. The bounds of --connections that the parser
    // applies come from the settings' constants, so a change to those has to be carried over to
    // the "1 to 10" here.
    return "Usage: dravik send [OPTIONS] DESTINATION PATH...\n"
           "Send files and folders to an FTP or SFTP server without a window: over ssh, from\n"
           "cron, from a script. DESTINATION is a saved profile's name or a URL,\n"
           "ftp://[user@]host[:port][/folder] (ftpes:// requires TLS, ftps:// is TLS from the\n"
           "first byte, sftp:// is SFTP over SSH); its folder is where the files go. A URL\n"
           "without a user logs in anonymously over FTP, as your own user over SFTP. Each\n"
           "PATH is a file or a folder, sent whole. The saved profiles, options, keyring\n"
           "passwords, trusted certificates and host keys apply; an option given here wins\n"
           "over the saved one.\n"
           "\n"
           "  --existing=replace|skip|resume|changed  a file the server holds already;\n"
           "                           changed replaces it only when it differs (default:\n"
           "                           the saved option; \"ask\" asks on a terminal, else skips)\n"
           "  --ascii=EXT,...          extensions sent in ASCII mode (default: the saved\n"
           "                           list; --ascii= sends every file in binary)\n"
           "  --passive, --active      the data connection's mode (default: the saved one)\n"
           "  --tls=required|when-offered|off  encryption for an address without ftpes://\n"
           "                           or ftps:// (default: the saved option)\n"
           "  --retries=N              tries again after a broken connection (default 5)\n"
           "  --connections=N          send up to N files at once, 1 to 10 (default 1)\n"
           "  --temporary-names        upload each file as .NAME.part, renamed when complete\n"
           "  --keep-times             give each file sent its local modification time there\n"
           "  --trust=FINGERPRINT      accept the server's certificate with this SHA-256\n"
           "                           fingerprint when it cannot be verified, or the SFTP\n"
           "                           server's unknown host key with this SHA256:… one\n"
           "  --password-stdin         read the password from the first line of standard input\n"
           "  --log=FILE               write the FTP dialogue to FILE (password hidden, mode 0600)\n"
           "  --quiet                  no progress and no line per file; failures still show\n"
           "  --print-urls             after the run, print one web link per file sent on\n"
           "                           standard output and nothing else there; needs the\n"
           "                           profile's web address or --web-address\n"
           "  --web-address=URL        the web address of the login directory, for\n"
           "                           --print-urls (default: the profile's)\n"
           "  --dry-run                log in and list what would be sent, replaced, resumed\n"
           "                           and passed over, sending nothing and making no folder\n"
           "                           (not with --print-urls)\n"
           "  -h, --help               show this help and exit\n"
           "  --                       every argument after it is DESTINATION or a PATH\n"
           "\n"
           "The password comes from the keyring, --password-stdin or a prompt on the\n"
           "terminal, never from the command line; an anonymous log-in sends the line of\n"
           "--password-stdin, else the saved e-mail address. A certificate that is unknown or has\n"
           "changed is refused with its fingerprint printed, unless --trust names it or you\n"
           "confirm it on the terminal; so is an unknown SSH host key, and a changed one is\n"
           "always refused. On a terminal a progress line shows; otherwise each file sent,\n"
           "skipped or failed gets a line once its fate is known. Ctrl+C cancels the run in\n"
           "order; a second one ends the program at once.\n"
           "\n"
           "Exit status: 0 every file sent (and checked where the server allows), 1 some\n"
           "file failed, 2 bad usage, 3 the connection (an SSH handshake too), the log-in\n"
           "or the remote folder failed, 4 certificate or host key refused. With --dry-run:\n"
           "0 when the server was asked, 3 and 4 as above.\n";
}

}  // namespace cli
