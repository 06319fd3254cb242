#pragma once

// The one reading of a server address as a person types or pastes it: the
// main window's address box, the firewall host, the directory picker.
//
// Accepted forms (surrounding blanks are ignored):
//   host                     ftp.example.org, 192.0.2.7
//   host:port                ftp.example.org:2121
//   IPv6 literal             2001:db8::7, ::1 (no port: the colons are the address's)
//   [IPv6]:port              [2001:db8::7]:2121, or [2001:db8::7] alone
//   URL                      scheme://[user[:password]@]host[:port][/path]
//                            with the schemes ftp (plain), ftpes (explicit TLS
//                            required), ftps (implicit TLS, port 990 by
//                            default) and sftp (SFTP over SSH, port 22 by
//                            default), letter case ignored; user, password and
//                            path are percent-decoded.
// Everything here is pure: no look-up, no socket, no state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ftp {

enum class TAddressScheme : std::uint8_t {
    asNone,   // no scheme typed: plain FTP, as a bare host always was
    asFtp,    // ftp://
    asFtpes,  // ftpes://: plain connection, then AUTH TLS, which must succeed
    asFtps,   // ftps://: TLS from the first byte
    asSftp,   // sftp://: SFTP over SSH, not FTP at all
};

struct TServerAddress {
    TAddressScheme scheme = TAddressScheme::asNone;
    std::string host;                     // a name, a dotted IPv4 address or an IPv6 literal, never bracketed
    std::uint16_t port = 0;               // 1-65535 as typed; 0 when none was typed
    std::optional<std::string> user;      // only from a URL
    std::optional<std::string> password;  // only from a URL, and only after a user
    std::string path;                     // a URL's path after the host's "/", decoded, without a trailing "/"

    bool IsUrl() const { return scheme != TAddressScheme::asNone; }
    bool operator==(const TServerAddress&) const = default;
};

// Either an address or a sentence for the user saying what is wrong with the
// text (for example "The port 70000 is outside 1-65535.").
struct TAddressParse {
    std::optional<TServerAddress> address;
    std::string error;  // empty exactly when address is set
};

TAddressParse ParseServerAddress(std::string_view text);

// True for a valid IPv6 literal (no brackets).
bool IsIPv6Literal(std::string_view host);

// The port a connection uses when none was typed: 990 for ftps, 22 for
// sftp, else 21.
std::uint16_t DefaultPort(TAddressScheme scheme);

// "host", "host:port", a bare IPv6 literal, or "[IPv6]:port"; the port only
// when one was typed.
std::string HostPortText(const TServerAddress& address);

// What the address box keeps of a pasted URL: HostPortText, after "ftpes://",
// "ftps://" or "sftp://" when the scheme chose more than plain FTP. Never
// user, password or path.
std::string AddressBoxText(const TServerAddress& address);

// The client's Port for the address: the typed port, else "990" for ftps,
// "22" for sftp, else "ftp" (the standard service, as an address without
// port always had).
std::string ClientPortText(const TServerAddress& address);

// The user name a firewall of the USER user@host kind is given:
// "user@host" when the server's port is 21 (typed or not), else
// "user@host:port" ("user@[2001:db8::7]:2121" for an IPv6 server).
std::string FirewallUserName(const std::string& user, const TServerAddress& server);

// A port text of its own (the firewall port box): empty (none typed), a
// decimal 1-65535, or a service name (letters, digits and "-", starting with
// a letter). Empty result when fine, else what is wrong.
std::string CheckPortText(std::string_view text);

}  // namespace ftp
