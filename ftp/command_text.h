#pragma once

#include <string_view>

namespace ftp {

// A CR, an LF or a NUL inside a command's text would end the command early
// on the wire or start a second one: such a text is never sent.
inline bool BreaksCommandLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace ftp
