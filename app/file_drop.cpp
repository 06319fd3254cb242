/*
 * Takes local files dropped on a list view by filtering the events of its viewport. Enter, move
 * and drop events go through Takes, and an accepted drop reaches OnDrop as a list of paths. Other
 * events pass on to QObject's filter.
 */
#include "app/file_drop.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace app {

std::vector<std::string> DroppedFiles(const QMimeData& data) {
    std::vector<std::string> files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    return files;
}

TFileDropTarget::TFileDropTarget(QAbstractItemView* view) : QObject(view) {
    // The view's own drop handling moves items; this one only adds files.
    view->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Drag events arrive at the viewport, not the view. This must follow the mode, since switching
    // the view's drops off switches the viewport's off too.
    view->viewport()->setAcceptDrops(true);
    view->viewport()->installEventFilter(this);
}

bool TFileDropTarget::Takes(const QMimeData* data) const {
    return data && Accepting && Accepting() && !DroppedFiles(*data).empty();
}

bool TFileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (Takes(drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Accepting() is asked again, as its answer may have changed since the drag came in.
            if (!Takes(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            if (OnDrop) OnDrop(DroppedFiles(*drop->mimeData()));
            return true;
        }
        default: return QObject::eventFilter(watched, event);
    }
}

}  // namespace app
