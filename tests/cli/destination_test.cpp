#include "cli/destination.h"

#include "tests/platform/core/temporary_config_home.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

using Scheme = ftp::TAddressScheme;

const std::string kSettings =
    "REGEDIT4\n\n"
    "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts]\n"
    "\"lasthost\"=\"Home Server\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\Home Server]\n"
    "\"address\"=\"ftpes://ftp.example.org:2121\"\n"
    "\"anonymous\"=dword:00000000\n"
    "\"username\"=\"me\"\n"
    "\"remember\"=dword:00000001\n"
    "\"password\"=\"\"\n"
    "\"keyringentry\"=\"Dravik: Home Server (me@ftp.example.org)\"\n"
    "\"insub\"=dword:00000001\n"
    "\"subdir\"=\"www/site\"\n"
    "\"plainftpagreed\"=dword:00000001\n\n"
    "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\mirror]\n"
    "\"anonymous\"=dword:00000001\n"
    "\"insub\"=dword:00000000\n"
    "\"subdir\"=\"ignored\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\broken]\n"
    "\"address\"=\"ftp.example.org:70000\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\box]\n"
    "\"address\"=\"files.example.org:2222\"\n"
    "\"protocol\"=\"sftp\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\tunnel]\n"
    "\"address\"=\"ftps://files.example.org\"\n"
    "\"protocol\"=\"sftp\"\n";

class Destination : public testing::Test {
protected:
    Destination() { testsupport::TemporaryConfigHome::WriteFile(kSettings); }

    static cli::DestinationLookup Resolve(const std::string& text) {
        platform::TRegistry registry;
        return cli::ResolveDestination(text, registry);
    }

    testsupport::TemporaryConfigHome home_;
};

TEST_F(Destination, NamesASavedProfileWhateverItsLetterCase) {
    const cli::DestinationLookup lookup = Resolve("home server");
    ASSERT_TRUE(lookup.destination) << lookup.mistake;
    const cli::Destination& home = *lookup.destination;
    EXPECT_EQ(home.name, "Home Server");
    EXPECT_EQ(home.address.scheme, Scheme::asFtpes);
    EXPECT_EQ(home.address.host, "ftp.example.org");
    EXPECT_EQ(home.address.port, 2121);
    EXPECT_FALSE(home.anonymous);
    EXPECT_EQ(home.user, "me");
    EXPECT_EQ(home.remoteDirectory, "www/site");
    ASSERT_TRUE(home.profile);
    EXPECT_EQ(home.profile->stored.keyringEntry, "Dravik: Home Server (me@ftp.example.org)");
    EXPECT_EQ(home.profile->stored.remember, true);
    EXPECT_EQ(home.profile->stored.plainFtpAgreed, true);

    const cli::DestinationLookup mirror = Resolve("mirror");
    ASSERT_TRUE(mirror.destination);
    EXPECT_EQ(mirror.destination->address.host, "mirror");  // no address: the profile's name
    EXPECT_TRUE(mirror.destination->anonymous);
    EXPECT_EQ(mirror.destination->remoteDirectory, "");
}

struct UrlCase {
    std::string text;
    Scheme scheme;
    std::string host;
    std::uint16_t port;
    bool anonymous;
    std::string user;
    std::string remoteDirectory;
};

// The name this test runs under, as the system has it.
std::string LocalUser() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

TEST_F(Destination, ReadsAUrlAsTheAddressBoxDoes) {
    ASSERT_NE(LocalUser(), "");
    const UrlCase cases[] = {
        // SSH has no anonymous log-in: without a user, the local one, as ssh takes it.
        {"sftp://files.example.org/www", Scheme::asSftp, "files.example.org", 0, false, LocalUser(), "www"},
        {"sftp://ftp@files.example.org", Scheme::asSftp, "files.example.org", 0, false, "ftp", ""},
        {"ftp://ftp.example.org", Scheme::asFtp, "ftp.example.org", 0, true, "", ""},
        {"ftp://me@ftp.example.org:2121/www/site/", Scheme::asFtp, "ftp.example.org", 2121, false, "me", "www/site"},
        {"ftpes://m%40e@[::1]/a%20b", Scheme::asFtpes, "::1", 0, false, "m@e", "a b"},
        {"FTPS://Anonymous@127.0.0.1", Scheme::asFtps, "127.0.0.1", 0, true, "", ""},
        {"ftp://ftp@mirror/", Scheme::asFtp, "mirror", 0, true, "", ""},  // a URL, though a profile has the name
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        const cli::DestinationLookup lookup = Resolve(c.text);
        ASSERT_TRUE(lookup.destination) << lookup.mistake;
        const cli::Destination& d = *lookup.destination;
        EXPECT_EQ(d.address.scheme, c.scheme);
        EXPECT_EQ(d.address.host, c.host);
        EXPECT_EQ(d.address.port, c.port);
        EXPECT_FALSE(d.address.user);
        EXPECT_EQ(d.anonymous, c.anonymous);
        EXPECT_EQ(d.user, c.user);
        EXPECT_EQ(d.remoteDirectory, c.remoteDirectory);
        EXPECT_FALSE(d.profile);
    }
}

// As in the window: sftp:// is SFTP, a bare address follows the profile's protocol.
TEST_F(Destination, SendsOverSftpByTheSchemeOrTheProfilesProtocol) {
    using settings::TProtocol;
    const std::pair<std::string, TProtocol> cases[] = {
        {"sftp://me@files.example.org/www", TProtocol::Sftp},
        {"ftp://files.example.org", TProtocol::Ftp},
        {"box", TProtocol::Sftp},
        {"tunnel", TProtocol::Ftp},
        {"home server", TProtocol::Ftp},
    };
    for (const auto& [text, protocol] : cases) {
        SCOPED_TRACE(text);
        const cli::DestinationLookup lookup = Resolve(text);
        ASSERT_TRUE(lookup.destination) << lookup.mistake;
        EXPECT_EQ(lookup.destination->protocol, protocol);
    }
    EXPECT_EQ(Resolve("sftp://me@files.example.org/www").destination->user, "me");
}

TEST_F(Destination, SaysWhatIsWrongWithADestination) {
    const std::pair<std::string, std::string> cases[] = {
        {"nowhere", "no saved profile is named 'nowhere' (a server without one is given as a URL: ftp://nowhere/)"},
        {"ftp://me:secret@ftp.example.org/",
         "a password is never taken from the command line: leave it out of the URL and use --password-stdin, a "
         "saved profile's password or the prompt on a terminal"},
        {"ftp://ftp.example.org:0/", "DESTINATION 'ftp://ftp.example.org:0/': The port 0 is outside 1-65535."},
        {"broken", "the profile 'broken' has an address that cannot be used: The port 70000 is outside 1-65535."},
    };
    for (const auto& [text, mistake] : cases) {
        SCOPED_TRACE(text);
        const cli::DestinationLookup lookup = Resolve(text);
        EXPECT_FALSE(lookup.destination);
        EXPECT_EQ(lookup.mistake, mistake);
    }
}

}  // namespace
