#pragma once

#include <QLabel>

namespace app {

// A label of one line that never asks for more room than a line: a text
// longer than its width is shown cut with "…" at the end, and whole in the
// tooltip. text() and the accessible name stay the whole text.
class TElidedLabel final : public QLabel {
public:
    explicit TElidedLabel(QWidget* parent);

    void SetFullText(const QString& text);
    // What a paint shows now.
    QString ShownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect TextRoom() const;
    void UpdateToolTip();
};

}  // namespace app
