/*
 * Chooses ASCII mode for a folder's file from its name's extension alone.
 */
#include "transfer/run_inputs.h"

#include <algorithm>
#include <cctype>

namespace transfer {

bool RunOptions::AsciiByExtension(std::string_view remotePath) const {
    const std::string name = LastPathPart(remotePath);
    const std::size_t dot = name.rfind('.');
    // The dot stays in: "a.tar.GZ" gives ".gz", ".profile" is all extension, and "README" matches
    // only an empty entry.
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(asciiExtensions.begin(), asciiExtensions.end(), extension) != asciiExtensions.end();
}

}  // namespace transfer
