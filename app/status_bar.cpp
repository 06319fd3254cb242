#include "app/status_bar.h"

namespace app {

TStatusPanels::TStatusPanels(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    setContentsMargins(0, 0, 0, 0);
    for (QLabel*& panel : panels_) {
        panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMargin(1);
    }
    panels_[0]->setFixedWidth(30);
    panels_[0]->setAlignment(Qt::AlignCenter);
    addWidget(panels_[0]);
    addWidget(panels_[1], 1);
}

void TStatusPanels::SetPanelText(int panel, const std::string& text) {
    panels_.at(panel)->setText(QString::fromStdString(text));
}

std::string TStatusPanels::PanelText(int panel) const {
    return panels_.at(panel)->text().toStdString();
}

}  // namespace app
