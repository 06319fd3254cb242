// Renders the SVG icon as a square PNG of the given size, for the icon
// theme's fixed-size folders (Qt's SVG image plugin, from libqt6svg6).
//   render_icon ICON.svg SIZE OUT.png
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool sized = false;
    const int size = arguments.size() == 4 ? arguments[2].toInt(&sized) : 0;
    if (!sized || size <= 0) {
        std::fprintf(stderr, "usage: render_icon ICON.svg SIZE OUT.png\n");
        return 2;
    }
    QImageReader reader(arguments[1], "svg");
    reader.setScaledSize(QSize(size, size));
    const QImage icon = reader.read();
    if (icon.isNull()) {
        std::fprintf(stderr, "render_icon: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    if (!icon.save(arguments[3], "png")) {
        std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(arguments[3]));
        return 1;
    }
    return 0;
}
