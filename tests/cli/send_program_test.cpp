// The real program's start without a display and its send command's answers
// that need no server, as a shell, ssh or cron starts it.
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// What a run leaves for the tests to compare: its exit code and both output streams, read after
// the process has ended.
struct Finished {
    int status;
    std::string out;
    std::string err;
};

QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With QT_QPA_PLATFORM left in, a developer's or build machine's choice of a platform without
    // a display would reach the program, and the no-display cases would not arise.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    return environment;
}

Finished RunProgram(const QStringList& arguments, const QProcessEnvironment& environment = WithoutDisplay()) {
    QProcess program;
    program.setProcessEnvironment(environment);
    // A new session: no controlling terminal, as under cron.
    program.setChildProcessModifier([] { setsid(); });
    program.start(DRAVIK_PROGRAM, arguments);
    // A run longer than 20 seconds is recorded as a failure; the QProcess is destroyed on return,
    // which kills a child still running.
    EXPECT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    return {program.exitCode(), program.readAllStandardOutput().toStdString(),
            program.readAllStandardError().toStdString()};
}

const std::string kNoDisplay =
    "dravik: no display found: the window needs a desktop session (--help, --version and send work without one)\n";

TEST(ProgramWithoutDisplay, SaysSoInOneLineInsteadOfAborting) {
    QProcessEnvironment xcbWithoutDisplay = WithoutDisplay();
    xcbWithoutDisplay.insert("QT_QPA_PLATFORM", "xcb");
    // After -- the word send is a path and not the command, so that run heads for the window too;
    // naming xcb without a display must end in the same one line.
    const std::pair<QStringList, QProcessEnvironment> cases[] = {
        {{"a.txt"}, WithoutDisplay()},
        {{}, WithoutDisplay()},
        {{"--", "send"}, WithoutDisplay()},
        {{"a.txt"}, xcbWithoutDisplay},
    };
    for (const auto& [arguments, environment] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Finished finished = RunProgram(arguments, environment);
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.out, "");
        EXPECT_EQ(finished.err, kNoDisplay);
    }
}

TEST(ProgramWithoutDisplay, AnswersHelpAndTheSendCommand) {
    const Finished help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: dravik send [OPTIONS] DESTINATION PATH..."), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--password-stdin"), std::string::npos) << help.out;

    const Finished sendHelp = RunProgram({"send", "--help"});
    EXPECT_EQ(sendHelp.status, 0);
    // rfind from position 0 can match at the start alone, so a result of 0 means the help begins
    // with this line.
    EXPECT_EQ(sendHelp.out.rfind("Usage: dravik send [OPTIONS] DESTINATION PATH...\n", 0), 0u) << sendHelp.out;

    const Finished mistake = RunProgram({"send", "--existing=ask", "ftp://127.0.0.1", "a.txt"});
    EXPECT_EQ(mistake.status, 2);
    EXPECT_EQ(mistake.out, "");
    EXPECT_EQ(mistake.err,
              "dravik send: --existing takes replace, skip, resume or changed, not 'ask'\n"
              "Try 'dravik send --help' for more information.\n");

    // An empty settings folder keeps a password the developer has saved from being used;
    // RunProgram's new session already rules out asking for one on a terminal.
    QTemporaryDir config;
    QProcessEnvironment fresh = WithoutDisplay();
    fresh.insert("XDG_CONFIG_HOME", config.path());
    const Finished noPassword = RunProgram({"send", "ftp://me@127.0.0.1", "a.txt"}, fresh);
    EXPECT_EQ(noPassword.status, 3);
    EXPECT_EQ(noPassword.err,
              "dravik send: no password for me@127.0.0.1: save it in the profile, give it with --password-stdin, or "
              "run on a terminal to type it\n");
}

}  // namespace
