#include "app/window_program.h"

#include "tests/support/temporary_folder.h"

#include <QProcess>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

// The window program is found in a build folder's layout and in an installed
// one, the build folder's first; nowhere else.
TEST(WindowProgram, IsFoundBesideTheProgramOrWhereItIsInstalled) {
    testsupport::TemporaryFolder top;
    const std::filesystem::path root = top.path().toStdString();
    const std::filesystem::path installed = root / "usr/bin" / DRAVIK_WINDOW_FROM_BINDIR / "dravik-window";
    std::filesystem::create_directories(root / "usr/bin");
    const std::string program = (root / "usr/bin/dravik").string();
    EXPECT_EQ(app::WindowProgramBeside(program), "");

    std::filesystem::create_directories(installed.parent_path());
    std::ofstream(installed) << "";
    EXPECT_EQ(app::WindowProgramBeside(program), installed.lexically_normal().string());

    std::ofstream(root / "usr/bin/dravik-window") << "";
    EXPECT_EQ(app::WindowProgramBeside(program), (root / "usr/bin/dravik-window").string());

    // A folder of that name is no program.
    std::filesystem::remove(root / "usr/bin/dravik-window");
    std::filesystem::remove(installed);
    std::filesystem::create_directory(installed);
    EXPECT_EQ(app::WindowProgramBeside(program), "");
}

// The window comes in the process the program was started as, which becomes
// the window program: a file manager or a desktop waiting on that process
// waits on the window.
TEST(WindowProgram, OpensInTheProcessOfTheProgram) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    testsupport::TemporaryFolder config;
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("XDG_STATE_HOME", config.path());
    program.setProcessEnvironment(environment);
    program.start(DRAVIK_PROGRAM, {"no such file.txt"});
    ASSERT_TRUE(program.waitForStarted(20000));
    const std::string exe = "/proc/" + std::to_string(program.processId()) + "/exe";
    std::error_code error;
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::read_symlink(exe, error).filename() == "dravik-window"; },
                                20000));
    EXPECT_EQ(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished(20000);
}

}  // namespace
