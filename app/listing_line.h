#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// One entry of a server's directory listing.
struct ListingEntry {
    enum class Kind { Directory, File, Link, Other };
    Kind kind = Kind::Other;
    std::string name;  // whole, with every blank it has; a link's name without " -> target"
    // From MLSD and MLST facts only: the size fact, and the modify fact as
    // sent ("YYYYMMDDHHMMSS" in UTC, maybe with a fraction), empty without one.
    std::optional<std::int64_t> size;
    std::string modify;
};

// A line of a LIST reply, in either of the forms servers send:
//   Unix "ls -l": "drwxr-xr-x  2 owner group  4096 Dec 20 23:27 My Docs"
//     (the group may be missing; the date may be "Dec 20  2025" or
//     "2026-12-20 23:27"); the name is what follows the blank after the
//     time or year, a link's "name -> target" gives name;
//   DOS/IIS: "12-20-26  11:05PM       <DIR>          My Docs" (or a size in
//     place of <DIR>; four-digit years and 24-hour times too).
// Anything else ("total 12", a blank line, a form neither of these) gives
// nothing.
std::optional<ListingEntry> ParseListLine(const std::string& line);

// A line of an MLSD reply (RFC 3659): "fact=value;...; name". The type fact
// gives the kind ("dir" a directory, "file" a file, "cdir"/"pdir" the
// listed directory and its parent, which are Other); the size and modify
// facts are kept too. Nothing without the blank before the name.
std::optional<ListingEntry> ParseMlsdLine(const std::string& line);

// The fact line of an MLST reply: an MLSD line after one leading blank
// (" type=file;size=6; /pub/notes.txt"); nothing without that blank.
std::optional<ListingEntry> ParseMlstLine(const std::string& line);

}  // namespace app
