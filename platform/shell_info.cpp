/*
 * Collects what a list needs to show for one path: its name, icon, type text and whether it
 * exists. GetShellFileInfo picks a MIME type, and IconFor turns that type into an icon. The icon
 * theme has to be settled before the first lookup, so IconFor goes through UseDesktopIconTheme,
 * whose once-flag lets the theme search run a single time per process.
 */
#include "platform/shell_info.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <mutex>

namespace platform {
namespace {

// Offscreen or on a bare X server no desktop names an icon theme, nor where
// themes live; fall back to one the setup installs so that icons still show.
void ApplyFallbackIconTheme() {
    const QString current = QIcon::themeName();
    // hicolor is the base theme that others fall back to, so having only that name counts as
    // having no theme.
    if (!current.isEmpty() && current != QLatin1String("hicolor")) return;
    QStringList searchPaths = QIcon::themeSearchPaths();
    for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory)) {
        if (!searchPaths.contains(dir)) searchPaths.append(dir);
    }
    QIcon::setThemeSearchPaths(searchPaths);
    // Theme order outranks folder order: breeze in the last folder still wins over Adwaita in the
    // first. With neither found, the theme name stays as it was.
    for (const QString& theme : {QStringLiteral("breeze"), QStringLiteral("Adwaita")}) {
        for (const QString& dir : searchPaths) {
            if (QFileInfo::exists(dir + '/' + theme + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(theme);
                return;
            }
        }
    }
}

QIcon IconFor(const QFileInfo& file, const QMimeType& mime) {
    UseDesktopIconTheme();
    QIcon icon = QIcon::fromTheme(mime.iconName());
    // The generic name covers a whole family, such as text-x-generic for text/plain, so a theme
    // without the exact icon can still match.
    if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull()) {
        static const QFileIconProvider provider;
        icon = file.exists() ? provider.icon(file) : provider.icon(QFileIconProvider::File);
    }
    return icon;
}

}  // namespace

void UseDesktopIconTheme() {
    static std::once_flag themeChosen;
    std::call_once(themeChosen, ApplyFallbackIconTheme);
}

ShellFileInfo GetShellFileInfo(const std::string& path) {
    // Cleaning drops a trailing slash; otherwise "/srv/www/" would have an empty file name instead
    // of "www".
    const QString cleaned = QDir::cleanPath(QString::fromStdString(path));
    const QFileInfo file(cleaned);
    // A missing path gets the catch-all type, so its extension has no say in the icon.
    static const QMimeDatabase mimeDatabase;
    const QMimeType mime =
        file.exists() ? mimeDatabase.mimeTypeForFile(file) : mimeDatabase.mimeTypeForName("application/octet-stream");

    ShellFileInfo info;
    info.exists = file.exists();
    info.isDirectory = file.isDir();
    // The root folder has no file name of its own, so "/" is shown as the path itself.
    info.displayName = (file.fileName().isEmpty() ? cleaned : file.fileName()).toStdString();
    info.icon = IconFor(file, mime);
    // Directories are tested first because they exist too and would otherwise get the MIME
    // description.
    if (info.isDirectory)
        info.typeName = kFolderTypeName;
    else if (info.exists)
        info.typeName = mime.comment().toStdString();
    return info;
}

}  // namespace platform
