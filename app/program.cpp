#include "app/program.h"

#include "app/form1.h"
#include "cli/send_command.h"
#include "cli/upload_start.h"
#include "platform/desktop/dialogs.h"

#include <QApplication>
#include <QCoreApplication>

namespace app {
namespace {

constexpr const char* kUsage =
    "To use Dravik, please select files in your file manager, click right mouse button, and "
    "choose Send to Dravik (in Thunar: Send To › Dravik), or Open With › Dravik.";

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

int RunSendCommand(char** argv, const std::vector<std::string>& arguments) {
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Dravik"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DRAVIK_VERSION));
    return cli::RunSendCommand(arguments, cli::ProcessEnvironment(), cli::StartUploadRun);
}

}  // namespace app
