// SPDX-License-Identifier: GPL-3.0-or-later
// Energy-dispersive peak parameters and profile. A reflection's energy is
// E = Zero + StE1 / d + StE2 / d^2 plus its hkl-dependent shift; its widths
// grow with E0 = StE1 / d as the constant-wavelength widths grow with
// tan(theta): HG^2 = W + V E0 + U E0^2 (+ strain, size), and for the
// Thompson-Cox-Hastings pseudo-Voigt HL = X E0 + Y. The shapes are the
// general ones of the constant-wavelength profile, symmetric.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/tof_eds_profile.hpp"
#include "kestrel/engine/job/state.hpp"
#include "cw_rows.hpp"

namespace kestrel::engine {
namespace {

// Adds v to the slot of parameter number q, which counts from 1, so q = 3 goes to d[2]. A number
// of 0 or beyond npar is dropped, which lets callers pass parameter numbers unchecked. Adding
// rather than assigning lets several model quantities share one number.
void add(float* d, int npar, int q, float v) noexcept {
    if (q >= 1 && q <= npar) d[q - 1] += v;
}

}  // namespace

// Works out everything about reflection k that does not depend on the profile point: position,
// widths, F^2, corrections and one row of derivative terms. Calc_Profile_EDS reads these back, so
// this must run first for each reflection it sums. k counts from 1, and k - 1 must lie in the
// block that starts at rows.First, because ri is used as an index without a check. ctx.Deriv must
// hold at least npar values.
void Peak_Params_EDS(Engine_Job& job, const Dispersive_Pattern_Setup& dsetup, CW_Thread_Context& ctx,
                     CW_Reflection_Rows& rows, int k, int& ierG, int& ierL, std::string& line) {
    const CW_Pattern_Setup& setup = dsetup.Base;
    auto& a = job.arrays;
    const auto& st = job.state;
    const int n0 = setup.Pattern - 1, slot = k - 1;
    const int npar = setup.Npar;
    const int ri = slot - rows.First;
    float* dv = ctx.Deriv.data();
    std::fill(ctx.Deriv.begin(), ctx.Deriv.end(), 0.0f);
    float* row = npar > 0 ? rows.Dersto.data() + static_cast<std::size_t>(ri) * npar : nullptr;
    // Marked and zeroed before the early returns below, so a reflection that is skipped still
    // counts as computed and leaves a row of zeros instead of terms from an earlier use of the
    // row.
    rows.Computed[static_cast<std::size_t>(ri)] = 1;
    if (row) std::fill(row, row + npar, 0.0f);
    rows.Hss[static_cast<std::size_t>(ri)] = 0.0f;
    rows.Tann[static_cast<std::size_t>(ri)] = 0.0f;

    // A phase that does not contribute to the pattern: nothing is written.
    Reflection_Code code;
    const CW_Phase_Setup* phase_setup = row_phase(setup, a, slot, n0, code);
    if (!phase_setup) return;
    const int p = code.phase, w = code.wavelength == 2 ? 2 : 1;
    const CW_Phase_Setup& ph = *phase_setup;
    const float* P = ph.Par;
    const int* N = ph.Par_Number;
    auto par = [P](int s) { return P[s - 1]; };
    auto num = [N](int s) { return N[s - 1]; };
    const int npr = ph.Npr;

    // Indices, 1/d^2, s = 1/d, E0.
    const int iv = a.IHKL.allocated ? Reflection_At(a.IHKL, slot, n0) : 0;
    core::Vec3<float> hkl{static_cast<float>(code.h), static_cast<float>(code.k), static_cast<float>(code.l)};
    const auto& vec = st.r.vectors[static_cast<std::size_t>(p - 1)];
    // iv counts from 1, and 0 stands for a reflection without a satellite vector. From here on hkl
    // may be fractional, and the d-spacing, strain, size and F^2 all use the shifted indices.
    if (iv > 0 && iv <= static_cast<int>(vec.Value.size()))
        for (int j = 0; j < 3; ++j) hkl[j] += vec.Value[static_cast<std::size_t>(iv - 1)][static_cast<std::size_t>(j)];
    const float h = hkl[0], kk = hkl[1], l = hkl[2];
    const float A = par(6), B = par(7), C = par(8), D = par(9), Ec = par(10), F = par(11);
    // The cross terms carry no factor 2, so D, Ec and F hold the whole coefficient of kl, hl and
    // hk. With A = B = C = 0.0625 and no cross terms, (2 0 0) gives s2inv = 0.25, hence s = 0.5, d
    // = 2 and q = 0.0625.
    const float s2inv = A * h * h + B * kk * kk + C * l * l + D * kk * l + Ec * h * l + F * h * kk;
    // Written as a negated comparison so that NaN is rejected along with zero and negative values;
    // the square root and the divisions by s below rely on it.
    if (!(s2inv > 0.0f) || !std::isfinite(s2inv)) return;  // no d: the reflection reaches nothing
    const float q = 0.25f * s2inv;
    const float s = std::sqrt(s2inv);
    const float E0 = dsetup.Dtt1 * s;
    // Kept because the profile loop needs E0 again as the factor t in the strain, Strain_Xi and X
    // derivatives.
    rows.Tann[static_cast<std::size_t>(ri)] = E0;

    // Strain, size and the hkl-dependent shift.
    const auto& micro = ph.Micro[w - 1];
    Micro_Reflection mr;
    mr.Number = k;
    mr.Satellite = iv;
    mr.Fhasen = a.FHASEN.allocated ? Reflection_At(a.FHASEN, slot, n0) : 0.0f;
    const auto& cell = st.kept.structure[static_cast<std::size_t>(p - 1)].Cell;
    Micro_Derivs dS{}, dL{}, dSh{};
    const bool want = npar > 0;
    const float S = STRAIN(micro, mr, hkl, s2inv, cell.GR, want ? &dS : nullptr);
    const float Ls = Size_Broadening(micro, mr, hkl, s2inv, cell.GR, want ? &dL : nullptr);
    const float shift = Reflection_Peak_Shift(micro, mr, hkl, s, s2inv, cell.GR, want ? &dSh : nullptr);
    const float xi = par(phase_slot::Strain_Xi);
    // S may be negative, so the root is taken of its magnitude, while the Gaussian term below
    // keeps the sign of S.
    const float hss = std::sqrt(std::abs(S));
    float Xp = 0.0f, Yp = 0.0f, Up;
    // Strain_Xi shares the strain between the two widths: xi * sqrt(|S|) joins the Lorentzian
    // slope and (1 - xi)^2 * S the Gaussian one. With S = 0.04 and xi = 0.25, Xp gains 0.05 and Up
    // gains 0.0225. Size broadening enters only through Yp, so it acts for this shape alone; the
    // other shapes take the whole of S in Up.
    if (npr == Npr_TCH_PVoigt) {
        rows.Hss[static_cast<std::size_t>(ri)] = hss;
        Xp = par(phase_slot::X) + xi * hss;
        Yp = par(phase_slot::Y) + Ls;
        Up = par(phase_slot::U) + (1.0f - xi) * (1.0f - xi) * S;
    } else {
        Up = par(phase_slot::U) + S;
    }

    // The energy without the zero and the StE2 term, and d.
    float& pos = REFS_at(a.REFS, slot, Refs_Position, n0);
    pos = E0 + shift;
    REFS_at(a.REFS, slot, Refs_D, n0) = 1.0f / s;

    // Widths.
    const float hg2 = par(phase_slot::W) + Reflection_At(a.GGI, slot, n0) + par(phase_slot::GauSiz) +
                      par(phase_slot::V) * E0 + Up * E0 * E0;
    float& HG = Reflection_At(a.HALFG, slot, n0);
    HG = Clamped_Gaussian_Width(hg2, pos, p, " -> Fixing to HG=1.0e-10", ierG, line);
    if (npr == Npr_TCH_PVoigt) {
        float hl = Xp * E0 + Reflection_At(a.CCI, slot, n0) + Yp;
        // A negative Lorentzian width is replaced by a tiny positive one, reported in line and
        // flagged through ierL, so the combined width is formed from a positive value.
        if (hl < 0.0f) {
            Append_Fixed_Width_Line(line, " => Lorentzian FWHM < 0 at Energy: ", pos, p, " -> Fixing to HL=1.0e-10");
            ierL = -1;
            hl = 1.0e-10f;
        }
        Reflection_At(a.HALFL, slot, n0) = hl;
        float H = 0.0f, eta = 0.0f;
        // Merges the two widths into one FWHM and a mixing value. Both are stored, together with
        // HALFG and HALFL, since the profile loop needs the pair again for its chain rule.
        TCH_pVoigt(HG, hl, H, eta);
        Reflection_At(a.GAM, slot, n0) = eta;
        REFS_at(a.REFS, slot, Refs_Fwhm, n0) = H;
    } else {
        REFS_at(a.REFS, slot, Refs_Fwhm, n0) = HG;
    }

    // F^2 and the corrections.
    bool missing = false;
    const float F2 = Reflection_F2(job, setup, ctx, ph, p, k, code, hkl, q, iv, want, false, missing);
    Reflection_At(a.FF, slot, n0) = F2;
    Correction_Reflection cr;
    cr.Q = s2inv;
    cr.S2 = q;
    cr.Hkl = hkl;
    cr.Metric = cell.GR;
    cr.Wavelength = w;
    cr.D = 1.0f / s;
    cr.F2 = F2;
    float I = F2;
    const Correction_Output co = Pref_Orientation_EDS(ph.Corrections, cr, I, want ? dv : nullptr, want ? npar : 0);
    Reflection_At(a.CORR, slot, n0) = co.Corr;
    // FF and CORR are already stored, so the profile can be summed without derivatives. The return
    // is also required when npar is 0, since row is then null and must not reach the final copy.
    if (!want) return;

    // The derivative terms; positions with the positive sign.
    const float scale = par(phase_slot::Scale);
    // The profile loop multiplies each row term by K, which already contains Scale, so the scale
    // is divided out here. With I = 50 and scale = 2 the term is 25, and K brings the factor 2
    // back. A zero scale gets no term instead of a division by zero.
    if (scale != 0.0f) add(dv, npar, num(phase_slot::Scale), I / scale);
    if (ph.ModS != 0) {
        add(dv, npar, num(phase_slot::Shift1), I * dSh[0]);
        add(dv, npar, num(phase_slot::Shift2), I * dSh[1]);
        add(dv, npar, num(phase_slot::Shift3), I * dSh[2]);
        for (int j = 0; j < 20; ++j) add(dv, npar, num(phase_slot::Shift2_First + j), I * dSh[static_cast<std::size_t>(j)]);
        add(dv, npar, num(84), I * dSh[20]);
    }
    add(dv, npar, num(phase_slot::U), I * E0 * E0);
    add(dv, npar, num(phase_slot::V), I * E0);
    add(dv, npar, num(phase_slot::W), I);
    add(dv, npar, num(phase_slot::GauSiz), I);
    for (int j = 0; j < 15; ++j) {
        // The row holds only the part of the chain rule fixed per reflection; f[DK_Strain]
        // supplies the rest. For the Thompson-Cox-Hastings shape the 0.5 comes from
        // differentiating sqrt(|S|) and HG = sqrt(HG^2), and the second E0 of the Gaussian part is
        // supplied as t in the profile loop. The other shapes differentiate by HG^2 directly,
        // hence E0^2.
        const float v = npr == Npr_TCH_PVoigt ? 0.5f * E0 * I * dS[static_cast<std::size_t>(j)]
                                              : E0 * E0 * I * dS[static_cast<std::size_t>(j)];
        add(dv, npar, num(phase_slot::Strain_First + j), v);
    }
    if (npr == Npr_TCH_PVoigt) {
        add(dv, npar, num(phase_slot::Strain_Xi), hss * E0 * I);
        add(dv, npar, num(phase_slot::X), I);
        add(dv, npar, num(phase_slot::Y), I);
        if (ph.Size_Model != 0 || ph.Str == 2 || ph.Str == 3)
            for (int j = 0; j < 9; ++j) add(dv, npar, num(phase_slot::Size_First + j), I * dL[static_cast<std::size_t>(j)]);
    } else if (npr == Npr_PVoigt) {
        // The mixing eta = X (E0 + shift) + Shape1 of the pseudo-Voigt; the other shapes
        // have no mixing, and no shape reads Y: those parameters do not act.
        add(dv, npar, num(phase_slot::Shape1), I);
        add(dv, npar, num(phase_slot::X), pos * I);
    }
    const auto& gn = setup.Params->Glb_Number;
    add(dv, npar, gn[pattern_slot::Zero - 1], I);
    add(dv, npar, gn[pattern_slot::StE1 - 1], I * s);
    add(dv, npar, gn[pattern_slot::StE2 - 1], I * s2inv);
    // dE/d(1/d^2) = StE1 / (2 s) + StE2.
    const float Pc = I * (0.5f * dsetup.Dtt1 / s + dsetup.Dtt2);
    if (iv == 0) {
        const float mono[6] = {h * h, kk * kk, l * l, kk * l, h * l, h * kk};
        for (int j = 0; j < 6; ++j) add(dv, npar, num(phase_slot::Metric_A + j), Pc * mono[j]);
    } else if (iv > 0 && iv <= static_cast<int>(vec.Number.size())) {
        // The gradient of 1/d^2 with respect to h, k and l. The vector components are added to the
        // indices, so it is also the gradient with respect to them. With A = 0.0625, h = 2.1 and
        // no cross terms, ds[0] = 0.2625. A negative code reverses the sign of its component's
        // term.
        const float ds[3] = {2.0f * A * h + F * kk + Ec * l, F * h + 2.0f * B * kk + D * l,
                             Ec * h + D * kk + 2.0f * C * l};
        for (int j = 0; j < 3; ++j) {
            const int qn = vec.Number[static_cast<std::size_t>(iv - 1)][static_cast<std::size_t>(j)];
            const float sign = vec.Code[static_cast<std::size_t>(iv - 1)][static_cast<std::size_t>(j)] < 0.0f ? -1.0f : 1.0f;
            add(dv, npar, qn, sign * Pc * ds[j]);
        }
    }
    std::copy_n(dv, npar, row);
}

// Sums the peaks first to last (counted from 1) at energy x and returns that sum; the background
// value is not part of it. For each peak it combines the stored position, width, F^2 and
// correction with the shape at x, and multiplies the stored row by shape factors to get
// derivatives. A first of 0 means no peak reaches the point. A non-empty deriv needs at least npar
// elements and is cleared before use.
float Calc_Profile_EDS(const Engine_Job& job, const Dispersive_Pattern_Setup& dsetup, CW_Thread_Context& ctx,
                       const CW_Reflection_Rows& rows, int i, float x, int first, int last, std::span<float> deriv) {
    const CW_Pattern_Setup& setup = dsetup.Base;
    const auto& a = job.arrays;
    const auto& st = job.state;
    const int n0 = setup.Pattern - 1, npar = setup.Npar;
    const bool derivs = setup.Derivatives && !deriv.empty();
    if (derivs) std::fill(deriv.begin(), deriv.begin() + npar, 0.0f);
    Peak_Context& pk = ctx.Peak;
    pk.Point_Pos = x;
    const float wdt2 = setup.Control->Wdt * setup.Control->Wdt;
    float S = 0.0f;
    std::array<float, DK_Kind_Count> f{};
    if (first != 0 && last >= first) {
        for (int k = first; k <= last; ++k) {
            const int slot = k - 1, ri = slot - rows.First;
            // Only reflections inside the block held by rows have stored terms, so others are
            // passed over.
            if (ri < 0 || ri >= rows.Count) continue;
            Reflection_Code code;
            const CW_Phase_Setup* phase_setup = row_phase(setup, a, slot, n0, code);
            if (!phase_setup) continue;
            const CW_Phase_Setup& ph = *phase_setup;
            const int p = code.phase, npr = ph.Npr;
            const float* P = ph.Par;
            auto par = [P](int s_) { return P[s_ - 1]; };
            pk.Phase_Index = p;
            const std::size_t kp = static_cast<std::size_t>(n0), pp = static_cast<std::size_t>(p - 1);
            const float pos0 = REFS_at(a.REFS, slot, Refs_Position, n0);
            if (npr == Npr_PVoigt) ctx.Shapes.Eta_Shape[kp][pp] = par(phase_slot::X) * pos0 + par(phase_slot::Shape1);
            if (npr == Npr_TCH_PVoigt) ctx.Shapes.Eta_Shape[kp][pp] = Reflection_At(a.GAM, slot, n0);
            const float d = REFS_at(a.REFS, slot, Refs_D, n0);
            const float E = dsetup.Zero + pos0 + (d != 0.0f ? dsetup.Dtt2 / (d * d) : 0.0f);
            const float H = REFS_at(a.REFS, slot, Refs_Fwhm, n0);
            pk.Peak_Pos = E;
            pk.Fwhm = H;
            pk.Delta = x - E;
            // Energy-dispersive peaks are symmetric: no asymmetry is carried
            // over from an earlier pattern's peaks.
            pk.Asym_Flag = false;
            pk.Asym_Pair_Flag = false;
            pk.Asym_SL = pk.Asym_DL = 0.0f;
            if (!(H > 0.0f)) continue;
            const float H2 = H * H;
            const float x2 = pk.Delta * pk.Delta / H2;
            // Compares squared distances in units of the FWHM, avoiding a root. With Wdt = 8 and H
            // = 0.2 a peak contributes up to 1.6 on either side of E. The negated test also drops
            // NaN.
            if (!(x2 <= wdt2)) continue;
            const float omega = Profile_Function(pk, ctx.Shapes, st, setup.Pattern, npr, x2, E);
            const float K = par(phase_slot::Scale) * omega * REFS_at(a.REFS, slot, Refs_Intensity, n0);
            S += Reflection_At(a.FF, slot, n0) * K * Reflection_At(a.CORR, slot, n0);
            if (!derivs) continue;

            // f holds the derivative of ln(omega) for each kind of parameter. K contains omega, so
            // K * f gives back the derivative of the shape itself. The intensity kind is 1 because
            // such parameters leave the shape unchanged.
            f.fill(0.0f);
            f[DK_Intensity] = 1.0f;
            if (npr == Npr_TCH_PVoigt) {
                // The factors below divide by omega, so far out in the tails they stay zero and
                // only the intensity derivative remains.
                if (omega > 1.0e-10f) {
                    const float HG = Reflection_At(a.HALFG, slot, n0), HL = Reflection_At(a.HALFL, slot, n0);
                    float dH_dHG = 0.0f, dH_dHL = 0.0f, de_dHG = 0.0f, de_dHL = 0.0f;
                    TCH_Derivatives(HG, HL, H, dH_dHG, dH_dHL, de_dHG, de_dHL);
                    const float t = rows.Tann[static_cast<std::size_t>(ri)];  // E0
                    const float dlH = pk.dF_dFwhm / omega, deta = pk.dF_dEta / omega;
                    // The extra division by HG turns a derivative by HG into one by HG^2 once the
                    // factor 0.5 is applied, since dHG/d(HG^2) = 1 / (2 HG).
                    const float o = HG > 0.0f ? (deta * de_dHG + dlH * dH_dHG) / HG : 0.0f;  // d ln / dHG / HG
                    const float lv = deta * de_dHL + dlH * dH_dHL;                          // d ln / dHL
                    const float hs = rows.Hss[static_cast<std::size_t>(ri)];
                    const float xi = par(phase_slot::Strain_Xi);
                    f[DK_Position] = pk.dF_dPos / omega;
                    f[DK_Sigma] = 0.5f * o;
                    // The Lorentzian and Gaussian routes of the strain, added up. The first is
                    // left out when hs is 0, where the slope of the square root is unbounded.
                    f[DK_Strain] = (hs > 0.0f ? xi * lv / hs : 0.0f) + o * t * (1.0f - xi) * (1.0f - xi);
                    f[DK_Xi] = (xi - 1.0f) * hs * o * t + lv;
                    f[DK_X] = lv * t;
                    f[DK_Gamma] = lv;
                    f[DK_Size] = lv;
                }
            } else {
                const float Dl = pk.Dlog_Dx;
                f[DK_Position] = 2.0f * Dl * pk.Delta / H2;
                // The -1 comes from the 1/H normalisation of the shape, the other part from x2
                // shrinking as H^2 grows. Strain shares the factor because here it enters only
                // through HG^2.
                f[DK_Sigma] = f[DK_Strain] = (2.0f * Dl * x2 - 1.0f) / (2.0f * H2);
                if (npr == Npr_PVoigt && omega != 0.0f) f[DK_Eta] = PVoigt_Eta_Deriv(x2) / (H * omega);
            }
            // One kind per refined parameter, chosen by phase; it selects which entry of f
            // multiplies that parameter's row term, so it has to agree with how Peak_Params_EDS
            // filled the row.
            const std::uint8_t* kind = dsetup.Kind[pp].data();
            const float* row = rows.Dersto.data() + static_cast<std::size_t>(ri) * npar;
            float* dv = deriv.data();
            for (int q = 0; q < npar; ++q) {
                const float r = row[q];
                if (r != 0.0f) dv[q] += r * K * f[kind[q]];
            }
        }
    }
    // Outside the peak loop, so points that no peak reaches still get their background
    // derivatives. The background points are built on the first such call and then reused from the
    // context.
    if (derivs) {
        if (!ctx.Background) ctx.Background.emplace(Background_Points_Of(job, setup.Pattern, setup.Control->Constant_Step != 0));
        Background_Derivatives(*ctx.Background, setup.Background, ctx.Cursor, i, deriv.subspan(0, static_cast<std::size_t>(npar)));
    }
    return S;
}

}  // namespace kestrel::engine
