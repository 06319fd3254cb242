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
        QComboBox::showPopup();
    }
};

}  // namespace app
