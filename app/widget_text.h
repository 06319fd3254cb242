#pragma once

// Text is held as UTF-8 bytes; QString only at the widgets.

#include <QComboBox>
#include <QLineEdit>

#include <string>

namespace app {

inline std::string TextOf(const QLineEdit* edit) {
    return edit->text().toStdString();
}

inline std::string TextOf(const QComboBox* box) {
    return box->currentText().toStdString();
}

inline std::string TextOf(const QComboBox* box, int item) {
    return box->itemText(item).toStdString();
}

inline QString QtText(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace app
