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
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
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


// The abscissa step at point k (1-based) of the first npts abscissae: to the
// next point, and at the last point the step before it (the points give no
// abscissa beyond the last); step when there is a single point.
inline float Point_Step(std::span<const float> txv, int npts, int k, float step) {
    if (k < npts) return txv[static_cast<std::size_t>(k)] - txv[static_cast<std::size_t>(k - 1)];
    if (npts >= 2) return txv[static_cast<std::size_t>(npts - 1)] - txv[static_cast<std::size_t>(npts - 2)];
    return step;
}

// The window of one reflection and what its profile needs at a point: the
// FWHM w (wr on the right of a split pseudo-Voigt), nominal position x0,
// d-spacing, observed position x, extents left and right of x, tan(theta)
// and tan(2 theta) of the asymmetry, which acts on 2theta patterns below
// AsyLim only (other kinds have no theta).
struct Reflection_Peak {
    float w = 0.0f, wr = 0.0f, x0 = 0.0f, d = 0.0f, x = 0.0f, left = 0.0f, right = 0.0f;
    float tn = 0.0f, tn2 = 0.0f;
    bool asym = false;
};

// Whether the window of a reflection at x, widened on each side by its
// extent times the pattern's margin factor, reaches an excluded region.
inline bool Reaches_Excluded_Region(const Pattern_Control& pc, float x, float left, float right) {
    const float m = pc.Excl_Margin_Factor;
    for (int r = 0; r < std::clamp(pc.Nex, 0, IEXCL); ++r)
        if (pc.Excl_Low[static_cast<std::size_t>(r)] - left * m <= x && x <= pc.Excl_High[static_cast<std::size_t>(r)] + right * m)
            return true;
    return false;
}

inline constexpr float Shift_Deg = 57.2958f;     // the shift's degrees per radian
inline constexpr float Shape_Deg = 57.29578f;    // the asymmetry's and the shapes' degrees per radian
inline constexpr float Ln4 = 1.3862944f;

// The window of reflection slot s0 (0-based) of phase ph in pattern p (both
// 1-based), with the phase's shape values for it set in the shape tables
// and in pk. The position has the pattern's and the phase's zero and the
// angle-dependent shifts (time of flight: Dtt2 d^2 and the resolution
// file's zero; Npr 10 its own position). The shape tables are the job's,
// or those given (a thread's own copy).
inline Reflection_Peak Prepare_Reflection_Peak(Engine_Job& job, int p, int ph, int s0, Peak_Context& pk,
                                               Peak_Shape_Tables& shapes) {
    Engine_State& st = job.state;
    const auto& a = job.arrays;
    const int n0 = p - 1, f0 = ph - 1;
    const Pattern_Control& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const int npr = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(f0)].Npr;
    auto par = [&](int slot) { return Phase_Param(st, n0, f0, slot); };
    const auto& glb = st.r.pattern_params[static_cast<std::size_t>(n0)].Glb_Value;
    const float z = glb[pattern_slot::Zero - 1], sycos = glb[pattern_slot::SyCos - 1],
                sysin = glb[pattern_slot::SySin - 1];
    // The displacement geometry of the profile takes cos(2theta) for the
    // SyCos shift.
    const bool cos2 = pc.Job == 1 || pc.Job == 3 || pc.Ilo == 3 || pc.Ilo == -2;
    pk.Phase_Index = ph;
    Reflection_Peak r;
    r.w = REFS_at(a.REFS, s0, Refs_Fwhm, n0);
    r.x0 = REFS_at(a.REFS, s0, Refs_Position, n0);
    r.d = REFS_at(a.REFS, s0, Refs_D, n0);
    r.left = r.right = pc.Wdt * r.w;
    r.wr = r.w;
    r.asym = pc.Uni == 0 && r.x0 <= pc.AsyLim;
    if (npr == Npr_Split_PVoigt) {
        r.wr = Reflection_At(a.HALFL, s0, n0);
        r.right = pc.Wdt * r.wr;
    }
    float s = 0.0f;
    bool own_position = false;
    switch (pc.Uni) {
    case 0: {
        const float theta = r.x0 / 2.0f / Shift_Deg;
        const float c = cos2 ? std::cos(2.0f * theta) : std::cos(theta);
        s = par(phase_slot::Zero_ph) + (sysin + par(phase_slot::SySin_ph)) * std::sin(2.0f * theta) +
            (sycos + par(phase_slot::SyCos_ph)) * c;
        break;
    }
    case 1: {
        r.asym = false;
        if (npr != Npr_TCH_PVoigt) {
            const float al = REFS_at(a.REFS, s0, Refs_Alpha, n0), be = REFS_at(a.REFS, s0, Refs_Beta, n0);
            r.left = pc.Wdt * (r.w + (al != 0.0f ? Ln4 / al : 0.0f));
            r.right = pc.Wdt * (r.w + (be != 0.0f ? Ln4 / be : 0.0f));
        }
        s = pc.Dtt2_Total * r.d * r.d + st.r.irf.pattern[static_cast<std::size_t>(n0)].Zero_i;
        own_position = npr == Npr_Tof_Crossover;
        break;
    }
    case 2:
        r.asym = false;
        s = r.d != 0.0f ? pc.Dtt2_Total / (r.d * r.d) : 0.0f;
        break;
    default: break;
    }
    r.x = own_position ? r.x0 : r.x0 + z + s;

    const std::size_t kp = static_cast<std::size_t>(n0), pp = static_cast<std::size_t>(f0);
    const float x0 = r.x0, w = r.w;
    if (pc.Uni == 0) {
        r.tn = std::tan(x0 / 2.0f / Shape_Deg);
        r.tn2 = std::tan(x0 / Shape_Deg);
    }
    if (npr == Npr_Split_PVoigt) shapes.Eta_Right[kp][pp] = par(phase_slot::Xr) * x0 + par(phase_slot::Etar0);
    if (npr == Npr_TCH_PVoigt || npr == Npr_PVoigt_Axial) {
        pk.Asym_SL = par(phase_slot::S_L) + Reflection_At(a.SL_I, s0, n0);
        pk.Asym_DL = par(phase_slot::D_L) + Reflection_At(a.DL_I, s0, n0);
    }
    if (npr == Npr_PVoigt || npr == Npr_Split_PVoigt || npr == Npr_PVoigt_Axial)
        shapes.Eta_Shape[kp][pp] = par(phase_slot::X) * x0 + par(phase_slot::Shape1) + par(phase_slot::Strain_Xi) * w;
    if (npr == Npr_Pearson_VII) {
        shapes.Eta_Shape[kp][pp] = par(phase_slot::Shape1) + 100.0f * par(phase_slot::X) / x0 +
                                   10000.0f * par(phase_slot::Y) / (x0 * x0);
        Pearson_VII_Norm(pk, shapes, p);  // an exponent below 0.6 stops the run
    }
    if (npr == Npr_TCH_PVoigt) shapes.Eta_Shape[kp][pp] = Reflection_At(a.GAM, s0, n0);
    if (npr == Npr_Tripled_PVoigt && pc.Uni == 0) {
        shapes.Eta_Shape[kp][pp] = par(phase_slot::Shape1);
        pk.Tri_X = par(phase_slot::X);
        pk.Tri_Y = par(phase_slot::D_L) * r.tn + par(phase_slot::Y);
        pk.Tri_Split = par(phase_slot::S_L) * Shape_Deg * r.tn;
    }
    if (pc.Uni == 1) {
        pk.Tof_Fwhm_G = w;
        pk.Tof_Dspacing = r.d;
        pk.Tof_Eta = Reflection_At(a.GAM, s0, n0);
        pk.Tof_Alpha = REFS_at(a.REFS, s0, Refs_Alpha, n0);
        pk.Tof_Beta = REFS_at(a.REFS, s0, Refs_Beta, n0);
    }
    pk.Fwhm = w;
    pk.Fwhm_Right = r.wr;
    pk.Peak_Pos = r.x;
    pk.Asym_Flag = r.asym;
    return r;
}

// The profile of the reflection at abscissa t, u = ((t - x)/width)^2 with
// the width of its side, times the Berar-Baldinozzi asymmetry factor when
// the reflection has it (1e-4 where the factor is not positive). The step
// width is the caller's. The shape tables are those the window was
// prepared in.
inline float Reflection_Peak_Value(Engine_Job& job, int p, int ph, const Reflection_Peak& r, Peak_Context& pk,
                                   float t, float u, const Peak_Shape_Tables& shapes) {
    Engine_State& st = job.state;
    const int n0 = p - 1, f0 = ph - 1;
    const int npr = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(f0)].Npr;
    const float dx = t - r.x;
    pk.Delta = dx;
    pk.Point_Pos = t;
    float P = Profile_Function(pk, shapes, st, p, npr, u, r.x);
    if (r.asym) {
        auto par = [&](int slot) { return Phase_Param(st, n0, f0, slot); };
        const float zz = dx / r.w;
        const float Fa = 2.0f * zz * std::exp(-zz * zz);
        const float Fb = (4.0f * zz * zz - 3.0f) * Fa;
        float A = 1.0f - (par(phase_slot::Asy1) * Fa + par(phase_slot::Asy2) * Fb) / r.tn -
                  (par(phase_slot::Asy3) * Fa + par(phase_slot::Asy4) * Fb) / r.tn2;
        if (A <= 0.0f) A = 1.0e-4f;
        P *= A;
    }
    return P;
}

inline Reflection_Peak Prepare_Reflection_Peak(Engine_Job& job, int p, int ph, int s0, Peak_Context& pk) {
    return Prepare_Reflection_Peak(job, p, ph, s0, pk, job.state.r.reflections.Shapes);
}
inline float Reflection_Peak_Value(Engine_Job& job, int p, int ph, const Reflection_Peak& r, Peak_Context& pk,
                                   float t, float u) {
    return Reflection_Peak_Value(job, p, ph, r, pk, t, u, job.state.r.reflections.Shapes);
}

}  // namespace kestrel::engine::cycle_detail
