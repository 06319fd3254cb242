/*
 * Lets assistive software read, select and scroll the log view through Qt's accessibility layer.
 * The factory at the end makes the interface object for a view when Qt asks for one; that object
 * keeps no text of its own and passes each question on to the view and its kept lines. Offsets
 * coming in become line places through PlaceAt, and places going out become offsets through
 * OffsetOf. An offset therefore holds only while the kept text does: once old lines are cut, the
 * same number means a later character.
 */
#include "app/log_view_accessible.h"

#include "app/log_view.h"

#include <QAccessibleWidget>

namespace app {
namespace {

// Offsets are characters of the view's toPlainText(); rectangles and points
// are on the screen.
class TLogViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TLogViewAccessible(TLogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast to the text base is needed because the result travels as void*: with two base
        // classes the text part has its own address, and a plain `this` would be read as the wrong
        // type.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return View().toPlainText();
        return QAccessibleWidget::text(kind);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // For an index other than 0, or with nothing selected, both offsets stay 0.
        if (selectionIndex != 0 || selectionCount() == 0) return;
        *startOffset = Lines().OffsetOf(View().SelectionStart());
        *endOffset = Lines().OffsetOf(View().SelectionEnd());
    }
    int selectionCount() const override { return View().SelectionStart() == View().SelectionEnd() ? 0 : 1; }
    // The view has a single selection, so adding one replaces what was selected.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) View().ClearSelection();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) View().Select(Lines().PlaceAt(startOffset), Lines().PlaceAt(endOffset));
    }

    int cursorPosition() const override { return Lines().OffsetOf(View().Cursor()); }
    void setCursorPosition(int position) override {
        const TLogPlace place = Lines().PlaceAt(position);
        // Anchor and cursor meet here, so moving the cursor also drops the selection.
        View().Select(place, place);
    }

    QString text(int startOffset, int endOffset) const override {
        return Lines().Text(Lines().PlaceAt(startOffset), Lines().PlaceAt(endOffset));
    }
    int characterCount() const override { return Lines().CharacterCount(); }

    QRect characterRect(int offset) const override {
        const QRect box = View().CharacterBox(Lines().PlaceAt(offset));
        if (box.isEmpty()) return {};
        return box.translated(View().viewport()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inView = View().viewport()->mapFromGlobal(point);
        // PlaceAt gives the nearest shown place even for a point beside the text, so points
        // outside the viewport are turned away first.
        if (!View().viewport()->rect().contains(inView)) return -1;
        const std::optional<TLogPlace> place = View().PlaceAt(inView);
        return place ? Lines().OffsetOf(*place) : -1;
    }
    void scrollToSubstring(int startIndex, int) override { View().ScrollToLine(Lines().PlaceAt(startIndex).line); }

    // One run of plain text without attributes.
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    TLogView& View() const { return *static_cast<TLogView*>(widget()); }
    const TKeptLines& Lines() const { return View().Lines(); }
};

QAccessibleInterface* LogViewAccessible(const QString& className, QObject* object) {
    // Qt offers a factory class names from the object's inheritance chain; nullptr for the others
    // leaves them to other factories.
    if (className != QLatin1StringView(TLogView::staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<TLogView*>(object);
    return view ? new TLogViewAccessible(view) : nullptr;
}

}  // namespace

void InstallLogViewAccessibility() {
    // The static's initializer runs once, however often this is called; the comma gives it a
    // value, since installFactory returns none.
    static const bool installed = (QAccessible::installFactory(&LogViewAccessible), true);
    (void)installed;
}

}  // namespace app
