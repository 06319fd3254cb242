/*
 * Turns passive-mode replies into port numbers, and builds the active-mode commands, the
 * statistics line and network line ends. ConnectPassiveData gets its port through
 * PassiveReplyPort, which picks the parser by reply code; StartPortCommand sends the text the two
 * command builders return. A malformed reply yields nullopt, not a guessed port. Nothing is kept
 * between calls: the one state that spans them, the last CR seen, belongs to the caller.
 */
#include "ftp/data_parse.h"

#include <charconv>
#include <cstdio>

namespace ftp {
namespace {

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<unsigned> PortByte(std::string_view text) {
    text = Trimmed(text);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "12x", and from_chars takes no sign for an
    // unsigned value, so "-1" fails too.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 255) return std::nullopt;
    return value;
}

// Drops everything up to and including the first `separator`; false when
// there is none.
bool SkipPast(std::string_view& text, char separator) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) return false;
    text.remove_prefix(at + 1);
    return true;
}

}  // namespace

// The four address fields are skipped unread, as the caller connects to the control connection's
// address. "(10,0,0,5,19,137)" leaves "19,137)", giving 19 * 256 + 137 = 5001.
std::optional<std::uint16_t> PasvReplyPort(std::string_view reply) {
    if (!SkipPast(reply, '(')) return std::nullopt;
    for (int number = 0; number < 4; ++number) {
        if (!SkipPast(reply, ',')) return std::nullopt;
    }
    const auto comma = reply.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto close = reply.find(')', comma);
    if (close == std::string_view::npos) return std::nullopt;
    const auto high = PortByte(reply.substr(0, comma));
    const auto low = PortByte(reply.substr(comma + 1, close - comma - 1));
    if (!high || !low || (*high == 0 && *low == 0)) return std::nullopt;
    return static_cast<std::uint16_t>(*high * 256 + *low);
}

std::optional<std::uint16_t> EpsvReplyPort(std::string_view reply) {
    // The size check covers the three delimiters read by index below. "(|||6446|)" leaves "6446|)"
    // once they are removed.
    if (!SkipPast(reply, '(') || reply.size() < 4) return std::nullopt;
    const char delimiter = reply[0];
    // RFC 2428: any printable ASCII character but a digit may delimit.
    if (delimiter < 33 || delimiter > 126 || (delimiter >= '0' && delimiter <= '9')) return std::nullopt;
    if (reply[1] != delimiter || reply[2] != delimiter) return std::nullopt;
    reply.remove_prefix(3);
    const auto end = reply.find(delimiter);
    if (end == std::string_view::npos || end + 1 >= reply.size() || reply[end + 1] != ')') return std::nullopt;
    unsigned value = 0;
    const std::string_view digits = reply.substr(0, end);
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || stop != digits.data() + digits.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> PassiveReplyPort(std::string_view reply) {
    return reply.starts_with("229") ? EpsvReplyPort(reply) : PasvReplyPort(reply);
}

std::string EprtCommandText(const std::string& address, bool ipv6, std::uint16_t port) {
    return std::string("EPRT |") + (ipv6 ? "2" : "1") + "|" + address + "|" + std::to_string(port) + "|";
}

std::string PortCommandText(in_addr controlLocal, bool serverOnLoopback, std::uint16_t port) {
    // s_addr is in network byte order, so its bytes in memory already run in the order PORT lists
    // them. The port is in host order: 5001 becomes 19,137.
    const auto* a = reinterpret_cast<const unsigned char*>(&controlLocal.s_addr);
    char text[64];
    if (serverOnLoopback) {
        std::snprintf(text, sizeof text, "PORT 127,0,0,1,%d,%d", port / 256, port % 256);
    } else {
        std::snprintf(text, sizeof text, "PORT %d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3], port / 256, port % 256);
    }
    return text;
}

std::string TransferStatisticsText(std::int64_t count, std::uint32_t elapsedMs) {
    std::string text =
        std::to_string(count) + " bytes received/sent in " + std::to_string(elapsedMs / 1000) + " seconds";
    if (count > 0 && elapsedMs >= kShortestRatedTransferMs) {
        const std::int64_t elapsed = elapsedMs;
        // Small counts multiply first to keep precision: 30000 bytes in 7000 ms give 4285. Larger
        // ones divide first, which rounds down to a multiple of 1000: 40000 bytes in 3000 ms give
        // 13000.
        const std::int64_t rate = count <= 32767 ? count * 1000 / elapsed : count / elapsed * 1000;
        text += " (" + std::to_string(rate) + " Bytes/sec)";
    }
    return text;
}

// Pass the same previousWasCR for successive chunks, so that a CR LF split between two gains no
// second CR. Input past `consumed` must be offered again.
LineEndConversion ToNetworkLineEnds(std::span<const char> in, std::span<char> out, bool& previousWasCR) {
    LineEndConversion done;
    while (done.consumed < in.size() && done.produced < out.size()) {
        const char c = in[done.consumed];
        if (c == '\n' && !previousWasCR) {
            // A CR LF pair is never split: the LF stays unconsumed for the next call, so `out`
            // needs room for at least two bytes to get past it.
            if (out.size() - done.produced < 2) break;
            out[done.produced++] = '\r';
        }
        out[done.produced++] = c;
        previousWasCR = c == '\r';
        ++done.consumed;
    }
    return done;
}

}  // namespace ftp
