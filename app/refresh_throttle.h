#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace app {

// Shows a state that changes many times a second, such as the log, the
// progress bar and the status texts of a run over many small files, at most
// once per interval: the first change after a showing starts the interval,
// and at its end `show` puts the latest state on the widgets. The widgets
// then lay out and repaint once per showing rather than once per change.
class TRefreshThrottle final : public QObject {
public:
    TRefreshThrottle(std::function<void()> show, int intervalMs, QObject* parent);

    // Something changed: it is shown within the interval.
    void Request();
    // Shows a waiting change now; does nothing when none waits.
    void Flush();

    // Flushes when the scope is left, however it is left: what a handler
    // changed is on the widgets once it returns.
    class FlushAtExit {
    public:
        explicit FlushAtExit(TRefreshThrottle& throttle) : throttle_(throttle) {}
        ~FlushAtExit() { throttle_.Flush(); }
        FlushAtExit(const FlushAtExit&) = delete;
        FlushAtExit& operator=(const FlushAtExit&) = delete;

    private:
        TRefreshThrottle& throttle_;
    };

private:
    std::function<void()> show_;
    QTimer timer_;
    // A change waits for the timer: kept here, since Request runs for every
    // chunk and log line and asking the timer costs more.
    bool waiting_ = false;
};

}  // namespace app
