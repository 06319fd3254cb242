/*
 * Turns single lines of a server's directory listing into entries with a kind and a name.
 * ParseListLine strips the line end, then tries the Unix form and after it the DOS form; both
 * split the line into words that remember their offsets, so the name can be cut from the original
 * line with its blanks intact. The MLSD and MLST parsers share one path, which splits the facts
 * from the name and hands each fact to TakeFact. Nothing is kept between calls.
 */
#include "app/listing_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace app {
namespace {

// `text` is a view into the parsed line, valid only as long as that line; `start` is its offset
// there, from which the name's position is worked out.
struct Token {
    std::size_t start;
    std::string_view text;
};

// The blank-separated words of a line with where each starts, up to `limit`.
std::vector<Token> Words(std::string_view line, std::size_t limit) {
    std::vector<Token> words;
    std::size_t at = 0;
    while (words.size() < limit) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        // The last word has no blank after it: find gives npos, and the line's size takes its
        // place.
        const std::size_t end = std::min(line.find(' ', at), line.size());
        words.push_back({at, line.substr(at, end - at)});
        at = end;
    }
    return words;
}

// Empty text is not a number, so a missing part of a date or time fails the test. The cast to
// unsigned char is needed because isdigit is undefined for negative char values.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "d", "dd": a day of the month.
bool IsDay(std::string_view text) {
    // Only the form is tested, not the range: "45" passes as well.
    return text.size() <= 2 && AllDigits(text);
}

bool IsMonth(std::string_view text) {
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3) return false;
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::find(kMonths.begin(), kMonths.end(), lower) != kMonths.end();
}

// "hh:mm" (or "h:mm").
bool IsClockTime(std::string_view text) {
    // In "23:27" the colon is at 2, which leaves 5 - 2 - 1 = 2 characters for the minutes.
    const std::size_t colon = text.find(':');
    return colon != std::string_view::npos && colon >= 1 && colon <= 2 && AllDigits(text.substr(0, colon)) &&
           text.size() - colon - 1 == 2 && AllDigits(text.substr(colon + 1));
}

bool IsYear(std::string_view text) {
    return text.size() == 4 && AllDigits(text);
}

// "yyyy-mm-dd", as ls prints with a long ISO time style.
bool IsIsoDate(std::string_view text) {
    // The size is tested first, so the fixed positions after it are sure to exist.
    return text.size() == 10 && text[4] == '-' && text[7] == '-' && AllDigits(text.substr(0, 4)) &&
           AllDigits(text.substr(5, 2)) && AllDigits(text.substr(8, 2));
}

// Where the date that starts at words[i] ends ("Dec 20 23:27", "Dec 20
// 2025", "2026-12-20 23:27"), or npos when none starts there.
std::size_t DateEnd(const std::vector<Token>& words, std::size_t i) {
    // The offset just past word k in the line, where the blank before the name is expected.
    const auto end = [&](std::size_t k) { return words[k].start + words[k].text.size(); };
    if (i + 2 < words.size() && IsMonth(words[i].text) && IsDay(words[i + 1].text) &&
        (IsClockTime(words[i + 2].text) || IsYear(words[i + 2].text)))
        return end(i + 2);
    if (i + 1 < words.size() && IsIsoDate(words[i].text) && IsClockTime(words[i + 1].text)) return end(i + 1);
    return std::string_view::npos;
}

// Where the name starts: one blank after the date, or npos.
std::size_t UnixNameStart(std::string_view line, const std::vector<Token>& words) {
    // The date is never among the first three words (mode, links, owner).
    for (std::size_t i = 3; i < words.size(); ++i) {
        const std::size_t end = DateEnd(words, i);
        if (end == std::string_view::npos) continue;
        // The first date found decides. Just one blank is skipped, so further blanks belong to the
        // name: a date followed by two blanks and "a" gives " a".
        return end + 1 < line.size() && line[end] == ' ' ? end + 1 : std::string_view::npos;
    }
    return std::string_view::npos;
}

std::optional<ListingEntry> ParseUnixLine(std::string_view line) {
    // A mode word such as "drwxr-xr-x" alone has ten characters; the test also makes front() valid
    // below.
    if (line.size() < 10) return std::nullopt;
    ListingEntry entry;
    switch (line.front()) {
        case 'd': entry.kind = ListingEntry::Kind::Directory; break;
        case '-': entry.kind = ListingEntry::Kind::File; break;
        case 'l': entry.kind = ListingEntry::Kind::Link; break;
        case 'b':
        case 'c':
        case 'p':
        case 's': entry.kind = ListingEntry::Kind::Other; break;
        default: return std::nullopt;
    }
    // Mode, links, owner, [group], size, then three words of date.
    const std::vector<Token> words = Words(line, 9);
    // With a group the date's words are 5 to 7, without one 4 to 6, so the nine words split off
    // are enough for either.
    const std::size_t start = UnixNameStart(line, words);
    if (start == std::string_view::npos) return std::nullopt;
    std::string_view name = line.substr(start);
    // Only a link loses what follows the arrow; a plain file named "a -> b" keeps its whole name.
    if (entry.kind == ListingEntry::Kind::Link) {
        const std::size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos) name = name.substr(0, arrow);
    }
    if (name.empty()) return std::nullopt;
    entry.name = std::string(name);
    return entry;
}

// "mm-dd-yy" or "mm-dd-yyyy".
bool IsDosDate(std::string_view text) {
    // The last part takes whatever is left after position 6: two digits when the size is 8, four
    // when it is 10.
    return (text.size() == 8 || text.size() == 10) && text[2] == '-' && text[5] == '-' &&
           AllDigits(text.substr(0, 2)) && AllDigits(text.substr(3, 2)) && AllDigits(text.substr(6));
}

// "11:05PM", "11:05AM" or "23:05".
bool IsDosTime(std::string_view text) {
    if (text.size() > 2) {
        const std::string_view suffix = text.substr(text.size() - 2);
        // The suffix is dropped, not used: the time serves only to recognize the form.
        if (suffix == "AM" || suffix == "PM" || suffix == "am" || suffix == "pm") text.remove_suffix(2);
    }
    return IsClockTime(text);
}

std::optional<ListingEntry> ParseDosLine(std::string_view line) {
    // Splitting stops at the fourth word, where the name starts; the name is then taken from there
    // to the line's end, later blanks included.
    const std::vector<Token> words = Words(line, 4);
    if (words.size() < 4 || !IsDosDate(words[0].text) || !IsDosTime(words[1].text)) return std::nullopt;
    ListingEntry entry;
    if (words[2].text == "<DIR>")
        entry.kind = ListingEntry::Kind::Directory;
    else if (AllDigits(words[2].text))
        entry.kind = ListingEntry::Kind::File;
    else
        return std::nullopt;
    entry.name = std::string(line.substr(words[3].start));
    return entry;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// `name` must already be in lower case. Unknown facts and types change nothing, which is how
// "cdir" and "pdir" stay Other.
void TakeFact(const std::string& name, std::string_view value, ListingEntry& entry) {
    if (name == "type") {
        const std::string type = Lower(value);
        if (type == "dir")
            entry.kind = ListingEntry::Kind::Directory;
        else if (type == "file")
            entry.kind = ListingEntry::Kind::File;
        else if (type.rfind("os.unix=slink", 0) == 0 || type.rfind("os.unix=symlink", 0) == 0)
            entry.kind = ListingEntry::Kind::Link;
    } else if (name == "size" && !value.empty() && value.size() <= 18 && AllDigits(value)) {
        // Eighteen digits at most fit a 64-bit integer, whose limit has nineteen, so stoll cannot
        // throw here.
        entry.size = std::stoll(std::string(value));
    } else if (name == "modify") {
        entry.modify = std::string(value);
    }
}

}  // namespace

std::optional<ListingEntry> ParseListLine(const std::string& line) {
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    // The two forms do not compete: a DOS line starts with a digit, which the Unix parser rejects
    // at its first character.
    if (auto entry = ParseUnixLine(text)) return entry;
    return ParseDosLine(text);
}

std::optional<ListingEntry> ParseMlsdLine(const std::string& line) {
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    // Facts hold no blank, so the first one ends them; any later blanks are part of the name.
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos || blank + 1 >= text.size()) return std::nullopt;
    ListingEntry entry;
    entry.name = std::string(text.substr(blank + 1));
    std::string_view facts = text.substr(0, blank);
    while (!facts.empty()) {
        const std::size_t end = std::min(facts.find(';'), facts.size());
        const std::string_view fact = facts.substr(0, end);
        const std::size_t equals = fact.find('=');
        // Only the first "=" splits, so "type=OS.unix=slink:/x" gives the value
        // "OS.unix=slink:/x". A fact without "=" is passed over.
        if (equals != std::string_view::npos) TakeFact(Lower(fact.substr(0, equals)), fact.substr(equals + 1), entry);
        // The last fact may lack its ";", and the limit keeps the cut inside the text.
        // "type=file;size=6;" loses 10 characters, then 7, and the loop ends.
        facts.remove_prefix(std::min(end + 1, facts.size()));
    }
    return entry;
}

std::optional<ListingEntry> ParseMlstLine(const std::string& line) {
    if (line.size() < 2 || line[0] != ' ') return std::nullopt;
    return ParseMlsdLine(line.substr(1));
}

}  // namespace app
