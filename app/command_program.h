#pragma once

#include "app/command_line.h"

namespace app {

// `dravik send` or `dravik resume` (command.request) with the arguments
// after its name: under an application object of Qt Core alone, so that no
// display is needed or looked for. Returns the exit status.
int RunCommandWithoutWindow(char** argv, const CommandLine& command);

}  // namespace app
