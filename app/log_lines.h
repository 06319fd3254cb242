#pragma once

#include <QStringList>

class QPlainTextEdit;

namespace app {

// The window's log: a read-only plain-text view that keeps only its latest
// lines, however long a run or a talkative server goes on.
//
// The view's own block limit (QPlainTextEdit::setMaximumBlockCount) drops the
// oldest lines one block step at a time on every append, which costs more per
// line than the append itself once the log is full; here the oldest lines go
// in one cut per append, so a line costs the same at the 100th and the
// 100,000th line.

// Makes `log` one that AppendLogLines keeps short: no undo history, which
// would hold every line ever cut, and no block limit of its own.
void PrepareLog(QPlainTextEdit& log);

// Appends `lines` in order, one block each, then drops the oldest lines
// beyond `mostLines` and scrolls to the newest. Lines that would be dropped
// at once are never laid out. `mostLines` is at least 1.
void AppendLogLines(QPlainTextEdit& log, const QStringList& lines, int mostLines);

}  // namespace app
