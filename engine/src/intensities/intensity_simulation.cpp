// SPDX-License-Identifier: GPL-3.0-or-later
// The calculated values of the integrated-intensity reflections of a pattern
// without derivatives: the flipping-ratio simulation (each reflection through
// the calculated-intensity kernel with its extinction and lambda/2 harmonic,
// and the ratio of the observed to the calculated sums of each phase), and
// the single-crystal simulation (every slot through the phase's kernel, with
// its magnetic part kept, the magnetic domains and chirality applied, its
// extinction, and in the first cycle the contribution of each magnetic
// domain listed). A simulation run calls one of them every cycle in place of
// the least-squares calculation.
#include <cmath>
#include <vector>

#include "intensity_common.hpp"
#include "kestrel/engine/intensities/intensity_run.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"

namespace kestrel::engine {

using namespace intensity_detail;

namespace {

struct Phase_Walk {
    Slot_Range range;
    int offset = 0;
    std::array<float, 6> metric{};
    float lambda = 0.0f;
};

Phase_Walk walk_of(const Engine_Job& job, int n, int p, int offset) {
    Phase_Walk w;
    w.range = slots_of(job, n, p);
    w.offset = offset;
    for (int j = 0; j < 6; ++j) w.metric[ix(j)] = par(job, n, p, 6 + j);
    w.lambda = data_of(job, n, p).Lambda;
    return w;
}

// The real indices of slot r: h, k, l plus its propagation vector.
std::array<float, 3> real_indices(const Engine_Job& job, int n, int p, int r, const Reflection_Code& code) {
    std::array<float, 3> H{static_cast<float>(code.h), static_cast<float>(code.k), static_cast<float>(code.l)};
    const int v = at(job.arrays.IHKL, r, n);
    const auto& vectors = job.state.r.vectors[ix(p - 1)].Value;
    if (v >= 1 && ix(v - 1) < vectors.size())
        for (int j = 0; j < 3; ++j) H[ix(j)] += vectors[ix(v - 1)][ix(j)];
    return H;
}

Strf_Call call_of(const Engine_Job& job, int n, int p, int r, int offset, const Reflection_Code& code,
                  const std::array<float, 3>& H, float s) {
    const auto& pc = job.state.r.phase[ix(p - 1)];
    Strf_Call c;
    c.Pattern = n;
    c.Phase = p;
    c.Nsym = pc.Nsym;
    c.Nat = pc.Nat;
    c.Atom_Offset = offset;
    c.Icent = pc.Cen;
    c.Vector = at(job.arrays.IHKL, r, n);
    c.Reflection = r;
    c.Hkl = {H[0], H[1], H[2]};
    c.Hkl_Int = {code.h, code.k, code.l};
    c.S2 = s;
    return c;
}

const Intensity_Kernels& kernels() {
    static const Intensity_Kernels k = Standard_Intensity_Kernels();
    return k;
}

}  // namespace

void Simulate_Flipping_Ratios(Engine_Job& job, int n, std::span<float> ratio) {
    Simulate_Flipping_Ratios(job, n, ratio, kernels());
}

void Simulate_Flipping_Ratios(Engine_Job& job, int n, std::span<float> ratio, const Intensity_Kernels& ks) {
    auto& st = job.state;
    auto& a = job.arrays;
    const int nph = std::min(st.r.run.Nph, NPHT);
    const int T = total_count(job, n);
    const std::span<float> none;
    Strf_Scratch scratch;
    int offset = 0;
    for (int p = 1; p <= nph; ++p) {
        const auto& pc = st.r.phase[ix(p - 1)];
        const int atoms_before = offset;
        offset += pc.Nat;
        if (!takes_part(job, n, p)) continue;
        Phase_Walk w = walk_of(job, n, p, atoms_before);
        if (ix(p - 1) < ratio.size()) ratio[ix(p - 1)] = 0.0f;
        if (w.range.top < w.range.bottom) continue;
        prepare_magnetic(job, n, p, ks);
        const auto& pp = st.r.phase_pattern[ix(n - 1)][ix(p - 1)];
        const float f2 = par(job, n, p, 35);
        const bool half = par_number(job, n, p, 35) != 0 || f2 > 1.0e-4f;
        const bool flipping_magnetic = std::abs(pc.Jbt) == 10 && data_of(job, n, p).Itypdata == 2;
        double Sobs = 0.0, Scalc = 0.0, B = 0.0;
        int c = 0;
        for (int r = w.range.top; r >= w.range.bottom; --r) {
            const Reflection_Code code = Decode_Reflection_Code(at(a.IREFS, r, n));
            const std::array<float, 3> H = real_indices(job, n, p, r, code);
            const float s = metric_s(w.metric, H);
            const int icod = at(a.ICOD, r, n);
            const int iww = iww_of(job, r, n);
            float g = 0.0f;
            if (icod == 0) {
                at(a.FF, r, n) = 0.0f;
                at(a.CORR, r, n) = 1.0f;
                if (half) g = par(job, n, p, Scale_Factor_Slot(std::abs(iww)));
            } else {
                const Strf_Call call = call_of(job, n, p, r, atoms_before, code, H, s);
                at(a.FF, r, n) = Calc_Intensity_Kernel(job, ks, call, scratch, none);
                if (flipping_magnetic) {
                    at(a.CORR, r, n) = 1.0f;
                    g = 1.0f;
                    if (st.r.run.Cry == 4) at(a.FOBS, r, n) = at(a.FF, r, n);
                } else {
                    g = par(job, n, p, Scale_Factor_Slot(std::abs(icod)));
                    if (pp.Jtyp == -1) w.lambda = refs(a.REFS, 5, r, n);
                    Extinction_Correction(job, n, r, p, H, s, w.lambda, none);
                }
            }
            if (half && iww != 0) {
                ++c;
                const int r2 = job.dims.MaxREFLX - T - c;
                if (r2 >= 1) {
                    const std::array<float, 3> H2{2.0f * H[0], 2.0f * H[1], 2.0f * H[2]};
                    const float s2 = metric_s(w.metric, H2);
                    Strf_Call c2 = call_of(job, n, p, r, atoms_before, code, H2, s2);
                    c2.Reflection = r2;
                    c2.Hkl_Int = {2 * code.h, 2 * code.k, 2 * code.l};
                    at(a.IREFS, r2, n) = at(a.IREFS, r, n);
                    at(a.IHKL, r2, n) = at(a.IHKL, r, n);
                    at(a.FF, r2, n) = Calc_Intensity_Kernel(job, ks, c2, scratch, none);
                    Extinction_Correction(job, n, r2, p, H2, s2, 0.5f * w.lambda, none);
                }
            }
            B += static_cast<double>(g) * at(a.FF, r, n) * at(a.CORR, r, n);
            const float F = at(a.FOBS, r, n), sigma = at(a.SIGM, r, n);
            if (F >= pp.Rmub * sigma) {
                Sobs += F;
                Scalc += B;
                B = 0.0;
            } else if (F >= 0.0f) {
                B = 0.0;
            }
        }
        if (ix(p - 1) < ratio.size()) ratio[ix(p - 1)] = Scalc > 0.0 ? static_cast<float>(Sobs / Scalc) : 0.0f;
    }
    if (st.r.intensities.Ext_Warning_Pending) Write_Message(st.r.intensities.Ext_Warning_Line);
}

void Simulate_Sxtal_Intensities(Engine_Job& job, int n) { Simulate_Sxtal_Intensities(job, n, kernels()); }

void Simulate_Sxtal_Intensities(Engine_Job& job, int n, const Intensity_Kernels& ks) {
    auto& st = job.state;
    auto& a = job.arrays;
    const int nph = std::min(st.r.run.Nph, NPHT);
    const std::span<float> none;
    Strf_Scratch scratch;
    Magnetic_Domain_Values terms;
    int offset = 0;
    for (int p = 1; p <= nph; ++p) {
        const auto& pc = st.r.phase[ix(p - 1)];
        const int atoms_before = offset;
        offset += pc.Nat;
        if (!takes_part(job, n, p)) continue;
        Phase_Walk w = walk_of(job, n, p, atoms_before);
        if (w.range.top < w.range.bottom) continue;
        prepare_magnetic(job, n, p, ks);
        const auto& pp = st.r.phase_pattern[ix(n - 1)][ix(p - 1)];
        const bool flipping_magnetic = std::abs(pc.Jbt) == 10 && data_of(job, n, p).Itypdata == 2;
        // Purely magnetic phases and the magnetic part of Jbt +-10 phases go
        // through the magnetic value (chirality or domains); every other kind
        // through its own kernel.
        const bool magnetic_kind = std::abs(pc.Jbt) == 1 || (std::abs(pc.Jbt) == 10 && !flipping_magnetic);
        // Every reflection of a phase with domains is listed in the first
        // cycle, also one whose value is no domain sum (zeros then).
        const bool listed = Domain_Listing_Wanted(job, n, p);
        for (int r = w.range.top; r >= w.range.bottom; --r) {
            const Reflection_Code code = Decode_Reflection_Code(at(a.IREFS, r, n));
            const std::array<float, 3> H = real_indices(job, n, p, r, code);
            const float s = metric_s(w.metric, H);
            const Strf_Call call = call_of(job, n, p, r, atoms_before, code, H, s);
            // Every slot is calculated, whatever its code.
            float V = 0.0f, M = 0.0f;
            bool summed = false;
            if (!magnetic_kind) {
                V = Calc_Intensity_Kernel(job, ks, call, scratch, none);
            } else {
                float N = 0.0f;
                const bool fundamental = std::abs(pc.Jbt) == 10 && at(a.IHKL, r, n) == 0;
                // A fundamental reflection has its nuclear value; its
                // magnetic value only for a commensurate structure without
                // propagation vectors.
                if (fundamental && ks.Jbt0) N = ks.Jbt0(job, call, scratch, none);
                if (!fundamental || (pc.MagMat >= 1 && pc.Nvk == 0)) {
                    M = Magnetic_Intensity_Value(job, ks, call, scratch, none, listed ? &terms : nullptr);
                    Store_Magnetic_Part(job, n, r, M);
                    summed = true;
                }
                V = N + M;
            }
            at(a.FF, r, n) = V;
            if (flipping_magnetic) {
                at(a.CORR, r, n) = 1.0f;
            } else {
                if (pp.Jtyp == -1) w.lambda = refs(a.REFS, 5, r, n);
                Extinction_Correction(job, n, r, p, H, s, w.lambda, none);
            }
            if (listed) Write_Domain_Listing_Line(job, p, H, summed ? M : 0.0f, summed ? &terms : nullptr);
        }
    }
    if (st.r.intensities.Ext_Warning_Pending) Write_Message(st.r.intensities.Ext_Warning_Line);
}

}  // namespace kestrel::engine
