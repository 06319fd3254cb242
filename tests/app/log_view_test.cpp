// The window's log view on the offscreen platform: the kept lines, wrapping
// and scrolling, selecting and copying, and what a screen reader reads.

#include "app/log_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

QStringList Numbered(int from, int count) {
    QStringList lines;
    for (int n = from; n < from + count; ++n) lines.append(QStringLiteral("line %1").arg(n));
    return lines;
}

// Waits until the window is exposed, so that callers ask about rows and character boxes of a view
// that is really on screen. The check is an EXPECT because ASSERT macros cannot be used in a
// function that returns a value.
std::unique_ptr<app::TLogView> ShownLog(int mostLines, QSize size) {
    auto log = std::make_unique<app::TLogView>(mostLines);
    log->resize(size);
    log->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(log.get()));
    return log;
}

// The whole box must lie inside the viewport, so a character in a row cut off by the edge does not
// count. An empty box counts as out of view.
bool InView(const app::TLogView& log, app::TLogPlace place) {
    const QRect box = log.CharacterBox(place);
    return !box.isEmpty() && log.viewport()->rect().contains(box);
}

// Batches of every size around the limit, each after the ones before: the
// log holds exactly the latest lines so far, oldest first.
TEST(LogView, KeepsTheLatestLinesInOrderWhateverTheBatchSizes) {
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
        const auto log = ShownLog(kMost, {200, 60});
        int sent = 0;
        for (const int size : c.batches) {
            log->AppendLines(Numbered(sent, size));
            sent += size;
            const int kept = std::min(sent, kMost);
            EXPECT_EQ(log->LineCount(), kept) << c.what << " after " << sent << " lines";
            EXPECT_EQ(log->toPlainText(), Numbered(sent - kept, kept).join(QLatin1Char('\n')))
                << c.what << " after " << sent << " lines";
            EXPECT_EQ(log->Lines().CharacterCount(), log->toPlainText().size()) << c.what;
            if (sent > 0) {
                EXPECT_TRUE(InView(*log, log->Lines().End())) << c.what << ": the newest line is in view";
            }
        }
    }
}

// A long line wraps into rows of the view's width; an append shows the end
// of the newest line, even of one taller than the view.
TEST(LogView, LongLinesWrapAndTheNewestLineShowsToItsEnd) {
    const QString words = QStringLiteral("200 a reply that goes on and on past the width of the view ").repeated(4);
    // Without a blank there is no word boundary to wrap at, so the row has to break inside the
    // word.
    const QString unbroken = QString(400, QLatin1Char('x'));
    struct Case {
        const char* what;
        QSize size;
        QString last;
        QSize resized;        // after the append, when not empty
        int grownPoints = 0;  // the font's size after the append, when not 0
    } cases[] = {
        {"words wrap at their boundaries", {220, 200}, words, {}},
        {"a word wider than the view wraps anywhere", {220, 200}, unbroken, {}},
        {"a last line taller than the view", {220, 40}, words, {}},
        {"the view narrows after the append", {600, 200}, words, {220, 200}},
        {"the font grows after the append", {220, 200}, words, {}, 20},
    };
    for (const Case& c : cases) {
        const auto log = ShownLog(100, c.size);
        // The thirty short lines come first so that the long one starts out below the view; its
        // end can be seen only if the append scrolled there.
        log->AppendLines(Numbered(0, 30) << c.last);
        // Resizing or changing the font re-wraps the text after the scroll has happened. No
        // further append follows, so the view itself has to stay at the end.
        if (!c.resized.isEmpty()) log->resize(c.resized);
        if (c.grownPoints > 0) {
            QFont grown = log->font();
            grown.setPointSize(c.grownPoints);
            log->setFont(grown);
        }
        // EndNumber is one past the newest line's number.
        const std::int64_t last = log->Lines().EndNumber() - 1;
        const QRect lastBox = log->CharacterBox({last, static_cast<int>(c.last.size()) - 1});
        EXPECT_TRUE(log->viewport()->rect().contains(lastBox)) << c.what << ": the end is in view";
        EXPECT_EQ(log->horizontalScrollBar()->isVisible(), false) << c.what;
        const QRect firstBox = log->CharacterBox({last, 0});
        if (firstBox.isEmpty()) continue;  // the line's start is above the view
        // First and last rows whose tops are three line spacings apart mean at least four rows.
        EXPECT_GE(lastBox.top() - firstBox.top(), 3 * log->fontMetrics().lineSpacing()) << c.what << ": several rows";
        EXPECT_LE(lastBox.right(), log->viewport()->width() - 4) << c.what << ": within the margin";
    }
}

// Keys and the wheel move the view by lines; an append goes back to the end.
TEST(LogView, KeysAndTheWheelScrollByLines) {
    const auto log = ShownLog(100, {200, 100});
    log->AppendLines(Numbered(0, 100));
    QScrollBar& bar = *log->verticalScrollBar();
    const int end = bar.maximum();
    // The bar counts lines, not pixels, and each of the 100 lines takes one row here, so a maximum
    // above 90 means that fewer than ten fit. That leaves room for the page steps below.
    ASSERT_GT(end, 90);
    ASSERT_EQ(bar.value(), end);
    // Each step starts where the one before it ended. Up gives end - 1, PageUp takes off a page,
    // and Down adds one line back, which leaves end - pageStep.
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        int value;
    } steps[] = {
        {Qt::Key_Up, {}, end - 1},
        {Qt::Key_PageUp, {}, end - 1 - bar.pageStep()},
        {Qt::Key_Down, {}, end - bar.pageStep()},
        {Qt::Key_Home, Qt::ControlModifier, 0},
        {Qt::Key_PageDown, {}, bar.pageStep()},
        {Qt::Key_End, Qt::ControlModifier, end},
    };
    for (const Step& step : steps) {
        QTest::keyClick(log.get(), static_cast<Qt::Key>(step.key), step.modifiers);
        EXPECT_EQ(bar.value(), step.value) << QKeySequence(step.key | step.modifiers).toString().toStdString();
    }
    // An angle delta of 120 is one notch of a common wheel, and a positive one scrolls up. The
    // event goes to the viewport, where a scroll area receives its wheel events.
    QWheelEvent up(QPointF(50, 50), log->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(log->viewport(), &up);
    EXPECT_EQ(bar.value(), end - QApplication::wheelScrollLines());
    EXPECT_TRUE(InView(*log, {bar.value(), 0})) << "the line the bar names is at the top";
    // The line before it must be out of sight; otherwise the bar's value would not name the
    // topmost line.
    EXPECT_FALSE(InView(*log, {bar.value() - 1, 0}));
    log->AppendLines({QStringLiteral("newest")});
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_TRUE(InView(*log, log->Lines().End()));
}

// In a view a few rows high, the arrow keys bring every character of a line
// taller than the view into sight, on the way up from the end and back down.
TEST(LogView, TheArrowKeysReachEveryRowOfALineTallerThanTheView) {
    const QString tall = QStringLiteral("550 a reply that goes on and on past the height of the view ").repeated(4);
    const auto log = ShownLog(100, {220, 60});
    log->AppendLines(Numbered(0, 5) << tall << Numbered(5, 3) << tall);
    const std::int64_t first = log->Lines().FirstNumber();
    // Five short lines, a tall one, three short ones and a tall one: the tall lines are at offsets
    // 5 and 9 from the first.
    const std::vector<std::int64_t> tallLines = {first + 5, first + 9};
    ASSERT_GT(log->CharacterBox({tallLines[1], 0}).height(), 0) << "the start of the last line is not in view";
    // The order matters: Up starts from the end, where the append left the view, and Down then
    // starts from wherever the Up presses stopped.
    for (const int key : {Qt::Key_Up, Qt::Key_Down}) {
        // Made anew for each direction, so characters seen on the way up do not count for the way
        // down.
        std::vector<std::vector<bool>> seen(tallLines.size(), std::vector<bool>(tall.size()));
        // Looks before each press, so the starting position counts too. The 200 presses are a
        // fixed bound that must exceed the steps from one end of the log to the other.
        for (int press = 0; press < 200; ++press) {
            for (std::size_t n = 0; n < tallLines.size(); ++n) {
                for (int column = 0; column < tall.size(); ++column) {
                    if (InView(*log, {tallLines[n], column})) seen[n][column] = true;
                }
            }
            QTest::keyClick(log.get(), static_cast<Qt::Key>(key));
        }
        for (std::size_t n = 0; n < tallLines.size(); ++n) {
            // Finds the first column that was never shown, so a failure names the place where
            // scrolling skipped a row.
            const auto missed = std::find(seen[n].begin(), seen[n].end(), false);
            EXPECT_EQ(missed, seen[n].end()) << (key == Qt::Key_Up ? "up" : "down") << ": line " << n << " column "
                                             << (missed - seen[n].begin()) << " never came into view";
        }
    }
}

// Drag from inside one line to inside another, Shift+click further on, a
// double-click on a word, Ctrl+A: Ctrl+C copies what is selected, lines
// joined by "\n".
TEST(LogView, MouseAndKeysSelectTextThatCopiesToTheClipboard) {
    const auto log = ShownLog(100, {300, 200});
    log->AppendLines({QStringLiteral("> STOR a.bin"), QStringLiteral("< 150 Ok to send data."),
                      QStringLiteral("< 226 Transfer complete.")});
    QWidget& viewport = *log->viewport();
    // Aims at the middle of a character's box, which makes the mouse positions independent of the
    // font's metrics.
    const auto at = [&](std::int64_t line, int column) { return log->CharacterBox({line, column}).center(); };
    QClipboard& clipboard = *QGuiApplication::clipboard();
    // Clears the clipboard first, so text from an earlier copy cannot pass for a new one.
    const auto copied = [&] {
        clipboard.clear();
        QTest::keyClick(log.get(), Qt::Key_C, Qt::ControlModifier);
        return clipboard.text().toStdString();
    };

    QTest::mousePress(&viewport, Qt::LeftButton, {}, at(0, 2));
    QTest::mouseMove(&viewport, at(1, 6));
    QTest::mouseRelease(&viewport, Qt::LeftButton, {}, at(1, 6));
    // The character under the press is included and the one under the release is not: columns 0 to
    // 5 of the second line are "< 150 ".
    EXPECT_EQ(copied(), "STOR a.bin\n< 150 ");

    QTest::mouseClick(&viewport, Qt::LeftButton, Qt::ShiftModifier, at(2, 5));
    EXPECT_EQ(copied(), "STOR a.bin\n< 150 Ok to send data.\n< 226");

    // Column 10 falls inside "Transfer", which spans columns 6 to 13; the blanks around the word
    // stay out.
    QTest::mouseDClick(&viewport, Qt::LeftButton, {}, at(2, 10));
    EXPECT_EQ(copied(), "Transfer");

    QTest::mouseClick(&viewport, Qt::LeftButton, {}, at(1, 3));
    EXPECT_EQ(log->SelectedText(), "") << "a click selects nothing";
    // The `copied` helper would clear the clipboard, so this step sets a text and presses the keys
    // itself.
    clipboard.setText(QStringLiteral("kept"));
    QTest::keyClick(log.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.text(), "kept") << "nothing selected leaves the clipboard";

    QTest::keyClick(log.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(copied(), log->toPlainText().toStdString());
}

// Lines cut from the top while text is selected: the selection stays on the
// same text, or loses what was cut of it.
TEST(LogView, ACutKeepsTheSelectionOnItsText) {
    constexpr int kMost = 10;
    struct Case {
        const char* what;
        app::TLogPlace from, to;
        int appended;
        const char* selected;
    } cases[] = {
        {"below the cut", {5, 2}, {6, 4}, 4, "ne 5\nline"},
        {"across the cut", {2, 2}, {4, 4}, 3, "line 3\nline"},
        {"all cut", {1, 0}, {2, 3}, 3, ""},
        {"the whole log replaced", {5, 0}, {9, 6}, 20, ""},
    };
    for (const Case& c : cases) {
        const auto log = ShownLog(kMost, {200, 100});
        // Fills the log exactly to its limit, so from here on each appended line pushes one out at
        // the top.
        log->AppendLines(Numbered(0, kMost));
        log->Select(c.from, c.to);
        log->AppendLines(Numbered(kMost, c.appended));
        EXPECT_EQ(log->SelectedText().toStdString(), c.selected) << c.what;
    }
}

// A screen reader finds the log's text, its length and its selection.
TEST(LogView, AScreenReaderReadsTheText) {
    const auto log = ShownLog(3, {300, 100});
    log->setAccessibleName(QStringLiteral("Log"));
    // Offsets below count through the joined text. Each line has 6 characters and a break follows
    // the first two, so the lines start at 0, 7 and 14 and the total is 20.
    log->AppendLines(Numbered(0, 5));  // "line 2\nline 3\nline 4"
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(log.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->role(), QAccessible::EditableText);
    EXPECT_TRUE(view->state().readOnly);
    EXPECT_TRUE(view->state().multiLine);
    EXPECT_EQ(view->text(QAccessible::Name), "Log");
    QAccessibleTextInterface* text = view->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 20);
    EXPECT_EQ(text->text(0, 20), log->toPlainText());
    // The end offset is exclusive: 5 is the "2", 6 the break, and 7 to 11 are "line ".
    EXPECT_EQ(text->text(5, 12), "2\nline ");
    int start = -1, end = -1;
    // Offset 9 lies in the second line, whose range includes its break and so runs from 7 to 14.
    EXPECT_EQ(text->textAtOffset(9, QAccessible::LineBoundary, &start, &end), "line 3\n");
    EXPECT_EQ(std::pair(start, end), std::pair(7, 14));

    // A selection made through the accessibility interface must become the view's own. Offset 12
    // is the "3", 13 the break, and 14 and 15 are "li".
    text->setSelection(0, 12, 16);
    EXPECT_EQ(log->SelectedText(), "3\nli");
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(12, 16));
    EXPECT_EQ(text->selectionCount(), 1);
    const QRect box = text->characterRect(14);
    EXPECT_EQ(text->offsetAtPoint(box.center()), 14) << "the box of a character points back to it";
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
}

}  // namespace
