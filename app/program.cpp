#include "app/program.h"

#include "app/form1.h"
#include "app/stopped_run.h"
#include "platform/desktop/dialogs.h"

#include <QApplication>

namespace app {
namespace {

constexpr const char* kUsage =
    "To use Dravik, please select files in your file manager, click right mouse button, and "
    "choose Send to Dravik (in Thunar: Send To › Dravik), or Open With › Dravik.";

}  // namespace

int RunDravik(const std::vector<std::string>& files) {
    // A run that stopped before its end is asked about first.
    std::unique_ptr<transfer::ResumedRun> stopped = StoppedRunToFinish(AskInBox);
    if (!stopped && (files.empty() || files.front().empty())) {
        platform::ShowMessage(kUsage);
        return 0;
    }
    TForm1 form(stopped ? FilesToFinish(*stopped, files) : files);
    form.show();
    if (stopped) form.FinishStoppedRun(std::move(stopped));
    return QApplication::exec();
}

}  // namespace app
