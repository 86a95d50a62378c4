// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of the search: every reflection of the range recalculated from the
// current model by the kernel of the phase's kind, then the R-factor on the
// reflection groups or their reduced chi-square, or, when the pattern's Ipr
// is -1 or -2, the same on the profile points of the profile-intensity file.
#include <algorithm>
#include <cmath>

#include "anneal_common.hpp"
#include "kestrel/engine/anneal/anneal.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/job/profile_tables.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"
#include "kestrel/engine/structure_factors/modes.hpp"

namespace kestrel::engine {

using namespace anneal_detail;

namespace {

// Turns the current model into the single number that the search minimises. Sim_Anneal_Cost first
// has Anneal_Calculated_Intensities fill FF for the reflections from last down to first, then
// compares with the observations, either by reflection groups or, through profile_cost, by profile
// points. Accept_Negative chooses the reduced chi-square instead of the R-factor in percent. Both
// comparisons may rescale the stored scale factors first, so asking for the cost can change the
// model. When no cost can be formed, the first reason is kept in the search records and
// Unfilled_Solution_Cost is returned.
float refused(Engine_Job& job, const std::string& why) {
    Anneal_Search_Records& rec = job.state.r.anneal_search;
    if (!rec.Error) {
        rec.Error = true;
        rec.Error_Message = why;
    }
    return Unfilled_Solution_Cost;
}

// The profile points of the pattern: each record's calculated value is
// Scale1 times its weights times FF of its reflections (the reflection at
// row First_From_End + i takes the i-th weight counted from the end of the
// list, the list being in the file's order of the reflections). A
// reflection outside the range of this call has no calculated value and
// adds nothing.
float profile_cost(Engine_Job& job, int pattern, int phase, int last, int first, bool plot) {
    Engine_State& st = job.state;
    Dynamic_Arrays& a = job.arrays;
    const int n = pattern - 1;
    Spr_Group_Table& spr = st.r.spr;
    const int records = std::clamp(spr.Group_Count, 0, static_cast<int>(spr.Groups.size()));
    auto weighted = [&](const Spr_Group& g) {
        double I = 0.0;
        const int m = std::min(g.Reflection_Count, static_cast<int>(g.Values.size()));
        for (int i = 0; i < m; ++i) {
            const int row = g.First_From_End + i;
            if (row < first || row > last) continue;
            // The weights run against the rows: with 3 weights and First_From_End 10, row 10 takes
            // Values[2] and row 12 takes Values[0].
            I += double(g.Values[ix(m - 1 - i)]) * Reflection_At(a.FF, row - 1, n);
        }
        return I;
    };
    // A reference into the parameters, so that a rescale below is kept in the model and used at
    // once by the loop over the records.
    float& scale1 = st.r.phase_params[ix(n)].ref().Par_Value[ix(phase - 1)][0];
    if (st.r.anneal.Nscalef != 0) {
        double S = 0.0;
        // The sum already contains the present scale, which is why the update multiplies by
        // observed over calculated: scale 2, calculated sum 400 and observed sum 100 give a scale
        // of 0.5.
        for (int r = 0; r < records; ++r) S += double(scale1) * weighted(spr.Groups[ix(r)]);
        // A model that scatters nothing leaves the scale as it is.
        if (S > 0.0) scale1 = static_cast<float>(double(scale1) * spr.First_Value_Sum / S);
    }
    const bool chi2 = st.kept.anneal.Accept_Negative;
    const int iwg = st.r.pattern[ix(n)].Iwg;
    // Without a weight record for the pattern, the defaults of Weight_Scheme_Record apply.
    const std::array<float, 6> wg = a.WGHT.size() > n ? a.WGHT.data[ix(n)].Values : Weight_Scheme_Record{}.Values;
    double sum = 0.0;
    for (int r = 0; r < records; ++r) {
        Spr_Group& g = spr.Groups[ix(r)];
        const double I = double(scale1) * weighted(g);
        g.Value3 = static_cast<float>(I);
        const double obs = g.Value1, var = g.Value2;
        if (!chi2) {
            sum += std::abs(obs - I);
        } else {
            double V = var;
            if (iwg == 1) {
                V = spr.Second_Value_Mean;
            } else if (iwg == 2) {
                // The calculated value counts twice in the mean, so the variance depends on the
                // model too. With obs 90 and I 120, m is 110 and 484 is added to var.
                const double m = (obs + 2.0 * I) / 3.0;
                V = var + 0.04 * m * m;
            } else if (iwg == 3) {
                const double P = wg[5] * obs + (1.0 - wg[5]) * I;
                V = var + wg[3] + (wg[0] * P) * (wg[0] * P) + wg[1] * P;
            }
            // A point without positive variance adds nothing to the sum but still counts in the
            // degrees of freedom below.
            if (V > 0.0) sum += (obs - I) * (obs - I) / V;
        }
        if (plot && r < a.Y.column_size() && n < a.Y.columns()) {
            a.Y.column(n)[r] = g.Value1;
            if (n < a.YC.columns() && r < a.YC.column_size()) a.YC.column(n)[r] = g.Value3;
            if (n < a.TXV.columns() && r < a.TXV.column_size()) a.TXV.column(n)[r] = g.Value5;
        }
    }
    // The plot arrays are filled from row 0, one row per record, so the pattern's number of points
    // becomes the number of records.
    if (plot) st.r.pattern[ix(n)].NPTS = records;
    if (!chi2) {
        // Written as a negated comparison so that a NaN sum is refused along with zero and
        // negative ones.
        if (!(spr.First_Value_Sum > 0.0f))
            return refused(job, " => The observed profile points sum to zero: no R-factor can be formed");
        return static_cast<float>(100.0 * sum / spr.First_Value_Sum);
    }
    // Each record counts as one observation: 50 points and 8 selected parameters leave 42.
    const int dof = records - st.r.run.Nre;
    if (dof <= 0)
        return refused(job, " => No degrees of freedom for the chi-square of the profile points (points" +
                                std::to_string(records) + ", selected parameters" + std::to_string(st.r.run.Nre) +
                                ")");
    return static_cast<float>(sum / dof);
}

}  // namespace

// Gathers what a kernel needs to know about one reflection. h counts from 1, as do pattern and
// phase, hence the -1 in the array accesses.
Strf_Call anneal_detail::Reflection_Kernel_Call(Engine_Job& job, int pattern, int phase, int atom_offset, int h) {
    const Engine_State& st = job.state;
    const Dynamic_Arrays& a = job.arrays;
    const Phase_Control& pc = st.r.phase[ix(phase - 1)];
    const int n = pattern - 1;
    const Reflection_Code code = Decode_Reflection_Code(Reflection_At(a.IREFS, h - 1, n));
    std::array<float, 3> H{float(code.h), float(code.k), float(code.l)};
    const int v = Reflection_At(a.IHKL, h - 1, n);
    const auto& vectors = st.r.vectors[ix(phase - 1)].Value;
    // A reflection that belongs to a propagation vector is displaced by it: (1, 0, 0) with vector
    // (0, 0, 0.5) becomes (1, 0, 0.5) in Hkl, while Hkl_Int keeps (1, 0, 0). Number 0 leaves the
    // indices whole.
    if (v >= 1 && v <= static_cast<int>(vectors.size()))
        for (int j = 0; j < 3; ++j) H[ix(j)] += vectors[ix(v - 1)][ix(j)];
    const float stl = REFS_at(a.REFS, h - 1, 3, n);
    Strf_Call call;
    call.Pattern = pattern;
    call.Reflection = h;
    call.Phase = phase;
    call.Nsym = pc.Nsym;
    call.Nat = pc.Nat;
    call.Atom_Offset = atom_offset;
    call.Icent = pc.Cen;
    call.Hkl = {H[0], H[1], H[2]};
    call.Hkl_Int = {code.h, code.k, code.l};
    call.S2 = stl * stl;
    call.Vector = v;
    return call;
}

// Recalculates FF for rows last down to first and leaves the other rows untouched. The kernel
// depends on Jbt alone, so it is the same for the whole call.
void Anneal_Calculated_Intensities(Engine_Job& job, Anneal_Context& ctx, int pattern, int phase, int atom_offset,
                                   int last, int first) {
    Dynamic_Arrays& a = job.arrays;
    const Phase_Control& pc = job.state.r.phase[ix(phase - 1)];
    const int n = pattern - 1;
    const int jbt = pc.Jbt;
    // The atoms may have moved since the previous call, so positions prepared for the earlier
    // model must not count as ready.
    job.mode_positions.Ready[ix(phase - 1)] = false;
    const bool magnetic = jbt != 0 && jbt != 4 && std::abs(jbt) != 6;
    Intensity_Kernels kernels;
    if (magnetic) {
        kernels = Standard_Intensity_Kernels();
        // The scratch is created once per context and reused by later cost calls.
        if (!ctx.scratch) ctx.scratch = std::make_shared<Strf_Scratch>();
        // The prepared magnetic data depend on the model, so they are cleared and rebuilt on each
        // call, before the first reflection is calculated.
        Clear_Magnetic_Prep(job, phase);
        Prepare_Magnetic_Phase(job, pattern, phase, pc.Cen, pc.Nsym);
    }
    for (int h = last; h >= first; --h) {
        const Strf_Call call = Reflection_Kernel_Call(job, pattern, phase, atom_offset, h);
        std::array<float, 3> H{call.Hkl[0], call.Hkl[1], call.Hkl[2]};
        const float s2 = call.S2;
        float value = 0.0f;
        if (jbt == 0) {
            Sfac_Anneal_Atoms(job, pattern, last, h, phase, pc.Nsym, pc.Nat, atom_offset, pc.Cen, H, s2, value);
        } else if (jbt == 4) {
            // Without a rigid-body routine in the context, the value stays 0.
            if (ctx.rigid_body) ctx.rigid_body(job, pattern, h, phase, pc.Nsym, pc.Nat, atom_offset, pc.Cen, H, s2, value);
        } else if (std::abs(jbt) == 6) {
            Sfac_Modes_Simple(job, pattern, last, h, phase, pc.Nsym, pc.Nat, atom_offset, pc.Cen, H, s2, value);
        } else {
            // Magnetic kinds: the intensity calculation's value of the
            // reflection (its magnetic part kept by that routine).
            value = Calc_Intensity_Kernel(job, kernels, call, *ctx.scratch, {});
        }
        Reflection_At(a.FF, h - 1, n) = value;
    }
}

// The intensities must be calculated before anything else here, since both comparisons read FF.
// obs_sum serves as the target of the scale and as the divisor of the R-factor; the profile path
// uses the sum held with its own records instead.
float Sim_Anneal_Cost(Engine_Job& job, Anneal_Context& ctx, int pattern, int phase, int atom_offset, int last,
                      int first, float obs_sum, bool plot) {
    Engine_State& st = job.state;
    Dynamic_Arrays& a = job.arrays;
    const int n = pattern - 1;
    Anneal_Calculated_Intensities(job, ctx, pattern, phase, atom_offset, last, first);
    const int ipr = st.r.pattern[ix(n)].Ipr;
    if (ipr == -1 || ipr == -2) return profile_cost(job, pattern, phase, last, first, plot);

    // Flipping ratios are compared as calculated: their scale factors act
    // inside the ratio (on the magnetic structure factor), so neither the
    // scale of a reflection nor a normalisation of the scales applies to
    // the ratio itself.
    const bool flipping = std::abs(st.r.phase[ix(phase - 1)].Jbt) == 10 &&
                          st.r.intensities.Data[ix(n)][ix(phase - 1)].Itypdata == 2;
    // Reads the scale at the moment of the call, so contributions taken after the rescale below
    // already carry the new factors. The sign of the code plays no part in choosing the slot.
    auto scale = [&](int icod) {
        return flipping ? 1.0f : Phase_Param(st, n, phase - 1, Scale_Factor_Slot(std::abs(icod)));
    };
    auto contribution = [&](int h) {
        const float corr = flipping ? 1.0f : Reflection_At(a.CORR, h - 1, n);
        return scale(Reflection_At(a.ICOD, h - 1, n)) * corr * Reflection_At(a.FF, h - 1, n);
    };
    if (st.r.anneal.Nscalef != 0 && !flipping) {
        double S = 0.0;
        for (int h = last; h >= first; --h)
            if (Reflection_At(a.ICOD, h - 1, n) != 0) S += contribution(h);
        // A model that scatters nothing leaves the scales as they are.
        if (S > 0.0) {
            Phase_Params_Block& b = st.r.phase_params[ix(n)].ref();
            const float factor = static_cast<float>(double(obs_sum) / S);
            // All 24 scale factors of the phase get the same factor, which keeps their ratios: an
            // obs_sum of 500 against a calculated 250 doubles each.
            for (int k = 1; k <= 24; ++k) b.Par_Value[ix(phase - 1)][ix(Scale_Factor_Slot(k) - 1)] *= factor;
        }
    }
    const bool chi2 = st.kept.anneal.Accept_Negative;
    const Observation_Stats data = observation_stats(job, pattern, phase);
    const int iwg = st.r.pattern[ix(n)].Iwg;
    const std::array<float, 6> wg = a.WGHT.size() > n ? a.WGHT.data[ix(n)].Values : Weight_Scheme_Record{}.Values;
    double sum = 0.0;
    int groups = 0;
    // Sums the calculated contributions of overlapping reflections until the one that carries the
    // observation. With FOBS -1, -1, 30 and contributions 5, 10, 12, the third reflection is
    // compared with o = 27 and adds 3 to the R-factor sum.
    double o = 0.0;
    for (int h = last; h >= first; --h) {
        // Code 0 takes a reflection out of the sums altogether, here as in the scale sum above.
        if (Reflection_At(a.ICOD, h - 1, n) == 0) continue;
        o += contribution(h);
        const float F = Reflection_At(a.FOBS, h - 1, n);
        // A negative FOBS marks a member of a group that is not yet complete, so o is carried on
        // to the next reflection. Members at the end of the walk without an observation after them
        // add nothing.
        if (F < 0.0f) continue;
        ++groups;
        if (!chi2) {
            sum += std::abs(double(F) - o);
        } else {
            const double sig = Reflection_At(a.SIGM, h - 1, n);
            const double stl = REFS_at(a.REFS, h - 1, 3, n);
            double V = sig * sig, q = 1.0;
            if (iwg == 1) {
                V = data.mean_variance;
            } else if (iwg == 2) {
                const double m = (F + 2.0 * o) / 3.0;
                V = sig * sig + 0.04 * m * m;
            } else if (iwg == 3) {
                const double P = wg[5] * F + (1.0 - wg[5]) * o;
                V = sig * sig + wg[3] + wg[4] * stl + (wg[0] * P) * (wg[0] * P) + wg[1] * P;
                const double c = wg[2];
                // A negative c weakens low-angle reflections: with c = -2 and stl = 0.5, q is 1 -
                // exp(-0.5) = 0.39, and it nears 0 as stl does. A positive c strengthens high
                // angles: c = 2 gives exp(0.5) = 1.65. Values within 0.0001 of zero leave q at 1.
                if (c < -0.0001) q = 1.0 - std::exp(c * stl * stl);
                else if (c > 0.0001) q = std::exp(c * stl * stl);
            }
            if (V > 0.0) sum += q * (F - o) * (F - o) / V;
        }
        if (plot) {
            const int k = groups;
            // Groups beyond the column size are not plotted, but they still count in the cost.
            if (k <= a.Y.column_size() && n < a.Y.columns()) {
                a.Y.column(n)[k - 1] = F;
                if (n < a.YC.columns() && k <= a.YC.column_size()) a.YC.column(n)[k - 1] = static_cast<float>(o);
                if (n < a.TXV.columns() && k <= a.TXV.column_size()) a.TXV.column(n)[k - 1] = REFS_at(a.REFS, h - 1, 3, n);
            }
        }
        // Reset only after a complete group, so the next one starts from zero.
        o = 0.0;
    }
    if (plot) st.r.pattern[ix(n)].NPTS = groups;
    if (!chi2) {
        if (!(obs_sum > 0.0f))
            return refused(job, " => The observed intensities of the phase sum to zero: no R-factor can be formed");
        return static_cast<float>(100.0 * sum / obs_sum);
    }
    // The count of observations comes from observation_stats, not from the groups counted in the
    // loop above.
    const int dof = data.count - data.refined;
    if (dof <= 0)
        return refused(job, " => No degrees of freedom for the chi-square of the phase (observations" +
                                std::to_string(data.count) + ", refined parameters" + std::to_string(data.refined) +
                                ")");
    return static_cast<float>(sum / dof);
}

}  // namespace kestrel::engine
