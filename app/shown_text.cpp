#include "app/shown_text.h"

#include <cstdio>

namespace app {

std::string ShownText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            shown += c;
            continue;
        }
        switch (c) {
            case '\n': shown += "\\n"; break;
            case '\r': shown += "\\r"; break;
            case '\t': shown += "\\t"; break;
            default: {
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02x", byte);
                shown += escape;
            }
        }
    }
    return shown;
}

}  // namespace app
