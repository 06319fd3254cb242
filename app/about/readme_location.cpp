/*
 * Looks for the read-me near the program first and in the standard data folders last; the first
 * regular file found wins.
 */
#include "app/about/readme_location.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace app {
namespace {

QString ExistingFile(const QString& path) {
    const QFileInfo file(path);
    // A folder of that name does not count, and the search goes on.
    return file.isFile() ? file.absoluteFilePath() : QString();
}

}  // namespace

QString FindReadme(const QString& programFolder) {
    const QDir folder(programFolder);
    const QString dataName = QStringLiteral("doc/dravik/") + ReadmeName;
    for (const QString& candidate : {folder.filePath(ReadmeName), folder.filePath("../share/" + dataName)}) {
        if (QString found = ExistingFile(candidate); !found.isEmpty()) return found;
    }
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, dataName);
}

}  // namespace app
