#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace transfer {

// The speed and the time left of the file being sent, for the status bar.
// It is fed samples when the window shows the progress (a few times a
// second), never per chunk, so it costs the transfer nothing. The speed is
// smoothed over the last few seconds so that one slow moment does not make
// the time left jump.
class TransferRate {
public:
    // A file of `size` bytes starts at byte `from` (a resumed file) at `nowMs`.
    void Start(std::int64_t size, std::int64_t from, std::int64_t nowMs);
    // `sent` bytes of the file are out at `nowMs` (a monotonic clock).
    void Sample(std::int64_t sent, std::int64_t nowMs);
    // "2.4 MB/s, 1:05 left"; empty until a speed is known (the first half
    // second) and once no file is being sent.
    std::string Text() const;
    // The same as numbers: nothing until a speed is known; the time left
    // only while the speed is at least a byte a second.
    std::optional<double> BytesPerSecond() const;
    std::optional<std::int64_t> SecondsLeft() const;
    void Stop() { running_ = false; }

    // "850 B", "12.5 kB", "2.4 MB", "1.07 GB" (decimal units, as the file sizes).
    static std::string BytesText(double bytes);
    // BytesText per second: "850 B/s", "12.5 kB/s", "2.4 MB/s".
    static std::string SpeedText(double bytesPerSecond);
    // "0:42", "12:05", "1:02:03".
    static std::string DurationText(std::int64_t seconds);

private:
    bool running_ = false;
    std::int64_t size_ = 0;
    std::int64_t lastBytes_ = 0;
    std::int64_t lastMs_ = 0;
    std::int64_t startMs_ = 0;
    double bytesPerSecond_ = -1;  // -1: not known yet
};

}  // namespace transfer
