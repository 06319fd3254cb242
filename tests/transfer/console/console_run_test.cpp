// The upload run in a program without Qt Widgets, Qt Gui or a display.

#include "tests/support/real_servers/real_ftp_server.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ConsoleRun, SendsWithoutWidgetsOrADisplay) {
    const auto server = testsupport::StartPyftpdlib();
    QTemporaryDir local;
    std::string bytes;
    for (int i = 0; i < 200'000; ++i) bytes += static_cast<char>(i * 7 % 251);
    const QString file = local.filePath("up.bin");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    // A program that needed a GUI platform would stop here.
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(DRAVIK_CONSOLE_RUN, {QString::number(server->Port()), QString::fromStdString(server->UserName()),
                                       QString::fromStdString(server->PassWord()), file});
    ASSERT_TRUE(program.waitForFinished(60000));
    const std::string output = program.readAll().toStdString() + program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 0) << output;
    EXPECT_NE(output.find("up.bin: 200,000 bytes confirmed by the server"), std::string::npos) << output;
    EXPECT_TRUE(server->ReadFile("up.bin") == bytes) << "the file arrives byte for byte";
}

}  // namespace
