#include "ftp/server_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ftp {
namespace {

using S = TAddressScheme;

struct Case {
    std::string text;
    S scheme;
    std::string host;
    std::uint16_t port;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string path;
};

TEST(ServerAddress, ReadsEveryFormAPersonTypes) {
    const std::vector<Case> cases = {
        {"ftp.example.org", S::asNone, "ftp.example.org", 0, {}, {}, ""},
        {"  ftp.example.org  ", S::asNone, "ftp.example.org", 0, {}, {}, ""},
        {"192.0.2.7", S::asNone, "192.0.2.7", 0, {}, {}, ""},
        {"ftp.example.org:2121", S::asNone, "ftp.example.org", 2121, {}, {}, ""},
        {"127.0.0.1:21", S::asNone, "127.0.0.1", 21, {}, {}, ""},
        {"host:065535", S::asNone, "host", 65535, {}, {}, ""},
        {"::1", S::asNone, "::1", 0, {}, {}, ""},
        {"2001:db8::7", S::asNone, "2001:db8::7", 0, {}, {}, ""},
        {"::ffff:192.0.2.7", S::asNone, "::ffff:192.0.2.7", 0, {}, {}, ""},
        {"[2001:db8::7]", S::asNone, "2001:db8::7", 0, {}, {}, ""},
        {"[::1]:2121", S::asNone, "::1", 2121, {}, {}, ""},
        {"ftp://ftp.example.org", S::asFtp, "ftp.example.org", 0, {}, {}, ""},
        {"FTP://ftp.example.org/", S::asFtp, "ftp.example.org", 0, {}, {}, ""},
        {"ftp://me@ftp.example.org/www/", S::asFtp, "ftp.example.org", 0, "me", {}, "www"},
        {"ftp://me:s3cret@ftp.example.org:2121/www/site", S::asFtp, "ftp.example.org", 2121, "me", "s3cret",
         "www/site"},
        {"ftp://me%40home:p%3Aw@d@[::1]:21/a%20b", S::asFtp, "::1", 21, "me@home", "p:w@d", "a b"},
        {"ftp://me:@host", S::asFtp, "host", 0, "me", "", ""},
        {"ftp://host/%2Fsrv/ftp", S::asFtp, "host", 0, {}, {}, "/srv/ftp"},
        {"ftp://host/caf%C3%A9", S::asFtp, "host", 0, {}, {}, "caf\xC3\xA9"},
        {"ftp://anonymous@host", S::asFtp, "host", 0, "anonymous", {}, ""},
        {"ftpes://host", S::asFtpes, "host", 0, {}, {}, ""},
        {"ftps://u@host:2990", S::asFtps, "host", 2990, "u", {}, ""},
        {"FtPs://[2001:db8::7]", S::asFtps, "2001:db8::7", 0, {}, {}, ""},
        {"sftp://host", S::asSftp, "host", 0, {}, {}, ""},
        {"SFTP://me:pw@[::1]:2222/var/www/", S::asSftp, "::1", 2222, "me", "pw", "var/www"},
        {"sftp://me@host/%2Fsrv", S::asSftp, "host", 0, "me", {}, "/srv"},
    };
    for (const Case& c : cases) {
        const TAddressParse parse = ParseServerAddress(c.text);
        ASSERT_TRUE(parse.address) << c.text << ": " << parse.error;
        EXPECT_TRUE(parse.error.empty()) << c.text;
        const TServerAddress expected{c.scheme, c.host, c.port, c.user, c.password, c.path};
        EXPECT_EQ(*parse.address, expected) << c.text;
    }
}

TEST(ServerAddress, NamesWhatIsWrong) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "The address is empty."},
        {"   ", "The address is empty."},
        {"ftp.example .org", "The address holds a space."},
        {":21", "The host name is missing."},
        {"ftp://", "The host name is missing."},
        {"ftp://me@/www", "The host name is missing."},
        {"ftp://@host", "The user name before \"@\" is empty."},
        {"host:", "The port is missing after \":\"."},
        {"host:0", "The port 0 is outside 1-65535."},
        {"host:65536", "The port 65536 is outside 1-65535."},
        {"host:99999999999999999999", "The port 99999999999999999999 is outside 1-65535."},
        {"host:-1", "The port \"-1\" is not a number."},
        {"host:ftp", "The port \"ftp\" is not a number."},
        {"[::1]:", "The port is missing after \":\"."},
        {"[::1", "The address has a \"[\" without its \"]\"."},
        {"::1]", "The address has a stray bracket: \"::1]\"."},
        {"host]", "The address has a stray bracket: \"host]\"."},
        {"[]", "The brackets hold no IPv6 address."},
        {"[host]:21", "\"host\" is not a valid IPv6 address."},
        {"[::1]x", "Only \":port\" may follow \"]\", not \"x\"."},
        {"2001:db8::7:2121:1:2:3:4",
         "\"2001:db8::7:2121:1:2:3:4\" is not a valid IPv6 address (write a port as "
         "[address]:port)."},
        {"me@host", "The host name holds a \"@\": \"me@host\"."},
        {"host/www", "The host name holds a \"/\": \"host/www\"."},
        {"http://host", "Unknown scheme \"http://\": use ftp://, ftpes://, ftps:// or sftp://."},
        {"sftp://", "The host name is missing."},
        {"ftp://host/a%2", "The path holds a \"%\" that is not followed by two hex digits."},
        {"ftp://u:p%0Aq@host", "The password holds a line break or a NUL character."},
        {"ftp://host/a%00b", "The path holds a line break or a NUL character."},
    };
    for (const auto& [text, error] : cases) {
        const TAddressParse parse = ParseServerAddress(text);
        EXPECT_FALSE(parse.address) << text;
        EXPECT_EQ(parse.error, error) << text;
    }
}

TEST(ServerAddress, WritesTheFormsBack) {
    const auto read = [](const char* text) { return *ParseServerAddress(text).address; };
    EXPECT_EQ(HostPortText(read("ftp://u:p@host/www")), "host");
    EXPECT_EQ(HostPortText(read("ftp://u@host:2121/www")), "host:2121");
    EXPECT_EQ(HostPortText(read("ftp://[::1]:2121")), "[::1]:2121");
    EXPECT_EQ(HostPortText(read("ftp://[::1]")), "::1");
    EXPECT_EQ(AddressBoxText(read("ftp://u:p@host:2121/www")), "host:2121");
    EXPECT_EQ(AddressBoxText(read("FTPES://u:p@host/www")), "ftpes://host");
    EXPECT_EQ(AddressBoxText(read("ftps://[::1]:990")), "ftps://[::1]:990");
    EXPECT_EQ(AddressBoxText(read("sftp://u:p@host/www")), "sftp://host");

    EXPECT_EQ(ClientPortText(read("host")), "ftp");
    EXPECT_EQ(ClientPortText(read("host:2121")), "2121");
    EXPECT_EQ(ClientPortText(read("ftpes://host")), "ftp");
    EXPECT_EQ(ClientPortText(read("ftps://host")), "990");
    EXPECT_EQ(DefaultPort(S::asFtps), 990);
    EXPECT_EQ(DefaultPort(S::asFtpes), 21);
    EXPECT_EQ(ClientPortText(read("sftp://host")), "22");
    EXPECT_EQ(ClientPortText(read("sftp://host:2222")), "2222");
    EXPECT_EQ(DefaultPort(S::asSftp), 22);

    EXPECT_EQ(FirewallUserName("me", read("host")), "me@host");
    EXPECT_EQ(FirewallUserName("me", read("host:21")), "me@host");
    EXPECT_EQ(FirewallUserName("me", read("host:2121")), "me@host:2121");
    EXPECT_EQ(FirewallUserName("me", read("[2001:db8::7]:2121")), "me@[2001:db8::7]:2121");
}

TEST(ServerAddress, ChecksAPortOfItsOwn) {
    EXPECT_EQ(CheckPortText(""), "");
    EXPECT_EQ(CheckPortText("21"), "");
    EXPECT_EQ(CheckPortText("ftp"), "");
    EXPECT_EQ(CheckPortText("0"), "The port 0 is outside 1-65535.");
    EXPECT_EQ(CheckPortText("70000"), "The port 70000 is outside 1-65535.");
    EXPECT_EQ(CheckPortText("2 1"), "The port \"2 1\" is not a number from 1 to 65535.");
}

}  // namespace
}  // namespace ftp
