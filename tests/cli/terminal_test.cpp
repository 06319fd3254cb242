/*
 * Runs cli::Terminal on a duplicate of a pseudo-terminal's program side, while the test types and
 * reads the screen through the pty object. Answers arrive through the callback given to Ask, which
 * stores them in an Asked. The tests therefore call Shown() after Type() and before they check the
 * answer.
 */
#include "cli/terminal.h"

#include "tests/cli/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace {

// Two fields tell apart no callback yet (false, no line) and end of input (true, no line).
struct Asked {
    bool answered = false;
    std::optional<std::string> line;
};

TEST(Terminal, ReadsAHiddenAnswerWithoutEchoAndRestoresTheEcho) {
    testsupport::PseudoTerminal pty;
    const int side = pty.ProgramSide();
    cli::Terminal terminal(dup(side));
    Asked asked;
    terminal.Ask("Password for me@ftp.example.org: ", true, [&](std::optional<std::string> line) {
        asked = {true, std::move(line)};
    });
    EXPECT_FALSE(asked.answered);  // never inside the call
    EXPECT_EQ(pty.Shown(), "Password for me@ftp.example.org: ");
    EXPECT_FALSE(pty.Echoes());
    pty.Type("s3cret pass\n");
    const std::string shown = pty.Shown();
    EXPECT_TRUE(asked.answered);
    EXPECT_EQ(asked.line, "s3cret pass");
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
    EXPECT_TRUE(pty.Echoes());
}

TEST(Terminal, ReadsAVisibleAnswerAndTellsTheEndOfTheTerminal) {
    testsupport::PseudoTerminal pty;
    cli::Terminal terminal(dup(pty.ProgramSide()));
    Asked asked;
    terminal.Ask("Trust? [y/N] ", false, [&](std::optional<std::string> line) { asked = {true, std::move(line)}; });
    EXPECT_TRUE(pty.Echoes());
    pty.Type("yes\n");
    pty.Shown();
    EXPECT_EQ(asked.line, "yes");

    // Clears the first answer, or its leftover true and "yes" would distort the checks below.
    asked = {};
    terminal.Ask("Again? ", false, [&](std::optional<std::string> line) { asked = {true, std::move(line)}; });
    pty.Type("\x04");  // Ctrl+D on an empty line: the end
    pty.Shown();
    EXPECT_TRUE(asked.answered);
    EXPECT_FALSE(asked.line);
}

// Interrupted while the echo is off, the program leaves the terminal echoing.
TEST(Terminal, AnInterruptDuringAHiddenAnswerLeavesTheEchoOn) {
    testsupport::PseudoTerminal pty;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cli::Terminal terminal(dup(pty.ProgramSide()));
        terminal.Ask("Password: ", true, [](std::optional<std::string>) {});
        raise(SIGINT);
        // Reached only if SIGINT did not kill the child; the normal exit then fails the
        // WIFSIGNALED check.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    // Echo is a setting of the terminal device, not of a process, so the parent sees what the
    // child left.
    EXPECT_TRUE(pty.Echoes());
}

}  // namespace
