#include "platform/message_loop.h"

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
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(static_cast<int>(maxWaitMs > INT_MAX ? INT_MAX : maxWaitMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool Terminated() {
    return terminated;
}

void SetTerminated(bool value) {
    terminated = value;
}

}  // namespace platform
