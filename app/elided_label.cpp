/*
 * Draws a one-line label whose text is cut to fit at paint time, while the QLabel keeps the whole
 * text. ShownText measures against TextRoom, and both painting and the tooltip use it, so they
 * agree on whether the text is cut. The tooltip therefore has to be worked out again whenever the
 * text or the width changes.
 */
#include "app/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace app {

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
    // Ignored lets a layout make the label narrower than its size hint, so a long text cannot
    // widen the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
}

void TElidedLabel::SetFullText(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    UpdateToolTip();
}

QString TElidedLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, TextRoom().width());
}

QRect TElidedLabel::TextRoom() const {
    return contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
}

// One line high; as wide as the whole text would like, but content with none.
QSize TElidedLabel::sizeHint() const {
    const QMargins frame = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    return QSize(fontMetrics().horizontalAdvance(text()), fontMetrics().height()).grownBy(frame);
}

QSize TElidedLabel::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void TElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, TextRoom(), static_cast<int>(alignment() | Qt::AlignVCenter), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

void TElidedLabel::UpdateToolTip() {
    // An empty string removes the tooltip when the whole text fits.
    setToolTip(ShownText() == text() ? QString() : text());
}

}  // namespace app
