// The upload run in a program without Qt Widgets, Qt Gui or a display.

#include "tests/support/headless_program.h"
#include "tests/support/real_servers/real_ftp_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Starts the console program as a process of its own against a local server and judges it by its
// exit, its printed log and the file that arrived.
TEST(ConsoleRun, SendsWithoutWidgetsOrADisplay) {
    const auto server = testsupport::StartPyftpdlib();
    QTemporaryDir local;
    const QString file = local.filePath("up.bin");
    const std::string bytes = testsupport::WritePatternFile(file);
    ASSERT_FALSE(bytes.empty());

    const testsupport::HeadlessRun run = testsupport::RunWithoutDisplay(
        DRAVIK_CONSOLE_RUN, {QString::number(server->Port()), QString::fromStdString(server->UserName()),
                             QString::fromStdString(server->PassWord()), file});
    ASSERT_TRUE(run.finished) << run.output;
    // Checked apart from the code, which means nothing after a crash.
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("up.bin: 200,000 bytes confirmed by the server"), std::string::npos) << run.output;
    // Compared inside EXPECT_TRUE so that a failure does not print 200,000 raw bytes.
    EXPECT_TRUE(server->ReadFile("up.bin") == bytes) << "the file arrives byte for byte";
}

}  // namespace
