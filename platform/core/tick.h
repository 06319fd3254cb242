#pragma once

#include <cstdint>

namespace platform {

// Milliseconds from a monotonic clock, wrapping at 32 bits like the system tick
// count: compare ticks by their unsigned difference, never by their order.
std::uint32_t GetTickCount();

}  // namespace platform
