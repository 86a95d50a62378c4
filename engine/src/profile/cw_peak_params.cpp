// SPDX-License-Identifier: GPL-3.0-or-later
// Peak parameters of one reflection of a constant-wavelength pattern: the
// position, the Gaussian and Lorentzian widths with the TCH mixing, F^2 and
// the corrected intensity I, and I times the derivative of the peak quantity
// each refined parameter moves (the reflection's derivative row). Single
// precision, in the order of the formulas.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/job/state.hpp"
#include "cw_rows.hpp"

namespace kestrel::engine {
namespace {

// Computes what one reflection contributes to a constant-wavelength pattern. Peak_Params_CW finds
// the phase, derives position and widths, gets F^2 from Reflection_F2, applies the corrections and
// fills the derivative row. Reflection_F2 builds the call record, and structure_factor chooses the
// kernel by the kind of phase. The thread's vector ctx.Deriv links the steps: it is cleared,
// filled by the kernel, scaled by the corrections, extended by the peak terms and finally copied
// into the row in a new order, so these steps cannot be exchanged.
constexpr float Two_Deg = 114.59155f;  // 2 x 180 / pi: radians of theta to degrees of 2theta

// q is a parameter number from 1, and 0 or a number beyond npar is ignored, so callers need not
// test whether a slot is refined. Contributions add up because several slots may carry the same
// number.
void add(float* d, int npar, int q, float v) noexcept {
    if (q >= 1 && q <= npar) d[q - 1] += v;
}

// The kernel result for the phase's Jbt (F^2, and the magnetic part that
// the output routines read).
float structure_factor(Engine_Job& job, const CW_Pattern_Setup& setup, Strf_Scratch& scratch, const Strf_Call& call, int jbt,
                       int isy, int hel, int nvk, int magmat, std::span<float> d, float stored, float& magnetic,
                       bool& missing) {
    const auto& K = setup.Kernels;
    // An empty table entry sets missing and counts as F^2 = 0 instead of being called. Kernels
    // that run one after the other share d, so nuclear and magnetic derivatives of one reflection
    // add up.
    auto run = [&](Strf_Kernel f) -> float {
        if (!f) {
            missing = true;
            return 0.0f;
        }
        return f(job, call, scratch, d);
    };
    auto magnetic_kernel = [&]() -> Strf_Kernel {
        if (hel == 2) return K.Mag_Helix;
        return isy == -2 ? K.Mag_Basis : K.Mag_Symop;
    };
    magnetic = 0.0f;
    switch (jbt) {
        case 0: return run(K.Jbt0);
        case 4: return run(K.Rigid_Body);
        case 15:
        case -15: {
            // The nuclear kernel always runs here. The magnetic one is added only if this
            // propagation vector is flagged for the phase and the phase has magnetic atoms. The
            // range test protects the lookup from a vector index outside the table.
            const float nuclear = run(K.Jbt15);
            // The magnetic part where an atom of the phase carries a moment
            // along the reflection's propagation vector.
            const auto& flags = job.state.r.atom_tables.Magnetic_Vector_Flags[static_cast<std::size_t>(call.Phase - 1)];
            const bool magnetic_vector =
                call.Vector >= 0 && call.Vector < static_cast<int>(flags.size()) && flags[static_cast<std::size_t>(call.Vector)] == 1;
            if (magnetic_vector && magmat > 0) magnetic = run(K.Mag_Symop);
            return nuclear + magnetic;
        }
        case 10:
        case -10: {
            // A fundamental reflection has a nuclear part, and a magnetic part only when the phase
            // has no propagation vectors. A satellite is purely magnetic. The helix kernel can be
            // chosen only for the satellite.
            if (call.Vector == 0) {
                const float nuclear = run(K.Jbt0);
                if (magmat > 0 && nvk == 0) magnetic = run(isy == -2 ? K.Mag_Basis : K.Mag_Symop);
                return nuclear + magnetic;
            }
            magnetic = run(magnetic_kernel());
            return magnetic;
        }
        case 1:
        case -1:
            magnetic = run(magnetic_kernel());
            return magnetic;
        case 6:
        case -6: return run(K.Jbt6);
        case 5:
        case -5: return run(K.Jbt5);
        case 2:
        case 3:
        case -2:
        // These kinds have no kernel: the F^2 already in the table is returned, and d is left
        // untouched.
        case -3: return stored;
        default: return 0.0f;  // no kernel serves this kind of phase
    }
}

}  // namespace

float Reflection_F2(Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx, const CW_Phase_Setup& ph,
                    int p, int k, const Reflection_Code& code, const core::Vec3<float>& hkl, float s2, int iv, bool want,
                    bool store_magnetic, bool& missing) {
    auto& a = job.arrays;
    const auto& phc = job.state.r.phase[static_cast<std::size_t>(p - 1)];
    const int n0 = setup.Pattern - 1, slot = k - 1;
    Strf_Call call;
    call.Pattern = setup.Pattern;
    call.Reflection = k;
    call.Phase = p;
    call.Nsym = phc.Nsym;
    call.Nat = phc.Nat;
    call.Icent = phc.Cen;
    call.Atom_Offset = ph.Atom_Offset;
    call.Hkl = hkl;
    call.Hkl_Int = {code.h, code.k, code.l};
    call.S2 = s2;
    call.Vector = iv;
    float magnetic = 0.0f;
    missing = false;
    // Read before the kernel runs, since it is the result itself for the kinds that keep their
    // F^2. Peak_Params_CW writes the returned value back to the same cell, so those kinds keep it
    // from call to call.
    const float stored = Reflection_At(a.FF, slot, n0);
    const float F2 = structure_factor(job, setup, ctx.Strf, call, ph.Jbt, phc.Isy, phc.Hel, phc.Nvk, phc.MagMat,
                                      want ? std::span<float>(ctx.Deriv) : std::span<float>(), stored, magnetic,
                                      missing);
    if (store_magnetic && magnetic != 0.0f && a.BK.allocated) {
        // The magnetic parts occupy the last MaxREFLX of MaxPOINT cells in the pattern's column of
        // BK. With 1000 points and 100 reflections the first reflection goes to cell 900. A
        // magnetic part of 0 is not written and leaves the cell as it was.
        const std::int64_t cell_index = job.dims.MaxPOINT - job.dims.MaxREFLX + slot;
        if (cell_index >= 0 && cell_index < a.BK.extent[0]) Reflection_At(a.BK, static_cast<int>(cell_index), n0) = magnetic;
    }
    return F2;
}

void Peak_Params_CW(Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx, CW_Reflection_Rows& rows,
                    int k, int& ierG, int& ierL, std::string& line) {
    auto& a = job.arrays;
    const auto& st = job.state;
    const int n0 = setup.Pattern - 1, slot = k - 1;
    const int npar = setup.Npar;
    // Rows are counted from the first reflection of the block, so k - 1 must not lie below
    // rows.First. Each row takes npar values, and with nothing refined there is no row.
    const int ri = slot - rows.First;
    float* d = ctx.Deriv.data();
    // The vector is reused from reflection to reflection, and everything after this adds to it.
    // Without the clearing, the previous reflection's derivatives would leak into this one.
    std::fill(ctx.Deriv.begin(), ctx.Deriv.end(), 0.0f);
    float* row = npar > 0 ? rows.Dersto.data() + static_cast<std::size_t>(ri) * npar : nullptr;
    // Set before the early returns, so a reflection that is skipped also counts as computed, with
    // its row cleared to zeros.
    rows.Computed[static_cast<std::size_t>(ri)] = 1;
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

    // Widths of the wavelength component; the special reflection's own terms.
    const bool second_uvw = w == 2 && pc.Ratio_Negative != 0;
    const int sU = second_uvw ? phase_slot::U2 : phase_slot::U;
    const float U = par(sU), V = par(sU + 1), W = par(sU + 2);
    const float GauSiz = par(phase_slot::GauSiz);
    // Extra terms of a special reflection, in this order: squared Gaussian width, Lorentzian
    // width, position, U and Y. En holds their parameter numbers. For an ordinary reflection both
    // stay 0, so the sums below need no test.
    std::array<float, 5> E{};
    std::array<int, 5> En{};
    const bool special = a.SPEC_REF.allocated && (Reflection_At(a.SPEC_REF, slot, n0) & 1) != 0;
    if (special) {
        const int icod = Reflection_At(a.ICOD, slot, n0);
        // ICOD gives the first of five consecutive slots, and all five must lie within 1 to MPAR.
        // Otherwise the terms stay 0.
        if (icod >= 1 && icod + 4 <= MPAR)
            for (int i = 0; i < 5; ++i) {
                E[static_cast<std::size_t>(i)] = par(icod + i);
                En[static_cast<std::size_t>(i)] = num(icod + i);
            }
    }

    // Indices, with the propagation vector of a satellite.
    const int iv = a.IHKL.allocated ? Reflection_At(a.IHKL, slot, n0) : 0;
    // Vectors count from 1, and 0 means a fundamental reflection. Indices 1 0 0 with the vector
    // (0, 0, 0.5) become 1 0 0.5, and all that follows uses these real indices.
    core::Vec3<float> hkl{static_cast<float>(code.h), static_cast<float>(code.k), static_cast<float>(code.l)};
    const auto& vec = st.r.vectors[static_cast<std::size_t>(p - 1)];
    if (iv > 0 && iv <= static_cast<int>(vec.Value.size()))
        for (int j = 0; j < 3; ++j) hkl[j] += vec.Value[static_cast<std::size_t>(iv - 1)][static_cast<std::size_t>(j)];
    const float h = hkl[0], kk = hkl[1], l = hkl[2];

    // 1/d^2 from the metric coefficients as they stand, theta.
    const float A = par(6), B = par(7), C = par(8), D = par(9), Ec = par(10), F = par(11);
    // The cross terms carry no factor 2, so D, Ec and F must already contain it. The derivatives
    // by h, k and l further down rely on the same convention.
    const float s2inv = A * h * h + B * kk * kk + C * l * l + D * kk * l + Ec * h * l + F * h * kk;
    const float lambda = w == 2 ? pc.Lambda2 : pc.Lambda1;
    // Bragg's law squared. With lambda = 1.54 and d = 2, s2inv is 0.25 and sin2 is 0.148, the
    // square of 1.54 / 4.
    const float sin2 = 0.25f * lambda * lambda * s2inv;
    // Written as a negated comparison so that a NaN is turned away together with 0 and negative
    // values. The square roots and divisions below need a positive sin2.
    if (sin2 > 1.0f || !(sin2 > 0.0f)) {
        // Not reachable: no derivatives of another reflection may stay in its row.
        clear_row();
        return;
    }
    const float cos2 = 1.0f - sin2;
    const float tan2 = sin2 / cos2;
    const float t = std::sqrt(tan2);
    const float c = std::sqrt(cos2);
    const float stl2 = 0.25f * s2inv;
    rows.Tann[static_cast<std::size_t>(ri)] = t;
    const float theta = std::atan(t);
    const float tth = 2.0f * theta;
    const float sin2t = std::sin(tth), cos2t = std::cos(tth);
    rows.Tann2[static_cast<std::size_t>(ri)] = std::tan(tth);

    const auto& cell = st.kept.structure[static_cast<std::size_t>(p - 1)].Cell;
    // The layered-supercell term of a reflection off the layer axis, as
    // the entry set-up forms it: the index along the axis times the square
    // of the reciprocal cell length along it, times d.
    const float T = Layer_Width_Term(st.r.phase[static_cast<std::size_t>(p - 1)].Layer_Axis, cell, hkl, s2inv) *
                    lambda * Two_Deg / c;

    // Strain, size and the hkl-dependent shift.
    const auto& micro = ph.Micro[w == 2 ? 1 : 0];
    Micro_Reflection mr;
    mr.Number = k;
    mr.Satellite = iv;
    mr.Fhasen = a.FHASEN.allocated ? Reflection_At(a.FHASEN, slot, n0) : 0.0f;
    Micro_Derivs dS{}, dL{}, dSh{};
    const bool want = npar > 0;
    // The strain and size routines get a null pointer when no derivatives are wanted. dS and dL
    // then stay 0, and the early return after the corrections keeps them from being used.
    const float S = STRAIN(micro, mr, hkl, s2inv, cell.GR, want ? &dS : nullptr);
    const float Ls = Size_Broadening(micro, mr, hkl, s2inv, cell.GR, want ? &dL : nullptr);
    const float xi = par(phase_slot::Strain_Xi);
    const float X = par(phase_slot::X), Y = par(phase_slot::Y);
    float Xp = 0.0f, Yp = 0.0f, Up;
    const float hss = std::sqrt(std::abs(S));
    if (npr == Npr_TCH_PVoigt) {
        rows.Hss[static_cast<std::size_t>(ri)] = hss;
        // The mixing xi shares the strain between the two widths. With S = 0.04 and xi = 0.25 the
        // Lorentzian part gets 0.25 x 0.2 = 0.05, and the Gaussian part gets 0.5625 x 0.04 =
        // 0.0225, the square of 0.15. The other shapes put all of S into the Gaussian width and do
        // not use Ls.
        Xp = xi * hss + X;
        Yp = E[4] + Ls + Y;
        Up = U + E[3] + (1.0f - xi) * (1.0f - xi) * S;
    } else {
        rows.Hss[static_cast<std::size_t>(ri)] = 0.0f;
        // The special reflection's own U term acts for every shape.
        Up = U + E[3] + S;
    }
    const float shift = Reflection_Peak_Shift(micro, mr, hkl, t, s2inv, cell.GR, want ? &dSh : nullptr);

    // Position and d.
    float& pos = REFS_at(a.REFS, slot, Refs_Position, n0);
    // tth is in radians of 2theta and Two_Deg converts from theta, hence the factor 0.5. The
    // pattern's zero and the SyCos and SySin shifts are not included in the stored position.
    pos = E[2] + shift + tth * 0.5f * Two_Deg;
    REFS_at(a.REFS, slot, Refs_D, n0) = std::sqrt(1.0f / s2inv);
    const bool asym = pc.AsyLim >= pos;

    // Widths.
    const float cp = setup.Displacement_Geometry ? cos2t : c;
    // A sum of squared widths, so T enters as its square while E[0] and the tabulated GGI are
    // added as they stand. The last bracket is the usual V tan(theta) + U tan^2(theta). The sum
    // can become negative for poor parameters, so it passes through Clamped_Gaussian_Width before
    // any use.
    float hg2 = W + Reflection_At(a.GGI, slot, n0) + E[0] + GauSiz / cos2 + T * T + (V + Up * t) * t;
    float Pprime = 0.0f;
    if (npr == Npr_Split_PVoigt) {
        // The split shape chooses its low-angle or high-angle term at 90 degrees, using a position
        // that includes the SyCos and SySin shifts. At or below 90, S_L / tan2 goes into this
        // width; above, D_L / tan2 goes into the second width further down.
        Pprime = pos + pat.Glb_Value[pattern_slot::SyCos - 1] * cp + pat.Glb_Value[pattern_slot::SySin - 1] * sin2t;
        if (Pprime <= 90.0f) hg2 += par(phase_slot::S_L) / tan2;
    }
    float& HG = Reflection_At(a.HALFG, slot, n0);
    HG = Clamped_Gaussian_Width(hg2, pos, p, " -> Fixing to HG=1.0e-10", ierG, line);
    float& HLr = Reflection_At(a.HALFL, slot, n0);
    if (npr == Npr_TCH_PVoigt) {
        const float hl = E[1] + Reflection_At(a.CCI, slot, n0) + Yp / c + Xp * t;
        // A negative Lorentzian width is replaced by a tiny positive one, reported in line and
        // flagged in ierL. This has to happen before TCH_pVoigt, which combines both widths into
        // one FWHM and a mixing value.
        if (hl < 0.0f) {
            Append_Fixed_Width_Line(line, " => Lorentzian FWHM < 0 at 2theta: ", pos, p, " -> Fixing to HL=1.0e-10");
            HLr = 1.0e-10f;
            ierL = -1;
        } else {
            HLr = hl;
        }
        float H = 0.0f, eta = 0.0f;
        TCH_pVoigt(HG, HLr, H, eta);
        Reflection_At(a.GAM, slot, n0) = eta;
        REFS_at(a.REFS, slot, Refs_Fwhm, n0) = H;
    } else {
        // Without the mixing step the Gaussian width is itself the stored FWHM, and GAM is not
        // written here.
        REFS_at(a.REFS, slot, Refs_Fwhm, n0) = HG;
    }
    if (npr == Npr_Split_PVoigt) {
        // For the split shape HALFL holds a second width instead of a Lorentzian one. It is formed
        // like the first, with Ur, Vr and Wr in place of U, V and W and with the same strain S.
        float r2 = GauSiz / cos2 + par(phase_slot::Wr) + ((S + par(phase_slot::Ur)) * t + par(phase_slot::Vr)) * t;
        if (Pprime > 90.0f) r2 += par(phase_slot::D_L) / tan2;
        HLr = r2 < 0.0f ? 1.0e-10f : std::sqrt(r2);
    }

    // F^2 by the kind of phase.
    bool missing = false;
    const float F2 = Reflection_F2(job, setup, ctx, ph, p, k, code, hkl, stl2, iv, want, true, missing);
    // Corrections.
    Reflection_At(a.FF, slot, n0) = F2;
    Correction_Reflection cr;
    cr.Q = s2inv;
    cr.S2 = stl2;
    cr.Hkl = hkl;
    cr.Metric = cell.GR;
    cr.Sin2_Theta = sin2;
    cr.Wavelength = w;
    cr.F2 = F2;
    float I = F2;
    // Multiplies F^2 and all derivatives gathered so far by the correction factor, then adds the
    // corrections' own derivatives. The peak terms below are built from the corrected I, so they
    // must be added after this call or they would be scaled twice.
    const Correction_Output co = Pref_Orientation_CW(ph.Corrections, cr, I, want ? d : nullptr, want ? npar : 0);
    Reflection_At(a.CORR, slot, n0) = co.Corr;
    // Position, widths, F^2 and correction factor are complete at this point. Without refined
    // parameters there is no row to fill.
    if (!want) return;

    // The peak derivatives.
    const float scale = par(phase_slot::Scale);
    // The intensity is proportional to the scale, so its relative change is 1 / scale. A scale of
    // 0 would divide by zero and is left without a derivative.
    if (scale != 0.0f) add(d, npar, num(phase_slot::Scale), I / scale);
    if (ph.ModS != 0) {
        add(d, npar, num(phase_slot::Shift1), I * dSh[0]);
        add(d, npar, num(phase_slot::Shift2), I * dSh[1]);
        add(d, npar, num(phase_slot::Shift3), I * dSh[2]);
        for (int j = 0; j < 20; ++j) add(d, npar, num(phase_slot::Shift2_First + j), I * dSh[static_cast<std::size_t>(j)]);
        add(d, npar, num(84), I * dSh[20]);
    }
    // d(2theta in degrees)/d(1/d^2) = 0.125 lambda^2 x 114.59155 / (sin theta cos theta).
    const float sint = std::sqrt(sin2);
    const float G = I * 0.25f * lambda * lambda * Two_Deg / (sint * c);
    // The order must match the metric coefficients in slots 6 to 11: the squares first, then kl,
    // hl and hk.
    const float mono[6] = {h * h, kk * kk, l * l, kk * l, h * l, h * kk};
    for (int j = 0; j < 6; ++j) add(d, npar, num(phase_slot::Metric_A + j), G * mono[j]);
    if (iv > 0 && iv <= static_cast<int>(vec.Number.size())) {
        // Derivatives of 1/d^2 by h, k and l, which are also those by the components of the
        // propagation vector, since the vector is added to the indices. With only A = 0.04 and h =
        // 1 the first is 0.08.
        const float ds[3] = {2.0f * A * h + F * kk + Ec * l, F * h + 2.0f * B * kk + D * l,
                             Ec * h + D * kk + 2.0f * C * l};
        for (int j = 0; j < 3; ++j) {
            const int q = vec.Number[static_cast<std::size_t>(iv - 1)][static_cast<std::size_t>(j)];
            // A negative code means the component moves against its parameter, so its contribution
            // changes sign.
            const float sign = vec.Code[static_cast<std::size_t>(iv - 1)][static_cast<std::size_t>(j)] < 0.0f ? -1.0f : 1.0f;
            add(d, npar, q, sign * G * ds[j]);
        }
    }
    // These four are the derivatives of the squared Gaussian width as summed in hg2, not of the
    // width itself.
    add(d, npar, num(sU), I * tan2);
    add(d, npar, num(sU + 1), I * t);
    add(d, npar, num(sU + 2), I);
    add(d, npar, num(phase_slot::GauSiz), I / cos2);
    for (int j = 0; j < 15; ++j) {
        const float v = npr == Npr_TCH_PVoigt ? I * 0.5f * t * dS[static_cast<std::size_t>(j)]
                                              : I * tan2 * dS[static_cast<std::size_t>(j)];
        add(d, npar, num(phase_slot::Strain_First + j), v);
    }
    const float H1 = REFS_at(a.REFS, slot, Refs_Fwhm, n0);
    add(d, npar, num(phase_slot::Strain_Xi), npr == Npr_TCH_PVoigt ? hss * I * t : I * H1);
    switch (npr) {
        case Npr_TCH_PVoigt:
            add(d, npar, num(phase_slot::X), I);
            add(d, npar, num(phase_slot::Y), I / c);
            break;
        case Npr_Tripled_PVoigt:
            add(d, npar, num(phase_slot::X), I);
            add(d, npar, num(phase_slot::Y), I);
            break;
        case Npr_PVoigt:
        case Npr_PVoigt_Axial:
        // The factor pos corresponds to a shape parameter that varies linearly with 2theta. The
        // Pearson VII case below instead has terms in 100 / 2theta and its square.
        case Npr_Split_PVoigt: add(d, npar, num(phase_slot::X), I * pos); break;
        case Npr_Pearson_VII:
            add(d, npar, num(phase_slot::X), I * 100.0f / pos);
            add(d, npar, num(phase_slot::Y), I * 10000.0f / (pos * pos));
            break;
        default: break;
    }
    // Size broadening enters only through Yp, which only the TCH shape uses, and is divided by
    // cos(theta) there. The same 1 / c appears in its derivatives.
    if (npr == Npr_TCH_PVoigt && (ph.Size_Model != 0 || ph.Str == 2 || ph.Str == 3))
        for (int j = 0; j < 9; ++j) add(d, npar, num(phase_slot::Size_First + j), I * dL[static_cast<std::size_t>(j)] / c);
    if (npr == 4 || npr == 5 || npr == 6 || npr == 11 || npr == 12) add(d, npar, num(phase_slot::Shape1), I);
    if (npr == Npr_Split_PVoigt) {
        add(d, npar, num(phase_slot::Ur), I * tan2);
        add(d, npar, num(phase_slot::Vr), I * t);
        add(d, npar, num(phase_slot::Wr), I);
        add(d, npar, num(phase_slot::Etar0), I);
        add(d, npar, num(phase_slot::Xr), I * pos);
        add(d, npar, num(phase_slot::S_L), I / tan2);
        add(d, npar, num(phase_slot::D_L), I / tan2);
    } else if (npr == Npr_Tripled_PVoigt || ((npr == Npr_TCH_PVoigt || npr == Npr_PVoigt_Axial) && asym)) {
        add(d, npar, num(phase_slot::S_L), I);
        add(d, npar, num(phase_slot::D_L), I);
    }
    // Each factor mirrors the place where the term entered: E[0], E[1] and E[2] are added
    // directly, E[3] stands beside U and so gets tan2, and E[4] stands beside Y and so gets 1 / c.
    if (special) {
        add(d, npar, En[0], I);
        add(d, npar, En[1], I);
        add(d, npar, En[2], I);
        add(d, npar, En[3], I * tan2);
        add(d, npar, En[4], I / c);
    }
    const auto& gn = pat.Glb_Number;
    add(d, npar, gn[pattern_slot::Zero - 1], I);
    // cp is the same cosine that shifts Pprime: cos(2theta) or cos(theta), depending on the
    // geometry. The phase's own shifts below use the same factors.
    add(d, npar, gn[pattern_slot::SyCos - 1], I * cp);
    add(d, npar, gn[pattern_slot::SySin - 1], I * sin2t);
    // From Bragg's law at fixed d, 2theta changes by 2 tan(theta) / lambda, here converted to
    // degrees. Dividing by Lambda1 for the second component as well corresponds to both
    // wavelengths changing in proportion.
    if (pc.Lambda1 != 0.0f) add(d, npar, gn[pattern_slot::Lambda - 1], I * t / pc.Lambda1 * Two_Deg);
    if (ph.Ph_Shift != 0) {
        add(d, npar, num(phase_slot::Zero_ph), I);
        add(d, npar, num(phase_slot::SyCos_ph), I * cp);
        add(d, npar, num(phase_slot::SySin_ph), I * sin2t);
    }
    // Asymmetry applies only to peaks at or below AsyLim. The first two parameters go with 1 /
    // tan(theta), the last two with 1 / tan(2theta).
    if (asym) {
        add(d, npar, num(phase_slot::Asy1), -I / t);
        add(d, npar, num(phase_slot::Asy2), -I / t);
        const float t2 = rows.Tann2[static_cast<std::size_t>(ri)];
        add(d, npar, num(phase_slot::Asy3), -I / t2);
        add(d, npar, num(phase_slot::Asy4), -I / t2);
    }
    // The row in the phase's order of parameters by kind (see CW_Phase_Setup).
    const int* order = ph.Kind_Order.data();
    // Kind_Order holds positions counted from 0: an order of 2, 0, 1 puts d[2] first in the row.
    // This comes last because add and the kernels work with the original parameter numbers.
    for (int j = 0; j < npar; ++j) row[j] = d[order[j]];
}

}  // namespace kestrel::engine
