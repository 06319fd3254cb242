/*
 * Creates a console application object, names it, and passes the arguments to one of two command
 * runners.
 */
#include "app/command_program.h"

#include "cli/resume_command.h"
#include "cli/send_command.h"
#include "cli/upload_start.h"

#include <QCoreApplication>

namespace app {

int RunCommandWithoutWindow(char** argv, const CommandLine& command) {
    // Qt keeps a reference to this count, so it must outlive the application object; 1 shows Qt
    // only the program's name.
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Dravik"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DRAVIK_VERSION));
    if (command.request == CommandLine::Request::ResumeCommand)
        return cli::RunResumeCommand(command.files, cli::ProcessEnvironment());
    return cli::RunSendCommand(command.files, cli::ProcessEnvironment(), cli::StartUploadRun);
}

}  // namespace app
