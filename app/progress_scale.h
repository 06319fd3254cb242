#pragma once

#include <cstdint>

namespace app {

// The progress bar never gets a range above 60000: a file's size is divided
// by 1000 until it fits, and the byte count by the same power of 1000.
struct ProgressScale {
    int maximum = 1;     // 1 .. 60000
    int scaleCount = 0;  // how many divisions by 1000 that took
};

ProgressScale ScaleForSize(std::int64_t size);

// The bar's position for a byte count, kept within 0 and the maximum.
int ProgressPosition(std::int64_t count, int scaleCount, int maximum);

// The percentage text's number for a position.
int ProgressPercent(int position, int maximum);

}  // namespace app
