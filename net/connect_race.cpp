/*
 * Races non-blocking connects over a list of endpoints and hands the first connected socket to a
 * callback. Each attempt waits in attempts_ until its notifier fires, and AttemptAnswered then
 * finishes the race or records the error through Fail. Two single-shot timers drive the rest:
 * delay_ starts a further address beside those pending, defer_ moves on once none is pending.
 */
#include "net/connect_race.h"

#include "net/socket_errors.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace net {

// Owns its socket until handle is set to -1. The notifier is switched off before the close, so it
// never watches a closed descriptor number.
struct ConnectRace::Attempt {
    Attempt(std::size_t index, int handle) : index(index), handle(handle), notifier(handle, QSocketNotifier::Write) {}
    ~Attempt() {
        notifier.setEnabled(false);
        if (handle >= 0) ::close(handle);
    }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    std::size_t index;
    int handle;
    QSocketNotifier notifier;
};

ConnectRace::ConnectRace(std::vector<IpEndpoint> endpoints, std::chrono::milliseconds attemptDelay, Done done)
    : endpoints_(std::move(endpoints)), done_(std::move(done)) {
    delay_.setSingleShot(true);
    delay_.setTimerType(Qt::PreciseTimer);
    delay_.setInterval(attemptDelay);
    QObject::connect(&delay_, &QTimer::timeout, [this] { StartNextAttempt(); });
    defer_.setSingleShot(true);
    defer_.setInterval(0);
    QObject::connect(&defer_, &QTimer::timeout, [this] { GoOnAfterFailure(); });
    StartNextAttempt();
}

ConnectRace::~ConnectRace() = default;

void ConnectRace::StartNextAttempt() {
    if (next_ >= endpoints_.size()) return;
    const std::size_t index = next_++;
    const IpEndpoint& endpoint = endpoints_[index];
    const int handle = ::socket(endpoint.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        Fail(index, ErrnoToSocketError(errno));
        return;
    }
    if (::connect(handle, endpoint.Address(), endpoint.length) != 0 && errno != EINPROGRESS) {
        // Taken before close, which may overwrite errno.
        const std::uint16_t error = ErrnoToSocketError(errno);
        ::close(handle);
        Fail(index, error);
        return;
    }
    auto attempt = std::make_unique<Attempt>(index, handle);
    Attempt* raw = attempt.get();
    // The raw pointer stays good when attempts_ grows, as the vector moves only the unique_ptrs.
    QObject::connect(&attempt->notifier, &QSocketNotifier::activated, [this, raw] { AttemptAnswered(raw); });
    attempts_.push_back(std::move(attempt));
    if (next_ < endpoints_.size()) delay_.start();
}

void ConnectRace::AttemptAnswered(Attempt* attempt) {
    int error = 0;
    socklen_t length = sizeof error;
    // Writable means only that the connect has ended; SO_ERROR tells whether it succeeded.
    if (::getsockopt(attempt->handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    const auto found =
        std::find_if(attempts_.begin(), attempts_.end(), [attempt](const auto& a) { return a.get() == attempt; });
    // Out of the list before Fail, whose empty check must count only the other attempts.
    std::unique_ptr<Attempt> answered = std::move(*found);
    attempts_.erase(found);
    if (error != 0) {
        Fail(answered->index, ErrnoToSocketError(error));
        return;
    }
    Outcome outcome;
    outcome.handle = answered->handle;
    outcome.winner = answered->index;
    answered->handle = -1;  // the receiver's now
    attempts_.clear();      // the losers
    delay_.stop();
    Finish(outcome);
}

// The next address goes at once when nothing else is under way; the news of
// the end waits for the event loop, so that it never comes inside a call.
void ConnectRace::Fail(std::size_t index, std::uint16_t error) {
    failures_.push_back({index, error});
    if (attempts_.empty()) defer_.start();
}

void ConnectRace::GoOnAfterFailure() {
    // delay_ may have started another attempt before defer_ fired.
    if (!attempts_.empty()) return;
    if (next_ < endpoints_.size()) {
        // Otherwise the old delay could bring in the address after this one too early.
        delay_.stop();
        StartNextAttempt();
        return;
    }
    Outcome outcome;
    // The latest failure counts, not the last address: if address 1 fails before address 0,
    // address 0's error is reported.
    outcome.error = failures_.empty() ? WSAECONNREFUSED : failures_.back().error;
    Finish(outcome);
}

void ConnectRace::Finish(const Outcome& outcome) {
    // A copy, since destroying the race inside the call would destroy done_ while it runs.
    const Done done = done_;
    done(outcome);  // may destroy this race: nothing of it is touched after
}

}  // namespace net
