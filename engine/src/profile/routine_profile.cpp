// SPDX-License-Identifier: GPL-3.0-or-later
// One point of a routine-mode pattern (calculation modes 1 and 5): the Bragg
// intensity of the reflections that reach it by profile code 5 (pseudo-Voigt),
// 7 (TCH pseudo-Voigt with axial divergence) or 12 (pseudo-Voigt with axial
// divergence), and the point's derivative vector.
//
// Each parameter's derivative is its row entry (I times the derivative of the
// peak quantity it moves) times K times the logarithmic derivative of the
// peak (profile times asymmetry factor) with respect to that quantity. For
// the axial shapes the slopes with respect to the position and the width are
// the library's own derivatives: the shapes give no Dlog_Dx, and a slope of 0
// would leave the position and width columns of a symmetric peak with only
// their normalisation, a singular matrix. For code 7 the dependence of eta
// on q = HL/H is added as its own term for X, Y and the Gaussian widths.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cw_rows.hpp"
#include "kestrel/crystal/peak_fcj.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/calc_modes.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/job/state.hpp"
#include "routine_point_sums.hpp"

namespace kestrel::engine {

using namespace calc_mode_detail;

float Profile_Value_Routine(CW_Thread_Context& ctx, int pattern, int code, float x2) {
    Peak_Context& pk = ctx.Peak;
    pk.Dlog_Dx = 0.0f;
    const float eta = ctx.Shapes.Eta_Shape[static_cast<std::size_t>(pattern - 1)][static_cast<std::size_t>(pk.Phase_Index - 1)];
    switch (code) {
        case Npr_PVoigt: {
            const float v = PVoigt_Value(eta, x2);
            if (v != 0.0f) pk.Dlog_Dx = PVoigt_Slope(eta, x2) / v;
            return v / pk.Fwhm;
        }
        case Npr_TCH_PVoigt:
        case Npr_PVoigt_Axial: {
            float value = 0.0f;
            if (pk.Asym_Cache)
                crystal::PseudoVoigt_Asym_Derivs(eta, pk.Fwhm, pk.Asym_SL, pk.Asym_DL, pk.Point_Pos, pk.Peak_Pos,
                                                 pk.dF_dPos, pk.dF_dFwhm, pk.dF_dEta, pk.dF_dSL, pk.dF_dDL, value,
                                                 pk.Asym_Flag, pk.Asym_Pair_Flag, *pk.Asym_Cache);
            else
                crystal::PseudoVoigt_Asym_Derivs(eta, pk.Fwhm, pk.Asym_SL, pk.Asym_DL, pk.Point_Pos, pk.Peak_Pos,
                                                 pk.dF_dPos, pk.dF_dFwhm, pk.dF_dEta, pk.dF_dSL, pk.dF_dDL, value,
                                                 pk.Asym_Flag, pk.Asym_Pair_Flag);
            return value;
        }
        default: Stop_Warning_Box(" Illegal profile function request", 0); return 0.0f;
    }
}

float Profile_Shape_Routine(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                            const CW_Reflection_Rows& rows, int i, float x, int first, int last,
                            std::span<float> deriv) {
    const auto& a = job.arrays;
    const int n0 = setup.Pattern - 1, npar = setup.Npar;
    const bool derivs = setup.Derivatives && !deriv.empty();
    if (derivs) std::fill(deriv.begin(), deriv.begin() + npar, 0.0f);
    Peak_Context& pk = ctx.Peak;
    pk.Point_Pos = x;
    float S = 0.0f;
    const auto& pc = *setup.Control;
    const float wdt2 = pc.Wdt * pc.Wdt;
    std::array<float, CWK_Kind_Count> f{};
    std::uint32_t used = 0;
    using namespace phase_slot;

    for (int k = first; first != 0 && k <= last; ++k) {
        const int slot = k - 1, ri = slot - rows.First;
        Reflection_Code code;
        const CW_Phase_Setup* phase_setup = row_phase(setup, a, slot, n0, code);
        if (!phase_setup) continue;
        const CW_Phase_Setup& ph = *phase_setup;
        const int npr = ph.Npr;
        // The set-up refuses other codes before the walk (Check_Calc_Mode_Pattern).
        if (npr != Npr_PVoigt && npr != Npr_TCH_PVoigt && npr != Npr_PVoigt_Axial) continue;
        const int p = code.phase;
        const float* P = ph.Par;
        auto par = [P](int s) { return P[s - 1]; };
        pk.Phase_Index = p;
        if (!ctx.Asym_Caches.empty())
            pk.Asym_Cache = &ctx.Asym_Caches[static_cast<std::size_t>(slot) % ctx.Asym_Caches.size()];
        const CW_Peak_Terms& pt = rows.Terms[static_cast<std::size_t>(ri)];
        const float H = REFS_at(a.REFS, slot, Refs_Fwhm, n0);
        const float pos0 = REFS_at(a.REFS, slot, Refs_Position, n0);
        pk.Asym_Flag = pc.AsyLim >= pos0;
        pk.Asym_Pair_Flag = false;
        pk.Fwhm = H;
        pk.Peak_Pos = pt.Peak_Pos;
        pk.Delta = x - pk.Peak_Pos;
        const float x2 = pk.Delta * pk.Delta / (H * H);
        if (!(x2 <= wdt2)) continue;  // beyond the range, or no width
        ctx.Shapes.Eta_Shape[static_cast<std::size_t>(n0)][static_cast<std::size_t>(p - 1)] = pt.Eta;
        pk.Asym_SL = Reflection_At(a.SL_I, slot, n0) + par(S_L);
        pk.Asym_DL = Reflection_At(a.DL_I, slot, n0) + par(D_L);
        const float t = rows.Tann[static_cast<std::size_t>(ri)];
        const float t2 = rows.Tann2[static_cast<std::size_t>(ri)];
        const float z = pk.Delta / H;
        const Asymmetry as = asymmetry_at(pk.Asym_Flag, z, P, t, t2);
        const float omega = Profile_Value_Routine(ctx, setup.Pattern, npr, x2);
        const float R3 = REFS_at(a.REFS, slot, Refs_Intensity, n0);
        const float scale = par(Scale);
        const float K = R3 * omega * as.a * scale;
        const float I = Reflection_At(a.FF, slot, n0) * Reflection_At(a.CORR, slot, n0);
        S += I * K;
        if (!derivs) continue;

        const float dla_pos = as.clamped ? 0.0f : as.Ap / (as.a * H);
        const float dla_H = as.clamped ? 0.0f : as.Ap * z / (as.a * H);
        f.fill(0.0f);
        f[CWK_Intensity] = 1.0f;
        asymmetry_factors(as, pk.Asym_Flag, f);
        const float HG = Reflection_At(a.HALFG, slot, n0);
        float eta_G = 0.0f;  // the eta term of code 7
        if (npr == Npr_PVoigt) {
            const float D = pk.Dlog_Dx;
            const float pd = 2.0f * D * pk.Delta / (H * H) + dla_pos;
            f[CWK_Metric] = 0.5f * pd;
            f[CWK_Position] = pd;
            f[CWK_UVW] = f[CWK_UVW2] = f[CWK_GauSiz] = (2.0f * D * x2 - 1.0f) / (2.0f * H * H) + dla_H / (2.0f * H);
            if (omega != 0.0f) f[CWK_Shape1] = f[CWK_X] = PVoigt_Eta_Deriv(x2) / (H * omega);
        } else if (omega > 1.0e-10f) {
            const float pd = pk.dF_dPos / omega + dla_pos;
            const float dlH = pk.dF_dFwhm / omega + dla_H;  // d ln(peak) / dH
            f[CWK_Metric] = 0.5f * pd;
            f[CWK_Position] = pd;
            if (pk.Asym_Flag) {
                f[CWK_Slot41] = pk.dF_dSL / omega;
                f[CWK_Slot42] = pk.dF_dDL / omega;
            }
            if (npr == Npr_PVoigt_Axial) {
                f[CWK_UVW] = f[CWK_UVW2] = f[CWK_GauSiz] = dlH / (2.0f * H);
                f[CWK_Shape1] = f[CWK_X] = pk.dF_dEta / omega;
            } else {
                // The row holds I dH/dHG (d HG^2 / d parameter) and twice
                // I dH/dX, I dH/dY.
                // (none for a width fixed at its bound, as in the general routine)
                f[CWK_UVW] = f[CWK_UVW2] = f[CWK_GauSiz] = Gaussian_Width_Has_Slope(HG) ? dlH / (2.0f * HG) : 0.0f;
                f[CWK_X] = f[CWK_Y] = 0.5f * dlH;
                float Hq = H, q = Reflection_At(a.HALFL, slot, n0) / H, deta_dq = 0.0f;
                TCH_pVoigt_With_Derivs(2, HG, Reflection_At(a.HALFL, slot, n0), Hq, q, nullptr, nullptr, nullptr,
                                       &deta_dq);
                eta_G = as.a * R3 * scale * pk.dF_dEta * deta_dq / H;
            }
        }
        float* acc = phase_sums(ctx, p - 1, npar, used);
        const float* row = rows.Dersto.data() + static_cast<std::size_t>(ri) * npar;
        add_row(ph, acc, row, K, f, npar);
        if (npr == Npr_TCH_PVoigt && eta_G != 0.0f) {
            // eta follows q = HL/H: dq = (dHL - q dH)/H, with dH in the row
            // (twice I dH for X and Y) and dHL = t, 1/cos for X, Y.
            const float q = Reflection_At(a.HALFL, slot, n0) / H;
            const float secant = std::sqrt(1.0f + t * t);
            auto [x0, x1] = places_of(ph, CWK_X);
            for (int j = x0; j < x1; ++j) acc[j] -= (row[j] * q * 0.5f - t * I) * eta_G;
            auto [y0, y1] = places_of(ph, CWK_Y);
            for (int j = y0; j < y1; ++j) acc[j] -= (row[j] * q * 0.5f - secant * I) * eta_G;
            if (Gaussian_Width_Has_Slope(HG))
                for (CW_Derivative_Kind kd : {CWK_UVW, CWK_UVW2, CWK_GauSiz}) {
                    auto [u0, u1] = places_of(ph, kd);
                    for (int j = u0; j < u1; ++j) acc[j] -= row[j] * q / (2.0f * HG) * eta_G;
                }
        }
    }
    if (derivs) finish_point(job, setup, ctx, used, i, deriv);
    return S;
}

}  // namespace kestrel::engine
