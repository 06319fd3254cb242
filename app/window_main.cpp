// The window of Dravik (dravik-window), started by dravik with its own
// arguments: the files to list.
#include "app/command_line.h"
#include "app/core_dumps.h"
#include "app/display_check.h"
#include "app/program.h"

#include <QApplication>
#include <QIcon>

#include <iostream>

int main(int argc, char** argv) {
    // Again: starting a program makes the process dumpable anew.
    app::ForbidCoreDumps();
    const app::CommandLine command = app::ParseCommandLine({argv + 1, argv + argc});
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
