/*
 * Turns typed address text into a TServerAddress and composes texts back from one. Parsing trims
 * the text, refuses inner blanks and looks for "://": without it the text goes straight to
 * ReadHostAndPort, while a URL first passes through ReadUrl, which peels off path and user info.
 * The helpers report bad input by throwing AddressError, which ParseServerAddress and
 * CheckPortText catch and turn into a sentence. Brackets dropped in parsing are put back by
 * HostPortText when a port follows an IPv6 literal.
 */
#include "ftp/server_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

namespace ftp {
namespace {

constexpr std::uint16_t kFtpPort = 21;
constexpr std::uint16_t kFtpsPort = 990;
constexpr std::uint16_t kSftpPort = 22;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The result is a view into the caller's text and lives no longer than it; text of blanks alone
// gives an empty view.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool IsDigits(std::string_view text) {
    // The empty test is needed because all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// What goes wrong while reading one address; carried out as the error text.
struct AddressError {
    std::string text;
};

std::optional<TAddressScheme> SchemeNamed(std::string_view name) {
    std::string lower(name);
    // Taken as unsigned char because tolower is undefined for negative values other than EOF,
    // which bytes above 0x7F are where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "ftp") return TAddressScheme::asFtp;
    if (lower == "ftpes") return TAddressScheme::asFtpes;
    if (lower == "ftps") return TAddressScheme::asFtps;
    if (lower == "sftp") return TAddressScheme::asSftp;
    return std::nullopt;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes to their bytes. A line break or NUL, escaped or not, could
// never be sent in a command, so it is refused here already.
std::string PercentDecoded(std::string_view text, const char* what) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // A digit missing at the end of the text counts as -1, so "%4" is refused like "%zz"
            // and nothing is read past the view.
            const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw AddressError{std::string("The ") + what +
                                   " holds a \"%\" that is not followed by two hex digits."};
            // "%41" gives 4 * 16 + 1 = 65, the letter A. Decoded bytes are not scanned again, so
            // "%2541" becomes "%41".
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\r' || c == '\n' || c == '\0')
            throw AddressError{std::string("The ") + what + " holds a line break or a NUL character."};
        bytes += c;
    }
    return bytes;
}

std::uint16_t PortNumber(std::string_view text) {
    if (text.empty()) throw AddressError{"The port is missing after \":\"."};
    if (!IsDigits(text)) throw AddressError{"The port " + Quoted(text) + " is not a number."};
    // Leading zeros go before the length is judged, so "0000021" reads as 21. For zeros alone
    // find_first_not_of gives npos, which min cuts to the size; the empty rest is then refused as
    // port 0.
    const std::string_view significant = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    // The length test comes first, so stoul sees five digits at most and cannot overflow; "70000"
    // then fails on its value.
    if (significant.empty() || significant.size() > 5 || std::stoul(std::string(significant)) > 65535)
        throw AddressError{"The port " + std::string(text) + " is outside 1-65535."};
    return static_cast<std::uint16_t>(std::stoul(std::string(significant)));
}

void CheckHostName(std::string_view host) {
    if (host.empty()) throw AddressError{"The host name is missing."};
    for (const char c : host) {
        if (c == '[' || c == ']') throw AddressError{"The address has a stray bracket: " + Quoted(host) + "."};
        // Without the cast, the bytes of a non-ASCII name could be negative and pass for control
        // characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw AddressError{"The host name holds a control character."};
        // Text without a scheme is not split at "/" or "@", so "ftp.example.org/pub" ends here
        // instead of being taken as a name.
        if (c == '/' || c == '@' || c == '\\' || c == '%')
            throw AddressError{std::string("The host name holds a \"") + c + "\": " + Quoted(host) + "."};
    }
}

void CheckIPv6(std::string_view host) {
    if (!IsIPv6Literal(host)) throw AddressError{Quoted(host) + " is not a valid IPv6 address."};
}

// host, host:port, IPv6, [IPv6] or [IPv6]:port.
void ReadHostAndPort(std::string_view text, TServerAddress& address) {
    if (text.empty()) throw AddressError{"The host name is missing."};
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) throw AddressError{"The address has a \"[\" without its \"]\"."};
        // For "[::1]:21" the bracket closes at 4, so three characters from position 1 give "::1".
        const std::string_view host = text.substr(1, close - 1);
        if (host.empty()) throw AddressError{"The brackets hold no IPv6 address."};
        CheckIPv6(host);
        address.host = host;
        const std::string_view rest = text.substr(close + 1);
        if (rest.empty()) return;
        if (rest.front() != ':') throw AddressError{"Only \":port\" may follow \"]\", not " + Quoted(rest) + "."};
        address.port = PortNumber(rest.substr(1));
        return;
    }
    // One colon parts host and port; two or more can only belong to an IPv6 literal, so
    // "host:21:22" is refused as a bad one.
    const std::size_t colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
    if (colons >= 2) {
        if (text.find_first_of("[]") != std::string_view::npos)
            throw AddressError{"The address has a stray bracket: " + Quoted(text) + "."};
        // A bare IPv6 literal; a port needs the brackets.
        if (!IsIPv6Literal(text))
            throw AddressError{Quoted(text) + " is not a valid IPv6 address (write a port as [address]:port)."};
        address.host = text;
        return;
    }
    const std::size_t colon = text.find(':');
    // Without a colon the position is npos and substr takes the whole text.
    const std::string_view host = text.substr(0, colon);
    CheckHostName(host);
    address.host = host;
    if (colon != std::string_view::npos) address.port = PortNumber(text.substr(colon + 1));
}

void ReadUrl(TAddressScheme scheme, std::string_view rest, TServerAddress& address) {
    address.scheme = scheme;
    // The first "/" ends the authority, so a "/" in a password must be written "%2F", while an "@"
    // in the path cannot be mistaken for the end of the user info.
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) {
        // Split first, decoded afterwards: an escaped separator never divides the URL. "/pub/"
        // after the host gives "pub", and "//pub" gives "/pub".
        std::string path = PercentDecoded(rest.substr(slash + 1), "path");
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (path == "/") path.clear();
        address.path = std::move(path);
    }
    // A password may hold an unescaped "@"; the host never does.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        // The first colon ends the user name, so "bob:a:b" has the password "a:b". "bob:" sets an
        // empty password, whereas "bob" leaves it unset.
        const std::size_t colon = userInfo.find(':');
        address.user = PercentDecoded(userInfo.substr(0, colon), "user name");
        if (address.user->empty()) throw AddressError{"The user name before \"@\" is empty."};
        if (colon != std::string_view::npos) address.password = PercentDecoded(userInfo.substr(colon + 1), "password");
        authority = authority.substr(at + 1);
    }
    ReadHostAndPort(authority, address);
}

TServerAddress Read(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) throw AddressError{"The address is empty."};
    // This covers the whole text, so a space in a URL's path has to be typed as "%20".
    if (std::any_of(text.begin(), text.end(), IsBlank)) throw AddressError{"The address holds a space."};
    TServerAddress address;
    const std::size_t separator = text.find("://");
    if (separator == std::string_view::npos) {
        ReadHostAndPort(text, address);
        return address;
    }
    const std::string_view name = text.substr(0, separator);
    const auto scheme = SchemeNamed(name);
    if (!scheme)
        throw AddressError{"Unknown scheme " + Quoted(std::string(name) + "://") +
                           ": use ftp://, ftpes://, ftps:// or sftp://."};
    ReadUrl(*scheme, text.substr(separator + 3), address);
    return address;
}

}  // namespace

TAddressParse ParseServerAddress(std::string_view text) {
    try {
        return {Read(text), {}};
    } catch (const AddressError& e) {
        // Other exceptions, such as a failed allocation, pass through to the caller.
        return {std::nullopt, e.text};
    }
}

bool IsIPv6Literal(std::string_view host) {
    // inet_pton needs a terminating zero, which a string_view does not promise.
    const std::string copy(host);
    in6_addr address{};
    return inet_pton(AF_INET6, copy.c_str(), &address) == 1;
}

std::uint16_t DefaultPort(TAddressScheme scheme) {
    switch (scheme) {
        case TAddressScheme::asFtps: return kFtpsPort;
        case TAddressScheme::asSftp: return kSftpPort;
        // ftpes belongs here too, since its connection starts as plain FTP.
        default: return kFtpPort;
    }
}

std::string HostPortText(const TServerAddress& address) {
    if (address.port == 0) return address.host;
    // Unbracketed, "2001:db8::7" with port 2121 would read as the longer, equally valid literal
    // "2001:db8::7:2121".
    const std::string host = IsIPv6Literal(address.host) ? "[" + address.host + "]" : address.host;
    return host + ":" + std::to_string(address.port);
}

std::string AddressBoxText(const TServerAddress& address) {
    switch (address.scheme) {
        case TAddressScheme::asFtpes: return "ftpes://" + HostPortText(address);
        case TAddressScheme::asFtps: return "ftps://" + HostPortText(address);
        case TAddressScheme::asSftp: return "sftp://" + HostPortText(address);
        default: return HostPortText(address);
    }
}

std::string ClientPortText(const TServerAddress& address) {
    // A typed 21 stays "21"; the service name stands only for a port left out.
    if (address.port != 0) return std::to_string(address.port);
    const std::uint16_t port = DefaultPort(address.scheme);
    return port == kFtpPort ? "ftp" : std::to_string(port);
}

std::string FirewallUserName(const std::string& user, const TServerAddress& server) {
    TServerAddress named = server;
    // Clearing the port in the copy makes HostPortText leave it out; the caller's address is
    // untouched.
    if (named.port == kFtpPort) named.port = 0;
    return user + "@" + HostPortText(named);
}

std::string CheckPortText(std::string_view text) {
    if (text.empty()) return {};
    if (IsDigits(text)) {
        try {
            // Called for its checks alone: "0" and "70000" come back as its range error.
            PortNumber(text);
            return {};
        } catch (const AddressError& e) {
            return e.text;
        }
    }
    // "ftp-data" passes by its form, without being looked up; "21a" fails because it starts with a
    // digit.
    const bool serviceName =
        std::isalpha(static_cast<unsigned char>(text.front())) && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
        });
    return serviceName ? std::string() : "The port " + Quoted(text) + " is not a number from 1 to 65535.";
}

}  // namespace ftp
