// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's benchmarks' timing: seconds between two clock readings and
// the median of repeated runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace kestrel::ctlcraft::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

inline double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace kestrel::ctlcraft::bench
