// SPDX-License-Identifier: GPL-3.0-or-later
// What the point routines of the calculation modes share: the asymmetry
// factor of a reflection at a point with its slope, the sums of the point's
// derivatives per phase in the phase's kind order, and their transfer into
// the point's vector with the background derivatives.
// Depends on the constant-wavelength profile records.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"

namespace kestrel::engine::calc_mode_detail {

// a = 1 - (Asy1 Fa + Asy2 Fb)/tan(theta) - (Asy3 Fa + Asy4 Fb)/tan(2theta)
// = 1 - A(z) at z = Delta/H, with Ap = dA/dz, so that d ln a / d(position)
// = Ap/(a H) and d ln a / dH = Ap z/(a H); a is 1e-4 where the sum would
// make it non-positive (then without slope).
struct Asymmetry {
    float Fa = 0.0f, Fb = 0.0f, A = 0.0f, a = 1.0f, Ap = 0.0f;
    bool clamped = false;
};

inline Asymmetry asymmetry_at(bool flag, float z, const float* P, float t, float t2) noexcept {
    Asymmetry r;
    if (!flag) return r;
    auto par = [P](int s) { return P[s - 1]; };
    using namespace phase_slot;
    const float e = std::exp(-z * z);
    r.Fa = 2.0f * z * e;
    r.Fb = (4.0f * z * z - 3.0f) * r.Fa;
    r.A = (par(Asy1) * r.Fa + par(Asy2) * r.Fb) / t + (par(Asy3) * r.Fa + par(Asy4) * r.Fb) / t2;
    r.a = 1.0f - r.A;
    if (r.a <= 0.0f) {
        r.a = 1.0e-4f;
        r.clamped = true;
        return r;
    }
    const float dFa = 2.0f * e * (1.0f - 2.0f * z * z);
    const float dFb = dFa * (4.0f * z * z - 3.0f) + 8.0f * z * r.Fa;
    r.Ap = (par(Asy1) * dFa + par(Asy2) * dFb) / t + (par(Asy3) * dFa + par(Asy4) * dFb) / t2;
    return r;
}

// The derivative factors of the asymmetry parameters.
inline void asymmetry_factors(const Asymmetry& as, bool flag, std::array<float, CWK_Kind_Count>& f) noexcept {
    if (!flag || as.clamped) return;
    f[CWK_Asy1] = f[CWK_Asy3] = as.Fa / as.a;
    f[CWK_Asy2] = f[CWK_Asy4] = as.Fb / as.a;
}

// The phase's sums of the point, cleared on the phase's first reflection.
inline float* phase_sums(CW_Thread_Context& ctx, int p0, int npar, std::uint32_t& used) {
    std::vector<float>& acc = ctx.Phase_Sums[static_cast<std::size_t>(p0)];
    if (!(used & (1u << p0))) {
        std::fill(acc.begin(), acc.begin() + npar, 0.0f);
        used |= 1u << p0;
    }
    return acc.data();
}

// acc += row K f[kind] over the places of the phase (kinds contiguous).
inline void add_row(const CW_Phase_Setup& ph, float* acc, const float* row, float K,
                    const std::array<float, CWK_Kind_Count>& f, int npar) noexcept {
    const int j1 = ph.Kind_Start[CWK_Intensity + 1];
    for (int jq = 0; jq < j1; ++jq) acc[jq] += row[jq] * K;
    const std::uint8_t* kind = ph.Place_Kind.data();
    for (int jq = j1; jq < npar; ++jq) acc[jq] += row[jq] * K * f[kind[jq]];
}

// The places of kind k of the phase.
inline std::pair<int, int> places_of(const CW_Phase_Setup& ph, CW_Derivative_Kind k) noexcept {
    return {ph.Kind_Start[static_cast<std::size_t>(k)], ph.Kind_Start[static_cast<std::size_t>(k) + 1]};
}

// The phases' sums into the point's vector, then the background terms.
inline void finish_point(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                         std::uint32_t used, int i, std::span<float> deriv) {
    const int npar = setup.Npar;
    for (int p0 = 0; p0 < NPHT; ++p0) {
        if (!(used & (1u << p0))) continue;
        const CW_Phase_Setup& ph = setup.Phases[static_cast<std::size_t>(p0)];
        const float* acc = ctx.Phase_Sums[static_cast<std::size_t>(p0)].data();
        const int* order = ph.Kind_Order.data();
        float* dv = deriv.data();
        for (int jq = 0; jq < npar; ++jq) dv[order[jq]] += acc[jq];
    }
    if (!ctx.Background)
        ctx.Background.emplace(Background_Points_Of(job, setup.Pattern, setup.Control->Constant_Step != 0));
    Background_Derivatives(*ctx.Background, setup.Background, ctx.Cursor, i,
                           deriv.subspan(0, static_cast<std::size_t>(npar)));
}

}  // namespace kestrel::engine::calc_mode_detail
