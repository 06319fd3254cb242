#pragma once

namespace app {

// Gives the main window (TForm1) the accessible role of a window, which the
// desktop's accessibility bus reports as a frame, as it does for other
// programs' main windows; a plain widget would read as a filler. Safe to
// call more than once; the first call installs it.
void InstallWindowAccessibility();

}  // namespace app
