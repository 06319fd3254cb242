/*
 * Sets up a plain-text view and feeds it batches of lines, trimming it to a limit after each
 * batch. A batch that fills the limit replaces the whole text; a smaller one is appended and the
 * excess is cut from the top.
 */
#include "app/log_lines.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace app {

void PrepareLog(QPlainTextEdit& log) {
    log.setMaximumBlockCount(0);
    log.setUndoRedoEnabled(false);
}

void AppendLogLines(QPlainTextEdit& log, const QStringList& lines, int mostLines) {
    if (lines.isEmpty()) return;
    if (lines.size() >= mostLines) {
        // Everything shown before goes, and so do the oldest of these lines.
        log.setPlainText(lines.sliced(lines.size() - mostLines).join(QLatin1Char('\n')));
    } else {
        log.appendPlainText(lines.join(QLatin1Char('\n')));
        QTextDocument& document = *log.document();
        const int excess = document.blockCount() - mostLines;
        if (excess > 0) {
            QTextCursor cut(&document);
            // A new cursor stands at 0, so this selects every block before number `excess`: with
            // 12 blocks and a limit of 10, blocks 0 and 1.
            cut.setPosition(document.findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
            cut.removeSelectedText();
        }
    }
    QScrollBar& bar = *log.verticalScrollBar();
    bar.setValue(bar.maximum());
}

}  // namespace app
