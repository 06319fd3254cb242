#include "cli/send_arguments.h"

#include <gtest/gtest.h>

namespace {

using cli::DataConnection;
using cli::SendArguments;
using cli::SendParse;
using cli::TlsChoice;
using transfer::ExistingFiles;

const std::string kFingerprint =
    "3A:5F:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:01:23:45:67:89:AB:CD:EF:10:20:30:40:50:60";
// A host key's, as OpenSSH prints it: 43 base64 digits.
const std::string kHostKey = "SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s";

// The arguments of DESTINATION "home" and PATH "a.txt", the options between them.
SendArguments Expected(void (*set)(SendArguments&)) {
    SendArguments arguments;
    arguments.destination = "home";
    arguments.paths = {"a.txt"};
    set(arguments);
    return arguments;
}

struct OptionCase {
    std::vector<std::string> options;
    SendArguments expected;
};

TEST(SendArguments, ReadsEveryOption) {
    const OptionCase cases[] = {
        {{}, Expected([](SendArguments&) {})},
        {{"--existing=replace"}, Expected([](SendArguments& a) { a.existing = ExistingFiles::Replace; })},
        {{"--existing", "skip"}, Expected([](SendArguments& a) { a.existing = ExistingFiles::Skip; })},
        {{"--existing=resume"}, Expected([](SendArguments& a) { a.existing = ExistingFiles::Resume; })},
        {{"--existing=changed"}, Expected([](SendArguments& a) { a.existing = ExistingFiles::ReplaceChanged; })},
        {{"--ascii=txt,.HTML,csv"}, Expected([](SendArguments& a) {
             a.asciiExtensions = std::vector<std::string>{".txt", ".html", ".csv"};
         })},
        {{"--ascii="}, Expected([](SendArguments& a) { a.asciiExtensions = std::vector<std::string>{}; })},
        {{"--passive"}, Expected([](SendArguments& a) { a.dataConnection = DataConnection::Passive; })},
        {{"--active"}, Expected([](SendArguments& a) { a.dataConnection = DataConnection::Active; })},
        {{"--passive", "--active"}, Expected([](SendArguments& a) { a.dataConnection = DataConnection::Active; })},
        {{"--tls=required"}, Expected([](SendArguments& a) { a.tls = TlsChoice::Required; })},
        {{"--tls", "when-offered"}, Expected([](SendArguments& a) { a.tls = TlsChoice::WhenOffered; })},
        {{"--tls=off"}, Expected([](SendArguments& a) { a.tls = TlsChoice::Off; })},
        {{"--retries=0"}, Expected([](SendArguments& a) { a.retries = 0; })},
        {{"--retries", "12", "--retries=100"}, Expected([](SendArguments& a) { a.retries = 100; })},
        {{"--connections=1"}, Expected([](SendArguments& a) { a.connections = 1; })},
        {{"--connections", "4", "--connections=10"}, Expected([](SendArguments& a) { a.connections = 10; })},
        {{"--temporary-names"}, Expected([](SendArguments& a) { a.temporaryNames = true; })},
        {{"--keep-times"}, Expected([](SendArguments& a) { a.keepTimes = true; })},
        {{"--trust=" + kFingerprint}, Expected([](SendArguments& a) { a.trustedFingerprint = kFingerprint; })},
        {{"--trust=3a5f00112233445566778899aabbccddeeff0123456789abcdef102030405060"},
         Expected([](SendArguments& a) { a.trustedFingerprint = kFingerprint; })},
        {{"--trust=" + kHostKey}, Expected([](SendArguments& a) { a.trustedFingerprint = kHostKey; })},
        {{"--password-stdin"}, Expected([](SendArguments& a) { a.passwordFromStdin = true; })},
        {{"--log=run.log"}, Expected([](SendArguments& a) { a.logFile = "run.log"; })},
        {{"--log", "--quiet"}, Expected([](SendArguments& a) { a.logFile = "--quiet"; })},
        {{"--quiet"}, Expected([](SendArguments& a) { a.quiet = true; })},
        {{"--print-urls", "--web-address", "https://example.org/a b/"}, Expected([](SendArguments& a) {
             a.printUrls = true;
             a.webAddress = "https://example.org/a b/";
         })},
        {{"--dry-run"}, Expected([](SendArguments& a) { a.dryRun = true; })},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.begin(), "home");
        arguments.push_back("a.txt");
        const SendParse parse = cli::ParseSendArguments(arguments);
        ASSERT_EQ(parse.request, SendParse::Request::Send) << parse.mistake;
        EXPECT_TRUE(parse.arguments == c.expected);
    }
}

TEST(SendArguments, TakesEveryArgumentAfterDoubleDashAsDestinationOrPath) {
    const SendParse parse = cli::ParseSendArguments({"--quiet", "--", "-home", "--log=x", "-", "b c"});
    ASSERT_EQ(parse.request, SendParse::Request::Send);
    EXPECT_EQ(parse.arguments.destination, "-home");
    EXPECT_EQ(parse.arguments.paths, (std::vector<std::string>{"--log=x", "-", "b c"}));
    EXPECT_TRUE(parse.arguments.quiet);
    EXPECT_FALSE(parse.arguments.logFile);
}

TEST(SendArguments, AsksForHelpWhereverItStands) {
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--help"}, {"home", "-h"}, {"home", "a", "--help"}})
        EXPECT_EQ(cli::ParseSendArguments(arguments).request, SendParse::Request::Help);
}

struct MistakeCase {
    std::vector<std::string> arguments;
    std::string mistake;
};

TEST(SendArguments, SaysWhatIsWrongWithBadUsage) {
    const MistakeCase cases[] = {
        {{}, "no DESTINATION given (a saved profile's name or a URL)"},
        {{"home"}, "no PATH given: name the files or folders to send"},
        {{"--quiet", "home"}, "no PATH given: name the files or folders to send"},
        {{"--frobnicate", "home", "a"}, "unknown option '--frobnicate'"},
        {{"--password=secret", "home", "a"}, "unknown option '--password'"},
        {{"-p", "home", "a"}, "unknown option '-p'"},
        {{"--quiet=yes", "home", "a"}, "--quiet takes no value"},
        {{"home", "a", "--log"}, "--log needs a value"},
        {{"--log=", "home", "a"}, "--log takes a file name"},
        {{"--web-address=", "home", "a"}, "--web-address takes a URL such as https://example.org/files/"},
        {{"--print-urls=yes", "home", "a"}, "--print-urls takes no value"},
        {{"--dry-run", "--print-urls", "home", "a"}, "--dry-run sends nothing, so --print-urls has no links to print"},
        {{"--existing=ask", "home", "a"}, "--existing takes replace, skip, resume or changed, not 'ask'"},
        {{"--existing=Replace", "home", "a"}, "--existing takes replace, skip, resume or changed, not 'Replace'"},
        {{"--tls=on", "home", "a"}, "--tls takes required, when-offered or off, not 'on'"},
        {{"--retries=-1", "home", "a"}, "--retries takes a whole number from 0 to 100, not '-1'"},
        {{"--retries=101", "home", "a"}, "--retries takes a whole number from 0 to 100, not '101'"},
        {{"--retries=3x", "home", "a"}, "--retries takes a whole number from 0 to 100, not '3x'"},
        {{"--retries=", "home", "a"}, "--retries takes a whole number from 0 to 100, not ''"},
        {{"--connections=0", "home", "a"}, "--connections takes a whole number from 1 to 10, not '0'"},
        {{"--connections=11", "home", "a"}, "--connections takes a whole number from 1 to 10, not '11'"},
        {{"--connections=two", "home", "a"}, "--connections takes a whole number from 1 to 10, not 'two'"},
        {{"--ascii=txt,,html", "home", "a"}, "--ascii takes extensions such as txt,html, not 'txt,,html'"},
        {{"--ascii=tar.gz", "home", "a"}, "--ascii takes extensions such as txt,html, not 'tar.gz'"},
        {{"--ascii=txt,", "home", "a"}, "--ascii takes extensions such as txt,html, not 'txt,'"},
        {{"--trust=3A:5F", "home", "a"},
         "--trust takes a SHA-256 fingerprint (64 hex digits, pairs may be parted by ':') or a host key's SHA256: "
         "fingerprint, not '3A:5F'"},
        {{"--trust=" + kFingerprint + ":", "home", "a"},
         "--trust takes a SHA-256 fingerprint (64 hex digits, pairs may be parted by ':') or a host key's SHA256: "
         "fingerprint, not '" +
             kFingerprint + ":'"},
        {{"--trust=" + std::string(63, 'a') + "g", "home", "a"},
         "--trust takes a SHA-256 fingerprint (64 hex digits, pairs may be parted by ':') or a host key's SHA256: "
         "fingerprint, not '" +
             std::string(63, 'a') + "g'"},
        {{"--trust=" + kHostKey.substr(0, 49), "home", "a"},
         "--trust takes a SHA-256 fingerprint (64 hex digits, pairs may be parted by ':') or a host key's SHA256: "
         "fingerprint, not '" +
             kHostKey.substr(0, 49) + "'"},
        {{"--trust=SHA256:" + std::string(42, 'A') + "=", "home", "a"},
         "--trust takes a SHA-256 fingerprint (64 hex digits, pairs may be parted by ':') or a host key's SHA256: "
         "fingerprint, not 'SHA256:" +
             std::string(42, 'A') + "='"},
    };
    for (const MistakeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const SendParse parse = cli::ParseSendArguments(c.arguments);
        EXPECT_EQ(parse.request, SendParse::Request::Mistake);
        EXPECT_EQ(parse.mistake, c.mistake);
    }
}

TEST(SendArguments, HelpNamesEveryOption) {
    const std::string usage = cli::SendUsage();
    for (const char* option : {"--existing=replace|skip|resume|changed", "--ascii=EXT", "--passive", "--active",
                               "--tls=required|when-offered|off", "--retries=N", "--connections=N", "--temporary-names",
                               "--keep-times", "--trust=FINGERPRINT", "--password-stdin", "--log=FILE", "--quiet",
                               "--print-urls", "--web-address=URL", "--dry-run", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace

namespace {

// `dravik resume` takes how to connect and what to show, or --list; what its
// files are and how they go is the stopped run's.
TEST(ResumeArguments, TakesOnlyTheConnectionsOptionsOrList) {
    using Request = SendParse::Request;
    const struct {
        std::vector<std::string> arguments;
        Request request;
        std::string mistake;
    } cases[] = {
        {{}, Request::Send, ""},
        {{"--active", "--tls=required", "--trust=" + kHostKey, "--password-stdin", "--log=r.log", "--quiet"},
         Request::Send,
         ""},
        {{"--list"}, Request::List, ""},
        {{"--quiet", "-h"}, Request::Help, ""},
        {{"--existing=skip"},
         Request::Mistake,
         "--existing is the stopped run's own: dravik resume sends its files as it was to"},
        {{"--keep-times"},
         Request::Mistake,
         "--keep-times is the stopped run's own: dravik resume sends its files as it was to"},
        {{"--print-urls"},
         Request::Mistake,
         "--print-urls is dravik send's only: a resumed run's folder is its journal's"},
        {{"--dry-run"}, Request::Mistake, "--dry-run is dravik send's only: dravik resume --list shows what is left"},
        {{"home"}, Request::Mistake, "dravik resume takes no DESTINATION or PATH: 'home'"},
        {{"--lists"}, Request::Mistake, "unknown option '--lists'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const SendParse parse = cli::ParseResumeArguments(c.arguments);
        EXPECT_EQ(parse.request, c.request);
        EXPECT_EQ(parse.mistake, c.mistake);
        EXPECT_TRUE(parse.arguments.destination.empty() && parse.arguments.paths.empty());
    }
    const SendArguments read = cli::ParseResumeArguments({"--active", "--trust=" + kHostKey, "--quiet"}).arguments;
    EXPECT_EQ(read.dataConnection, cli::DataConnection::Active);
    EXPECT_EQ(read.trustedFingerprint, kHostKey);
    EXPECT_TRUE(read.quiet);
}

}  // namespace
