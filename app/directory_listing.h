#pragma once

#include <string>
#include <vector>

namespace app {

// The lines of a listing file: split at LF, a CR before it dropped.
std::vector<std::string> ListingLines(const std::string& bytes);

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
