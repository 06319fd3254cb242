/*
 * Measures the caption in the button's own font, leaving out the mnemonic's ampersand, and adds
 * the style's margin and frame once for each side.
 */
#include "platform/desktop/caption_width.h"

#include <QPushButton>
#include <QStyle>

namespace platform {

int CaptionWidth(const QPushButton* button) {
    const QStyle* style = button->style();
    const int text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    return text + 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                       style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
}

}  // namespace platform
