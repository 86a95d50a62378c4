// SPDX-License-Identifier: GPL-3.0-or-later
// The integrated intensities of a pattern in one least-squares cycle: every
// reflection's calculated value (scale or domain fraction, extinction, the
// lambda/2 harmonic), group members joined to the reflection that carries
// their observed value, each observation weighted and added into the normal
// equations; then the agreement factors of every phase that takes part.
#include <cmath>
#include <vector>

#include "intensity_common.hpp"
#include "intensity_scale.hpp"
#include "kestrel/engine/intensities/intensity_run.hpp"
#include "kestrel/engine/intensities/laue.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"

namespace kestrel::engine {

using namespace intensity_detail;

// Works phase by phase through the reflection slots. Each slot's value goes into FF and its
// extinction factor into CORR, while the running sums icalc and local are handed to
// Take_Group_Line, which feeds ne. Those sums are cleared here only when a phase starts, so the
// members of a group add up across slots.
void Calc_Integrated_Intensities(Engine_Job& job, int n, Normal_Equations& ne, const Intensity_Kernels& ks) {
    auto& st = job.state;
    auto& a = job.arrays;
    const int np = ne.Npar;
    const int nph = std::min(st.r.run.Nph, NPHT);
    const int T = total_count(job, n);
    const auto& pat = st.r.pattern[ix(n - 1)];
    const float wpat = pattern_weight(job, n);
    const std::array<float, 6> wg = weight_scheme_of(job, n);
    // deriv holds the derivatives of one kernel value and is cleared before each use; local
    // gathers them, scaled and corrected, in step with icalc.
    std::vector<float> deriv(ix(np)), local(ix(np));
    Strf_Scratch scratch;
    bool harmonic_room_reported = false;
    int atoms_before = 0;
    for (int p = 1; p <= nph; ++p) {
        const auto& pc = st.r.phase[ix(p - 1)];
        const int offset = atoms_before;
        // Advanced before any phase is skipped, because the atoms of all phases share one list.
        // Phases of 3, 5 and 2 atoms get offsets 0, 3 and 8 even if the second takes no part.
        atoms_before += pc.Nat;
        if (!takes_part(job, n, p)) continue;
        const Slot_Range range = slots_of(job, n, p);
        if (range.top < range.bottom) continue;
        const auto& pp = st.r.phase_pattern[ix(n - 1)][ix(p - 1)];
        const Intensity_Phase_Data& data = data_of(job, n, p);
        const std::array<float, 6> metric = metric_of(job, n, p);
        prepare_magnetic(job, n, p, ks);
        const Scale_Rule rule = scale_rule(job, n, p);
        std::fill(local.begin(), local.end(), 0.0f);
        float icalc = 0.0f;
        // Counts the harmonics of this phase only; restarting at 0 lets the next phase reuse the
        // same scratch rows.
        int c = 0;
        const float lambda_data = data.Lambda;
        const float f2 = par(job, n, p, 35);
        const int f2_number = par_number(job, n, p, 35);
        // A refined fraction needs the harmonic even when its value is 0, since the derivative by
        // f2 does not vanish there.
        const bool half = f2_number > 0 || f2 > 1.0e-4f;
        const bool flipping_magnetic = std::abs(pc.Jbt) == 10 && data.Itypdata == 2;
        const auto& vectors = st.r.vectors[ix(p - 1)].Value;
        for (int r = range.top; r >= range.bottom; --r) {
            const Reflection_Code code = Decode_Reflection_Code(at(a.IREFS, r, n));
            const int v = at(a.IHKL, r, n);
            std::array<float, 3> H{static_cast<float>(code.h), static_cast<float>(code.k), static_cast<float>(code.l)};
            // v counts from 1. A fundamental (v = 0) keeps its integer indices, while (1, 0, 0)
            // with the vector (0, 0, 0.5) becomes (1, 0, 0.5).
            if (v >= 1 && ix(v - 1) < vectors.size())
                for (int j = 0; j < 3; ++j) H[ix(j)] += vectors[ix(v - 1)][ix(j)];
            const float s = metric_s(metric, H);
            std::fill(deriv.begin(), deriv.end(), 0.0f);
            const int icod = at(a.ICOD, r, n);
            const int iww = iww_of(job, r, n);
            float g = 1.0f;
            int m = std::abs(icod);
            float lambda = lambda_data;
            Strf_Call call;
            // Filled ahead of the branch because the harmonic copies call even when icod is 0.
            call.Pattern = n;
            call.Phase = p;
            call.Nsym = pc.Nsym;
            call.Nat = pc.Nat;
            call.Atom_Offset = offset;
            call.Icent = pc.Cen;
            call.Vector = v;
            // With icod 0 the reflection adds nothing itself, but its harmonic may still count, so
            // the scale is then looked up with the number from iww.
            if (icod == 0) {
                at(a.FF, r, n) = 0.0f;
                at(a.CORR, r, n) = 1.0f;
                m = std::abs(iww);
                if (half) g = scale_of(job, rule, n, p, m);
            } else {
                call.Reflection = r;
                call.Hkl = {H[0], H[1], H[2]};
                call.Hkl_Int = {code.h, code.k, code.l};
                call.S2 = s;
                at(a.FF, r, n) = Calc_Intensity_Kernel(job, ks, call, scratch, deriv);
                // A flipping ratio takes neither scale nor extinction: g stays 1 and deriv is used
                // as the kernel left it.
                if (flipping_magnetic) {
                    at(a.CORR, r, n) = 1.0f;
                } else {
                    g = scale_of(job, rule, n, p, m);
                    if (pp.Jtyp == -1) lambda = refs(a.REFS, 5, r, n);
                    // Extinction works on the unscaled value and derivatives. The scale's own
                    // derivatives come after the multiplication by g, which would otherwise apply
                    // to them as well.
                    Extinction_Correction(job, n, r, p, H, s, lambda, deriv);
                    for (auto& x : deriv) x *= g;
                    scale_derivatives(job, rule, n, p, m, at(a.FF, r, n), deriv);
                }
                const float corr = at(a.CORR, r, n);
                for (int i = 0; i < np; ++i) local[ix(i)] += deriv[ix(i)] * corr;
            }
            // The lambda/2 harmonic (2h, 2k, 2l) in its scratch slot below the phases.
            float L = 0.0f;
            if (half && iww != 0) {
                ++c;
                // With MaxREFLX 1000 and T 400 the first harmonic takes row 599; the 599th would
                // fall on row 0, so it is left out and L stays 0.
                const int r2 = job.dims.MaxREFLX - T - c;
                if (r2 < 1) {
                    if (!harmonic_room_reported)
                        Write_Message_Value(
                            " => No room left for the lambda/2 harmonics (increase MaxREFLX) in pattern:", n, 0.0f,
                            1);
                    harmonic_room_reported = true;
                } else {
                    const std::array<float, 3> H2{2.0f * H[0], 2.0f * H[1], 2.0f * H[2]};
                    const float s2 = metric_s(metric, H2);
                    std::fill(deriv.begin(), deriv.end(), 0.0f);
                    Strf_Call c2 = call;
                    c2.Reflection = r2;
                    c2.Hkl = {H2[0], H2[1], H2[2]};
                    c2.Hkl_Int = {2 * code.h, 2 * code.k, 2 * code.l};
                    c2.S2 = s2;
                    // The harmonic carries the indices and vector of its reflection.
                    at(a.IREFS, r2, n) = at(a.IREFS, r, n);
                    // Must be set before the kernel runs, because the Jbt 10 and 15 cases read the
                    // vector number from the row they are given.
                    at(a.IHKL, r2, n) = v;
                    at(a.FF, r2, n) = Calc_Intensity_Kernel(job, ks, c2, scratch, deriv);
                    // Half the wavelength with doubled indices keeps the same Bragg angle.
                    Extinction_Correction(job, n, r2, p, H2, s2, lambda * 0.5f, deriv);
                    for (auto& x : deriv) x *= g;
                    scale_derivatives(job, rule, n, p, m, at(a.FF, r2, n), deriv);
                    const float corr2 = at(a.CORR, r2, n);
                    for (int i = 0; i < np; ++i) local[ix(i)] += deriv[ix(i)] * corr2 * f2;
                    // The harmonic adds f2 * FF * g * corr2 to icalc, so its derivative by f2 is
                    // the same product without f2.
                    if (f2_number >= 1 && f2_number <= np) local[ix(f2_number - 1)] += at(a.FF, r2, n) * g * corr2;
                    L = f2 * at(a.FF, r2, n) * corr2;
                }
            }
            // With g = 2, FF = 100, CORR = 0.9 and L = 0.5 this adds 2 * (0.5 + 90) = 181.
            icalc += g * (L + at(a.FF, r, n) * at(a.CORR, r, n));

            Take_Group_Line(ne, local, icalc, at(a.FOBS, r, n), at(a.SIGM, r, n), refs(a.REFS, 4, r, n), false, pat.Iwg,
                            wg, data, pp, wpat);
        }
    }
    if (st.r.intensities.Ext_Warning_Pending) Write_Message(st.r.intensities.Ext_Warning_Line);
}

// Sums the chi-squares already stored for the phases with Irf of +-4, each times the pattern
// weight; it recalculates nothing. Stored values 1.2 and 3.0 with weight 0.5 give 2.1, and no such
// phase gives 0.
double Integrated_Intensity_Chi2(const Engine_Job& job, int n) {
    double chi2 = 0.0;
    for (int p = 1; p <= std::min(job.state.r.run.Nph, NPHT); ++p)
        if (std::abs(job.state.r.phase_pattern[ix(n - 1)][ix(p - 1)].Irf) == 4)
            chi2 += static_cast<double>(pattern_weight(job, n)) * data_of(job, n, p).Chi2_Intens;
    return chi2;
}

void Integrated_Intensity_Cycle(Engine_Job& job, int n, Normal_Equations& ne, int cycle) {
    const auto& pat = job.state.r.pattern[ix(n - 1)];
    // Laue data leave here, so the agreement loop below does not run for them.
    if (pat.Uni == 10) {
        Laue_Intensity_Cycle(job, n, ne, cycle);
        return;
    }
    if (job.state.r.run.Cry == 4) {
        // A simulation run: the calculated values alone.
        Take_Simulation_Settings(job, n);
        // The kind of phase 1 decides for the whole pattern. It is read after the settings are
        // taken, which replace a kind of 0.
        if (data_of(job, n, 1).Itypdata == 2) {
            Write_Message(" Simulation of flipping ratios");
            std::array<float, NPHT> ratio{};
            Simulate_Flipping_Ratios(job, n, ratio);
        } else {
            Write_Message(" Simulation of single crystal intensities");
            Simulate_Sxtal_Intensities(job, n);
        }
    } else {
        // Built on the first call and shared by later ones; the kernels receive the job as an
        // argument and keep none of it.
        static const Intensity_Kernels kernels = Standard_Intensity_Kernels();
        Calc_Integrated_Intensities(job, n, ne, kernels);
    }
    for (int p = 1; p <= std::min(job.state.r.run.Nph, NPHT); ++p) {
        const auto& pp = job.state.r.phase_pattern[ix(n - 1)][ix(p - 1)];
        // A refinement lists just the phases with a nonzero Contribution; a simulation lists each
        // one that takes part.
        if (takes_part(job, n, p) && (pp.Contribution != 0 || job.state.r.run.Cry == 4))
            Write_Intensity_Agreement(job, n, p, 2, cycle);
    }
}

}  // namespace kestrel::engine
