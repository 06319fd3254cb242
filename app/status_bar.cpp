#include "app/status_bar.h"

#include <QHBoxLayout>

#include <algorithm>

namespace app {

TStatusPanels::TStatusPanels(QWidget* parent) : QWidget(parent) {
    // A plain row of sunken panels: a QStatusBar keeps room above its widgets
    // that a 19-pixel bar cannot spare.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (QLabel*& panel : panels_) {
        panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMargin(1);
    }
    // 30 px, or what "100%" needs in the desktop's font.
    const int frame = 2 * (panels_[0]->frameWidth() + panels_[0]->margin());
    panels_[0]->setFixedWidth(std::max(30, panels_[0]->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + frame + 2));
    panels_[0]->setAlignment(Qt::AlignCenter);
    // A long status text wraps rather than being cut.
    panels_[1]->setWordWrap(true);
    panels_[0]->setAccessibleDescription(QStringLiteral("Transfer percentage"));
    panels_[1]->setAccessibleDescription(QStringLiteral("Status"));
    row->addWidget(panels_[0]);
    row->addWidget(panels_[1], 1);
}

void TStatusPanels::SetPanelText(int panel, const std::string& text) {
    panels_.at(panel)->setText(QString::fromStdString(text));
}

std::string TStatusPanels::PanelText(int panel) const {
    return panels_.at(panel)->text().toStdString();
}

}  // namespace app
