#pragma once

// The Options key's text of the "When a file exists on the server" choice.

#include "settings/global_settings.h"

#include <string>

namespace settings {

// "replace", "ask", "skip", "resume", "changed"; a missing or unknown text reads as
// Replace, what the program did before it had the choice.
std::string ExistingFilesText(TExistingFiles choice);
TExistingFiles ExistingFilesFromText(const std::string& text);

}  // namespace settings
