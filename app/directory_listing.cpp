/*
 * Turns the raw bytes of a LIST or MLSD reply into sub-directory names, and works out the paths
 * and step counts for visiting them. ReadListing cuts the bytes into lines within the bounds,
 * DirectoryNames then picks the directories from those lines, and DirectoryItem prefixes each name
 * with the directory listed. The functions share no state.
 */
#include "app/directory_listing.h"

#include "app/listing_line.h"

#include <algorithm>

namespace app {
namespace {

// A directory's whole name; "." and ".." and hidden folders are passed over.
bool NameOfDirectoryLine(const std::string& line, ListingForm form, std::string& name) {
    const std::optional<ListingEntry> entry = form == ListingForm::Mlsd ? ParseMlsdLine(line) : ParseListLine(line);
    if (!entry || entry->kind != ListingEntry::Kind::Directory || entry->name.front() == '.') return false;
    name = entry->name;
    return true;
}

}  // namespace

std::vector<std::string> ListingLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        auto end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        // Only one CR goes, and an empty line stays in the result as an empty string.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // Bytes after the last LF still make a line, but a final LF adds no empty one: "a\r\nb"
        // and "a\r\nb\n" both give "a" and "b".
        start = end + 1;
    }
    return lines;
}

TListingRead ReadListing(const std::string& bytes, bool receiveCut) {
    TListingRead read{ListingLines(bytes), receiveCut};
    if (receiveCut && !read.lines.empty()) read.lines.pop_back();
    if (read.lines.size() > kMostListingLines) {
        read.lines.resize(kMostListingLines);
        read.cut = true;
    }
    return read;
}

std::vector<std::string> DirectoryNames(const std::vector<std::string>& lines, ListingForm form) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        std::string name;
        if (NameOfDirectoryLine(line, form, name)) names.push_back(std::move(name));
    }
    return names;
}

std::string DirectoryItem(const std::string& listed, const std::string& name) {
    return listed.empty() ? name : listed + "/" + name;
}

int ParentSteps(const std::string& listed) {
    // "pub/new" gives 2. An empty name would give 1, so ReturnToLoginDirectory returns before
    // asking.
    return 1 + static_cast<int>(std::count(listed.begin(), listed.end(), '/'));
}

}  // namespace app
