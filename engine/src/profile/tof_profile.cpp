// SPDX-License-Identifier: GPL-3.0-or-later
// Time-of-flight peak parameters and profile. A reflection's position is
// T = Zero + Dtt1 d + Dtt2 d^2 (profile codes 7, 9, 13; the thermal and
// epithermal conversions joined by an error function for code 10), its
// shape back-to-back exponentials of rise alpha and decay beta convolved
// with a pseudo-Voigt whose Gaussian variance and Lorentzian FWHM grow with
// d (codes 9, 10), the moderator function of code 13, or a pseudo-Voigt
// (code 7). The row of a reflection holds I times the derivative of the peak
// quantity each parameter moves; at a point it is multiplied by the
// logarithmic derivative of the shape with respect to that quantity.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/crystal/peak_tof.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/tof_eds_profile.hpp"
#include "kestrel/engine/job/state.hpp"
#include "cw_rows.hpp"

namespace kestrel::engine {
namespace {

// Adds rather than assigns, so several slots that share one refined parameter sum their
// contributions. Number 0, a slot that is not refined, is ignored.
void add(float* d, int npar, int q, float v) noexcept {
    if (q >= 1 && q <= npar) d[q - 1] += v;
}

// 0.5 erfc(u) and the derivative of erfc at u.
float half_erfc(float u) noexcept { return 0.5f * std::erfc(u); }
// The factor is -2/sqrt(pi). It belongs to erfc itself, so callers that differentiate half_erfc
// multiply by 0.5 again.
float erfc_deriv(float u) noexcept { return -1.1283792f * std::exp(-u * u); }

// The epithermal-thermal crossover of code 10 at d: the weight n_e of the
// epithermal part, the two positions and the reciprocal exponential
// constants of the two parts (1/alpha = (1 - n_e) at + n_e ae).
struct Crossover {
    // ae, at, be and bt are reciprocals of the exponential constants, not the constants
    // themselves; they are mixed with n_e first and inverted afterwards.
    float ne = 0.0f, u = 0.0f, xp = 0.0f;
    float tofe = 0.0f, toft = 0.0f;
    float ae = 0.0f, at = 0.0f, be = 0.0f, bt = 0.0f;
};
// Used when the peak parameters are formed and again at each point for the n_e factor, so both
// places see the same mixture. It divides by d, which must not be 0.
Crossover crossover(const Dispersive_Pattern_Setup& s, const float* P, float d) noexcept {
    auto par = [&](int slot) { return P[slot - 1] + s.Instrumental[static_cast<std::size_t>(slot - 1)]; };
    Crossover c;
    c.xp = s.X_Cross - 1.0f / d;
    c.u = s.Width * c.xp;
    // At d = 1/X_Cross the argument is 0 and both parts weigh one half. With X_Cross = 1, Width =
    // 4 and d = 2, xp is 0.5, u is 2 and n_e about 0.002, so a long d is almost purely thermal.
    c.ne = half_erfc(c.u);
    c.tofe = s.Zero + s.Dtt1 * d;
    c.toft = s.Zerot + s.Dtt1t * d - s.Dtt2t / d;
    c.ae = par(14) + par(36) * d;
    c.at = par(60) - par(62) / d;
    c.be = par(35) + par(37) * d;
    c.bt = par(61) - par(63) / d;
    return c;
}

}  // namespace

// Computes everything about reflection k that does not depend on the point and stores it in the
// job's arrays, then forms its derivative row. ierG and ierL are only ever set to -1 here, so the
// caller must clear them first.
void Peak_Params_TOF(Engine_Job& job, const Dispersive_Pattern_Setup& dsetup, CW_Thread_Context& ctx,
                     CW_Reflection_Rows& rows, int k, int& ierG, int& ierL, std::string& line) {
    const CW_Pattern_Setup& setup = dsetup.Base;
    auto& a = job.arrays;
    const auto& st = job.state;
    const int n0 = setup.Pattern - 1, slot = k - 1;
    const int npar = setup.Npar;
    const int ri = slot - rows.First;
    float* dv = ctx.Deriv.data();
    // The scratch vector belongs to the thread context and is reused by the next reflection. It
    // has to be cleared because the entries below are accumulated in it.
    std::fill(ctx.Deriv.begin(), ctx.Deriv.end(), 0.0f);
    float* row = npar > 0 ? rows.Dersto.data() + static_cast<std::size_t>(ri) * npar : nullptr;
    rows.Computed[static_cast<std::size_t>(ri)] = 1;
    // Cleared before the early returns, so a reflection without a phase or without a valid d
    // leaves a row of zeros, which the profile skips.
    if (row) std::fill(row, row + npar, 0.0f);
    rows.Hss[static_cast<std::size_t>(ri)] = 0.0f;

    Reflection_Code code;
    const CW_Phase_Setup* phase_setup = row_phase(setup, a, slot, n0, code);
    if (!phase_setup) return;
    const int p = code.phase;
    const CW_Phase_Setup& ph = *phase_setup;
    const float* P = ph.Par;
    const int* N = ph.Par_Number;
    const auto& inst = dsetup.Instrumental;
    // A phase slot's value with the resolution file's instrumental part.
    auto par = [&](int s) { return P[s - 1] + (s <= static_cast<int>(inst.size()) ? inst[static_cast<std::size_t>(s - 1)] : 0.0f); };
    auto num = [N](int s) { return N[s - 1]; };
    const int npr = ph.Npr;

    // The special reflection's own terms E0-E4.
    std::array<float, 5> E{};
    std::array<int, 5> En{};
    const bool special = a.SPEC_REF.allocated && (Reflection_At(a.SPEC_REF, slot, n0) & 1) != 0;
    if (special) {
        const int icod = Reflection_At(a.ICOD, slot, n0);
        // All five slots must lie inside the phase's parameter table; otherwise the terms stay 0
        // and their numbers name no parameter.
        if (icod >= 1 && icod + 4 <= MPAR)
            for (int i = 0; i < 5; ++i) {
                E[static_cast<std::size_t>(i)] = P[icod - 1 + i];
                En[static_cast<std::size_t>(i)] = N[icod - 1 + i];
            }
    }

    // Indices with the propagation vector of a satellite; d.
    const int iv = a.IHKL.allocated ? Reflection_At(a.IHKL, slot, n0) : 0;
    core::Vec3<float> hkl{static_cast<float>(code.h), static_cast<float>(code.k), static_cast<float>(code.l)};
    const auto& vec = st.r.vectors[static_cast<std::size_t>(p - 1)];
    // A vector number of 0 means a fundamental reflection. For a satellite the indices become
    // fractional: (1, 0, 0) with the vector (0, 0, 0.5) is used as (1, 0, 0.5) in all that
    // follows.
    if (iv > 0 && iv <= static_cast<int>(vec.Value.size()))
        for (int j = 0; j < 3; ++j) hkl[j] += vec.Value[static_cast<std::size_t>(iv - 1)][static_cast<std::size_t>(j)];
    const float h = hkl[0], kk = hkl[1], l = hkl[2];
    const float A = P[5], B = P[6], C = P[7], D = P[8], Ec = P[9], F = P[10];
    // This is 1/d^2 from the reciprocal metric coefficients. For a cubic cell of edge 4 the first
    // three are 0.0625 and the rest 0, so (2, 0, 0) gives 0.25 and d = 2.
    const float s2inv = A * h * h + B * kk * kk + C * l * l + D * kk * l + Ec * h * l + F * h * kk;
    if (!(s2inv > 0.0f) || !std::isfinite(s2inv)) return;  // no d: the reflection reaches nothing
    const float d = 1.0f / std::sqrt(s2inv);
    // One quarter of 1/d^2 is (sin theta / lambda)^2, the variable handed to the structure factor
    // and the corrections.
    const float q = 0.25f * s2inv;

    const auto& cell = st.kept.structure[static_cast<std::size_t>(p - 1)].Cell;
    // The layered-supercell term of a reflection off the layer axis, as
    // the entry set-up forms it, in microseconds.
    const float LT = dsetup.Dtt1 * d * d *
                     Layer_Width_Term(st.r.phase[static_cast<std::size_t>(p - 1)].Layer_Axis, cell, hkl, s2inv);

    // Strain, size and the hkl-dependent shift.
    const auto& micro = ph.Micro[0];
    Micro_Reflection mr;
    mr.Number = k;
    mr.Satellite = iv;
    mr.Fhasen = a.FHASEN.allocated ? Reflection_At(a.FHASEN, slot, n0) : 0.0f;
    Micro_Derivs dS{}, dL{}, dSh{};
    const bool want = npar > 0;
    // S is a variance term and Ls a Lorentzian width term; both are multiplied by powers of d
    // below. Null derivative pointers are passed when nothing is refined.
    const float S = STRAIN(micro, mr, hkl, s2inv, cell.GR, want ? &dS : nullptr);
    const float Ls = Size_Broadening(micro, mr, hkl, s2inv, cell.GR, want ? &dL : nullptr);
    const float shift = Reflection_Peak_Shift(micro, mr, hkl, d, s2inv, cell.GR, want ? &dSh : nullptr);
    // Turns the strain variance into a full width at half maximum, 2.35482 being 2 sqrt(2 ln 2).
    // The absolute value keeps the root real if S is negative. The profile reads this width again
    // for the strain factors.
    const float hss = 2.35482f * std::sqrt(std::abs(S));
    rows.Hss[static_cast<std::size_t>(ri)] = hss;

    // The exponential constants.
    float alpha = 0.0f, beta = 0.0f, ne = 0.0f, u = 0.0f, xp = 0.0f, lb = 0.0f;
    const float alfi = a.ALFI.allocated ? Reflection_At(a.ALFI, slot, n0) : 0.0f;
    const float beti = a.BETI.allocated ? Reflection_At(a.BETI, slot, n0) : 0.0f;
    const float alph0 = par(14), beta0 = par(35), alph1 = par(36), beta1 = par(37);
    if (npr == Npr_Tof) {
        alpha = alph0 + alph1 / d + alfi;
        beta = beta0 + beta1 / (d * d * d * d) + beti;
    } else if (npr == Npr_Tof_Crossover) {
        // The mixture is formed from the reciprocals, so the derivatives of this code carry
        // -alpha^2 and -beta^2. The tabulated alfi and beti do not enter here.
        const Crossover c = crossover(dsetup, P, d);
        xp = c.xp;
        u = c.u;
        ne = c.ne;
        alpha = 1.0f / (c.at * (1.0f - ne) + c.ae * ne);
        beta = 1.0f / (c.bt * (1.0f - ne) + c.be * ne);
    } else if (npr == Npr_Tof_Full) {
        lb = dsetup.Bank * d;
        alpha = 1.0f / (alph0 + alph1 * lb) + alfi;
        beta = 1.0f / beta0 + beti;
    }

    // The position. Code 10 carries the hkl-dependent shift too: its
    // derivatives are formed for every code.
    float& pos = REFS_at(a.REFS, slot, Refs_Position, n0);
    const float sli = a.SL_I.allocated ? Reflection_At(a.SL_I, slot, n0) : 0.0f;
    float tofe = 0.0f, toft = 0.0f;
    if (npr == Npr_Tof_Crossover) {
        tofe = dsetup.Zero + dsetup.Dtt1 * d;
        toft = dsetup.Zerot + dsetup.Dtt1t * d - dsetup.Dtt2t / d;
        pos = E[2] + shift + ne * tofe + (1.0f - ne) * toft;
    } else {
        // For these codes the stored value is not yet the peak position. The zero, its
        // instrumental part and the Dtt2 term are added in Calc_Profile_TOF, while the crossover
        // code above stores the complete mixed position.
        pos = E[2] + shift + sli + dsetup.Dtt1 * d;
    }
    REFS_at(a.REFS, slot, Refs_D, n0) = d;
    REFS_at(a.REFS, slot, Refs_Alpha, n0) = alpha;
    REFS_at(a.REFS, slot, Refs_Beta, n0) = beta;

    // Widths.
    const float xi = P[phase_slot::Strain_Xi - 1];
    const float sig2 = par(3), sig1 = par(4), sig0 = par(5), z1 = P[33];
    const float gam2 = par(46), gam1 = par(47), gam0 = par(48), lstr = P[48];
    const float ggi = Reflection_At(a.GGI, slot, n0), cci = Reflection_At(a.CCI, slot, n0);
    // A variance, not a width: constant terms, then terms in d^2, then d^4. With sig0 = 1, sig1 =
    // 2, sig2 = 3, d = 2 and all else 0 it is 1 + (2 + 12) * 4 = 57. Dividing LT^2 by 8 ln 2
    // converts a squared full width to a variance.
    const float s2g = E[0] + ggi + sig0 + LT * LT / 5.5451775f +
                      (E[3] + sig1 + (sig2 + z1) * d * d + (1.0f - xi) * (1.0f - xi) * S) * d * d;
    // The Lorentzian part is a full width. It takes the fraction xi of the strain width, and the
    // Gaussian part the rest; that share is squared above because it enters a variance.
    float gam = E[1] + gam0 + cci + (gam1 + lstr + xi * hss) * d + (E[4] + Ls + gam2) * d * d;
    auto width_line = [&](const char* what, float v, const char* fix) {
        std::string s = what;
        s += core::fmt_fixed(v, 8, 3);
        s += " for phase no. ";
        s += core::fmt_int(p, 4);
        s += " at TOF:";
        s += core::fmt_fixed(pos, 14, 4);
        s += fix;
        if (!line.empty()) line += '\n';
        line += s;
    };
    float& HGv = Reflection_At(a.HALFG, slot, n0);
    // HALFG therefore holds the Gaussian variance, although HALFL holds a full width. The profile
    // takes the square root again wherever it needs one.
    if (s2g >= 0.0f) {
        HGv = s2g;
    } else {
        width_line(" => Square of Gaussian-FWHM <0 :", s2g, " Fixing to HG=1.0e-10");
        ierG = -1;
        HGv = 1.0e-10f;
    }
    if (gam < 0.0f) {
        // The message is built before the replacement so that it shows the offending negative
        // value.
        width_line(" => Lorentzian-FWHM <0 :", gam, " Fixing to HL=1.0e-10");
        ierL = -1;
        gam = 1.0e-10f;
    }
    Reflection_At(a.HALFL, slot, n0) = gam;
    const float HG = 2.35482f * std::sqrt(HGv);
    float H = HG, eta = 0.0f;
    // Below this threshold the peak is treated as purely Gaussian, with the width HG and a mixing
    // of 0. Calc_Profile_TOF repeats the same test for its derivatives, so the two thresholds must
    // stay equal.
    if (gam > 0.001f) TCH_pVoigt(HG, gam, H, eta);
    REFS_at(a.REFS, slot, Refs_Fwhm, n0) = H;
    Reflection_At(a.GAM, slot, n0) = eta;

    // F^2 and the corrections.
    bool missing = false;
    const float F2 = Reflection_F2(job, setup, ctx, ph, p, k, code, hkl, q, iv, want, true, missing);
    Reflection_At(a.FF, slot, n0) = F2;
    Correction_Reflection cr;
    cr.Q = s2inv;
    cr.S2 = q;
    cr.Hkl = hkl;
    cr.Metric = cell.GR;
    cr.D = d;
    cr.F2 = F2;
    float I = F2;
    const Correction_Output co = Pref_Orientation_TOF(ph.Corrections, cr, I, want ? dv : nullptr, want ? npar : 0);
    Reflection_At(a.CORR, slot, n0) = co.Corr;
    // With nothing refined the stored peak record is complete at this point, and row is null, so
    // the code below must not run.
    if (!want) return;

    // The derivative terms. s: the sign of the position entries (the
    // exponential shapes are differentiated with respect to x - T).
    const bool exp_shape = npr == Npr_Tof || npr == Npr_Tof_Crossover || npr == Npr_Tof_Full;
    const float s = exp_shape ? -1.0f : 1.0f;
    const auto& gn = setup.Params->Glb_Number;
    auto gq = [&](int g) { return gn[static_cast<std::size_t>(g - 1)]; };
    float Dd = 0.0f;  // dT/dd
    // The change of the mixed position with u: n_e = 0.5 erfc(u), and the position moves by tofe -
    // toft per unit of n_e. Since du/dd is Width/d^2, the slope Dd uses it in that form.
    const float G = npr == Npr_Tof_Crossover ? 0.5f * (tofe - toft) * erfc_deriv(u) : 0.0f;
    if (npr == Npr_Tof || npr == Npr_Tof_Full || npr == Npr_TCH_PVoigt) {
        Dd = dsetup.Dtt1 + 2.0f * dsetup.Dtt2 * d;
    } else if (npr == Npr_Tof_Crossover) {
        Dd = ne * dsetup.Dtt1 + (1.0f - ne) * (dsetup.Dtt1t + dsetup.Dtt2t / (d * d)) + dsetup.Width * G / (d * d);
    }
    // s I dT/d(1/d^2), dd/d(1/d^2) = -d^3 / 2.
    const float Pc = -0.5f * s * I * d * d * d * Dd;
    const float scale = P[phase_slot::Scale - 1];
    if (scale != 0.0f) add(dv, npar, num(phase_slot::Scale), I / scale);
    if (npr == Npr_Tof_Crossover) {
        // The minus sign of the exponential shapes is written out in this branch. The Dtt2t entry
        // is positive because that term is itself subtracted in the thermal position.
        add(dv, npar, gq(pattern_slot::Zero), -I * ne);
        add(dv, npar, gq(pattern_slot::Dtt1), -I * ne * d);
        add(dv, npar, gq(pattern_slot::Zerot), -I * (1.0f - ne));
        add(dv, npar, gq(pattern_slot::Dtt1t), -I * (1.0f - ne) * d);
        add(dv, npar, gq(pattern_slot::Dtt2t), I * (1.0f - ne) / d);
        // x-cross and Width act through n_e on the position and on alpha
        // and beta: the row holds I dn_e/dp, the profile the rest.
        const float dne = 0.5f * erfc_deriv(u);
        add(dv, npar, gq(pattern_slot::X_Cross), I * dne * dsetup.Width);
        add(dv, npar, gq(pattern_slot::Width), I * dne * xp);
    } else {
        add(dv, npar, gq(pattern_slot::Zero), s * I);
        add(dv, npar, gq(pattern_slot::Dtt1), s * I * d);
        add(dv, npar, gq(pattern_slot::Dtt2), s * I * d * d);
    }
    // The products follow the order of the metric coefficients A to F above; the fourth is kl, the
    // fifth hl and the sixth hk.
    const float mono[6] = {h * h, kk * kk, l * l, kk * l, h * l, h * kk};
    for (int j = 0; j < 6; ++j) add(dv, npar, num(phase_slot::Metric_A + j), Pc * mono[j]);
    if (iv > 0 && iv <= static_cast<int>(vec.Number.size())) {
        // The derivatives of 1/d^2 with respect to h, k and l, which a vector component shifts
        // directly.
        const float ds[3] = {2.0f * A * h + F * kk + Ec * l, F * h + 2.0f * B * kk + D * l,
                             Ec * h + D * kk + 2.0f * C * l};
        for (int j = 0; j < 3; ++j) {
            const int qn = vec.Number[static_cast<std::size_t>(iv - 1)][static_cast<std::size_t>(j)];
            // A negative code ties the component to its parameter with the opposite sign, so its
            // entry is reversed.
            const float sign = vec.Code[static_cast<std::size_t>(iv - 1)][static_cast<std::size_t>(j)] < 0.0f ? -1.0f : 1.0f;
            add(dv, npar, qn, sign * Pc * ds[j]);
        }
    }
    const float d2 = d * d, d4 = d2 * d2;
    // The powers of d mirror the variance and width formulas above; a term added there needs a
    // matching entry here and a kind in tof_kinds.
    add(dv, npar, num(3), I * d4);
    add(dv, npar, num(4), I * d2);
    add(dv, npar, num(5), I);
    add(dv, npar, num(34), I * d4);
    // One factor d stands here and not d^2, because the Gaussian strain term needs a second d that
    // the Lorentzian one does not. The profile supplies it in its strain and xi factors.
    for (int j = 0; j < 15; ++j) add(dv, npar, num(phase_slot::Strain_First + j), I * d * dS[static_cast<std::size_t>(j)]);
    add(dv, npar, num(phase_slot::Strain_Xi), I * d);
    add(dv, npar, num(46), I * d2);
    add(dv, npar, num(47), I * d);
    add(dv, npar, num(48), I);
    add(dv, npar, num(49), I * d);
    for (int j = 0; j < 9; ++j) add(dv, npar, num(phase_slot::Size_First + j), I * d2 * dL[static_cast<std::size_t>(j)]);
    if (npr == Npr_Tof) {
        add(dv, npar, num(14), I);
        add(dv, npar, num(35), I);
        add(dv, npar, num(36), I / d);
        add(dv, npar, num(37), I / d4);
    } else if (npr == Npr_Tof_Crossover) {
        // Here alpha = 1/R, so the derivative is -alpha^2 times that of R. Slots 62 and 63 are
        // subtracted inside R, hence their positive sign.
        const float a2 = alpha * alpha, b2 = beta * beta;
        add(dv, npar, num(14), -a2 * ne * I);
        add(dv, npar, num(35), -b2 * ne * I);
        add(dv, npar, num(36), -a2 * ne * d * I);
        add(dv, npar, num(37), -b2 * ne * d * I);
        add(dv, npar, num(60), -a2 * (1.0f - ne) * I);
        add(dv, npar, num(61), -b2 * (1.0f - ne) * I);
        add(dv, npar, num(62), a2 * (1.0f - ne) * I / d);
        add(dv, npar, num(63), b2 * (1.0f - ne) * I / d);
    } else if (npr == Npr_Tof_Full) {
        // alpha = 1/(alph0 + alph1 lb) + ALFI and beta = 1/beta0 + BETI: the
        // derivatives take the exponential parts without the instrumental terms.
        const float ae = alpha - alfi, be = beta - beti;
        add(dv, npar, num(14), -ae * ae * I);
        add(dv, npar, num(35), -be * be * I);
        add(dv, npar, num(36), -ae * ae * lb * I);
        // For this code slot 37 is kappa, which does not change beta. The shape routine gives its
        // derivative, so the row holds just I.
        add(dv, npar, num(37), I);
    }
    if (ph.ModS != 0) {
        add(dv, npar, num(phase_slot::Shift1), s * I * dSh[0]);
        add(dv, npar, num(phase_slot::Shift2), s * I * dSh[1]);
        add(dv, npar, num(phase_slot::Shift3), s * I * dSh[2]);
        for (int j = 0; j < 20; ++j) add(dv, npar, num(phase_slot::Shift2_First + j), s * I * dSh[static_cast<std::size_t>(j)]);
        add(dv, npar, num(84), s * I * dSh[20]);
    }
    if (special) {
        // The five terms enter as a constant variance, a constant Lorentzian width, a position
        // shift, and a d^2 term in the variance and in the width. The profile assigns their
        // factors in this same order.
        add(dv, npar, En[0], I);
        add(dv, npar, En[1], I);
        add(dv, npar, En[2], s * I);
        add(dv, npar, En[3], I * d2);
        add(dv, npar, En[4], I * d2);
    }
    std::copy_n(dv, npar, row);
}

// Sums the peaks of reflections first to last at x and returns the result without the background.
// It needs the records and rows that Peak_Params_TOF stored for those reflections, and it replaces
// the contents of deriv when derivatives are wanted.
float Calc_Profile_TOF(const Engine_Job& job, const Dispersive_Pattern_Setup& dsetup, CW_Thread_Context& ctx,
                       const CW_Reflection_Rows& rows, int i, float x, int first, int last, std::span<float> deriv) {
    const CW_Pattern_Setup& setup = dsetup.Base;
    const auto& a = job.arrays;
    const auto& st = job.state;
    const int n0 = setup.Pattern - 1, npar = setup.Npar;
    const bool derivs = setup.Derivatives && !deriv.empty();
    if (derivs) std::fill(deriv.begin(), deriv.begin() + npar, 0.0f);
    float S = 0.0f;
    // Kept across reflections. The n_e entry is refreshed only for a crossover phase, which is
    // enough because tof_kinds assigns that kind to no other phase.
    std::array<float, DK_Kind_Count> f{};
    // first = 0 means the point reaches no reflection; the sum stays 0 and just the background
    // part at the end is done.
    if (first != 0 && last >= first) {
        for (int k = first; k <= last; ++k) {
            const int slot = k - 1, ri = slot - rows.First;
            if (ri < 0 || ri >= rows.Count) continue;
            Reflection_Code code;
            const CW_Phase_Setup* phase_setup = row_phase(setup, a, slot, n0, code);
            if (!phase_setup) continue;
            const CW_Phase_Setup& ph = *phase_setup;
            const int p = code.phase, npr = ph.Npr;
            const float* P = ph.Par;
            const float H = REFS_at(a.REFS, slot, Refs_Fwhm, n0);
            const float T0 = REFS_at(a.REFS, slot, Refs_Position, n0);
            const float d = REFS_at(a.REFS, slot, Refs_D, n0);
            const float alpha = REFS_at(a.REFS, slot, Refs_Alpha, n0), beta = REFS_at(a.REFS, slot, Refs_Beta, n0);
            const float sig2 = Reflection_At(a.HALFG, slot, n0), gam = Reflection_At(a.HALFL, slot, n0);
            const float eta = Reflection_At(a.GAM, slot, n0);

            // The Lorentzian switch and the TCH derivatives.
            const bool lorentz = gam > 0.001f;
            // These starting values are those of a pure Gaussian: the total width equals HG, and
            // neither it nor the mixing depends on gam.
            float dH_dHG = 1.0f, dH_dG = 0.0f, de_dG = 0.0f, eH = 0.0f;
            if (derivs && lorentz && H > 0.0f) {
                const float HG = std::sqrt(5.5451775f * sig2);
                const float Ar = gam / H;
                // The derivative of the mixing with respect to the ratio gam/H, from the cubic
                // 1.36603 r - 0.47719 r^2 + 0.11116 r^3.
                const float ep = 1.36603f + 2.0f * (-0.47719f) * Ar + 3.0f * 0.11116f * Ar * Ar;
                const float H4 = H * H * H * H;
                const float g2 = gam * gam, g3 = g2 * gam, g4 = g3 * gam;
                const float G2 = HG * HG, G3 = G2 * HG, G4 = G3 * HG;
                // The fifth power of H is a polynomial in HG and gam, so each derivative is one
                // fifth of the polynomial's derivative divided by H^4.
                dH_dHG = 0.2f * (5.0f * G4 + 4.0f * 2.69269f * G3 * gam + 3.0f * 2.42843f * G2 * g2 +
                                 2.0f * 4.47163f * HG * g3 + 0.07842f * g4) / H4;
                dH_dG = 0.2f * (2.69269f * G4 + 2.0f * 2.42843f * G3 * gam + 3.0f * 4.47163f * G2 * g2 +
                                4.0f * 0.07842f * HG * g3 + 5.0f * g4) / H4;
                // Changing gam alters the ratio both directly and through H, which gives the
                // bracket. eH holds gam fixed and serves the Gaussian width, which reaches the
                // mixing through H alone.
                de_dG = ep * (1.0f - Ar * dH_dG) / H;
                eH = -ep * Ar / H;
            }

            // The shape. Code 7 takes the zero and the d^2 term as 9 and 13 do.
            float T = T0;
            if (npr == Npr_Tof || npr == Npr_Tof_Full || npr == Npr_TCH_PVoigt)
                T = dsetup.Zero + dsetup.Zero_i + T0 + dsetup.Dtt2 * d * d;
            float omega = 0.0f, dT = 0.0f, dA = 0.0f, dB = 0.0f, dHh = 0.0f, dE = 0.0f, dK = 0.0f;
            crystal::Tof_Derivatives tv;
            switch (npr) {
                case Npr_Tof:
                case Npr_Tof_Crossover:
                    // The switch is set apart from the shape call and must precede it for each
                    // reflection, as the previous one may have needed the other setting.
                    crystal::Set_Tof_Lorentz_Component(lorentz);
                    crystal::Tof_Profile(x - T, alpha, beta, H, eta, omega, derivs ? &tv : nullptr);
                    dT = tv.dt, dA = tv.alpha, dB = tv.beta, dHh = tv.fwhm, dE = tv.eta;
                    break;
                case Npr_Tof_Full: {
                    const float kappa = P[36] + dsetup.Instrumental[36];
                    crystal::Set_Tof_Lorentz_Component(lorentz);
                    crystal::Tof_Profile_Full(x - T, d, alpha, beta, H, eta, kappa, dsetup.Bank, omega,
                                              derivs ? &tv : nullptr);
                    dT = tv.dt, dA = tv.alpha, dB = tv.beta, dHh = tv.fwhm, dE = tv.eta, dK = tv.kappa;
                    break;
                }
                case Npr_TCH_PVoigt: {
                    // A symmetric pseudo-Voigt: no axial divergence in time of flight.
                    Peak_Context& pk = ctx.Peak;
                    pk.Phase_Index = p;
                    pk.Asym_Flag = false;
                    pk.Asym_Pair_Flag = false;
                    pk.Asym_SL = pk.Asym_DL = 0.0f;
                    pk.Point_Pos = x;
                    pk.Peak_Pos = T;
                    pk.Delta = x - T;
                    pk.Fwhm = H;
                    ctx.Shapes.Eta_Shape[static_cast<std::size_t>(n0)][static_cast<std::size_t>(p - 1)] = eta;
                    // A zero or undefined width would be divided by below; leaving here keeps
                    // omega at 0, so the reflection adds nothing.
                    if (!(H > 0.0f)) break;
                    const float x2 = pk.Delta * pk.Delta / (H * H);
                    omega = Profile_Function(pk, ctx.Shapes, st, setup.Pattern, Npr_TCH_PVoigt, x2, T);
                    dT = pk.dF_dPos, dHh = pk.dF_dFwhm, dE = pk.dF_dEta;
                    break;
                }
                default: break;  // no time-of-flight shape: the reflection adds nothing
            }
            // One overflowing or undefined shape value would otherwise spoil the whole sum and
            // every derivative built from K.
            if (!std::isfinite(omega)) omega = 0.0f;
            const float K = P[phase_slot::Scale - 1] * REFS_at(a.REFS, slot, Refs_Intensity, n0) * omega;
            S += Reflection_At(a.FF, slot, n0) * Reflection_At(a.CORR, slot, n0) * K;
            if (!derivs) continue;

            // 6.1 Relative profile derivatives.
            float pT = 0.0f, pA = 0.0f, pB = 0.0f, gS = 0.0f, gG = 0.0f, pK = 0.0f;
            // In the far tail the division would be unstable, so the logarithmic derivatives stay
            // 0 there. Intensity parameters keep their factor of 1.
            if (omega > 1.0e-10f) {
                pT = dT / omega;
                pA = dA / omega;
                pB = dB / omega;
                const float sigma = std::sqrt(sig2);
                // Goes from the variance to the Gaussian width, then to the total width, which
                // acts on the shape both directly and through the mixing. For a variance of 4 the
                // first step is 1.17741 / 2 = 0.589.
                gS = sigma > 0.0f ? (1.17741f / sigma) * dH_dHG * (eH * dE + dHh) / omega : 0.0f;
                gG = (dE * de_dG + dH_dG * dHh) / omega;
                pK = npr == Npr_Tof_Full ? dK / omega : 0.0f;
            }
            // 6.2 Strain factors.
            const float hs = rows.Hss[static_cast<std::size_t>(ri)];
            const float xi = P[phase_slot::Strain_Xi - 1];
            float zS = 0.0f, zX = 0.0f;
            // The Lorentzian strain factor divides by the strain width, so without strain both
            // factors are left at 0.
            if (hs >= 1.0e-10f) {
                // The factor 2.7725887 is 2.35482^2 / 2, from differentiating the strain width
                // 2.35482 sqrt(S) with respect to S.
                zS = xi * 2.7725887f * gG / hs + gS * (1.0f - xi) * (1.0f - xi) * d;
                const float sr = hs / 2.35482f;
                // Raising xi widens the Lorentzian part by hs and takes 2 (1 - xi) S from the
                // Gaussian variance; sr * sr recovers S from the stored width.
                zX = hs * gG - 2.0f * (1.0f - xi) * gS * sr * sr * d;
            }
            f[DK_Intensity] = 1.0f;
            f[DK_Sigma] = gS;
            f[DK_Gamma] = gG;
            f[DK_Position] = pT;
            f[DK_Strain] = zS;
            f[DK_Xi] = zX;
            f[DK_Alpha] = pA;
            f[DK_Beta] = pB;
            f[DK_Kappa] = pK;
            if (npr == Npr_Tof_Crossover) {
                // d ln(peak) / dn_e: the position moves by TOFe - TOFt, and
                // 1/alpha, 1/beta by ae - at, be - bt.
                const Crossover c = crossover(dsetup, P, d);
                // The position term is negative because pT is taken with respect to x - T, and the
                // other two because alpha and beta are reciprocals of the mixtures.
                f[DK_Ne] = -pT * (c.tofe - c.toft) - pA * alpha * alpha * (c.ae - c.at) - pB * beta * beta * (c.be - c.bt);
            }
            // 6.3 Into the point's vector, by the kind of each parameter.
            const std::uint8_t* kind = dsetup.Kind[static_cast<std::size_t>(p - 1)].data();
            const float* row = rows.Dersto.data() + static_cast<std::size_t>(ri) * npar;
            const bool special = a.SPEC_REF.allocated && (Reflection_At(a.SPEC_REF, slot, n0) & 1) != 0;
            std::array<int, 5> En{};
            if (special) {
                const int icod = Reflection_At(a.ICOD, slot, n0);
                if (icod >= 1 && icod + 4 <= MPAR)
                    for (int e = 0; e < 5; ++e) En[static_cast<std::size_t>(e)] = ph.Par_Number[icod - 1 + e];
            }
            float* dv = deriv.data();
            for (int q = 0; q < npar; ++q) {
                const float r = row[q];
                // Most of the saving for parameters of other phases comes here, where their row
                // entries are 0.
                if (r == 0.0f) continue;
                float fq = f[kind[q]];
                // On a special reflection its own parameters take the factor that fits their term,
                // whatever kind the phase table holds for that number. E0 with the number 7, for
                // instance, matches q = 6 and takes the sigma factor.
                if (special && dsetup.Sigma_Row[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(q)] == 0) {
                    // The reflection's own parameters come second, after Sig-2..Sig-0.
                    static constexpr Dispersive_Kind own[5] = {DK_Sigma, DK_Gamma, DK_Position, DK_Sigma, DK_Gamma};
                    for (int e = 0; e < 5; ++e)
                        if (En[static_cast<std::size_t>(e)] == q + 1) {
                            fq = f[own[e]];
                            break;
                        }
                }
                // For Dtt1 with I = 10 and d = 2 the row holds -20 in an exponential shape; K =
                // 0.5 and pT = 0.1 then add -1 to the point's derivative.
                dv[q] += r * K * fq;
            }
        }
    }
    if (derivs) {
        // The background points are built at the first point that needs them and kept in the
        // context for the following ones.
        if (!ctx.Background) ctx.Background.emplace(Background_Points_Of(job, setup.Pattern, setup.Control->Constant_Step != 0));
        Background_Derivatives(*ctx.Background, setup.Background, ctx.Cursor, i, deriv.subspan(0, static_cast<std::size_t>(npar)));
    }
    return S;
}

}  // namespace kestrel::engine
