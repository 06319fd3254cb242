#pragma once

// The FTP text a relay between a client and a server must understand to
// carry passive data connections and to fake replies: the verb of a command
// line, the end of a reply, and the server's address in a 227 or 229 reply.

#include <cstdint>
#include <optional>
#include <string>

namespace testsupport {

// Where a passive reply tells the client to connect, and the reply's text
// with that place replaced.
struct PassiveReply {
    std::string host;  // dotted IPv4 for 227, empty for 229 (the control connection's host)
    std::uint16_t port = 0;
};

// The first word of a command line, in capitals ("STOR" of "stor a.bin\r\n").
std::string CommandVerb(const std::string& line);

// Whether a reply line is the last of its reply ("226 Done", not "211-Features:"
// nor " REST STREAM").
bool EndsReply(const std::string& line);

// The place in a "227 ... (h1,h2,h3,h4,p1,p2)" or "229 ... (|||port|)" line;
// nothing for any other line.
std::optional<PassiveReply> ParsePassiveReply(const std::string& line);

// The same reply line pointing at 127.0.0.1:port instead (227) or at port (229).
std::string RewritePassiveReply(const std::string& line, std::uint16_t port);

}  // namespace testsupport
