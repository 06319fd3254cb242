/*
 * Plain text functions for the relay, each taking one line and keeping no state between calls.
 * Parsing and rewriting a passive reply share the same two patterns, so the place that is read is
 * also the place that is replaced.
 */
#include "tests/support/fault_proxy/ftp_lines.h"

#include <cctype>
#include <regex>

namespace testsupport {
namespace {

// Parentheses are not part of the pattern, since a 227 reply may come without them.
const std::regex kPasvPlace(R"((\d+),(\d+),(\d+),(\d+),(\d+),(\d+))");
const std::regex kEpsvPlace(R"(\(\|\|\|(\d+)\|\))");

bool HasCode(const std::string& line, const char* code) { return line.rfind(code, 0) == 0; }

}  // namespace

std::string CommandVerb(const std::string& line) {
    std::string verb;
    for (char c : line) {
        if (c == ' ' || c == '\r' || c == '\n') break;
        // toupper is undefined for negative values, which a plain char above 127 can be, hence the
        // inner cast.
        verb += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return verb;
}

bool EndsReply(const std::string& line) {
    if (line.size() < 4) return line.size() == 3 && std::isdigit(static_cast<unsigned char>(line[0]));
    for (int i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[static_cast<std::size_t>(i)]))) return false;
    // Any other fourth character ends the reply, even the CR of a bare "226\r\n".
    return line[3] != '-';
}

std::optional<PassiveReply> ParsePassiveReply(const std::string& line) {
    std::smatch place;
    if (HasCode(line, "227 ") && std::regex_search(line, place, kPasvPlace)) {
        // The port comes as two bytes, high one first: 195,80 gives 195 * 256 + 80 = 50000.
        const auto number = [&](int i) { return std::stoi(place[i].str()); };
        return PassiveReply{place[1].str() + "." + place[2].str() + "." + place[3].str() + "." + place[4].str(),
                            static_cast<std::uint16_t>(number(5) * 256 + number(6))};
    }
    if (HasCode(line, "229 ") && std::regex_search(line, place, kEpsvPlace))
        return PassiveReply{"", static_cast<std::uint16_t>(std::stoi(place[1].str()))};
    return std::nullopt;
}

std::string RewritePassiveReply(const std::string& line, std::uint16_t port) {
    if (HasCode(line, "227 "))
        return std::regex_replace(line, kPasvPlace, "127,0,0,1," + std::to_string(port / 256) + "," +
                                                        std::to_string(port % 256),
                                  std::regex_constants::format_first_only);
    // Only the port changes, as a 229 names no address. A line without the place comes back as it
    // was.
    return std::regex_replace(line, kEpsvPlace, "(|||" + std::to_string(port) + "|)",
                              std::regex_constants::format_first_only);
}

}  // namespace testsupport
