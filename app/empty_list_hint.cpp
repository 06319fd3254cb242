/*
 * Lays a label over the list's viewport and shows or hides it as rows come and go. No layout
 * manages the label, so Update and the viewport's resize events set its geometry.
 */
#include "app/empty_list_hint.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QLabel>
#include <QTreeWidget>

namespace app {

TEmptyListHint::TEmptyListHint(QTreeWidget* list)
    : QObject(list), list_(list), label_(new QLabel(QString::fromUtf8(kText), list->viewport())) {
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignCenter);
    label_->setMargin(8);
    label_->setForegroundRole(QPalette::PlaceholderText);
    // Drops go to the list under it.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    list->viewport()->installEventFilter(this);
    // Both signals come after the model has changed, so Update reads the new row count.
    connect(list->model(), &QAbstractItemModel::rowsInserted, this, &TEmptyListHint::Update);
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this, &TEmptyListHint::Update);
    Update();
}

bool TEmptyListHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize) label_->setGeometry(list_->viewport()->rect());
    // The resize is only watched: passing the event on lets the list handle it too.
    return QObject::eventFilter(watched, event);
}

void TEmptyListHint::Update() {
    label_->setGeometry(list_->viewport()->rect());
    label_->setVisible(list_->topLevelItemCount() == 0);
}

}  // namespace app
