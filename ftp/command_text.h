#pragma once

#include <string_view>

namespace ftp {

// A CR, an LF or a NUL inside a command's text would end the command early
// on the wire or start a second one: such a text is never sent.
inline bool BreaksCommandLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// PORT and EPRT name the client's data address, and the replies to PASV and
// EPSV the server's. A firewall's or NAT router's FTP helper (Linux's
// conntrack helper among them) finds these only at the start of a segment,
// so no other command may go in the same write before them.
inline bool NamesDataAddress(std::string_view command) {
    const std::string_view verb = command.substr(0, command.find(' '));
    return verb == "PORT" || verb == "EPRT" || verb == "PASV" || verb == "EPSV";
}

}  // namespace ftp
