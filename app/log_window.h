#pragma once

#include <QString>

namespace app {

// The log of a window that has closed, in a window of its own: the same
// read-only view, scrolled to its end. The window frees itself once closed.
void ShowLogWindow(const QString& log);

}  // namespace app
