// The real program, started as a file manager or a shell starts it.

#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Finished {
    int status;
    QString out;
    QString err;
};

// Runs the program without a display: answers that need no window must not
// need one.
Finished RunWithoutDisplay(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    program.setProcessEnvironment(environment);
    program.start(DRAVIK_PROGRAM, arguments);
    EXPECT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    return {program.exitCode(), program.readAllStandardOutput(), program.readAllStandardError()};
}

TEST(ProgramBinary, AnswersVersionHelpAndUnknownOptionsWithoutAWindow) {
    const Finished version = RunWithoutDisplay({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Dravik 2.0\n");

    const Finished help = RunWithoutDisplay({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: dravik")) << help.out.toStdString();

    const Finished unknown = RunWithoutDisplay({"a.txt", "--frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "dravik: unknown option '--frobnicate'\nTry 'dravik --help' for more information.\n");
}

// The window's process holds the password: its core-size limits are 0.
TEST(ProgramBinary, RunsWithCoreDumpsOff) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start("/bin/sh", {"-c", "ulimit -c unlimited && exec \"$0\" \"$@\"", DRAVIK_PROGRAM, "no such file.txt"});
    ASSERT_TRUE(program.waitForStarted(20000));
    QFile limits(QStringLiteral("/proc/%1/limits").arg(program.processId()));
    QString coreLine;
    // The shell runs first with the unlimited core size, then the program.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (!limits.open(QIODevice::ReadOnly)) return false;
            for (const QByteArray& line : limits.readAll().split('\n'))
                if (line.startsWith("Max core file size")) coreLine = QString::fromUtf8(line).simplified();
            limits.close();
            return coreLine == "Max core file size 0 0 bytes";
        },
        20000))
        << coreLine.toStdString();
    program.kill();
    program.waitForFinished(20000);
}

}  // namespace
