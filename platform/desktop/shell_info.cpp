/*
 * Gathers what the desktop can tell about a path and picks an icon theme when none is set.
 * GetShellFileInfo fills in the cheap facts at once and leaves the MIME type and icon to a shared
 * TFileType. That object calls back into UseDesktopIconTheme before its first icon look-up.
 */
#include "platform/desktop/shell_info.h"

#include "platform/desktop/file_type.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QStandardPaths>

#include <mutex>

namespace platform {
namespace {

// Offscreen or on a bare X server no desktop names where themes live.
void AddIconSearchPaths() {
    QStringList searchPaths = QIcon::themeSearchPaths();
    for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory)) {
        // Folders already listed keep their place and priority; new ones go to the end.
        if (!searchPaths.contains(dir)) searchPaths.append(dir);
    }
    QIcon::setThemeSearchPaths(searchPaths);
}

// Searches the current theme paths, so AddIconSearchPaths has to run first.
bool Installed(const QString& theme) {
    for (const QString& dir : QIcon::themeSearchPaths())
        if (QFileInfo::exists(dir + '/' + theme + QStringLiteral("/index.theme"))) return true;
    return false;
}

// Breeze's own icons are dark: on a dark palette its dark variant shows them.
QString FallbackIconTheme() {
    // Lightness runs from 0 to 255, so 128 splits the range in half.
    const bool dark = QGuiApplication::palette().color(QPalette::Base).lightness() < 128;
    const QString breeze = dark ? QStringLiteral("breeze-dark") : QStringLiteral("breeze");
    for (const QString& theme : {breeze, QStringLiteral("breeze"), QStringLiteral("Adwaita")})
        if (Installed(theme)) return theme;
    // An empty name tells the caller to leave the theme as it is.
    return {};
}

}  // namespace

void UseDesktopIconTheme() {
    static std::once_flag pathsAdded;
    std::call_once(pathsAdded, AddIconSearchPaths);
    // The fallback this chose last; a theme the desktop names stays.
    static QString chosen;
    const QString current = QIcon::themeName();
    // The bare hicolor theme counts as no choice. A theme chosen here earlier is weighed again, so
    // when the palette turns dark, breeze can give way to breeze-dark.
    if (!current.isEmpty() && current != QLatin1String("hicolor") && current != chosen) return;
    chosen = FallbackIconTheme();
    if (!chosen.isEmpty() && chosen != current) QIcon::setThemeName(chosen);
}

ShellFileInfo GetShellFileInfo(const std::string& path) {
    const QString cleaned = QDir::cleanPath(QString::fromStdString(path));
    const QFileInfo file(cleaned);
    ShellFileInfo info;
    info.exists = file.exists();
    info.isDirectory = file.isDir();
    // Cleaning drops a trailing slash, so "/home/docs/" shows as "docs". The root "/" has no file
    // name and shows as the path itself.
    info.displayName = (file.fileName().isEmpty() ? cleaned : file.fileName()).toStdString();
    info.type = std::make_shared<TFileType>(file);
    info.icon = DeferredFileIcon(info.type);
    return info;
}

std::string ShellFileInfo::TypeName() const {
    if (isDirectory) return kFolderTypeName;
    // Also keeps a default-constructed ShellFileInfo, whose type is null, from reaching the next
    // line.
    if (!exists) return {};
    return type->MimeType().comment().toStdString();
}

}  // namespace platform
