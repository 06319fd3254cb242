#pragma once

// The command line's progress on a terminal: one line, rewritten in place,
// with the file, the bytes, the rate and the time left:
//
//     photo.jpg [2/5]  1.2 MB of 3.4 MB  35%  2.4 MB/s  0:05 left
//
// The formatter is pure; the writer puts its lines on a terminal.

#include "transfer/run_host.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace cli {

// The line for a terminal `width` columns wide: at most width - 1 columns (a
// character in the last column would wrap on some terminals), the file's name
// shortened in its middle ("long…name.bin") before anything else is cut.
// Columns are counted as characters of UTF-8.
std::string ProgressLine(const transfer::RunProgress& progress, int width);

// Writes progress lines to a terminal, each over the last one ("\r", the line,
// erase to the end of the line), five times a second at most: a line that
// comes sooner after the last one written is dropped, unless it names another
// file.
class ProgressWriter {
public:
    using Clock = std::chrono::steady_clock;
    explicit ProgressWriter(int fd) : fd_(fd) {}

    void Show(const transfer::RunProgress& progress, Clock::time_point now = Clock::now());
    // Erases the line, so that other output starts at the left; nothing when
    // no line shows.
    void Clear();

private:
    int fd_;
    bool showing_ = false;
    Clock::time_point last_{};
    int lastFile_ = 0;
};

}  // namespace cli
