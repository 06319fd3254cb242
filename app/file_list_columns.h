#pragma once

#include <QObject>

#include <array>

class QTreeView;

namespace app {

// Keeps the file list's columns readable as the list is resized or rows are
// added: Name starts at 123 px, Size shows every size whole (at least 75 px), Date
// starts at 70 px. Room beyond that goes first to the Name column and then to
// the Date column, each up to what its texts need; what is left widens Date,
// the last column. Owned by the list (its Qt parent).
class TFileListColumns final : public QObject {
public:
    explicit TFileListColumns(QTreeView* list);

    // Measures what every row's texts need and lays the columns out for the
    // list's current width. Called once rows were added or their texts
    // changed; a resize, or a new font or style, lays them out by itself.
    void Fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widths last measured, for the list's current width: a resize
    // measures no text again, however many rows the list has.
    void LayOut();

    QTreeView* list_;
    std::array<int, 3> needed_{};
};

}  // namespace app
