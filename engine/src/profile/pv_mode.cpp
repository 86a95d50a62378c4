// SPDX-License-Identifier: GPL-3.0-or-later
// The pseudo-Voigt calculation modes (10, 11, 15) of a constant-wavelength
// pattern, in which every contributing phase has profile code 7: the general
// peak parameters taken as code 7 without phase shifts, and at every point
// one shape, the TCH pseudo-Voigt with axial divergence and its library
// derivatives, without profile-code dispatch.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cw_rows.hpp"
#include "kestrel/crystal/peak_fcj.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/calc_modes.hpp"
#include "kestrel/engine/job/state.hpp"
#include "routine_point_sums.hpp"

namespace kestrel::engine {

using namespace calc_mode_detail;

namespace {
constexpr float Deg = 57.2958f;
}

void Calc_Profile_PV_Mode(Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                          CW_Reflection_Rows& rows, int k, int& ierG, int& ierL, std::string& line) {
    // The set-up of the mode has every phase at code 7 and no phase shift
    // (a pattern whose phases carry phase shifts keeps the general routines).
    // The layer broadening of a phase with a layer axis is kept: the mode is
    // chosen by the program, not by the user, and leaving the term out would
    // silently change the widths the user's model gives.
    Peak_Params_CW(job, setup, ctx, rows, k, ierG, ierL, line);
}

void Prepare_PV_Mode_Peak_Terms(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                                CW_Reflection_Rows& rows, int k) {
    (void)ctx;
    const auto& a = job.arrays;
    const int n0 = setup.Pattern - 1, slot = k - 1, ri = slot - rows.First;
    CW_Peak_Terms& pt = rows.Terms[static_cast<std::size_t>(ri)];
    pt = CW_Peak_Terms{};
    Reflection_Code code;
    if (!row_phase(setup, a, slot, n0, code)) return;
    const float pos0 = REFS_at(a.REFS, slot, Refs_Position, n0);
    const auto& glb = setup.Params->Glb_Value;
    float c, s;
    if (setup.Displacement_Geometry) {
        c = std::cos(pos0 / Deg);
        s = std::sin(pos0 / Deg);
    } else {
        c = std::cos(pos0 / 2.0f / Deg);
        s = std::sin(pos0 / Deg);
    }
    pt.Peak_Pos = glb[pattern_slot::Zero - 1] + pos0 + glb[pattern_slot::SySin - 1] * s + glb[pattern_slot::SyCos - 1] * c;
    pt.Eta = Reflection_At(a.GAM, slot, n0);
    TCH_Derivatives(Reflection_At(a.HALFG, slot, n0), Reflection_At(a.HALFL, slot, n0),
                    REFS_at(a.REFS, slot, Refs_Fwhm, n0), pt.dH_dHG, pt.dH_dHL, pt.dEta_dHG, pt.dEta_dHL);
}

float Profile_Shape_PV_Mode(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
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
        const int p = code.phase;
        const float* P = ph.Par;
        auto par = [P](int s) { return P[s - 1]; };
        pk.Phase_Index = p;
        if (!ctx.Asym_Caches.empty())
            pk.Asym_Cache = &ctx.Asym_Caches[static_cast<std::size_t>(slot) % ctx.Asym_Caches.size()];
        const bool special = a.SPEC_REF.allocated && (Reflection_At(a.SPEC_REF, slot, n0) & 1) != 0;
        const bool no_size_model = ph.Size_Model == 0 && ph.Str < 2;
        const CW_Peak_Terms& pt = rows.Terms[static_cast<std::size_t>(ri)];
        const float H = REFS_at(a.REFS, slot, Refs_Fwhm, n0);
        const float pos0 = REFS_at(a.REFS, slot, Refs_Position, n0);
        pk.Asym_Flag = pc.AsyLim >= pos0;
        pk.Fwhm = H;
        pk.Peak_Pos = pt.Peak_Pos;
        pk.Delta = x - pk.Peak_Pos;
        pk.Asym_DL = Reflection_At(a.DL_I, slot, n0) + par(D_L);
        pk.Asym_SL = Reflection_At(a.SL_I, slot, n0) + par(S_L);
        // A D/L below 1e-5 is taken as 0, in the half-sum form.
        pk.Asym_Pair_Flag = pk.Asym_DL < 1.0e-5f;
        if (pk.Asym_Pair_Flag) pk.Asym_DL = 0.0f;
        const float x2 = pk.Delta * pk.Delta / (H * H);
        if (!(x2 <= wdt2)) continue;
        const float t = rows.Tann[static_cast<std::size_t>(ri)];
        const float t2 = rows.Tann2[static_cast<std::size_t>(ri)];
        const float z = pk.Delta / H;
        const Asymmetry as = asymmetry_at(pk.Asym_Flag, z, P, t, t2);
        float omega = 0.0f;
        if (pk.Asym_Cache)
            crystal::PseudoVoigt_Asym_Derivs(pt.Eta, H, pk.Asym_SL, pk.Asym_DL, pk.Point_Pos, pk.Peak_Pos, pk.dF_dPos,
                                             pk.dF_dFwhm, pk.dF_dEta, pk.dF_dSL, pk.dF_dDL, omega, pk.Asym_Flag,
                                             pk.Asym_Pair_Flag, *pk.Asym_Cache);
        else
            crystal::PseudoVoigt_Asym_Derivs(pt.Eta, H, pk.Asym_SL, pk.Asym_DL, pk.Point_Pos, pk.Peak_Pos, pk.dF_dPos,
                                             pk.dF_dFwhm, pk.dF_dEta, pk.dF_dSL, pk.dF_dDL, omega, pk.Asym_Flag,
                                             pk.Asym_Pair_Flag);
        const float K = as.a * omega * par(Scale) * REFS_at(a.REFS, slot, Refs_Intensity, n0);
        S += K * Reflection_At(a.FF, slot, n0) * Reflection_At(a.CORR, slot, n0);
        if (!derivs || !(omega > 1.0e-10f)) continue;

        const float dla_pos = as.clamped ? 0.0f : as.Ap / (as.a * H);
        const float dla_H = as.clamped ? 0.0f : as.Ap * z / (as.a * H);
        f.fill(0.0f);
        f[CWK_Intensity] = 1.0f;
        asymmetry_factors(as, pk.Asym_Flag, f);
        const float pd = pk.dF_dPos / omega + dla_pos;
        f[CWK_Metric] = 0.5f * pd;
        f[CWK_Position] = pd;
        f[CWK_E2] = pd;
        if (pk.Asym_Flag) {
            f[CWK_Slot41] = pk.dF_dSL / omega;
            f[CWK_Slot42] = pk.dF_dDL / omega;
        }
        // H and eta through HG (d HG^2 in the row) and HL (d HL in the row).
        const float HG = Reflection_At(a.HALFG, slot, n0);
        const float dlH = pk.dF_dFwhm / omega + dla_H;
        const float deta = pk.dF_dEta / omega;
        // A width fixed at its bound has no slope (as in the general routine).
        const float o = Gaussian_Width_Has_Slope(HG) ? (deta * pt.dEta_dHG + dlH * pt.dH_dHG) / HG : 0.0f;
        const float lv = deta * pt.dEta_dHL + dlH * pt.dH_dHL;
        const float hss = rows.Hss[static_cast<std::size_t>(ri)];
        const float lS = hss > 0.0f ? lv / hss : 0.0f;
        const float xi = par(Strain_Xi);
        f[CWK_UVW] = f[CWK_UVW2] = f[CWK_GauSiz] = f[CWK_E0] = f[CWK_E3] = 0.5f * o;
        f[CWK_Strain] = xi * lS + o * t * (1.0f - xi) * (1.0f - xi);
        f[CWK_Xi] = (xi - 1.0f) * hss * o * t + lv;
        f[CWK_X] = lv * t;
        f[CWK_Y] = lv;
        f[CWK_Size] = no_size_model ? 0.0f : lv;
        f[CWK_E1] = f[CWK_E4] = lv;

        float* acc = phase_sums(ctx, p - 1, npar, used);
        const float* row = rows.Dersto.data() + static_cast<std::size_t>(ri) * npar;
        if (!special) {
            add_row(ph, acc, row, K, f, npar);
            continue;
        }
        // A special reflection's own five parameters take the factors of
        // what they move.
        ctx.Kind.assign(ph.Kind.begin(), ph.Kind.end());
        const int icod = Reflection_At(a.ICOD, slot, n0);
        if (icod >= 1 && icod + 4 <= MPAR)
            for (int e = 0; e < 5; ++e) {
                const int q = ph.Par_Number[icod - 1 + e];
                if (q >= 1 && q <= npar) ctx.Kind[static_cast<std::size_t>(q - 1)] = static_cast<std::uint8_t>(CWK_E0 + e);
            }
        const int* place = ph.Kind_Place.data();
        for (int q = 0; q < npar; ++q) {
            const int jq = place[q];
            acc[jq] += row[jq] * K * f[ctx.Kind[static_cast<std::size_t>(q)]];
        }
    }
    if (derivs) finish_point(job, setup, ctx, used, i, deriv);
    return S;
}

}  // namespace kestrel::engine
