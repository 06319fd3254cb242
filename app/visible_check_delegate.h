#pragma once

#include <QStyledItemDelegate>

namespace app {

// Draws the file list's rows as the style does and, under a dark palette, a
// frame in a colour between the text's and the field's around each tick box:
// there some styles' frame (Fusion's, under GTK's Adwaita-dark) nearly
// vanishes, and an unticked box with it. Ticked boxes get the same frame, so
// that all look alike.
class TVisibleCheckDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace app
