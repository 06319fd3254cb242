/*
 * Gives a plain label the look and click of a link, with its colour taken from the palette.
 */
#include "app/about/link_label.h"

#include <QEvent>
#include <QMouseEvent>

namespace app {

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleDescription(QStringLiteral("Link"));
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
    // Ends the recursion: setPalette below raises another PaletteChange, which comes back here
    // through changeEvent.
    if (palette.color(QPalette::WindowText) == link) return;
    palette.setColor(QPalette::WindowText, link);
    setPalette(palette);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A press dragged off the label still delivers its release here, so the position is checked.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

}  // namespace app
