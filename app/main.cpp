// Dravik: sends the files given on the command line to an FTP server.
#include "app/program.h"

#include <QApplication>
#include <QIcon>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dravik"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/dravik/dravik.svg")));
    // Wayland desktops take the window's icon and name from the installed entry.
    QApplication::setDesktopFileName(QStringLiteral("dravik"));
    std::vector<std::string> files;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) files.push_back(arguments[i].toStdString());
    return app::RunDravik(files);
}
