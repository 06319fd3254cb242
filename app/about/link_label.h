#pragma once

#include <QLabel>

#include <functional>

namespace app {

// A label that acts as a link: text in the palette's link colour, the hand pointer, and OnClick when
// the left button is released over it.
class TLinkLabel final : public QLabel {
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

    std::function<void()> OnClick;

protected:
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintAsLink();
};

}  // namespace app
