#pragma once

#include <QLabel>
#include <QWidget>

#include <array>
#include <string>

namespace app {

// The main window's status bar: panel 0 shows the transfer percentage, panel 1
// the status text. No size grip.
class TStatusPanels final : public QWidget {
public:
    explicit TStatusPanels(QWidget* parent);

    void SetPanelText(int panel, const std::string& text);
    std::string PanelText(int panel) const;

private:
    std::array<QLabel*, 2> panels_{};
};

}  // namespace app
