#pragma once

#include <QString>

#include <cstddef>
#include <string>

namespace app {

// The most characters of a directory name the picker shows; the item keeps
// the whole name's bytes all the same.
inline constexpr qsizetype kLongestShownName = 200;

// A directory name from a server's listing as the picker shows it: a
// replacement mark (U+FFFD) for each byte that is not UTF-8, as for each
// control character (C0 and C1, DEL: the CR, the ESC of a terminal's colour
// or title sequence, a BEL, a NUL), and no more than kLongestShownName
// characters, a longer name cut with "…".
QString ShownListingName(const std::string& bytes);

}  // namespace app
