/*
 * Gathers bursts of change requests into single calls of `show_`, made by a one-shot timer or
 * earlier by Flush.
 */
#include "app/refresh_throttle.h"

#include <utility>

namespace app {

TRefreshThrottle::TRefreshThrottle(std::function<void()> show, int intervalMs, QObject* parent)
    : QObject(parent), show_(std::move(show)) {
    timer_.setSingleShot(true);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        waiting_ = false;
        show_();
    });
}

void TRefreshThrottle::Request() {
    // A running timer is not restarted, so steady requests cannot put the showing off.
    if (waiting_) return;
    waiting_ = true;
    timer_.start();
}

void TRefreshThrottle::Flush() {
    if (!waiting_) return;
    waiting_ = false;
    timer_.stop();
    show_();
}

}  // namespace app
