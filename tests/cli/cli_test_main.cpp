// The command line's tests run under Qt Core's application object alone, as
// `dravik send` does: nothing here may need a window or a display.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Dravik");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
