#pragma once

// Connecting to a host that has several addresses the way RFC 8305 ("Happy
// Eyeballs") describes: the first address is tried at once, the next one when
// the attempts under way have had AttemptDelay without an answer, or at once
// when every attempt under way has failed; the first attempt to connect wins
// and every other one is closed. Part of TWSocket: it races plain
// non-blocking handles on the owning thread's event loop.

#include "net/socket_address.h"

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace net {

// How long an attempt has before the next address is tried beside it (the
// RFC's recommended Connection Attempt Delay).
inline constexpr std::chrono::milliseconds kConnectAttemptDelay{250};

// One address that failed, and why.
struct ConnectFailure {
    std::size_t index;    // into the endpoints given
    std::uint16_t error;  // a Winsock number
};

class ConnectRace {
public:
    // handle: the connected handle, now the receiver's, or -1 when every
    // address failed (error is then the last failure's number).
    struct Outcome {
        int handle = -1;
        std::size_t winner = 0;  // index of the address that connected
        std::uint16_t error = 0;
    };
    using Done = std::function<void(const Outcome&)>;

    // Starts the race over endpoints (at least one, each with its port set).
    // done is called once, always from the event loop, never inside the
    // constructor; it may destroy the race.
    ConnectRace(std::vector<IpEndpoint> endpoints, std::chrono::milliseconds attemptDelay, Done done);
    // Closes every handle still racing; done is not called any more.
    ~ConnectRace();

    ConnectRace(const ConnectRace&) = delete;
    ConnectRace& operator=(const ConnectRace&) = delete;

    // The addresses that have failed so far, in the order they failed.
    const std::vector<ConnectFailure>& Failures() const { return failures_; }

private:
    struct Attempt;

    void StartNextAttempt();
    void AttemptAnswered(Attempt* attempt);
    void Fail(std::size_t index, std::uint16_t error);
    void GoOnAfterFailure();
    void Finish(const Outcome& outcome);

    std::vector<IpEndpoint> endpoints_;
    std::size_t next_ = 0;  // the next address to try
    std::vector<std::unique_ptr<Attempt>> attempts_;
    std::vector<ConnectFailure> failures_;
    QTimer delay_;  // the next attempt, if none answers before
    QTimer defer_;  // a failure found outside the event loop's own events
    Done done_;
};

}  // namespace net
