#pragma once

// `dravik resume [OPTIONS]` and `dravik resume --list`: the newest upload
// that stopped before its end finished without a window, through the
// command line's host, to the saved profile its journal names (see
// transfer/journal_resume.h); or one line per stopped upload, newest first.
// Journals that cannot be trusted are set aside, each told on standard error.
// Needs a QCoreApplication, as `dravik send` does.

#include "cli/send_command.h"

#include <string>
#include <vector>

namespace cli {

// arguments are those after "resume". Returns the exit status: that of
// `dravik send`, and 0 when nothing is to be finished.
int RunResumeCommand(const std::vector<std::string>& arguments, CommandEnvironment environment);

}  // namespace cli
