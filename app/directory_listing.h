#pragma once

#include "ftp/reply_limit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace app {

// The lines of a listing file: split at LF, a CR before it dropped.
std::vector<std::string> ListingLines(const std::string& bytes);

// How much of a listing the picker reads: as much as one reply may hold. A
// server that sends more (a million entries) would fill the memory and the
// drop-down for nothing.
inline constexpr std::int64_t kMostListingBytes = ftp::TFtpReplyLimit::kMostBytes;
inline constexpr std::size_t kMostListingLines = ftp::TFtpReplyLimit::kMostLines;

struct TListingRead {
    std::vector<std::string> lines;
    bool cut = false;  // the listing went on past what was read
};

// The lines of a listing received whole, or, with receiveCut, only up to
// kMostListingBytes (its last line, likely a part, is dropped); at most
// kMostListingLines of them.
TListingRead ReadListing(const std::string& bytes, bool receiveCut);

// The reply a listing came in: LIST lines, or MLSD fact lines (RFC 3659).
enum class ListingForm { List, Mlsd };

// The sub-directory names in a listing, each whole as ParseListLine (Unix or
// DOS/IIS form) or ParseMlsdLine ("type=dir" only; the listed directory and
// its parent are no sub-directories) reads it, unless it starts with "."
// (".", ".." and hidden folders). Files, links and lines of no known form
// give nothing. The first line is read like the others: a "total" summary is
// passed over, and most servers send none, so their first entry counts.
std::vector<std::string> DirectoryNames(const std::vector<std::string>& lines, ListingForm form = ListingForm::List);

// How a name found under the listed directory joins the box's items: relative
// to the log-in directory.
std::string DirectoryItem(const std::string& listed, const std::string& name);

// How many CDUPs bring the server back from the listed directory to the log-in
// directory: one, and one more per "/".
int ParentSteps(const std::string& listed);

}  // namespace app
