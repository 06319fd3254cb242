/*
 * Gives out listening ports by stepping through every second port of a range and passing over
 * reserved ones. The system's range and reserved list are read as /proc text and parsed into
 * inclusive pairs; text that does not parse leads to an empty cycle or an empty reserved list, not
 * to an error. Once a cycle is built only its atomic step counter changes, so concurrent callers
 * of Next need no lock.
 */
#include "net/listen_ports.h"

#include "net/socket_address.h"

#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace net {

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

std::optional<TListenPortCycle::TPortRange> RangeOf(std::string_view first, std::string_view last) {
    const auto low = ParseDecimalPort(first);
    const auto high = ParseDecimalPort(last);
    if (!low || !high || *low > *high) return std::nullopt;
    return TListenPortCycle::TPortRange{*low, *high};
}

std::string ProcText(const char* path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// For 32768 to 60999 the length is 28231 / 2 + 1 = 14116, and the last port walked is 32768 + 2 *
// 14115 = 60998. Length 0 marks the empty cycle and also guards the modulo for start_, which
// relies on length_ being declared, and so initialised, before it.
TListenPortCycle::TListenPortCycle(TPortRange Range, std::vector<TPortRange> Reserved, std::uint32_t Start)
    : range_(Range),
      reserved_(std::move(Reserved)),
      length_(Range.first == 0 || Range.first > Range.second ? 0 : (Range.second - Range.first) / 2 + 1u),
      start_(length_ == 0 ? 0 : Start % length_) {}

TListenPortCycle TListenPortCycle::OfSystem(std::uint32_t Start) {
    const auto range = ParseRange(ProcText("/proc/sys/net/ipv4/ip_local_port_range"));
    // An unreadable reserved list reserves nothing, as when the file is empty.
    const auto reserved = ParsePortList(ProcText("/proc/sys/net/ipv4/ip_local_reserved_ports"));
    // {1, 0} has its first port above its last, which the constructor turns into the empty cycle.
    return TListenPortCycle(range.value_or(TPortRange{1, 0}), reserved.value_or(std::vector<TPortRange>{}), Start);
}

TListenPortCycle& TListenPortCycle::System() {
    static TListenPortCycle cycle = OfSystem(std::random_device{}());
    return cycle;
}

std::uint16_t TListenPortCycle::Next() {
    if (length_ == 0) return 0;
    for (std::uint32_t tried = 0; tried < length_; ++tried) {
        // fetch_add gives concurrent callers different steps; relaxed order is enough because no
        // other data is published through the counter.
        const std::uint16_t port = PortAt((start_ + steps_.fetch_add(1, std::memory_order_relaxed)) % length_);
        if (!IsReserved(port)) return port;
    }
    return 0;
}

std::uint16_t TListenPortCycle::PortAt(std::uint32_t Step) const {
    return static_cast<std::uint16_t>(range_.first + 2 * Step);
}

bool TListenPortCycle::IsReserved(std::uint16_t Port) const {
    for (const auto& [first, last] : reserved_)
        if (Port >= first && Port <= last) return true;
    return false;
}

std::optional<TListenPortCycle::TPortRange> TListenPortCycle::ParseRange(std::string_view Text) {
    const std::string_view text = Trimmed(Text);
    const auto gap = text.find_first_of(" \t");
    if (gap == std::string_view::npos) return std::nullopt;
    // "32768\t60999\n" loses its newline above, splits at the tab, and the second part is trimmed
    // of the gap itself.
    return RangeOf(text.substr(0, gap), Trimmed(text.substr(gap)));
}

// "8080,9000-9010" becomes {8080, 8080} and {9000, 9010}. Items are not trimmed, and one that
// fails to parse discards the whole list.
std::optional<std::vector<TListenPortCycle::TPortRange>> TListenPortCycle::ParsePortList(std::string_view Text) {
    std::vector<TPortRange> ranges;
    std::string_view rest = Trimmed(Text);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const auto dash = item.find('-');
        const auto range =
            dash == std::string_view::npos ? RangeOf(item, item) : RangeOf(item.substr(0, dash), item.substr(dash + 1));
        if (!range) return std::nullopt;
        ranges.push_back(*range);
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return ranges;
}

}  // namespace net
