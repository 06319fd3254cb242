/*
 * Makes a text label work as a link, with mouse, keyboard and assistive tools all ending in the
 * same OnClick callback, which is tested before each call because it may be unset. The overrides
 * for palette and focus changes let QLabel handle the event first and then adjust colour or
 * underline. For assistive tools, a factory registered with Qt wraps a link in an accessibility
 * interface of its own.
 */
#include "app/about/link_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace app {
namespace {

// The widget's own action interface, with press as its one action.
class TLinkAccessible final : public QAccessibleWidget {
public:
    explicit TLinkAccessible(TLinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        // A name set on the widget wins; without one the visible text is read out.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return Link().text();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && Link().OnClick) Link().OnClick();
    }

private:
    // The cast holds because the constructor accepts nothing but a TLinkLabel.
    TLinkLabel& Link() const { return *static_cast<TLinkLabel*>(widget()); }
};

QAccessibleInterface* LinkAccessible(const QString& className, QObject* object) {
    // The meta object's name includes the namespace. Null tells Qt that this factory does not
    // serve the class.
    if (className != QLatin1StringView(TLinkLabel::staticMetaObject.className())) return nullptr;
    auto* link = qobject_cast<TLinkLabel*>(object);
    return link ? new TLinkAccessible(link) : nullptr;
}

}  // namespace

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // A function-local static is initialised once, so the first link registers the factory and
    // later ones do not repeat it. The comma expression only supplies a value to store.
    static const bool installed = (QAccessible::installFactory(&LinkAccessible), true);
    (void)installed;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    PaintAsLink();
}

// The palette's link colour, followed when the desktop's palette changes.
void TLinkLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) PaintAsLink();
}

void TLinkLabel::PaintAsLink() {
    QPalette palette = this->palette();
    const QColor link = palette.color(QPalette::Link);
    // Stops a loop: setPalette below raises another PaletteChange, which comes back here through
    // changeEvent and finds the colour already set.
    if (palette.color(QPalette::WindowText) == link) return;
    palette.setColor(QPalette::WindowText, link);
    setPalette(palette);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so
    // dragging off the link before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
    const bool activates =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (!activates) {
        QLabel::keyPressEvent(event);
        return;
    }
    if (OnClick) OnClick();
    // Accepted even without an OnClick, so that Enter does not travel on to a dialog and press its
    // default button.
    event->accept();
}

void TLinkLabel::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    Underline(true);
}

void TLinkLabel::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    Underline(false);
}

void TLinkLabel::Underline(bool on) {
    QFont font = this->font();
    font.setUnderline(on);
    setFont(font);
}

}  // namespace app
