// Dravik: sends the files given on the command line to an FTP server. This
// program answers the commands itself and starts the window program for the
// window.
#include "app/command_line.h"
#include "app/command_program.h"
#include "app/core_dumps.h"
#include "app/window_program.h"

#include <iostream>

int main(int argc, char** argv) {
    app::ForbidCoreDumps();
    // The arguments are read before Qt sees them, so that Qt takes none of
    // them ("-style", "-display" ...) for its own: each is a file or an option
    // of Dravik. Qt's settings come from its environment variables.
    const app::CommandLine command = app::ParseCommandLine({argv + 1, argv + argc});
    if (command.request == app::CommandLine::Request::SendCommand ||
        command.request == app::CommandLine::Request::ResumeCommand)
        return app::RunCommandWithoutWindow(argv, command);
    if (command.request != app::CommandLine::Request::Send)
        return app::AnswerWithoutWindow(command, std::cout, std::cerr);
    return app::StartWindowProgram(argv);
}
