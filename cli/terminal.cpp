#include "cli/terminal.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace cli {
namespace {

constexpr int kDefaultWidth = 80;

// While a hidden answer is typed: the terminal's settings to restore when a
// signal ends the program, so that its shell does not stay without echo.
constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
int echoOffFd = -1;
termios echoOnSettings{};
std::array<struct sigaction, kEndingSignals.size()> previousActions{};

void RestoreEchoAndEnd(int signal) {
    tcsetattr(echoOffFd, TCSANOW, &echoOnSettings);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void EchoOff(int fd) {
    if (tcgetattr(fd, &echoOnSettings) != 0) return;
    echoOffFd = fd;
    struct sigaction action {};
    action.sa_handler = RestoreEchoAndEnd;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) sigaction(kEndingSignals[i], &action, &previousActions[i]);
    termios hidden = echoOnSettings;
    // The line end still shows, so the next output starts on a line of its own.
    hidden.c_lflag = (hidden.c_lflag & ~static_cast<tcflag_t>(ECHO)) | ECHONL;
    tcsetattr(fd, TCSAFLUSH, &hidden);
}

void EchoOn() {
    if (echoOffFd < 0) return;
    tcsetattr(echoOffFd, TCSANOW, &echoOnSettings);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) sigaction(kEndingSignals[i], &previousActions[i], nullptr);
    echoOffFd = -1;
}

}  // namespace

int TerminalWidth(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kDefaultWidth;
    return size.ws_col;
}

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

Terminal::Terminal(int fd) : fd_(fd) {}

Terminal::~Terminal() {
    if (hidden_) EchoOn();
    close(fd_);
}

std::unique_ptr<Terminal> Terminal::OpenControlling() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<Terminal>(fd);
}

void Terminal::Write(std::string_view text) {
    WriteAll(fd_, text);
}

void Terminal::Ask(const std::string& prompt, bool hidden, std::function<void(std::optional<std::string>)> answer) {
    answer_ = std::move(answer);
    line_.clear();
    hidden_ = hidden;
    if (hidden) EchoOff(fd_);
    Write(prompt);
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &Terminal::Readable);
}

// The terminal hands over a whole line at a time (canonical mode).
void Terminal::Readable() {
    char buffer[512];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) return Answer(line_.empty() ? std::nullopt : std::optional(line_));
    line_.append(buffer, static_cast<std::size_t>(got));
    const std::size_t end = line_.find('\n');
    if (end == std::string::npos) return;
    line_.resize(end);
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    Answer(line_);
}

void Terminal::Answer(std::optional<std::string> line) {
    // Called from the notifier's own signal: it goes once the signal is over.
    notifier_->setEnabled(false);
    notifier_.release()->deleteLater();
    if (hidden_) EchoOn();
    hidden_ = false;
    line_.clear();
    auto answer = std::move(answer_);
    answer_ = nullptr;
    answer(std::move(line));
}

}  // namespace cli
