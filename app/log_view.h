#pragma once

#include "app/kept_lines.h"

#include <QAbstractScrollArea>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTextLayout;

namespace app {

// The window's log: a read-only view of the dialogue with the server that
// keeps only its latest lines and makes an appended line cost next to
// nothing, however long the log.
//
// - Lines are kept as strings (TKeptLines). Only lines that show are laid
//   out (at about 100 K instructions a line, ten times an append), each once
//   while the view's width and font stay: those in view and those the end of
//   the log shows. Long lines wrap at word boundaries (anywhere within a word
//   wider than the view) to the view's width.
// - It looks like a read-only plain text view: the widget's font, the
//   palette's Base and Text, a text view's frame and inner margin, a vertical
//   scroll bar always on and no horizontal one.
// - The scroll bar moves by lines: its value is the number of kept lines
//   above the view. The arrow keys and the wheel move by rows within a line
//   taller than the view, so that every row of it can be brought into view.
//   An append scrolls to the newest line; at the bottom the last line is in
//   view (its end, for one taller than the view).
// - Text is selected by character with the mouse (Shift+click extends,
//   double-click takes a word) or all at once (Ctrl+A); Ctrl+C and the
//   context menu copy it, lines joined by "\n". Places are line numbers, so a
//   selection stays on its text while older lines are cut; what is cut of it
//   leaves the selection.
// - A screen reader reads the text through the view's accessible interface
//   (app/log_view_accessible.h).
class TLogView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Keeps `mostLines` (at least 1) of the latest lines.
    explicit TLogView(int mostLines, QWidget* parent = nullptr);
    ~TLogView() override;

    // Appends `lines` in order, drops the oldest beyond the limit and scrolls
    // to the newest.
    void AppendLines(const QStringList& lines);

    const TKeptLines& Lines() const { return lines_; }
    int LineCount() const { return lines_.Count(); }
    // The kept lines joined by "\n".
    QString toPlainText() const { return lines_.AllText(); }
    bool isReadOnly() const { return true; }

    // The selection runs from the anchor (where it began) to the cursor;
    // none when they meet. Places are kept within the kept text.
    void Select(TLogPlace anchor, TLogPlace cursor);
    void SelectAll();
    void ClearSelection() { Select(cursor_, cursor_); }
    TLogPlace SelectionStart() const { return std::min(anchor_, cursor_); }
    TLogPlace SelectionEnd() const { return std::max(anchor_, cursor_); }
    TLogPlace Cursor() const { return cursor_; }
    QString SelectedText() const { return lines_.Text(SelectionStart(), SelectionEnd()); }
    // Puts the selected text on the clipboard; nothing selected leaves it.
    void CopySelection() const;

    // The place under `point` (viewport coordinates), the nearest shown one
    // for a point beside the text; none with nothing shown.
    std::optional<TLogPlace> PlaceAt(QPoint point) const;
    // The box of the character at `place` in viewport coordinates; empty when
    // it is not in view.
    QRect CharacterBox(TLogPlace place) const;
    // Scrolls so that line `number` is at the top, or as near as the end allows.
    void ScrollToLine(std::int64_t number);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // A line in view; `top` in viewport coordinates.
    struct ShownLine {
        std::int64_t number;
        qreal top;
        const QTextLayout* layout;
    };

    const QTextLayout& LaidOut(std::int64_t number) const;
    qreal HeightOf(std::int64_t number) const;
    // The most rows of line `number` that may be above the view while it is
    // the top line: none unless it is taller than the view.
    int MostRowsAbove(std::int64_t number) const;
    std::int64_t TopLine() const;
    // Moves the view down (or up, for a negative count) by `rows` rows within
    // lines taller than the view and by whole lines elsewhere.
    void ScrollRows(int rows);
    void SetTop(int value, int rowsAbove);
    const std::vector<ShownLine>& Shown() const;
    void KeepLayoutsInSight() const;
    // After a scroll or append: what shows is found again.
    void Reshow();
    // After a change of width or font: every line is laid out again.
    void Relayout();
    // After a change of size, width or font (`relayout`): the scroll range
    // is found again, and a view that was at the end stays there.
    void Refit(bool relayout);
    void UpdateScrollRange();
    void ScrollToEnd();
    void SelectWithMouse(QPoint point, bool extend);
    void SelectWordAt(QPoint point);
    void TellScreenReader(const QString& cutText, int appended) const;

    TKeptLines lines_;
    TLogPlace anchor_;
    TLogPlace cursor_;
    bool selecting_ = false;
    // Rows of the top line above the view (only a line taller than the view
    // has any); the scroll bar's own moves start the top line at its first row.
    int topRowsAbove_ = 0;
    bool settingTop_ = false;
    // The wheel's steps not yet scrolled (a touchpad's small ones add up).
    qreal wheelRows_ = 0;
    // Lines laid out to the view's width, by number: those shown and those
    // at the end.
    mutable std::map<std::int64_t, std::unique_ptr<QTextLayout>> layouts_;
    mutable std::optional<std::vector<ShownLine>> shown_;
};

}  // namespace app
