// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers of the Laue routines: the entry of a spot's unique
// reflection in KR (a point array: a slot beyond its rows has none).
#pragma once

#include <cstdint>

#include "intensity_common.hpp"

namespace kestrel::engine::laue_detail {

// KR of slot j (1-based) of pattern n; 0 when the array does not reach it.
inline int kr(const Engine_Job& job, int j, int n) {
    const auto& k = job.arrays.KR;
    if (!k.allocated || j < 1 || j > k.extent[0] || n < 1 || n > k.columns()) return 0;
    return static_cast<int>(Reflection_At(k, j - 1, n - 1));
}
// Sets it; false when the array does not reach the slot.
inline bool set_kr(Engine_Job& job, int j, int n, int value) {
    auto& k = job.arrays.KR;
    if (!k.allocated || j < 1 || j > k.extent[0] || n < 1 || n > k.columns()) return false;
    Reflection_At(k, j - 1, n - 1) = static_cast<std::int64_t>(value);
    return true;
}

}  // namespace kestrel::engine::laue_detail
