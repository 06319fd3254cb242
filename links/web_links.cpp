/*
 * Builds links by plain string joining: the trimmed web address plus the encoded directory makes
 * one folder prefix, and each sent path is encoded and appended to it. Both go through the same
 * splitter, which encodes segment by segment so that the separating slashes stay literal.
 */
#include "links/web_links.h"

#include <algorithm>
#include <cctype>

namespace links {
namespace {

bool Unreserved(unsigned char byte) {
    return std::isalnum(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// The path's non-empty segments, each encoded, each followed by "/" but the last.
std::string EncodedPath(const std::string& path) {
    std::string encoded;
    std::size_t start = 0;
    // For "a//b", start goes 0, 2, 3, 5: the empty piece at 2 adds nothing, and 5 is past the
    // size, 4, which ends the loop.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) encoded += (encoded.empty() ? "" : "/") + EncodedSegment(path.substr(start, end - start));
        start = end + 1;
    }
    return encoded;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string EncodedSegment(const std::string& segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : segment) {
        // A negative char would be undefined in isalnum and index outside kHex; byte 0xC3 gives
        // %C3.
        const auto byte = static_cast<unsigned char>(c);
        if (Unreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

TSentLinks WebLinks(const std::string& webAddress, const std::string& remoteDirectory,
                    const std::vector<std::string>& sentPaths) {
    std::string folder = Trimmed(webAddress);
    // Must precede back(), which is undefined on an empty string.
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    const std::string directory = EncodedPath(remoteDirectory);
    if (!directory.empty()) folder += directory + '/';
    TSentLinks links{folder, {}};
    for (const std::string& path : sentPaths) links.files.push_back(folder + EncodedPath(path));
    return links;
}

}  // namespace links
