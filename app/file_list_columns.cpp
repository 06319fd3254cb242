#include "app/file_list_columns.h"

#include "app/file_list_text_width.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace app {
namespace {

constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 2;
constexpr int kNameWidth = 123;
constexpr int kSizeWidth = 75;
constexpr int kDateWidth = 70;

// The base width, grown by as much of `room` as the texts need; `room` shrinks
// by what was taken.
int Grow(int base, int needed, int& room) {
    const int taken = std::clamp(needed - base, 0, std::max(room, 0));
    room -= taken;
    return base + taken;
}

// What the header and the rows of a column need.
int NeededWidth(const QTreeView& list, int column) {
    return std::max(ColumnTextWidth(list, column), list.header()->sectionSizeHint(column));
}

}  // namespace

TFileListColumns::TFileListColumns(QTreeView* list) : QObject(list), list_(list) {
    list_->header()->setStretchLastSection(true);
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    Fit();
}

void TFileListColumns::Fit() {
    for (int column : {kNameColumn, kSizeColumn, kDateColumn}) needed_[column] = NeededWidth(*list_, column);
    LayOut();
}

void TFileListColumns::LayOut() {
    // Sizes are 64-bit: the column is always wide enough for the largest.
    const int size = std::max(kSizeWidth, needed_[kSizeColumn]);
    int room = list_->viewport()->width() - kNameWidth - size - kDateWidth;
    // The name tells the files apart: it gets the room first.
    const int name = Grow(kNameWidth, needed_[kNameColumn], room);
    const int date = Grow(kDateWidth, needed_[kDateColumn], room);
    list_->setColumnWidth(kNameColumn, name);
    list_->setColumnWidth(kSizeColumn, size);
    list_->setColumnWidth(kDateColumn, date);
}

bool TFileListColumns::eventFilter(QObject* watched, QEvent* event) {
    // The type first: the viewport's other events include those it gets while
    // the list is being destroyed, when the list can no longer be asked for it.
    switch (event->type()) {
        case QEvent::Resize:
            if (watched == list_->viewport()) LayOut();
            break;
        case QEvent::FontChange:
        case QEvent::StyleChange:
            if (watched == list_) Fit();
            break;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace app
