/*
 * Draws a capped log as wrapped text, with scrolling, selection, copying and reports to screen
 * readers. The scroll bar counts whole lines, and topRowsAbove_ adds how many wrapped rows of the
 * top line are hidden above the view. Line layouts are made on demand in LaidOut and cached by
 * line number; Shown builds the list of visible lines from them, which painting and mouse hits
 * share. That list points into the cached layouts, so it must be dropped with Reshow whenever they
 * go or the view moves.
 */
#include "app/log_view.h"

#include "app/log_view_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>

namespace app {
namespace {

// A text view's inner margin: left and right always, above the first line and
// below the last.
constexpr qreal kMargin = 4;

}  // namespace

TLogView::TLogView(int mostLines, QWidget* parent) : QAbstractScrollArea(parent), lines_(mostLines) {
    InstallLogViewAccessibility();
    // A bar that is always there keeps the viewport's width the same as the log grows, so no line
    // needs wrapping again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::WheelFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
}

TLogView::~TLogView() = default;

void TLogView::AppendLines(const QStringList& lines) {
    if (lines.isEmpty()) return;
    // Worked out before Append, while the lines to be cut can still be read: 98 kept lines, 5 new
    // ones and a limit of 100 give 3. A batch that replaces everything stops at the lines there
    // are.
    const int cut = std::clamp(lines_.Count() + static_cast<int>(lines.size()) - lines_.MostLines(), 0, lines_.Count());
    const bool reader = QAccessible::isActive();
    // Ending at the start of the first line that stays includes the "\n" between it and the cut
    // text; when all lines go, there is no such line and the text ends at End().
    const QString cutText =
        reader ? lines_.Text(lines_.Start(), cut == lines_.Count() ? lines_.End() : TLogPlace{lines_.FirstNumber() + cut, 0})
               : QString();
    lines_.Append(lines);
    // Layouts of the remaining lines stay valid, because line numbers do not shift when the top is
    // cut.
    layouts_.erase(layouts_.begin(), layouts_.lower_bound(lines_.FirstNumber()));
    // What was cut of the selection leaves it.
    anchor_ = lines_.Kept(anchor_);
    cursor_ = lines_.Kept(cursor_);
    Reshow();
    ScrollToEnd();
    // A batch longer than the limit was not kept whole, so at most the kept lines count as
    // appended.
    if (reader) TellScreenReader(cutText, std::min(static_cast<int>(lines.size()), lines_.Count()));
}

// The removal is reported before the insertion, because the insertion's offset counts in the text
// as it is after the cut.
void TLogView::TellScreenReader(const QString& cutText, int appended) const {
    auto* self = const_cast<TLogView*>(this);
    if (!cutText.isEmpty()) {
        QAccessibleTextRemoveEvent removed(self, 0, cutText);
        QAccessible::updateAccessibility(&removed);
    }
    QString text = lines_.Text({lines_.EndNumber() - appended, 0}, lines_.End());
    // Next to older lines, the "\n" that joins them is new as well. Appending "cd" to "ab" reports
    // "\ncd" at offset 5 - 3 = 2.
    if (lines_.Count() > appended) text.prepend(QLatin1Char('\n'));
    QAccessibleTextInsertEvent inserted(self, lines_.CharacterCount() - static_cast<int>(text.size()), text);
    QAccessible::updateAccessibility(&inserted);
}

// The anchor stays where a selection began and the cursor is its moving end, so either may come
// first in the text.
void TLogView::Select(TLogPlace anchor, TLogPlace cursor) {
    anchor_ = lines_.Kept(anchor);
    cursor_ = lines_.Kept(cursor);
    viewport()->update();
    // Each offset costs a walk over the lines before it, so they are worked out only while
    // accessibility is active.
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, lines_.OffsetOf(SelectionStart()), lines_.OffsetOf(SelectionEnd()));
        event.setCursorPosition(lines_.OffsetOf(cursor_));
        QAccessible::updateAccessibility(&event);
    }
}

void TLogView::SelectAll() {
    Select(lines_.Start(), lines_.End());
}

void TLogView::CopySelection() const {
    // With nothing selected, the clipboard keeps what it has.
    if (SelectionStart() != SelectionEnd()) QGuiApplication::clipboard()->setText(SelectedText());
}

// Each line is one paragraph: wrapped rows as tall as the font's line
// spacing, the inner margin left and right.
const QTextLayout& TLogView::LaidOut(std::int64_t number) const {
    // The first request for a line creates an empty entry, filled below. Layouts live on the heap,
    // so pointers to them survive later additions to the cache.
    std::unique_ptr<QTextLayout>& laidOut = layouts_[number];
    if (laidOut) return *laidOut;
    laidOut = std::make_unique<QTextLayout>(lines_.Line(number), font(), viewport());
    QTextLayout* layout = laidOut.get();
    QTextOption option;
    // Words too long for a row break anywhere, so no text runs past the right edge, where there is
    // no scroll bar to reach it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // A view narrower than its margins would give a width of zero or less; 1 keeps the wrapping
    // defined.
    const qreal width = std::max<qreal>(1, viewport()->width() - 2 * kMargin);
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(width);
        // Row positions count from the line's own top; the line's place in the view is added when
        // it is drawn.
        row.setPosition(QPointF(kMargin, height));
        height += row.height();
    }
    layout->endLayout();
    return *layout;
}

qreal TLogView::HeightOf(std::int64_t number) const {
    return LaidOut(number).boundingRect().height();
}

// With no lines this equals EndNumber(), which is not a kept line, so callers must test it before
// using it.
std::int64_t TLogView::TopLine() const {
    return lines_.FirstNumber() + verticalScrollBar()->value();
}

// As few rows above the view as leave the line's end above the bottom margin.
int TLogView::MostRowsAbove(std::int64_t number) const {
    if (number < lines_.FirstNumber() || number >= lines_.EndNumber()) return 0;
    const QTextLayout& layout = LaidOut(number);
    // The log's first line has a margin above it too, which leaves it less room.
    const qreal room = viewport()->height() - kMargin - (number == lines_.FirstNumber() ? kMargin : 0);
    const qreal height = layout.boundingRect().height();
    // With five rows of 20 and room for 60, the remaining heights are 100, 80 and 60, so two rows
    // go above. The last row is never hidden.
    int rows = 0;
    while (rows + 1 < layout.lineCount() && height - layout.lineAt(rows).y() > room) ++rows;
    return rows;
}

// Only what the view and the end of the log show stays laid out.
void TLogView::KeepLayoutsInSight() const {
    // The lines of the log's end stay laid out even when scrolled away from, because
    // UpdateScrollRange measures them again on each append.
    const std::int64_t endTop = lines_.FirstNumber() + verticalScrollBar()->maximum();
    const bool shown = shown_ && !shown_->empty();
    const std::int64_t shownFrom = shown ? shown_->front().number : endTop;
    const std::int64_t shownTo = shown ? shown_->back().number : endTop;
    for (auto at = layouts_.begin(); at != layouts_.end();) {
        const bool inSight = (shownFrom <= at->first && at->first <= shownTo) || at->first >= endTop;
        at = inSight ? std::next(at) : layouts_.erase(at);
    }
}

// From the top line (less its rows above the view) down to the view's
// bottom; at the very top the first line starts below the margin.
const std::vector<TLogView::ShownLine>& TLogView::Shown() const {
    // The list stays good until Reshow drops it, so painting and mouse hits in between lay out
    // nothing anew.
    if (shown_) return *shown_;
    shown_.emplace();
    const qreal bottom = viewport()->height();
    qreal top = verticalScrollBar()->value() == 0 ? kMargin : 0;
    for (std::int64_t number = TopLine(); number < lines_.EndNumber() && top < bottom; ++number) {
        const QTextLayout& layout = LaidOut(number);
        // Moves the line up by the position of its first visible row: two hidden rows of 20 put
        // its top at -40, or -36 below the margin. The limit covers a line that now wraps into
        // fewer rows.
        if (number == TopLine() && topRowsAbove_ > 0)
            top -= layout.lineAt(std::min(topRowsAbove_, layout.lineCount() - 1)).y();
        shown_->push_back({number, top, &layout});
        top += layout.boundingRect().height();
    }
    // Must come after the list is filled: the layouts it points to are then within the range that
    // is kept.
    KeepLayoutsInSight();
    return *shown_;
}

void TLogView::Reshow() {
    shown_.reset();
    viewport()->update();
}

// Clearing the cache leaves the visible list pointing at freed layouts, so Reshow must follow at
// once. Needed when the width or font changes, since both decide the wrapping.
void TLogView::Relayout() {
    layouts_.clear();
    Reshow();
}

// The least top line that still shows every line after it above the bottom
// margin; the last line when it alone is taller than the view.
void TLogView::UpdateScrollRange() {
    // Walks up from the last line, so the cost depends on what fits the view and not on the log's
    // length. At a height of 104 with 50 lines of 20, the room of 100 takes five lines: the range
    // is 0 to 45 and the page step 5.
    qreal room = viewport()->height() - kMargin;
    std::int64_t top = lines_.EndNumber();
    while (top > lines_.FirstNumber()) {
        const qreal height = HeightOf(top - 1) + (top - 1 == lines_.FirstNumber() ? kMargin : 0);
        if (height > room) break;
        room -= height;
        --top;
    }
    if (top == lines_.EndNumber() && top > lines_.FirstNumber()) --top;
    QScrollBar& bar = *verticalScrollBar();
    bar.setRange(0, static_cast<int>(top - lines_.FirstNumber()));
    // A page is as many lines as the end shows.
    bar.setPageStep(std::max<int>(1, lines_.EndNumber() - top));
    KeepLayoutsInSight();
}

// The range must be brought up to date first, since its maximum is the top line to show. Rows are
// hidden only when that line alone is taller than the view.
void TLogView::ScrollToEnd() {
    UpdateScrollRange();
    const int end = verticalScrollBar()->maximum();
    SetTop(end, MostRowsAbove(lines_.FirstNumber() + end));
}

// setValue calls scrollContentsBy, which would reset the hidden rows; settingTop_ holds that back.
// Reshow is called here as well, because an unchanged bar value reports nothing even when the rows
// differ.
void TLogView::SetTop(int value, int rowsAbove) {
    settingTop_ = true;
    verticalScrollBar()->setValue(value);
    settingTop_ = false;
    topRowsAbove_ = rowsAbove;
    Reshow();
}

void TLogView::ScrollRows(int rows) {
    QScrollBar& bar = *verticalScrollBar();
    for (; rows > 0; --rows) {
        // First the rows of a tall top line go by until its end shows, then the next line becomes
        // the top. For a line that fits the view MostRowsAbove is 0, so it goes by whole.
        if (topRowsAbove_ < MostRowsAbove(TopLine()))
            SetTop(bar.value(), topRowsAbove_ + 1);
        else if (bar.value() < bar.maximum())
            SetTop(bar.value() + 1, 0);
    }
    // Up into a line taller than the view shows its end first.
    for (; rows < 0; ++rows) {
        if (topRowsAbove_ > 0)
            SetTop(bar.value(), topRowsAbove_ - 1);
        else if (bar.value() > 0)
            SetTop(bar.value() - 1, MostRowsAbove(TopLine() - 1));
    }
}

void TLogView::ScrollToLine(std::int64_t number) {
    const std::int64_t value = std::max<std::int64_t>(0, number - lines_.FirstNumber());
    SetTop(static_cast<int>(std::min<std::int64_t>(value, verticalScrollBar()->maximum())), 0);
}

void TLogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const TLogPlace start = SelectionStart();
    const TLogPlace end = SelectionEnd();
    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    for (const ShownLine& shown : Shown()) {
        QList<QTextLayout::FormatRange> selections;
        if (start.line <= shown.number && shown.number <= end.line && start != end) {
            // A selected line end shows as a space's width of highlight.
            selected.start = shown.number == start.line ? start.column : 0;
            const int stop = shown.number == end.line ? end.column : static_cast<int>(lines_.Line(shown.number).size()) + 1;
            selected.length = stop - selected.start;
            // The length is 0 on the last line when the selection ends at its column 0.
            if (selected.length > 0) selections.append(selected);
        }
        shown.layout->draw(&painter, QPointF(0, shown.top), selections);
    }
}

void TLogView::Refit(bool relayout) {
    // Read before the range is worked out anew: a view that was at the end stays there, and
    // another keeps its top line.
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    if (relayout)
        Relayout();
    else
        Reshow();
    if (atEnd) {
        ScrollToEnd();
        return;
    }
    UpdateScrollRange();
    // The value is read again because a smaller range may have lowered it; the hidden rows are
    // limited to what the new wrapping allows.
    SetTop(verticalScrollBar()->value(), std::min(topRowsAbove_, MostRowsAbove(TopLine())));
}

void TLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Height alone does not change the wrapping, so the layouts are kept then.
    Refit(event->size().width() != event->oldSize().width());
}

void TLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) Refit(true);
}

void TLogView::scrollContentsBy(int, int) {
    // A move of the bar itself, not through SetTop, starts the top line at its first row.
    if (!settingTop_) topRowsAbove_ = 0;
    Reshow();
}

// `point` is in viewport coordinates. A point above the text gives the start of the first shown
// line, one below it the end of the last; nothing is returned only when no line is shown.
std::optional<TLogPlace> TLogView::PlaceAt(QPoint point) const {
    const std::vector<ShownLine>& shown = Shown();
    if (shown.empty()) return std::nullopt;
    if (point.y() < shown.front().top) return TLogPlace{shown.front().number, 0};
    for (const ShownLine& line : shown) {
        const qreal y = point.y() - line.top;
        for (int n = 0; n < line.layout->lineCount(); ++n) {
            const QTextLine row = line.layout->lineAt(n);
            // Rows are tried from the top down, so testing the lower edge alone is enough.
            if (y < row.y() + row.height()) return TLogPlace{line.number, row.xToCursor(point.x())};
        }
    }
    return lines_.Kept({shown.back().number, static_cast<int>(lines_.Line(shown.back().number).size())});
}

// Gives an empty rectangle for a line that is not in view, and a box one pixel wide or slightly
// more at a line's end, where no character follows.
QRect TLogView::CharacterBox(TLogPlace place) const {
    for (const ShownLine& line : Shown()) {
        if (line.number != place.line) continue;
        const QTextLine row = line.layout->lineForTextPosition(place.column);
        if (!row.isValid()) return {};
        const qreal left = row.cursorToX(place.column);
        const qreal right = place.column < lines_.Line(place.line).size() ? row.cursorToX(place.column + 1) : left;
        return QRectF(left, line.top + row.y(), std::max<qreal>(1, right - left), row.height()).toAlignedRect();
    }
    return {};
}

void TLogView::SelectWithMouse(QPoint point, bool extend) {
    const std::optional<TLogPlace> place = PlaceAt(point);
    if (!place) return;
    // Extending keeps the old anchor and moves only the cursor; otherwise both go to the point,
    // which leaves an empty selection to drag from.
    Select(extend ? anchor_ : *place, *place);
}

void TLogView::SelectWordAt(QPoint point) {
    const std::optional<TLogPlace> place = PlaceAt(point);
    if (!place) return;
    const QString& text = lines_.Line(place->line);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(place->column);
    // On a word's first character the word starts right there; looking back would find the
    // boundary before it. In "Dec 20", column 1 selects 0 to 3 and column 4 selects 4 to 6.
    const int from = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                         ? place->column
                         : std::max<qsizetype>(0, words.toPreviousBoundary());
    // The search back may have moved the finder, so it is put at the start again before the end is
    // looked for.
    words.setPosition(from);
    const qsizetype to = words.toNextBoundary();
    Select({place->line, from}, {place->line, static_cast<int>(to < 0 ? text.size() : to)});
}

void TLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    selecting_ = true;
    SelectWithMouse(event->position().toPoint(), event->modifiers() & Qt::ShiftModifier);
}

// Dragged above or below the view, the selection scrolls a row a move.
void TLogView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
    QPoint point = event->position().toPoint();
    // Scrolling comes before the point is moved into the view, so the selection reaches the row
    // that has just appeared.
    if (point.y() < 0) ScrollRows(-1);
    if (point.y() >= viewport()->height()) ScrollRows(1);
    point.setY(std::clamp(point.y(), 0, viewport()->height() - 1));
    SelectWithMouse(point, true);
}

// As in other X11 programs, what the mouse selected can be pasted with the
// middle button.
void TLogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selecting_) return QAbstractScrollArea::mouseReleaseEvent(event);
    selecting_ = false;
    QClipboard& clipboard = *QGuiApplication::clipboard();
    if (clipboard.supportsSelection() && SelectionStart() != SelectionEnd())
        clipboard.setText(SelectedText(), QClipboard::Selection);
}

void TLogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    // Set here too, so that releasing the button after a double click also offers the word for
    // pasting.
    selecting_ = true;
    SelectWordAt(event->position().toPoint());
}

void TLogView::wheelEvent(QWheelEvent* event) {
    // A wheel step is 120 units, and turning up is positive while rows count downward. Parts of a
    // row add up: at three rows a step, two moves of -30 make 0.75 and then 1.5, which scrolls one
    // row and keeps 0.5.
    wheelRows_ -= event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines();
    const int rows = static_cast<int>(wheelRows_);
    wheelRows_ -= rows;
    ScrollRows(rows);
    event->accept();
}

void TLogView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        ScrollRows(event->key() == Qt::Key_Down ? 1 : -1);
    } else if (event == QKeySequence::Copy) {
        CopySelection();
    } else if (event == QKeySequence::SelectAll) {
        SelectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        // Keys not handled here go to the base class, which decides whether to accept them.
        return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
}

void TLogView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu is built for each request, so its entries reflect the selection and lines of that
    // moment. It is gone when exec returns, and the same shortcuts are then handled by
    // keyPressEvent.
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("&Copy"), this, &TLogView::CopySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(SelectionStart() != SelectionEnd());
    menu.addSeparator();
    QAction* all = menu.addAction(QStringLiteral("Select All"), this, &TLogView::SelectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(lines_.Count() > 0);
    menu.exec(event->globalPos());
}

}  // namespace app
