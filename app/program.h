#pragma once

#include <string>
#include <vector>

namespace app {

// The program's run once its application object exists: the main window
// with the files (with none, empty, saying how to add them) until it
// closes. Returns the exit status.
int RunDravik(const std::vector<std::string>& files);

}  // namespace app
