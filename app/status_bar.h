#pragma once

#include "app/elided_label.h"

#include <QLabel>
#include <QWidget>

#include <array>
#include <string>

namespace app {

// The main window's status bar: panel 0 shows the transfer percentage, panel 1
// the status text, and a lock beside them while the connection is encrypted.
// One line high whatever the text: a long one is cut with "…" and shown
// whole in the tooltip. No size grip.
class TStatusPanels final : public QWidget {
public:
    explicit TStatusPanels(QWidget* parent);

    void SetPanelText(int panel, const std::string& text);
    std::string PanelText(int panel) const;
    void SetEncrypted(bool encrypted);
    bool Encrypted() const;

private:
    std::array<TElidedLabel*, 2> panels_{};
    QLabel* lock_ = nullptr;
};

}  // namespace app
