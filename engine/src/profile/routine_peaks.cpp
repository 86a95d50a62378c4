// SPDX-License-Identifier: GPL-3.0-or-later
// Peak parameters of one reflection of a routine-mode pattern (calculation
// modes 1 and 5): the general constant-wavelength peak parameters cut down to
// what plain crystal phases of profile codes 5, 7 and 12 need. Single
// precision, in the order of the formulas.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "cw_rows.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/calc_modes.hpp"
#include "kestrel/engine/profile/routine_mode.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {
namespace {

constexpr float Two_Deg = 114.59155f;  // radians of theta to degrees of 2theta
constexpr float Deg = 57.2958f;

// Parameter numbers count from 1, and a number outside 1 to npar is ignored. Adding instead of
// assigning lets several slots share one parameter number and sum their contributions.
void add(float* d, int npar, int q, float v) noexcept {
    if (q >= 1 && q <= npar) d[q - 1] += v;
}

}  // namespace

// Stores position, widths, F^2 and correction of reflection k, then a row of derivatives that
// Profile_Shape_Routine later multiplies by its point factors. Prepare_Routine_Peak_Terms reads
// the stored values, so this must run first.
void Calc_Profile_Routine(Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                          CW_Reflection_Rows& rows, int k, int& ierG, int& ierL, std::string& line) {
    auto& a = job.arrays;
    const auto& st = job.state;
    const int n0 = setup.Pattern - 1, slot = k - 1;
    const int npar = setup.Npar;
    // Rows count from rows.First while the job arrays use the slot: with First = 10, k = 11 gives
    // slot 10 and row 0.
    const int ri = slot - rows.First;
    float* d = ctx.Deriv.data();
    // The scratch vector must start at zero, since the terms below are added to it and would
    // otherwise pile onto those of the previous reflection.
    std::fill(ctx.Deriv.begin(), ctx.Deriv.end(), 0.0f);
    float* row = npar > 0 ? rows.Dersto.data() + static_cast<std::size_t>(ri) * npar : nullptr;
    // Set before the early returns, so a reflection without a phase or out of range is also
    // marked.
    rows.Computed[static_cast<std::size_t>(ri)] = 1;
    // A reflection that is not computed keeps no other reflection's terms.
    auto clear_row = [&]() {
        if (row) std::fill(row, row + npar, 0.0f);
        rows.Tann[static_cast<std::size_t>(ri)] = 0.0f;
        rows.Tann2[static_cast<std::size_t>(ri)] = 0.0f;
        rows.Hss[static_cast<std::size_t>(ri)] = 0.0f;
    };

    Reflection_Code code;
    const CW_Phase_Setup* phase_setup = row_phase(setup, a, slot, n0, code);
    if (!phase_setup) {
        clear_row();
        return;
    }
    const int p = code.phase, w = code.wavelength;
    const CW_Phase_Setup& ph = *phase_setup;
    const float* P = ph.Par;
    const int* N = ph.Par_Number;
    auto par = [P](int s) { return P[s - 1]; };
    auto num = [N](int s) { return N[s - 1]; };
    const auto& pc = *setup.Control;
    const auto& pat = *setup.Params;
    const int npr = ph.Npr;
    const bool tch = npr == Npr_TCH_PVoigt;
    using namespace phase_slot;

    // Widths of the wavelength component.
    const bool second_uvw = w == 2 && pc.Ratio_Negative != 0;
    // The second wavelength has its own U, V, W slots when Ratio_Negative is set; the derivatives
    // below use the same sU, so they go to the set that made the width.
    const int sU = second_uvw ? U2 : phase_slot::U;
    const float Uv = par(sU), Vv = par(sU + 1), Wv = par(sU + 2);
    const float gausiz = par(GauSiz);
    const float Xv = tch ? par(X) : 0.0f, Yv = tch ? par(Y) : 0.0f;

    // The integer indices of the code: satellites are not read in this mode.
    const float h = static_cast<float>(code.h), kk = static_cast<float>(code.k), l = static_cast<float>(code.l);
    const float A = par(Metric_A), B = par(Metric_A + 1), C = par(Metric_A + 2), D = par(Metric_A + 3),
                Ec = par(Metric_A + 4), F = par(Metric_A + 5);
    // This is 1/d^2. The cross terms carry no factor 2, so reflection 1 1 0 gives A + B + F, and
    // the products in mono are its exact derivatives.
    const float s2inv = A * h * h + B * kk * kk + C * l * l + D * kk * l + Ec * h * l + F * h * kk;
    const float lambda = w == 2 ? pc.Lambda2 : pc.Lambda1;
    // Bragg's law squared: lambda = 1.54 and 1/d^2 = 1 give 0.25 * 2.3716 = 0.5929.
    const float sin2 = 0.25f * lambda * lambda * s2inv;
    // Above 1 the wavelength cannot reach the reflection. The negated comparison also turns away
    // NaN, which a plain sin2 <= 0 would let through.
    if (sin2 > 1.0f || !(sin2 > 0.0f)) {
        clear_row();
        return;
    }
    const float cos2 = 1.0f - sin2;
    const float tan2 = sin2 / cos2;
    const float t = std::sqrt(tan2);
    const float c = std::sqrt(cos2);
    const float stl2 = 0.25f * s2inv;
    rows.Tann[static_cast<std::size_t>(ri)] = t;
    rows.Hss[static_cast<std::size_t>(ri)] = 0.0f;
    const float theta = std::atan(t);
    const float tth = 2.0f * theta;
    const float cos2t = std::cos(tth);
    rows.Tann2[static_cast<std::size_t>(ri)] = std::tan(tth);
    // A reference into REFS, so the next assignment stores the position that the later routines
    // read.
    float& pos = REFS_at(a.REFS, slot, Refs_Position, n0);
    pos = Two_Deg * theta;
    REFS_at(a.REFS, slot, Refs_D, n0) = std::sqrt(1.0f / s2inv);
    const bool asym = pc.AsyLim >= pos;

    // The squared Gaussian width, U tan^2 + V tan + W + GauSiz/cos^2. With U = 0.1, V = -0.1, W =
    // 0.05, no GauSiz and t = 0.5 it is 0.05 - 0.05 * 0.5 = 0.025.
    const float hg2 = Wv + gausiz / cos2 + (Vv + Uv * t) * t;
    float& HG = Reflection_At(a.HALFG, slot, n0);
    HG = Clamped_Gaussian_Width(hg2, pos, p, "  Fixing to HG=1.0e-10", ierG, line);
    float H = HG;
    if (tch) {
        float& HLr = Reflection_At(a.HALFL, slot, n0);
        const float hl = Xv * t + Reflection_At(a.CCI, slot, n0) + Yv / c;
        if (hl >= 0.0f) {
            HLr = hl;
        } else {
            Append_Fixed_Width_Line(line, " => Lorentzian FWHM <0 at 2theta: ", pos, p, "  Fixing to HL=1.0e-10");
            HLr = 1.0e-10f;
            // A negative Lorentzian width is reported through ierL and line, but the calculation
            // goes on with the tiny width.
            ierL = -1;
        }
        float eta = 0.0f;
        TCH_pVoigt(HG, HLr, H, eta);
        // Kept for Prepare_Routine_Peak_Terms, which takes eta of code 7 from GAM.
        Reflection_At(a.GAM, slot, n0) = eta;
    }
    REFS_at(a.REFS, slot, Refs_Fwhm, n0) = H;

    // F^2: the routine structure factor of a crystal phase, the stored value
    // of a phase whose intensities come from profile matching.
    const bool want = npar > 0;
    float F2 = 0.0f;
    const auto& phc = st.r.phase[static_cast<std::size_t>(p - 1)];
    if (ph.Jbt == 0) {
        // At this point d receives only the derivatives of F^2 by the atomic parameters; an empty
        // span makes the structure factor skip them.
        Calc_Strf_Routine(job, setup.Pattern, k, p, phc.Nsym, phc.Nat, ph.Atom_Offset, phc.Cen, {h, kk, l}, stl2, F2,
                          want ? std::span<float>(ctx.Deriv) : std::span<float>());
    } else if (std::abs(ph.Jbt) == 2 || std::abs(ph.Jbt) == 3) {
        F2 = Reflection_At(a.FF, slot, n0);
    } else {
        // The mode rule keeps other kinds of phase away; should one come, it
        // gets the general kernel of its kind rather than a wrong F^2.
        bool missing = false;
        F2 = Reflection_F2(job, setup, ctx, ph, p, k, code, {h, kk, l}, stl2, 0, want, true, missing);
    }
    Reflection_At(a.FF, slot, n0) = F2;
    const auto& cell = st.kept.structure[static_cast<std::size_t>(p - 1)].Cell;
    Correction_Reflection cr;
    cr.Q = s2inv;
    cr.S2 = stl2;
    cr.Hkl = {h, kk, l};
    cr.Metric = cell.GR;
    cr.Sin2_Theta = sin2;
    cr.Wavelength = w;
    cr.F2 = F2;
    float I = F2;
    // Runs before any peak term is added, so d still holds only structure factor derivatives when
    // it is passed in.
    const Correction_Output co = Pref_Orientation_CW(ph.Corrections, cr, I, want ? d : nullptr, want ? npar : 0);
    Reflection_At(a.CORR, slot, n0) = co.Corr;
    // Without parameters row is null, so nothing below may run; the stored intensities are already
    // complete.
    if (!want) return;

    // The peak derivatives. Code 7 carries dH/dHG and dH/dHL in its width
    // entries (twice I dH/dX and I dH/dY for X and Y).
    float gG = 1.0f, gL = 0.0f;
    if (tch) {
        float q = 0.0f;
        TCH_pVoigt_With_Derivs(1, HG, Reflection_At(a.HALFL, slot, n0), H, q, nullptr, &gG, &gL);
    }
    const float scale = par(Scale);
    // The point factor K contains the scale, so the entry is divided by it: I = 200 and scale 0.5
    // store 400, and K brings back 200. A zero scale would divide by zero.
    if (scale != 0.0f) add(d, npar, num(Scale), I / scale);
    // Twice I d(2theta in degrees)/d(1/d^2).
    const float sint = std::sqrt(sin2);
    // From d(sin^2)/d(1/d^2) = lambda^2/4 and d(theta)/d(sin^2) = 1/(2 sin cos). The missing half
    // is supplied by the 0.5 in the point routine's CWK_Metric factor.
    const float G = I * 0.25f * lambda * lambda * Two_Deg / (sint * c);
    const float mono[6] = {h * h, kk * kk, l * l, kk * l, h * l, h * kk};
    for (int j = 0; j < 6; ++j) add(d, npar, num(Metric_A + j), G * mono[j]);
    // The U, V, W and GauSiz entries are derivatives of HG^2, not HG; the point routine divides by
    // twice the width to make up for it.
    add(d, npar, num(sU), I * gG * tan2);
    add(d, npar, num(sU + 1), I * gG * t);
    add(d, npar, num(sU + 2), I * gG);
    add(d, npar, num(GauSiz), I * gG / cos2);
    if (tch) {
        add(d, npar, num(X), 2.0f * I * gL * t);
        add(d, npar, num(Y), 2.0f * I * gL / c);
    } else {
        // For codes 5 and 12 eta is X * position + Shape1, so its derivatives are the position and
        // 1.
        add(d, npar, num(X), I * pos);
        add(d, npar, num(Shape1), I);
    }
    if ((tch || npr == Npr_PVoigt_Axial) && asym) {
        add(d, npar, num(S_L), I);
        add(d, npar, num(D_L), I);
    }
    const auto& gn = pat.Glb_Number;
    // Must match the cosine chosen in Prepare_Routine_Peak_Terms, or the SyCos derivative would
    // not belong to the shift applied to the peak.
    const float cp = setup.Displacement_Geometry ? cos2t : c;
    add(d, npar, gn[pattern_slot::Zero - 1], I);
    add(d, npar, gn[pattern_slot::SyCos - 1], I * cp);
    add(d, npar, gn[pattern_slot::SySin - 1], I * std::sin(pos / Deg));
    // At fixed d, Bragg's law gives d(theta)/d(lambda) = tan(theta)/lambda.
    if (pc.Lambda1 != 0.0f) add(d, npar, gn[pattern_slot::Lambda - 1], I * Two_Deg * t / pc.Lambda1);
    if (asym) {
        const float t2 = rows.Tann2[static_cast<std::size_t>(ri)];
        // The sign and the tangent come from a = 1 - A in the asymmetry factor; the point routine
        // supplies Fa/a or Fb/a.
        add(d, npar, num(Asy1), -I / t);
        add(d, npar, num(Asy2), -I / t);
        add(d, npar, num(Asy3), -I / t2);
        add(d, npar, num(Asy4), -I / t2);
    }
    const int* order = ph.Kind_Order.data();
    // The row is stored in the phase's kind order, which lets the point routine treat each kind as
    // one contiguous range; finish_point uses the same order to undo it.
    for (int j = 0; j < npar; ++j) row[j] = d[order[j]];
}

void Prepare_Routine_Peak_Terms(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                                CW_Reflection_Rows& rows, int k) {
    (void)ctx;
    const auto& a = job.arrays;
    const int n0 = setup.Pattern - 1, slot = k - 1, ri = slot - rows.First;
    CW_Peak_Terms& pt = rows.Terms[static_cast<std::size_t>(ri)];
    // Reset before the phase lookup, so a slot without a phase holds default terms, not those of
    // an earlier pass.
    pt = CW_Peak_Terms{};
    Reflection_Code code;
    const CW_Phase_Setup* phase_setup = row_phase(setup, a, slot, n0, code);
    if (!phase_setup) return;
    const CW_Phase_Setup& ph = *phase_setup;
    const float* P = ph.Par;
    auto par = [P](int s) { return P[s - 1]; };
    const float pos0 = REFS_at(a.REFS, slot, Refs_Position, n0);
    const auto& glb = setup.Params->Glb_Value;
    float c, s;
    if (setup.Displacement_Geometry) {
        c = std::cos(pos0 / Deg);
        s = std::sin(pos0 / Deg);
    } else {
        c = std::cos(pos0 / 2.0f / Deg);
        // The sine takes the full 2theta in both geometries; only the cosine differs. At pos0 = 60
        // the cosine is 0.5 with Displacement_Geometry and 0.866 without.
        s = std::sin(pos0 / Deg);
    }
    // The shifted position goes only into the terms; REFS keeps the unshifted one, which the point
    // routine still compares with AsyLim.
    pt.Peak_Pos = glb[pattern_slot::Zero - 1] + pos0 + glb[pattern_slot::SySin - 1] * s + glb[pattern_slot::SyCos - 1] * c;
    if (ph.Npr == Npr_TCH_PVoigt) {
        pt.Eta = Reflection_At(a.GAM, slot, n0);
        TCH_Derivatives(Reflection_At(a.HALFG, slot, n0), Reflection_At(a.HALFL, slot, n0),
                        REFS_at(a.REFS, slot, Refs_Fwhm, n0), pt.dH_dHG, pt.dH_dHL, pt.dEta_dHG, pt.dEta_dHL);
    } else {
        // For example, X = 0.002, pos0 = 50 and Shape1 = 0.4 give eta = 0.5.
        pt.Eta = par(phase_slot::X) * pos0 + par(phase_slot::Shape1);
    }
}

}  // namespace kestrel::engine
