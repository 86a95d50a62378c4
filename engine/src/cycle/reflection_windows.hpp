// SPDX-License-Identifier: GPL-3.0-or-later
// What the ordering of the reflections of each point and the Bragg
// R-factors share: the pattern's reflection total, the point index of an
// abscissa and the view of a pattern's point column. Private to the
// engine's cycle sources. Depends on the engine's job and arrays.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>  // for std::as_const

#include "kestrel/core/maths.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/reflections/records.hpp"

namespace kestrel::engine::cycle_detail {

// The reflections of pattern p (1-based), all phases, cut to the room of the
// reflection arrays (a count from a file never reaches beyond them).
inline int Pattern_Reflection_Total(const Engine_Job& job, int p) {
    const auto& counts = job.state.r.reflections.Phase_Reflection_Count[static_cast<std::size_t>(p - 1)];
    std::int64_t n = 0;
    for (int ph = 1; ph <= std::clamp(job.state.r.run.Nph, 0, NPHT); ++ph)
        n += std::max(0, counts[static_cast<std::size_t>(ph - 1)]);
    const auto& a = job.arrays;
    std::int64_t room = a.IREFS.allocated && p <= a.IREFS.columns() ? a.IREFS.extent[0] : 0;
    if (a.REFS.allocated) room = std::min<std::int64_t>(room, a.REFS.extent[0]);
    else room = 0;
    return static_cast<int>(std::min(n, room));
}

// One pattern's column of a per-point array, point k (1-based) at [k - 1];
// empty when the array is not allocated for the pattern.
template <class T>
std::span<T> Point_Column(Engine_Array<T>& a, int p) {
    if (!a.allocated || p > a.columns()) return {};
    return std::span<T>(a.column(p - 1), static_cast<std::size_t>(a.column_size()));
}
template <class T>
std::span<const T> Point_Column(const Engine_Array<T>& a, int p) {
    if (!a.allocated || p > a.columns()) return {};
    return std::span<const T>(a.column(p - 1), static_cast<std::size_t>(a.column_size()));
}

// The point (1-based) of abscissa t: with equal steps the nearest point,
// int((t - Thmin) / Step + 1.5), truncated toward zero (a tie goes up);
// otherwise the last point whose abscissa is below t by bisection (1 at or
// below the first abscissa, npts at or beyond the last). The result of the
// equal-step rule is not cut to the points; the callers cut it.
struct Point_Index {
    bool equal_steps = true;
    float thmin = 0.0f, step = 1.0f;
    std::span<const float> txv;
    int npts = 0;

    int operator()(float t) const {
        if (equal_steps) {
            const double v = (static_cast<double>(t) - thmin) / step + 1.5;
            if (!std::isfinite(v)) return v > 0 ? npts + 1 : 0;
            return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
        }
        if (npts < 1) return 1;
        return core::Bisect_Locate_R(core::VecView<const float>(txv.data(), npts), npts, t) + 1;
    }
};

inline Point_Index Point_Index_Of(const Engine_Job& job, int p, int npts) {
    const Pattern_Control& pc = job.state.r.pattern[static_cast<std::size_t>(p - 1)];
    Point_Index ix;
    ix.equal_steps = pc.Constant_Step == 1 && pc.Step != 0.0f;
    ix.thmin = pc.Thmin;
    ix.step = pc.Step;
    ix.txv = Point_Column(job.arrays.TXV, p);
    ix.npts = std::clamp<int>(npts, 0, static_cast<int>(ix.txv.size()));
    return ix;
}

}  // namespace kestrel::engine::cycle_detail
