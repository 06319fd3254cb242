#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// The value of key in [group] of a desktop-entry style file ("Exec" of
// "Desktop Entry"), with the string escapes \s \n \t \r \\ undone. Empty when
// the file, the group or the key is missing.
QString DesktopEntryValue(const QString& file, const QString& group, const QString& key);

// What a launcher following the freedesktop.org desktop entry rules starts for an
// Exec value and the selected files: the value split into arguments by its
// quoting rules, "%F" replaced by one argument per file, "%f" by the first,
// "%%" by "%", and "%i", "%c", "%k" dropped.
QStringList ExpandExec(const QString& exec, const QStringList& files);

// A path quoted for a shell command line, as GLib's g_shell_quote writes it:
// what Thunar and Nemo put in place of %F.
QString ShellQuoted(const QString& path);

}  // namespace testsupport
