#pragma once

// Wall and CPU time of one part of a benchmark driver's run, so that the
// benchmark can tell the upload from the start-up of the process around it.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace bench {

// CPU seconds of this process so far, user and system.
inline double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class RunClock {
public:
    RunClock() : cpu_(CpuSeconds()), wall_(std::chrono::steady_clock::now()) {}
    double WallSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    }
    double CpuSecondsSpent() const { return CpuSeconds() - cpu_; }
    // Prints "run wall=S cpu=S" on standard output.
    void Print() const { std::printf("run wall=%.4f cpu=%.4f\n", WallSeconds(), CpuSecondsSpent()); }

private:
    double cpu_;
    std::chrono::steady_clock::time_point wall_;
};

}  // namespace bench
