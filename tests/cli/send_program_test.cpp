// The real program's send command and its start without a display, as a
// shell, ssh or cron starts it.
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Finished {
    int status;
    std::string out;
    std::string err;
};

QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    return environment;
}

Finished RunProgram(const QStringList& arguments, const QProcessEnvironment& environment = WithoutDisplay()) {
    QProcess program;
    program.setProcessEnvironment(environment);
    // A new session: no controlling terminal, as under cron.
    program.setChildProcessModifier([] { setsid(); });
    program.start(DRAVIK_PROGRAM, arguments);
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
    EXPECT_EQ(sendHelp.out.rfind("Usage: dravik send [OPTIONS] DESTINATION PATH...\n", 0), 0u) << sendHelp.out;

    const Finished mistake = RunProgram({"send", "--existing=ask", "ftp://127.0.0.1", "a.txt"});
    EXPECT_EQ(mistake.status, 2);
    EXPECT_EQ(mistake.out, "");
    EXPECT_EQ(mistake.err,
              "dravik send: --existing takes replace, skip or resume, not 'ask'\n"
              "Try 'dravik send --help' for more information.\n");

    QTemporaryDir config;
    QProcessEnvironment fresh = WithoutDisplay();
    fresh.insert("XDG_CONFIG_HOME", config.path());
    const Finished noPassword = RunProgram({"send", "ftp://me@127.0.0.1", "a.txt"}, fresh);
    EXPECT_EQ(noPassword.status, 3);
    EXPECT_EQ(noPassword.err,
              "dravik send: no password for me@127.0.0.1: save it in the profile, give it with --password-stdin, or "
              "run on a terminal to type it\n");
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the terminal shows until `wanted` appears or 20 s pass.
std::string ShownUntil(int terminal, const std::string& wanted) {
    std::string shown;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shown.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd readable{terminal, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) continue;
        char buffer[1024];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) break;
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    return shown;
}

// On its terminal the program asks for the password without echo; it is in
// neither its command line nor its environment.
TEST(ProgramOnATerminal, AsksForThePasswordWithoutEcho) {
    QTemporaryDir config;
    const std::string configHome = config.path().toStdString();
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execl(DRAVIK_PROGRAM, DRAVIK_PROGRAM, "send", "ftp://me@127.0.0.1", "a.txt", static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string prompt = ShownUntil(terminal, "Password for me@127.0.0.1: ");
    EXPECT_NE(prompt.find("Password for me@127.0.0.1: "), std::string::npos) << prompt;
    const std::string password = "typed-Secret-4711";
    ASSERT_EQ(write(terminal, (password + "\n").data(), password.size() + 1), ssize_t(password.size() + 1));
    const std::string proc = "/proc/" + std::to_string(child);
    const std::string cmdline = FileText(proc + "/cmdline");
    EXPECT_NE(cmdline.find("ftp://me@127.0.0.1"), std::string::npos);
    EXPECT_EQ(cmdline.find(password), std::string::npos);
    EXPECT_EQ(FileText(proc + "/environ").find(password), std::string::npos);
    const std::string after = ShownUntil(terminal, "\n");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(terminal);
    EXPECT_EQ((prompt + after).find(password), std::string::npos) << prompt + after;
    EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
