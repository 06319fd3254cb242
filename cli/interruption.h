#pragma once

// Ctrl+C (SIGINT), SIGTERM and SIGHUP while a send runs: the first one is
// handed to the event loop, so that the run is cancelled in order (the
// transfer aborted, the outcome told, the exit status given); a second one
// ends the program at once, as signals do. While the object lives it holds
// those signals' handlers; it gives back the ones it found when it goes. One
// at a time per program.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace cli {

class Interruption : public QObject {
public:
    // `interrupted` runs once, from the event loop, after the first signal.
    explicit Interruption(std::function<void()> interrupted);
    ~Interruption() override;
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

private:
    void Signalled();

    std::function<void()> interrupted_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace cli
