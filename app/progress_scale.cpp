/*
 * Scales 64-bit byte counts down to the int range of a progress bar; ScaleForSize's scaleCount
 * must go into ProgressPosition with its maximum.
 */
#include "app/progress_scale.h"

#include <algorithm>

namespace app {
namespace {
constexpr std::int64_t kLargestMaximum = 60000;
}

ProgressScale ScaleForSize(std::int64_t size) {
    ProgressScale scale;
    // 5,000,000,000 takes two divisions and gives 5000; 2,500,000,000 bytes then stand at 2500, or
    // 50 percent.
    while (size > kLargestMaximum) {
        size /= 1000;
        ++scale.scaleCount;
    }
    scale.maximum = static_cast<int>(std::max<std::int64_t>(size, 1));
    return scale;
}

int ProgressPosition(std::int64_t count, int scaleCount, int maximum) {
    for (int i = 0; i < scaleCount && count > 0; ++i) count /= 1000;
    return static_cast<int>(std::clamp<std::int64_t>(count, 0, maximum));
}

int ProgressPercent(int position, int maximum) {
    return maximum > 0 ? static_cast<int>(std::int64_t{position} * 100 / maximum) : 0;
}

}  // namespace app
