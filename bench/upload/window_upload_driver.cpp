// The main window in the upload benchmark: a TForm1 in this process (on the
// offscreen platform unless another is chosen) is given the files as its
// command line, filled in as a user would, painted, and sent with OK, so the run pays
// for everything the window does per file: the log, the progress bar, the
// status bar and their repaints.
//
//     window_upload_driver [--host ADDRESS] PORT USER PASS active|passive FILE...
//
// ADDRESS is the server's (default 127.0.0.1).
// It prints the wall and CPU time of the run from OK to its end ("run
// wall=S cpu=S"). The settings live in a temporary folder for the run. A message box is a
// failure: its text goes to standard error and the exit code is 1.

#include "app/form1.h"
#include "bench/support/run_clock.h"
#include "platform/desktop/dialogs.h"
#include "settings/global_settings.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every box is a failure of the run; every question is answered No.
class FailingDialogs final : public platform::UserDialogs {
public:
    void ShowMessage(const std::string& text, QWidget*) override { Fail(text); }
    bool AskYesNo(const std::string& text, QWidget*) override {
        Fail(text);
        return false;
    }
    void Beep() override {}

    bool failed = false;

private:
    void Fail(const std::string& text) {
        std::fprintf(stderr, "window_upload_driver: %s\n", text.c_str());
        failed = true;
    }
};

// A user presses OK in a window already painted on screen: its first
// painting is not part of the run.
void ShowOnScreen(QWidget& window) {
    const QDeadlineTimer limit(5000);
    while (!window.windowHandle()->isExposed() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    // Copies: the application keeps a reference to argc.
    int count = argc;
    char** args = argv;
    QString host = QStringLiteral("127.0.0.1");
    if (count > 2 && std::strcmp(args[1], "--host") == 0) {
        host = QString::fromLatin1(args[2]);
        count -= 2;
        args += 2;
    }
    if (count < 6) {
        std::fprintf(stderr, "usage: window_upload_driver [--host ADDRESS] PORT USER PASS active|passive FILE...\n");
        return 2;
    }
    FailingDialogs dialogs;
    platform::SetUserDialogs(&dialogs);
    settings::GlobalSettings.UsePassive = std::strcmp(args[4], "passive") == 0;
    // The peers send in the clear as well; no question about it either.
    settings::GlobalSettings.Encryption = settings::TEncryption::PlainOnly;

    app::TForm1 window(std::vector<std::string>(args + 5, args + count));
    window.show();
    window.hostcmbox->setEditText(QStringLiteral("bench"));
    window.addressedit->setText(host + ':' + QString::fromLatin1(args[1]));
    window.useredit->setText(QString::fromLatin1(args[2]));
    window.passedit->setText(QString::fromLatin1(args[3]));
    ShowOnScreen(window);
    const bench::RunClock clock;
    window.OKBnClick();
    clock.Print();
    const std::string status = window.StatusBar1->PanelText(1);
    if (status != "File transfer completed") {
        std::fprintf(stderr, "window_upload_driver: the run ended with \"%s\"\n", status.c_str());
        return 1;
    }
    return dialogs.failed ? 1 : 0;
}
