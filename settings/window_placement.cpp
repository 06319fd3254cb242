#include "settings/window_placement.h"

#include "settings/registry_layout.h"

#include <QString>
#include <QStringList>

namespace settings {

std::string ScreenPlacementName(const std::string& screen, QSize size) {
    return screen + " " + std::to_string(size.width()) + "x" + std::to_string(size.height());
}

std::string PlacementText(const QRect& placement) {
    return std::to_string(placement.x()) + "," + std::to_string(placement.y()) + "," +
           std::to_string(placement.width()) + "," + std::to_string(placement.height());
}

std::optional<QRect> PlacementFromText(const std::string& text) {
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

TWindowPlacements ReadWindowPlacements(platform::TRegistry& registry) {
    TWindowPlacements placements;
    if (!registry.OpenKey(layout::kWindowKey, false)) return placements;
    for (const std::string& screen : registry.GetValueNames()) {
        try {
            if (const auto placement = PlacementFromText(registry.ReadString(screen))) placements[screen] = *placement;
        } catch (const platform::ERegistryException&) {
            // A value of another type places no window; the window opens as usual.
        }
    }
    return placements;
}

void WriteWindowPlacement(platform::TRegistry& registry, const std::string& screen, const QRect& placement) {
    if (registry.OpenKey(layout::kWindowKey, true)) registry.WriteString(screen, PlacementText(placement));
}

}  // namespace settings
