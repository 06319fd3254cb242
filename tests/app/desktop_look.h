#pragma once

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <string>

namespace apptest {

// The desktop settings a window must read whole under: the default one, a
// large font and a dark theme (the 200 % scale comes from QT_SCALE_FACTOR,
// which must be set before the application starts).
enum class Look { Plain, LargeFont, Dark };

inline std::string LookName(Look look) {
    switch (look) {
        case Look::Plain: return "plain";
        case Look::LargeFont: return "font15";
        case Look::Dark: return "dark";
    }
    return {};
}

// Fusion's look with a dark palette, as dark desktop themes give it.
inline QPalette DarkPalette() {
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230), dim(128, 128, 128);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(90, 160, 240));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::PlaceholderText, dim);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dim);
    palette.setColor(QPalette::Disabled, QPalette::Window, QColor(45, 45, 45));
    return palette;
}

// Puts a look on the application while it lives and takes it off again.
class ScopedLook {
public:
    explicit ScopedLook(Look look) : font_(QApplication::font()), palette_(QApplication::palette()) {
        styleName_ = QApplication::style()->name();
        if (look == Look::LargeFont) {
            QFont large = font_;
            large.setPointSize(15);
            QApplication::setFont(large);
        }
        if (look == Look::Dark) {
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            QApplication::setPalette(DarkPalette());
        }
    }
    ~ScopedLook() {
        QApplication::setStyle(QStyleFactory::create(styleName_));
        QApplication::setFont(font_);
        QApplication::setPalette(palette_);
    }
    ScopedLook(const ScopedLook&) = delete;
    ScopedLook& operator=(const ScopedLook&) = delete;

private:
    QFont font_;
    QPalette palette_;
    QString styleName_;
};

}  // namespace apptest
