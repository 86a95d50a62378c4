// SPDX-License-Identifier: GPL-3.0-or-later
// The ratio of observed to calculated values of every integrated-intensity
// phase of a pattern (flipping ratios or F^2, with extinction; group members
// joined to the reflection that carries their observed value; lambda/2
// harmonics calculated but not summed), and the set-up's rescaling of the
// scale factors of the phases whose ratio is far from 1.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "../intensities/intensity_common.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/services.hpp"
#include "kestrel/engine/setup/run_setup.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"

namespace kestrel::engine {

using namespace intensity_detail;

std::vector<float> Simulate_Flipping_Ratios(Engine_Job& job, int n) {
    auto& st = job.state;
    auto& a = job.arrays;
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    std::vector<float> ratio(ix(nph), 0.0f);
    if (n < 1 || n > NPATT || !a.IREFS.allocated || n > a.IREFS.columns()) return ratio;
    static const Intensity_Kernels kernels = Standard_Intensity_Kernels();
    const int T = total_count(job, n);
    Strf_Scratch scratch;
    const std::span<float> none;
    int atoms_before = 0;
    for (int p = 1; p <= nph; ++p) {
        const auto& pc = st.r.phase[ix(p - 1)];
        const int offset = atoms_before;
        atoms_before += pc.Nat;
        if (!takes_part(job, n, p)) continue;
        const Slot_Range range = slots_of(job, n, p);
        if (range.top < range.bottom) continue;
        const auto& pp = st.r.phase_pattern[ix(n - 1)][ix(p - 1)];
        const Intensity_Phase_Data& data = data_of(job, n, p);
        std::array<float, 6> metric{};
        for (int j = 0; j < 6; ++j) metric[ix(j)] = par(job, n, p, 6 + j);
        if (kernels.Prepare_Magnetic && pc.Jbt != 0 && std::abs(pc.Jbt) != 6 && std::abs(pc.Jbt) != 4)
            Prepare_Magnetic_Phase(job, n, p, pc.Cen, pc.Nsym);
        const bool half = par_number(job, n, p, 35) > 0 || par(job, n, p, 35) > 1.0e-4f;
        const bool flipping_magnetic = std::abs(pc.Jbt) == 10 && data.Itypdata == 2;
        const auto& vectors = st.r.vectors[ix(p - 1)].Value;
        float lambda = data.Lambda;
        double sobs = 0.0, scalc = 0.0, pending = 0.0;
        int c = 0;
        for (int r = range.top; r >= range.bottom; --r) {
            const Reflection_Code code = Decode_Reflection_Code(at(a.IREFS, r, n));
            const int m = at(a.IHKL, r, n);
            std::array<float, 3> H{static_cast<float>(code.h), static_cast<float>(code.k), static_cast<float>(code.l)};
            const int kv = std::max(m, 1);
            if (m != 0 && ix(kv - 1) < vectors.size())
                for (int j = 0; j < 3; ++j) H[ix(j)] += vectors[ix(kv - 1)][ix(j)];
            const float s = metric_s(metric, H);
            const int icod = at(a.ICOD, r, n), iww = at(a.IWW, r, n);
            Strf_Call call;
            call.Pattern = n;
            call.Reflection = r;
            call.Phase = p;
            call.Nsym = pc.Nsym;
            call.Nat = pc.Nat;
            call.Atom_Offset = offset;
            call.Icent = pc.Cen;
            call.Vector = m;
            call.Hkl = {H[0], H[1], H[2]};
            call.Hkl_Int = {code.h, code.k, code.l};
            call.S2 = s;
            float g = 0.0f;
            if (icod != 0) {
                at(a.FF, r, n) = Calc_Intensity_Kernel(job, kernels, call, scratch, none);
                if (flipping_magnetic) {
                    at(a.CORR, r, n) = 1.0f;
                    g = 1.0f;
                    if (st.r.run.Cry == 4) at(a.FOBS, r, n) = at(a.FF, r, n);
                } else {
                    g = par(job, n, p, Scale_Factor_Slot(std::abs(icod)));
                    if (pp.Jtyp == -1) lambda = refs(a.REFS, 5, r, n);
                    Extinction_Correction(job, n, r, p, H, s, lambda, none);
                }
            } else {
                at(a.FF, r, n) = 0.0f;
                at(a.CORR, r, n) = 1.0f;
                if (half) g = par(job, n, p, Scale_Factor_Slot(std::abs(iww)));
            }
            // The harmonic in its scratch slot below the phases (not summed).
            if (half && iww != 0) {
                ++c;
                const int r2 = job.dims.MaxREFLX - T - c;
                if (r2 >= 1) {
                    const std::array<float, 3> H2{2.0f * H[0], 2.0f * H[1], 2.0f * H[2]};
                    Strf_Call c2 = call;
                    c2.Reflection = r2;
                    c2.Hkl = {H2[0], H2[1], H2[2]};
                    c2.Hkl_Int = {2 * code.h, 2 * code.k, 2 * code.l};
                    c2.S2 = metric_s(metric, H2);
                    at(a.IREFS, r2, n) = at(a.IREFS, r, n);
                    at(a.IHKL, r2, n) = m;
                    at(a.FF, r2, n) = Calc_Intensity_Kernel(job, kernels, c2, scratch, none);
                    Extinction_Correction(job, n, r2, p, H2, c2.S2, lambda * 0.5f, none);
                }
            }
            pending += static_cast<double>(g) * at(a.FF, r, n) * at(a.CORR, r, n);
            const float F = at(a.FOBS, r, n), sigma = at(a.SIGM, r, n);
            if (F >= pp.Rmub * sigma) {
                sobs += F;
                scalc += pending;
                pending = 0.0;
            } else if (F >= 0.0f) {
                pending = 0.0;
            }
        }
        ratio[ix(p - 1)] = scalc > 0.0 ? static_cast<float>(sobs / scalc) : 0.0f;
    }
    if (st.r.intensities.Ext_Warning_Pending) Write_Message(st.r.intensities.Ext_Warning_Line);
    return ratio;
}

void Rescale_Flipping_Phases(Engine_Job& job, int n, const std::vector<float>& ratio) {
    auto& st = job.state;
    if (n < 1 || n > NPATT) return;
    const int nph = std::min<int>(std::clamp(st.r.run.Nph, 0, NPHT), static_cast<int>(ratio.size()));
    const bool none_refined = st.r.run.Refined_Parameter_Count == 0;
    for (int p = 1; p <= nph; ++p) {
        const float h = ratio[ix(p - 1)];
        // A ratio of 0 means nothing was calculated: no factor to apply.
        if (st.r.phase_pattern[ix(n - 1)][ix(p - 1)].Irf != 4 || h <= 0.0f || 100.0f * std::fabs(h - 1.0f) <= 50.0f)
            continue;
        if (std::abs(st.r.phase[ix(p - 1)].Jbt) == 1) continue;
        if (par_number(job, n, p, 1) == 0 && !none_refined) continue;
        auto& block = st.r.phase_params[ix(n - 1)].ref();
        for (int m = 1; m <= 24; ++m) {
            const std::size_t slot = ix(Scale_Factor_Slot(m) - 1);
            if (block.Par_Code[ix(p - 1)][slot] != 0.0f) block.Par_Value[ix(p - 1)][slot] *= h;
        }
    }
}

}  // namespace kestrel::engine
