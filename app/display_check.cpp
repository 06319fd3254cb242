/*
 * Decides from environment variables alone whether a window could open; no display is contacted.
 * Variables are read through the lookup passed in, so the answer can be had for any set of values,
 * with ProcessEnvironmentValue as the lookup for the real ones.
 */
#include "app/display_check.h"

#include <algorithm>
#include <cstdlib>

namespace app {
namespace {

// A variable set to an empty string counts as unset.
bool Set(const EnvironmentLookup& environment, const std::string& name) {
    const std::optional<std::string> value = environment(name);
    return value && !value->empty();
}

// One of QT_QPA_PLATFORM's choices, "name" or "name:arguments".
bool PlatformFound(const std::string& choice, const EnvironmentLookup& environment) {
    const std::string name = choice.substr(0, choice.find(':'));
    if (name == "xcb") return Set(environment, "DISPLAY");
    if (name.starts_with("wayland")) return Set(environment, "WAYLAND_DISPLAY");
    // An empty choice, as after the last ";" in "wayland;", matches nothing.
    return !name.empty();
}

}  // namespace

bool DisplayFound(const EnvironmentLookup& environment) {
    const std::optional<std::string> platforms = environment("QT_QPA_PLATFORM");
    if (!platforms || platforms->empty()) return Set(environment, "DISPLAY") || Set(environment, "WAYLAND_DISPLAY");
    std::size_t start = 0;
    for (;;) {
        // With no further ";" find gives npos, which min turns into the text's end: "wayland;xcb"
        // is read as 0 to 7, then 8 to 11.
        const std::size_t end = std::min(platforms->find(';', start), platforms->size());
        if (PlatformFound(platforms->substr(start, end - start), environment)) return true;
        if (end == platforms->size()) return false;
        start = end + 1;
    }
}

std::optional<std::string> ProcessEnvironmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace app
