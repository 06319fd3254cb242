#pragma once

#include <string>
#include <vector>

namespace app {

// The program's run once its application object exists: the main window
// with the files (with none, empty, saying how to add them) until it
// closes. Returns the exit status.
int RunDravik(const std::vector<std::string>& files);

// `dravik send` with the arguments after "send": under an application object
// of Qt Core alone, so that no display is needed or looked for. Returns the
// exit status.
int RunSendCommand(char** argv, const std::vector<std::string>& arguments);

}  // namespace app
