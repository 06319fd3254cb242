/*
 * Escapes text in one pass, after a first scan that returns text without control characters
 * unchanged.
 */
#include "app/shown_text.h"

#include <algorithm>
#include <cstdio>

namespace app {
namespace {

bool IsControl(char c) {
    // Where char is signed, a UTF-8 byte such as 0xc3 is negative and would count as below 0x20
    // without the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

}  // namespace

bool ShownAsIs(std::string_view text) {
    return std::none_of(text.begin(), text.end(), IsControl);
}

std::string ShownText(const std::string& text) {
    // Almost every log line has nothing to escape.
    if (ShownAsIs(text)) return text;
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        if (!IsControl(c)) {
            shown += c;
            continue;
        }
        switch (c) {
            case '\n': shown += "\\n"; break;
            case '\r': shown += "\\r"; break;
            case '\t': shown += "\\t"; break;
            default: {
                // Backslash, x, two hex digits and the closing zero fill it exactly.
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
                shown += escape;
            }
        }
    }
    return shown;
}

}  // namespace app
