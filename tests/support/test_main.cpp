// Test programs run in-process under a QApplication on the offscreen platform,
// so sockets, timers, posted messages and widgets all have their event loop.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Dravik");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
