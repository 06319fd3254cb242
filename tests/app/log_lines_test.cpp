// The log's appends: every line shown, in order, only the latest kept.

#include "app/log_lines.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QStringList Numbered(int from, int count) {
    QStringList lines;
    for (int n = from; n < from + count; ++n) lines.append(QStringLiteral("line %1").arg(n));
    return lines;
}

// Batches of every size around the limit, each after the ones before: the
// log holds exactly the latest lines so far, oldest first.
TEST(LogLines, KeepsTheLatestLinesInOrderWhateverTheBatchSizes) {
    constexpr int kMost = 5;
    struct Case {
        const char* what;
        std::vector<int> batches;
    } cases[] = {
        {"one line at a time past the limit", {1, 1, 1, 1, 1, 1, 1}},
        {"filled exactly, then one more", {5, 1}},
        {"one batch over the limit into an empty log", {12}},
        {"a full log, then a batch over the limit", {5, 9}},
        {"batches that cross the limit mid-way", {3, 4, 2}},
        {"empty batches change nothing", {2, 0, 3, 0}},
    };
    for (const Case& c : cases) {
        QPlainTextEdit log;
        log.resize(200, 60);
        log.show();
        app::PrepareLog(log);
        int sent = 0;
        for (const int size : c.batches) {
            app::AppendLogLines(log, Numbered(sent, size), kMost);
            sent += size;
            const int kept = std::min(sent, kMost);
            if (sent == 0) continue;
            EXPECT_EQ(log.toPlainText(), Numbered(sent - kept, kept).join(QLatin1Char('\n')))
                << c.what << " after " << sent << " lines";
            EXPECT_EQ(log.verticalScrollBar()->value(), log.verticalScrollBar()->maximum())
                << c.what << ": the newest line is in view";
        }
    }
}

// Lines cut from the top leave nothing behind: with an undo history the
// document would hold every line ever cut (200 MiB after a million lines).
TEST(LogLines, CutLinesAreNotKeptForUndo) {
    QPlainTextEdit log;
    app::PrepareLog(log);
    for (int n = 0; n < 50; ++n) app::AppendLogLines(log, Numbered(n * 10, 10), 20);
    EXPECT_FALSE(log.document()->isUndoRedoEnabled());
    EXPECT_EQ(log.document()->blockCount(), 20);
    EXPECT_TRUE(log.toPlainText().startsWith(QStringLiteral("line 480\n")));
    app::AppendLogLines(log, Numbered(500, 30), 20);
    EXPECT_FALSE(log.document()->isUndoRedoEnabled()) << "a batch that replaces the whole log";
}

}  // namespace
