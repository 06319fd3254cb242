#pragma once

#include "transfer/folder_tree.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace app {

// Walks one folder's tree on a thread of its own, so that a folder of many
// files never holds up the window. `onCounted` runs once, on the thread that
// made the count (the window's), after the event loop delivers the result or
// inside Tree(), whichever comes first. Destroying the count stops the walk
// and waits for its thread; a result not yet delivered is then dropped.
class TFolderCount final : public QObject {
public:
    TFolderCount(std::string root, std::function<void(const transfer::FolderTree&)> onCounted, QObject* parent = nullptr);
    ~TFolderCount() override;

    bool Counted() const { return counted_; }

    // The walked tree; waits for the walk when it is still going.
    const transfer::FolderTree& Tree();

private:
    void Deliver();

    std::function<void(const transfer::FolderTree&)> onCounted_;
    std::atomic<bool> stop_{false};
    transfer::FolderTree tree_;  // written by the walking thread until it ends
    bool counted_ = false;
    std::thread walker_;
};

}  // namespace app
