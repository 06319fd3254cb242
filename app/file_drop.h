#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QAbstractItemView;
class QMimeData;

namespace app {

// The local files a drag from a file manager carries (file: URLs), in order;
// other URLs are left out.
std::vector<std::string> DroppedFiles(const QMimeData& data);

// Lets files be dropped on a list view: a drag that carries local files is
// taken while Accepting() says so, and its files go to OnDrop. Owned by the
// view (its Qt parent).
class TFileDropTarget final : public QObject {
public:
    explicit TFileDropTarget(QAbstractItemView* view);

    std::function<bool()> Accepting;
    std::function<void(const std::vector<std::string>& files)> OnDrop;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Takes(const QMimeData* data) const;
};

}  // namespace app
