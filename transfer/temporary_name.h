#pragma once

#include <string>

namespace transfer {

// Uploading under a temporary name: a file goes up as ".NAME.part" in its
// folder and takes its own name only once it is complete and checked, so
// that nobody fetches half a file under the real name, and a broken upload
// leaves only the .part, which the next try continues.
// "site/.index.html.part" for "site/index.html".
std::string TemporaryName(const std::string& remoteName);

}  // namespace transfer
