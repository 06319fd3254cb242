#include "app/program.h"

#include "app/form1.h"
#include "app/stopped_run.h"

#include <QApplication>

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

}  // namespace app
