#pragma once

#include <QObject>

class QTreeView;

namespace app {

// Keeps the file list's columns readable as the list is resized or rows are
// added: Name starts at 123 px, Size shows every size whole (at least 75 px), Date
// starts at 70 px. Room beyond that goes first to the Date column and then to
// the Name column, each up to what its texts need; what is left widens Date,
// the last column. Owned by the list (its Qt parent).
class TFileListColumns final : public QObject {
public:
    explicit TFileListColumns(QTreeView* list);

    // Lays the columns out again for the list's current width and rows.
    void Fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeView* list_;
};

}  // namespace app
