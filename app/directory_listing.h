#pragma once

#include <string>
#include <vector>

namespace app {

// The lines of a listing file: split at LF, a CR before it dropped.
std::vector<std::string> ListingLines(const std::string& bytes);

// The sub-directory names in a LIST reply, each whole as ParseListLine reads
// it (Unix or DOS/IIS form), unless it starts with "." (".", ".." and hidden
// folders). Files, links and lines of neither form give nothing. The first
// line is read like the others: a "total" summary is passed over, and most
// servers send none, so their first entry counts.
std::vector<std::string> DirectoryNames(const std::vector<std::string>& lines);

// How a name found under the listed directory joins the box's items: relative
// to the log-in directory.
std::string DirectoryItem(const std::string& listed, const std::string& name);

// How many CDUPs bring the server back from the listed directory to the log-in
// directory: one, and one more per "/".
int ParentSteps(const std::string& listed);

}  // namespace app
