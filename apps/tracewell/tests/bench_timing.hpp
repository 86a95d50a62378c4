// SPDX-License-Identifier: GPL-3.0-or-later
// The wall-clock timing of the plotter's redraw benchmarks: a steady clock,
// the seconds between two of its points, and the best and median of a run
// of timings. Depends on the standard library only.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace kestrel::tracewell::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Times {
    double best, median;
};

// The best and the median of the timings (at least one).
inline Times summary(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return {t.front(), t[t.size() / 2]};
}

}  // namespace kestrel::tracewell::bench
