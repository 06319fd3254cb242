#include "app/program.h"

#include "app/form1.h"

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
    TForm1 form(FilesToList(files));
    form.show();
    return QApplication::exec();
}

}  // namespace app
