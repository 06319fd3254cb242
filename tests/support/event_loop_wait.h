#pragma once

// A test's wait for what the event loop brings: the condition is checked
// after each event, and the thread sleeps until the next one comes. A busy
// wait (processEvents with a time, which does not wait) would take a core
// from the very servers the test waits for, and under load make them late.

#include "platform/core/message_loop.h"

#include <QDeadlineTimer>

#include <functional>

namespace testsupport {

// Turns the event loop until `condition` holds or `maxMs` pass (a ceiling a
// loaded machine does not reach); whether it holds.
inline bool ProcessUntil(const std::function<bool()>& condition, int maxMs = 30000) {
    QDeadlineTimer deadline(maxMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        platform::WaitForMessages(20);
    }
    return true;
}

}  // namespace testsupport
