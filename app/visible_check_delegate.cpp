/*
 * Paints in two passes: the base delegate draws the whole row, then a frame goes over the tick box
 * where the style itself places it.
 */
#include "app/visible_check_delegate.h"

#include <QApplication>
#include <QPainter>

namespace app {
namespace {

QColor Between(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

}  // namespace

void TVisibleCheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    // The copy is needed because initStyleOption fills in the index's own data, the tick box
    // feature among it.
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QColor base = item.palette.color(QPalette::Base);
    // Lightness runs from 0 to 255: a base of (30, 30, 30) gives 30 and gets the frame, white
    // gives 255 and does not.
    if (!(item.features & QStyleOptionViewItem::HasCheckIndicator) || base.lightness() >= 128) return;
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, item.widget);
    painter->save();
    painter->setPen(Between(item.palette.color(QPalette::Text), base));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle's size, so a 16 by 16 box is shrunk
    // to 15 by 15 to keep the frame inside it.
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->restore();
}

}  // namespace app
