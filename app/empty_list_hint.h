#pragma once

#include <QObject>

class QLabel;
class QTreeWidget;

namespace app {

// A line in the middle of the file list while it has no rows (the program
// was started from the application menu, with no files): how to add files.
// It goes when the first row comes. Owned by the list (its Qt parent).
class TEmptyListHint final : public QObject {
public:
    static constexpr const char* kText =
        "Drop files here to send them, or choose Send to Dravik (in Thunar: Send To \u203a Dravik) or Open "
        "With \u203a Dravik in your file manager.";

    explicit TEmptyListHint(QTreeWidget* list);

    // The label, for tests and screen readers: shown only while the list is empty.
    QLabel* Label() const { return label_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Update();

    QTreeWidget* list_;
    QLabel* label_;
};

}  // namespace app
