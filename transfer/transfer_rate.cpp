/*
 * Turns byte counts and clock readings into a smoothed speed and a time left. Start sets the
 * baseline, each accepted Sample moves it forward, and the readers work from the last accepted
 * sample, not from the clock. A negative speed means not known yet. Stop only clears the running
 * flag; samples are then ignored and Text is empty until the next Start.
 */
#include "transfer/transfer_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace transfer {
namespace {

// Samples closer together than this say nothing about the speed.
constexpr std::int64_t kShortestSampleMs = 500;
// How many milliseconds of history the smoothed speed mostly reflects.
constexpr double kSmoothingMs = 3000.0;

}  // namespace

void TransferRate::Start(std::int64_t size, std::int64_t from, std::int64_t nowMs) {
    running_ = true;
    size_ = size;
    lastBytes_ = from;
    lastMs_ = nowMs;
    startMs_ = nowMs;
    bytesPerSecond_ = -1;
}

void TransferRate::Sample(std::int64_t sent, std::int64_t nowMs) {
    if (!running_) return;
    const std::int64_t elapsed = nowMs - lastMs_;
    // The baseline stays put here, so short gaps add up: of samples 250 ms apart, every second one
    // counts.
    if (elapsed < kShortestSampleMs) return;
    // A count that went backwards gives 0, since a negative speed would read as unknown.
    const double recent = static_cast<double>(std::max<std::int64_t>(0, sent - lastBytes_)) * 1000.0 / elapsed;
    // The first speed is the plain average; later ones lean on the past.
    const double weight = bytesPerSecond_ < 0 ? 1.0 : std::min(1.0, elapsed / kSmoothingMs);
    // At 1000 B/s, a recent 4000 B/s over 500 ms has weight 1/6 and gives 1500 B/s; after 3 s or
    // more the recent speed replaces the old one.
    bytesPerSecond_ = bytesPerSecond_ < 0 ? recent : bytesPerSecond_ + (recent - bytesPerSecond_) * weight;
    lastBytes_ = sent;
    lastMs_ = nowMs;
}

std::string TransferRate::Text() const {
    const std::optional<double> speed = BytesPerSecond();
    if (!speed) return {};
    const std::optional<std::int64_t> left = SecondsLeft();
    return left ? SpeedText(*speed) + ", " + DurationText(*left) + " left" : SpeedText(*speed);
}

std::optional<double> TransferRate::BytesPerSecond() const {
    if (!running_ || bytesPerSecond_ < 0) return std::nullopt;
    return bytesPerSecond_;
}

std::optional<std::int64_t> TransferRate::SecondsLeft() const {
    // This also keeps a speed of 0, from a stalled transfer, out of the division below.
    if (!running_ || bytesPerSecond_ < 1.0) return std::nullopt;
    const double left = static_cast<double>(std::max<std::int64_t>(0, size_ - lastBytes_)) / bytesPerSecond_;
    // Rounded up, so 0 appears only when no bytes are left.
    return static_cast<std::int64_t>(std::ceil(left));
}

std::string TransferRate::BytesText(double bytes) {
    char text[32];
    if (bytes < 1000.0)
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    else if (bytes < 1e6)
        std::snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
    else if (bytes < 1e9)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    else
        std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
    return text;
}

std::string TransferRate::SpeedText(double bytesPerSecond) {
    return BytesText(bytesPerSecond) + "/s";
}

std::string TransferRate::DurationText(std::int64_t seconds) {
    const long long hours = seconds / 3600;
    const int minutes = static_cast<int>(seconds / 60 % 60);
    const int rest = static_cast<int>(seconds % 60);
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02d:%02d", hours, minutes, rest);
    else
        std::snprintf(text, sizeof text, "%d:%02d", minutes, rest);
    return text;
}

}  // namespace transfer
