#pragma once

// A name as a line shows it: each control character as an escape ("\x1B"),
// so that a name never breaks the line or steers a terminal. The run's log
// lines show names the same way.

#include <string>

namespace transfer {

std::string ShownName(const std::string& name);

}  // namespace transfer
