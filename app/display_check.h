#pragma once

// Whether the window can open: Qt ends the program (SIGABRT) when its
// platform finds no display, so the program looks first and says so itself.

#include <functional>
#include <optional>
#include <string>

namespace app {

// The environment's value of a variable, nothing when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// True when the platform Qt would load has what it needs: QT_QPA_PLATFORM's
// choices ("xcb", "wayland", "wayland;xcb", "offscreen", ...; any name
// but xcb and wayland needs no display variable), else X11 (DISPLAY) or
// Wayland (WAYLAND_DISPLAY).
bool DisplayFound(const EnvironmentLookup& environment);

// The process's own environment.
std::optional<std::string> ProcessEnvironmentValue(const std::string& name);

// The one line said when DisplayFound is false.
inline constexpr const char* kNoDisplay =
    "dravik: no display found: the window needs a desktop session (--help, --version and send work without one)";

}  // namespace app
