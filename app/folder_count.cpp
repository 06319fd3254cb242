#include "app/folder_count.h"

#include <utility>

namespace app {

TFolderCount::TFolderCount(std::string root, std::function<void(const transfer::FolderTree&)> onCounted, QObject* parent)
    : QObject(parent), onCounted_(std::move(onCounted)) {
    walker_ = std::thread([this, root = std::move(root)] {
        tree_ = transfer::WalkFolder(root, &stop_);
        // Dropped unread when this object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { Deliver(); }, Qt::QueuedConnection);
    });
}

TFolderCount::~TFolderCount() {
    stop_ = true;
    if (walker_.joinable()) walker_.join();
}

const transfer::FolderTree& TFolderCount::Tree() {
    Deliver();
    return tree_;
}

void TFolderCount::Deliver() {
    if (counted_) return;
    // After the join the worker no longer writes tree_. Setting counted_ before the callback lets
    // the callback use Tree() without re-entering.
    if (walker_.joinable()) walker_.join();
    counted_ = true;
    if (onCounted_) onCounted_(tree_);
}

}  // namespace app
