#pragma once

// Where the main window was, per screen, as the settings file keeps it: the
// key Software\Dravik\Window with one value per screen, named after the
// screen and its size ("HDMI-1 1920x1080"), holding the window's position
// and size as "x,y,width,height". A screen without a value (every screen of
// an older settings file) gives the window its usual size, placed by the
// window manager. The registry accessor is the caller's; a failure of the
// file raises platform::ERegistryException.

#include "platform/core/registry.h"

#include <QRect>

#include <map>
#include <optional>
#include <string>

namespace settings {

// By the screen's name as ScreenPlacementName gives it.
using TWindowPlacements = std::map<std::string, QRect>;

// The window's place on one screen, to be kept.
struct TScreenPlacement {
    std::string screen;  // as ScreenPlacementName gives it
    QRect placement;
};

std::string ScreenPlacementName(const std::string& screen, QSize size);

// Values that are not texts of four whole numbers with a positive size are
// passed over.
TWindowPlacements ReadWindowPlacements(platform::TRegistry& registry);
void WriteWindowPlacement(platform::TRegistry& registry, const std::string& screen, const QRect& placement);

// "x,y,width,height" and back; nothing for a text that is not one.
std::string PlacementText(const QRect& placement);
std::optional<QRect> PlacementFromText(const std::string& text);

}  // namespace settings
