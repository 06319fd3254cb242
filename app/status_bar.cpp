/*
 * Lays out two text panels and a lock in one row of fixed height, built once in the constructor.
 * The setters afterwards change only text and visibility. The lock's own visibility is the sole
 * record of the encrypted state, which Encrypted reads back.
 */
#include "app/status_bar.h"

#include <QHBoxLayout>
#include <QIcon>

#include <algorithm>

namespace app {

TStatusPanels::TStatusPanels(QWidget* parent) : QWidget(parent) {
    // A plain row of sunken panels: a QStatusBar keeps room above its widgets
    // that a 19-pixel bar cannot spare.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (TElidedLabel*& panel : panels_) {
        panel = new TElidedLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMargin(1);
    }
    // 30 px, or what "100%" needs in the desktop's font.
    const int frame = 2 * (panels_[0]->frameWidth() + panels_[0]->margin());
    // With a frame width of 1, `frame` is 2 * (1 + 1) = 4, so a 34 px text gives 34 + 4 + 2 = 40,
    // while a 20 px text gives 26 and the minimum of 30 holds.
    panels_[0]->setFixedWidth(
        std::max(30, panels_[0]->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + frame + 2));
    panels_[0]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    panels_[0]->setAlignment(Qt::AlignCenter);
    panels_[0]->setAccessibleDescription(QStringLiteral("Transfer percentage"));
    panels_[1]->setAccessibleDescription(QStringLiteral("Status"));
    row->addWidget(panels_[0]);
    row->addWidget(panels_[1], 1);
    lock_ = new QLabel(this);
    const int side = panels_[0]->fontMetrics().height();
    lock_->setPixmap(
        QIcon::fromTheme(QStringLiteral("object-locked"), QIcon::fromTheme(QStringLiteral("security-high")))
            .pixmap(side, side));
    // An icon theme with neither name yields a null pixmap, and the label would show nothing.
    if (lock_->pixmap().isNull()) lock_->setText(QStringLiteral("TLS"));
    lock_->setToolTip(QStringLiteral("The connection is encrypted (TLS)"));
    lock_->setAccessibleName(QStringLiteral("Encrypted connection"));
    lock_->setVisible(false);
    row->addWidget(lock_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(std::max(19, panels_[1]->sizeHint().height()));
}

void TStatusPanels::SetEncrypted(bool encrypted) {
    // isVisibleTo ignores whether the window itself is shown; isVisible would be false for a lock
    // switched on before that.
    if (lock_->isVisibleTo(this) != encrypted) lock_->setVisible(encrypted);
}

bool TStatusPanels::Encrypted() const {
    return lock_->isVisibleTo(this);
}

void TStatusPanels::SetPanelText(int panel, const std::string& text) {
    // at() throws std::out_of_range for a panel other than 0 or 1.
    panels_.at(panel)->SetFullText(QString::fromStdString(text));
}

std::string TStatusPanels::PanelText(int panel) const {
    return panels_.at(panel)->text().toStdString();
}

}  // namespace app
