#pragma once

// The window is a program of its own (dravik-window), started in place of
// dravik (execv: the same process, its arguments unchanged), so that dravik
// itself links Qt Core alone: its commands (send, resume, --help,
// --version) load no Qt GUI library, no display or font library.

#include <string>

namespace app {

// Where the window program is, beside `program` (the running dravik, an
// absolute path): in the same folder (a build folder), else where it is
// installed relative to it (DRAVIK_WINDOW_FROM_BINDIR). Empty when neither
// exists.
std::string WindowProgramBeside(const std::string& program);

// Becomes the window program with argv: returns only when that failed,
// after saying why on standard error, with the exit status.
int StartWindowProgram(char** argv);

}  // namespace app
