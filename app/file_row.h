#pragma once

#include <QTreeWidgetItem>

namespace app {

// A row of the file list. Its name cell tells screen readers what its ASCII
// box says, ticked or not, as its accessible description: the desktop's
// accessibility bus of Qt 6.4 drops the "checkable" state of a list cell,
// so an unticked box would otherwise go unmentioned.
class TFileRow final : public QTreeWidgetItem {
public:
    static constexpr const char* kTicked = "ASCII box ticked: sent in ascii mode";
    static constexpr const char* kUnticked = "ASCII box not ticked: sent unchanged, in binary mode";

    TFileRow() = default;

    QVariant data(int column, int role) const override;
};

}  // namespace app
