#include "app/program.h"

#include "app/form1.h"
#include "app/stopped_run.h"
#include "cli/resume_command.h"
#include "cli/send_command.h"
#include "cli/upload_start.h"

#include <QApplication>
#include <QCoreApplication>

namespace app {
namespace {

// Started from the application menu there are no files, or one empty
// argument: the window opens empty and says how to add them.
std::vector<std::string> FilesToList(const std::vector<std::string>& files) {
    if (files.empty() || files.front().empty()) return {};
    return files;
}

}  // namespace

int RunDravik(const std::vector<std::string>& files) {
    // Runs that stopped before their end are asked about first.
    std::vector<std::unique_ptr<transfer::ResumedRun>> stopped = StoppedRunsToFinish(AskInBox);
    TForm1 form(stopped.empty() ? FilesToList(files) : FilesToFinish(*stopped.front(), FilesToList(files)));
    form.show();
    if (!stopped.empty()) form.FinishStoppedRuns(std::move(stopped));
    return QApplication::exec();
}

int RunCommandWithoutWindow(char** argv, const CommandLine& command) {
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Dravik"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DRAVIK_VERSION));
    if (command.request == CommandLine::Request::ResumeCommand)
        return cli::RunResumeCommand(command.files, cli::ProcessEnvironment());
    return cli::RunSendCommand(command.files, cli::ProcessEnvironment(), cli::StartUploadRun);
}

}  // namespace app
