#pragma once

namespace app {

// Gives every TLogView an accessible interface that a screen reader reads
// its text through: editable-text role, read-only and multi-line, with the
// text, its character boxes and the selection as offsets into the view's
// toPlainText(). Safe to call more than once; the first call installs it.
void InstallLogViewAccessibility();

}  // namespace app
