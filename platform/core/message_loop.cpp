#include "platform/core/message_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <climits>

namespace platform {
namespace {
bool terminated = false;
}

void ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitForMessages(std::uint32_t maxWaitMs) {
    // The timer is only there to wake the wait; its own event counts as one.
    // A transfer wakes the wait once per chunk, so the timer is kept and only
    // re-armed when it would ring later than this wait allows.
    // Never destroyed: it must not outlive the event loop's teardown.
    static QTimer* const wake = new QTimer;
    const int waitMs = static_cast<int>(maxWaitMs > INT_MAX ? INT_MAX : maxWaitMs);
    if (!wake->isActive() || wake->remainingTime() > waitMs) {
        wake->setSingleShot(true);
        wake->start(waitMs);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool Terminated() {
    return terminated;
}

void SetTerminated(bool value) {
    terminated = value;
}

}  // namespace platform
