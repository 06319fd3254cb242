/*
 * Turns three signals into one callback run by the event loop. The handler writes a byte into a
 * pipe, the notifier on the pipe's read end wakes, and Signalled calls the callback there. The
 * pipe and the handlers found are kept for the whole program, since a signal handler is given no
 * object.
 */
#include "cli/interruption.h"

#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace cli {
namespace {

constexpr std::array kInterruptingSignals{SIGINT, SIGTERM, SIGHUP};
// The signal handler's only way to the event loop: a byte into this pipe.
std::array<int, 2> wakeUp{-1, -1};
std::array<struct sigaction, kInterruptingSignals.size()> previousActions{};

void Interrupted(int) {
    // The next such signal ends the program.
    for (int signal : kInterruptingSignals) std::signal(signal, SIG_DFL);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeUp[1], &byte, 1);
}

}  // namespace

Interruption::Interruption(std::function<void()> interrupted) : interrupted_(std::move(interrupted)) {
    // Non-blocking, so that the handler cannot hang on a full pipe and Signalled's read loop ends
    // once it is empty.
    if (pipe2(wakeUp.data(), O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(wakeUp[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &Interruption::Signalled);
    struct sigaction action {};
    action.sa_handler = Interrupted;
    for (std::size_t i = 0; i < kInterruptingSignals.size(); ++i)
        sigaction(kInterruptingSignals[i], &action, &previousActions[i]);
}

Interruption::~Interruption() {
    if (!notifier_) return;
    // The handlers go back before the pipe is closed, so that no late signal writes to a closed
    // descriptor.
    for (std::size_t i = 0; i < kInterruptingSignals.size(); ++i)
        sigaction(kInterruptingSignals[i], &previousActions[i], nullptr);
    notifier_.reset();
    close(wakeUp[0]);
    close(wakeUp[1]);
    wakeUp = {-1, -1};
}

void Interruption::Signalled() {
    char byte = 0;
    while (read(wakeUp[0], &byte, 1) > 0) {
    }
    notifier_->setEnabled(false);
    if (auto interrupted = std::move(interrupted_)) interrupted();
}

}  // namespace cli
