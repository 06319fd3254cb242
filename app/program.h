#pragma once

#include <string>
#include <vector>

namespace app {

// The program's run once its application object exists: with no file, only
// the usage message; otherwise the main window until it closes. Returns the
// exit status.
int RunDravik(const std::vector<std::string>& files);

// `dravik send` with the arguments after "send": under an application object
// of Qt Core alone, so that no display is needed or looked for. Returns the
// exit status.
int RunSendCommand(char** argv, const std::vector<std::string>& arguments);

}  // namespace app
