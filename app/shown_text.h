#pragma once

#include <string>
#include <string_view>

namespace app {

// A name or text as the window shows it in a message box, the status bar or
// the log: control characters (a line break, a tab, ESC ...) are written as
// escapes ("\n", "\t", "\x1b") so that a name never shows as two lines or
// steers a terminal; every other byte is kept.
std::string ShownText(const std::string& text);
// ShownText would give `text` as it is: it holds no control character.
bool ShownAsIs(std::string_view text);

}  // namespace app
