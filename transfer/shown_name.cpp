/*
 * Replaces control bytes with hex escapes and copies every other byte unchanged.
 */
#include "transfer/shown_name.h"

#include <cstdio>

namespace transfer {

std::string ShownName(const std::string& name) {
    std::string shown;
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes are negative and would pass for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace transfer
