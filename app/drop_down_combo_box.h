#pragma once

#include <QComboBox>

#include <functional>

namespace app {

// An editable combo box that tells its owner before its list drops down, so the
// owner can fill the list first (the directory picker).
class TDropDownComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;

    std::function<void()> OnDropDown;

    void showPopup() override {
        if (OnDropDown) OnDropDown();
        // The owner's handler keeps the event loop turning: the window may
        // have closed meanwhile, and a list must not drop down over nothing.
        if (isVisible()) QComboBox::showPopup();
    }
};

}  // namespace app
