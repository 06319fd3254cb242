#pragma once

#include <string>
#include <vector>

namespace app {

// The program's run once its application object exists: with no file, only
// the usage message; otherwise the main window until it closes. Returns the
// exit status.
int RunDravik(const std::vector<std::string>& files);

}  // namespace app
