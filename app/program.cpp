#include "app/program.h"

#include "app/form1.h"
#include "platform/dialogs.h"

#include <QApplication>

namespace app {
namespace {

constexpr const char* kUsage =
    "To use Dravik, please select files in Windows Explorer or My Computer, click right mouse "
    "button, and choose Dravik in Send To submenu.";

}  // namespace

int RunDravik(const std::vector<std::string>& files) {
    if (files.empty() || files.front().empty()) {
        platform::ShowMessage(kUsage);
        return 0;
    }
    TForm1 form(files);
    form.show();
    return QApplication::exec();
}

}  // namespace app
