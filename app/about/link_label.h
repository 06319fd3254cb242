#pragma once

#include <QLabel>

#include <functional>

namespace app {

// A label that acts as a link: text in the palette's link colour, the hand
// pointer, underlined while it has the keyboard focus (Tab reaches it), and
// OnClick when the left button is released over it or Enter or Space is
// pressed on it. Screen readers find it as a link whose press action is
// OnClick.
class TLinkLabel final : public QLabel {
    Q_OBJECT

public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

    std::function<void()> OnClick;

protected:
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void PaintAsLink();
    void Underline(bool on);
};

}  // namespace app
