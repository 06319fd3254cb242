#pragma once

// A program of the project run as cron or ssh would run it: no display, and
// a Qt platform that does not exist, so that one that needed a GUI platform
// stops at once; and the check, from inside such a program, that no Qt GUI
// library was loaded.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <fstream>
#include <optional>
#include <string>

namespace testsupport {

struct HeadlessRun {
    bool finished = false;  // within a minute
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    std::string output;  // standard output, then standard error
};

inline HeadlessRun RunWithoutDisplay(const QString& program, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    HeadlessRun run;
    run.finished = process.waitForFinished(60000);
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    run.output = process.readAll().toStdString() + process.readAllStandardError().toStdString();
    return run;
}

// 200,000 bytes of a pattern that repeats only every 251 bytes, written to `path`;
// empty when the file cannot be written.
inline std::string WritePatternFile(const QString& path) {
    std::string bytes;
    for (int i = 0; i < 200'000; ++i) bytes += static_cast<char>(i * 7 % 251);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes.data(), static_cast<qint64>(bytes.size())) < 0) return {};
    return bytes;
}

// The line of /proc/self/maps that maps Qt Gui or Qt Widgets into this
// process; nothing when neither is there.
inline std::optional<std::string> QtGuiLibraryLine() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libQt6Gui") != std::string::npos || line.find("libQt6Widgets") != std::string::npos) return line;
    return std::nullopt;
}

}  // namespace testsupport
