#pragma once

#include <cstdint>

namespace platform {

// Handles every event that is pending now, then returns ("process all pending
// messages").
void ProcessMessages();

// Sleeps in the event loop until at least one event has been handled or
// maxWaitMs milliseconds have passed, whichever comes first. Costs no CPU while
// nothing happens.
void WaitForMessages(std::uint32_t maxWaitMs);

// The terminating flag: set once the main window has closed and the program is
// ending. Blocking waits give up and no further message box is shown.
bool Terminated();
void SetTerminated(bool terminated);

}  // namespace platform
