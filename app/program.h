#pragma once

#include "app/command_line.h"

#include <string>
#include <vector>

namespace app {

// The program's run once its application object exists: the main window
// with the files (with none, empty, saying how to add them) until it
// closes. Returns the exit status.
int RunDravik(const std::vector<std::string>& files);

// `dravik send` or `dravik resume` (command.request) with the arguments
// after its name: under an application object of Qt Core alone, so that no
// display is needed or looked for. Returns the exit status.
int RunCommandWithoutWindow(char** argv, const CommandLine& command);

}  // namespace app
