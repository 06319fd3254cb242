#pragma once

// The terminal the command line talks to, where a person can answer: the
// process's controlling terminal (/dev/tty), as ssh and sudo ask there, so a
// question still reaches the person when standard input or output is
// redirected. There is none under cron, over ssh without a terminal, or in a
// new session (setsid).

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace cli {

// Columns of the terminal open on fd; 80 when it does not say.
int TerminalWidth(int fd);
// Writes all of text to fd, going on after a signal; stops at an error.
void WriteAll(int fd, std::string_view text);

class Terminal : public QObject {
public:
    // Talks to the terminal open on fd, which it then owns.
    explicit Terminal(int fd);
    ~Terminal() override;

    // The controlling terminal; nothing when the process has none.
    static std::unique_ptr<Terminal> OpenControlling();

    // Writes all of text at once.
    void Write(std::string_view text);

    // Writes the prompt and reads one line, without its line end, from the
    // event loop: the answer runs once, later, never inside the call; nothing
    // when the terminal ends (Ctrl+D) first. Hidden: what is typed is not
    // echoed (the terminal's echo is off until the line is in, also when the
    // program is interrupted meanwhile), and a line end is written after it.
    // One question at a time.
    void Ask(const std::string& prompt, bool hidden, std::function<void(std::optional<std::string>)> answer);

private:
    void Readable();
    void Answer(std::optional<std::string> line);

    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(std::optional<std::string>)> answer_;
    std::string line_;
    bool hidden_ = false;
};

}  // namespace cli
