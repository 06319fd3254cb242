// Dravik: sends the files given on the command line to an FTP server.
#include "app/command_line.h"
#include "app/core_dumps.h"
#include "app/display_check.h"
#include "app/program.h"

#include <QApplication>
#include <QIcon>

#include <iostream>
#include <string>
#include <vector>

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
    // Before the application object, which would abort without a display.
    if (!app::DisplayFound(app::ProcessEnvironmentValue)) {
        std::cerr << app::kNoDisplay << std::endl;
        return 1;
    }

    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Dravik"));
    QApplication::setApplicationVersion(QStringLiteral(DRAVIK_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/dravik/dravik.svg")));
    // Wayland desktops take the window's icon and name from the installed entry.
    QApplication::setDesktopFileName(QStringLiteral("dravik"));
    return app::RunDravik(command.files);
}
