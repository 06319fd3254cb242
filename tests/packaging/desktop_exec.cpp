/*
 * Turns the command of a desktop entry into an argument list in two passes: DesktopEntryValue
 * undoes the string escapes, then ExpandExec splits the result and fills in the field codes. A
 * quoted backslash goes through both passes, so the file writes four for one literal backslash. No
 * state is kept between calls.
 */
#include "desktop_exec.h"

#include <QFile>
#include <QTextStream>

namespace testsupport {
namespace {

QString UnescapeString(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
            case 's': out += u' '; break;
            case 'n': out += u'\n'; break;
            case 't': out += u'\t'; break;
            case 'r': out += u'\r'; break;
            default: out += value[i]; break;
        }
    }
    return out;
}

// Splits an Exec value: blanks separate arguments outside double quotes;
// inside them \" \` \$ \\ stand for the character.
QStringList SplitArguments(const QString& exec) {
    QStringList arguments;
    QString current;
    // Kept apart from current so that "" still counts: a "" b gives three arguments, the middle
    // one empty.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted && c == u'\\' && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec[i + 1])) {
            current += exec[++i];
        } else if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && c == u' ') {
            if (inArgument) arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments << current;
    return arguments;
}

}  // namespace

QString DesktopEntryValue(const QString& file, const QString& group, const QString& key) {
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream lines(&entry);
    bool inGroup = false;
    while (!lines.atEnd()) {
        const QString line = lines.readLine();
        if (line.startsWith(u'[')) {
            inGroup = line == u'[' + group + u']';
        } else if (inGroup && line.section(u'=', 0, 0).trimmed() == key) {
            // The first match wins, and later equals signs stay in the value: Exec=env A=1 x gives
            // "env A=1 x".
            return UnescapeString(line.section(u'=', 1).trimmed());
        }
    }
    return {};
}

QByteArrayList ExpandExec(const QString& exec, const QByteArrayList& files) {
    QByteArrayList command;
    for (const QString& argument : SplitArguments(exec)) {
        // Codes are replaced after splitting, so blanks in a path cannot divide it. Only a whole
        // argument counts: --open=%F stays as text.
        if (argument == "%F") {
            command << files;
        } else if (argument == "%f") {
            if (!files.isEmpty()) command << files.first();
        } else if (argument != "%i" && argument != "%c" && argument != "%k") {
            command << QString(argument).replace("%%", "%").toUtf8();
        }
    }
    return command;
}

QByteArray ShellQuoted(const QByteArray& path) {
    // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
    return '\'' + QByteArray(path).replace("'", "'\\''") + '\'';
}

}  // namespace testsupport
