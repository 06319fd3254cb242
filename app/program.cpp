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
    // A run that stopped before its end is asked about first.
    std::unique_ptr<transfer::ResumedRun> stopped = StoppedRunToFinish(AskInBox);
    TForm1 form(stopped ? FilesToFinish(*stopped, FilesToList(files)) : FilesToList(files));
    form.show();
    if (stopped) form.FinishStoppedRun(std::move(stopped));
    return QApplication::exec();
}

}  // namespace app
