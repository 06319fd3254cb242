#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace testsupport {

// The value of key in [group] of a desktop-entry style file ("Exec" of
// "Desktop Entry"), with the string escapes \s \n \t \r \\ undone. Empty when
// the file, the group or the key is missing.
QString DesktopEntryValue(const QString& file, const QString& group, const QString& key);

// What a launcher following the freedesktop.org desktop entry rules starts for an
// Exec value and the selected files: the value split into arguments by its
// quoting rules, "%F" replaced by one argument per file, "%f" by the first,
// "%%" by "%", and "%i", "%c", "%k" dropped. Paths are bytes, as the file
// system holds them (UTF-8 or not); the rest is the value in UTF-8.
QByteArrayList ExpandExec(const QString& exec, const QByteArrayList& files);

// A path's bytes quoted for a shell command line, as GLib's g_shell_quote
// writes it: what Thunar and Nemo put in place of %F.
QByteArray ShellQuoted(const QByteArray& path);

}  // namespace testsupport
