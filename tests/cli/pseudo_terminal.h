#pragma once

// A pseudo-terminal for the command line's terminal output and questions:
// the program's side (the slave) and the person's side (the master), both
// closed at the end.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

class PseudoTerminal {
public:
    explicit PseudoTerminal(unsigned short columns = 80) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = 24;
        EXPECT_EQ(openpty(&person_, &program_, nullptr, nullptr, &size), 0);
    }
    ~PseudoTerminal() {
        if (program_ >= 0) close(program_);
        close(person_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The program's side; TakeProgramSide hands it to an owner that closes it.
    int ProgramSide() const { return program_; }
    int TakeProgramSide() {
        const int fd = program_;
        program_ = -1;
        return fd;
    }

    // What the person types.
    void Type(const std::string& text) const {
        ASSERT_EQ(write(person_, text.data(), text.size()), ssize_t(text.size()));
    }

    // Everything the terminal shows within the wait, turning the event loop.
    std::string Shown(int waitMs = 200) const {
        std::string shown;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < waitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd readable{person_, POLLIN, 0};
            if (poll(&readable, 1, 10) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(person_, buffer, sizeof buffer);
            if (got > 0) shown.append(buffer, static_cast<std::size_t>(got));
        }
        return shown;
    }

    // Whether the terminal echoes what is typed, as the program's side is set now.
    bool Echoes() const {
        termios settings{};
        tcgetattr(program_ >= 0 ? program_ : person_, &settings);
        return settings.c_lflag & ECHO;
    }

private:
    int person_ = -1;
    int program_ = -1;
};

}  // namespace testsupport
