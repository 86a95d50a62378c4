// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis of the refinement of a pattern and its report on the summary
// (unit 8), with the keyword lines of the .rpa file (unit 2) when Rpa > 0.
// Divisions by counts that may vanish (the effective reflections less the
// intensity parameters in Scott's estimate, the reduced chi-square of the
// SCOR estimates, no counted reflection) give 0 instead of a division by
// zero.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "../setup/setup_output.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/random.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/reflection_pass.hpp"
#include "kestrel/engine/outputs/refinement_analysis.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/timing.hpp"

namespace kestrel::engine {

namespace {

using setup_out::put;
using setup_out::records;

// Degrees per radian. Positions in degrees are divided by it before each sine and cosine.
constexpr float Rad = 57.29578f;

// A plain cast without a check: a negative value turns into a huge index, so counts and phase
// numbers are clamped before they reach it.
std::size_t ix(int i) { return static_cast<std::size_t>(i); }

// Both ends belong to the range, and a NaN position is in no range.
bool in_range(float x, float lo, float hi) { return lo <= x && x <= hi; }

// The quotient is formed in double and narrowed afterwards. Just an exact zero divisor is caught;
// a tiny one still gives a large result.
float ratio(double a, double b) { return b != 0.0 ? static_cast<float>(a / b) : 0.0f; }

}  // namespace

// Collects the numbers that Refinement_Analysis prints for the 1-based pattern v. The order
// matters: the phase fractions X come first because the reflection loop weights neighbours with
// them, and the class table is complete before the shared parameters are judged against it. The
// call draws Poisson deviates, so it reseeds the engine's generator and advances random state as a
// side effect.
Analysis_Statistics Refinement_Statistics(Engine_Job& job, int v) {
    Engine_State& st = job.state;
    const Dynamic_Arrays& a = job.arrays;
    const int n0 = v - 1;
    const Pattern_Control& pc = st.r.pattern[ix(n0)];
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    const int npar = std::max(st.r.run.Refined_Parameter_Count, 0);
    // Serves as the base of the packed reflection ranges in KR, so it has to be at least 1 to be a
    // valid divisor.
    const int maxr = std::max(job.dims.MaxREFLX, 1);
    const auto& agreement = st.r.final_records.Agreement[ix(n0)];
    Analysis_Statistics s;

    // Phase fractions and weighted R factors.
    auto takes_part = [&](int f0) { return std::abs(st.r.phase_pattern[ix(n0)][ix(f0)].Irf) != 4; };
    // Phases with |Irf| = 4 stay out of the total and of the weighted R factors.
    double total = 0.0;
    for (int f0 = 0; f0 < nph; ++f0)
        if (takes_part(f0)) {
            total += agreement[ix(f0)].Sum_Iobs;
            // Start value of the search for the sharpest reflection; a real width below 1000
            // replaces it.
            s.Hmin[ix(f0)] = 1000.0f;
        }
    for (int f0 = 0; f0 < nph; ++f0) {
        if (!takes_part(f0)) {
            s.X[ix(f0)] = agreement[ix(f0)].Sum_Iobs;
            continue;
        }
        // Share of the phase in the observed intensity: sums of 300 and 100 give 0.75 and 0.25,
        // which then weight the R factors. A zero total makes the shares, and with them RBw and
        // RFw, 0.
        s.X[ix(f0)] = ratio(agreement[ix(f0)].Sum_Iobs, total);
        s.RBw += agreement[ix(f0)].R_Bragg * s.X[ix(f0)];
        s.RFw += agreement[ix(f0)].R_F * s.X[ix(f0)];
    }

    // Expected R factors and the residuals by region.
    const int npts = a.Y.allocated && v <= a.Y.columns()
                         ? static_cast<int>(std::clamp<std::int64_t>(pc.NPTS, 0, std::min(a.Y.column_size(), a.KR.column_size())))
                         : 0;
    // The column pointers are null when npts is 0. The point loop then does not run, and nr is set
    // to 0 further down so that the reflection loop does not read KR either.
    const float* Y = npts ? a.Y.column(n0) : nullptr;
    const float* YC = npts ? a.YC.column(n0) : nullptr;
    const float* VAR = npts ? a.VAR.column(n0) : nullptr;
    const float* TXV = npts ? a.TXV.column(n0) : nullptr;
    const std::int64_t* KR = npts ? a.KR.column(n0) : nullptr;
    // Gives the 1-based number of the point nearest to x on a constant step: the 1.5 is the base
    // of 1 plus a half for rounding by truncation. With Thmin 10 and Step 0.5, x = 11.2 gives 2.4
    // + 1.5 = 3.9, so point 3 at 11.0. Without a constant step the position is looked up in TXV.
    // The result may lie outside 1..npts, so a caller that indexes with it must clamp it.
    auto point_of = [&](float x) {
        if (pc.Constant_Step != 0 && pc.Step != 0.0f) return static_cast<int>((x - pc.Thmin) / pc.Step + 1.5f);
        return core::Bisect_Locate_R(core::VecView<const float>(TXV, npts), npts, x) + 1;
    };
    {
        const int zero_seed[2] = {0, 0};
        Set_Random_Seed(std::span<const int>(zero_seed, 1));
        // The integer quarter leaves the remainder to the last region: 10 points give q = 2 and
        // the regions 1-2, 3-4, 5-6 and 7-10.
        const int q = npts / 4;
        const int nex = std::clamp(pc.Nex, 0, IEXCL);
        std::vector<int> lo(ix(nex)), hi(ix(nex));
        for (int r = 0; r < nex; ++r) {
            // Excluded limits become point numbers once, before the loop. They need no clamping
            // because they are compared with R and never used as an index.
            lo[ix(r)] = point_of(pc.Excl_Low[ix(r)]);
            hi[ix(r)] = point_of(pc.Excl_High[ix(r)]);
        }
        // Points without a contributing reflection take part in the fit,
        // and so here, when the cycle refines the pattern's background.
        const bool all_points = Background_Kind_Flags(pc).Refined;
        double dev = 0.0;
        for (int R = 1; R <= npts; ++R) {
            const std::int64_t kr = KR[R - 1];
            if (kr == maxr || (kr == 0 && !all_points)) continue;  // no part in the fit
            bool excluded = false;
            for (int r = 0; r < nex; ++r) excluded = excluded || (lo[ix(r)] <= R && R <= hi[ix(r)]);
            if (excluded) continue;
            const float y = Y[R - 1];
            // Scales the intensity to counts whose Poisson noise has the variance VAR. The mean y
            // * g equals its own variance, and dividing by g again leaves y / g = VAR. For y = 200
            // and VAR = 50, g is 4: 800 counts scatter by about 28.3, which is 7.07 on the
            // intensity scale, the root of 50.
            float g = VAR[R - 1] != 0.0f ? y / VAR[R - 1] : 0.0f;
            // Written as a negated comparison so that NaN falls back to 1 as well, along with
            // zero, negative and tiny factors. The division by g below relies on this.
            if (!(g >= 0.0001f)) g = 1.0f;
            int counts = 0;
            core::Draw_Poisson(y * g, counts);
            // Sums the absolute deviation that counting noise alone would cause, the counterpart
            // of an observed minus calculated sum.
            dev += std::abs(y - counts / g);
            const float d = y - YC[R - 1];
            s.Reg[R <= q ? 0 : R <= 2 * q ? 1 : R <= 3 * q ? 2 : 3] += d;
        }
        const Agreement_Set& A = st.r.setup.pattern[ix(n0)].Agreement.A;
        // Both expected factors share the numerator dev and differ only in the divisor, S2 or S6.
        // A zero sum gives 0.
        s.ExpRp = 100.0f * ratio(dev, A.S2);
        s.ExpcRp = 100.0f * ratio(dev, A.S6);
    }

    // Classes and shared parameters. The code tables are turned once
    // into a list of (parameter, kind, phase) entries.
    struct Entry {
        // W is the parameter number. kind is 1 for the global list, 2 for a phase parameter, 3 for
        // a propagation vector component and 4 for an atom parameter or a preferred-orientation
        // slot. phase is 0-based, or -1 for the global list.
        int W, kind, phase;
    };
    // The order of the pushes is significant: the first entry that carries a number decides its
    // class further down.
    std::vector<Entry> entries;
    const auto& glb = st.r.pattern_params[ix(n0)].Glb_Number;
    for (int w : glb)
        if (w > 0) entries.push_back({w, 1, -1});
    // The atoms of the phases lie one after another in a single list, and atom0 is the start of
    // the current phase. With Nat 3 and 5 the phases use the atoms 0-2 and 3-7. It has to advance
    // for each phase, even one without refined atoms.
    int atom0 = 0;
    for (int f0 = 0; f0 < nph; ++f0) {
        for (int slot = 1; slot <= MPAR; ++slot) {
            const int w = Phase_Param_Number(st, n0, f0, slot);
            // Pref1 and Pref2 are stored among the phase parameters but affect intensities, so
            // they get the kind of the atom parameters.
            if (w > 0) entries.push_back({w, slot == phase_slot::Pref1 || slot == phase_slot::Pref2 ? 4 : 2, f0});
        }
        const Phase_Control& phc = st.r.phase[ix(f0)];
        const auto& vec = st.r.vectors[ix(f0)].Number;
        for (int k = 0; k < std::min<int>(phc.Nvk, static_cast<int>(vec.size())); ++k)
            for (int w : vec[ix(k)])
                if (w > 0) entries.push_back({w, 3, f0});
        for (int at = atom0; at < std::min<int>(atom0 + phc.Nat, static_cast<int>(st.r.atoms.size())); ++at)
            for (int w : st.r.atoms[ix(at)].Atom_Number)
                if (w > 0) entries.push_back({w, 4, f0});
        atom0 += std::max(phc.Nat, 0);
    }
    // One element more than there are parameters, so that W from 1 to npar indexes directly and
    // element 0 stays unused. Refinement_Analysis gets npar back as the size of Appear less 1.
    s.Class.assign(ix(npar + 1), 0);
    s.Appear.assign(ix(npar + 1), 0);
    s.Distinct.assign(ix(npar + 1), 0);
    // The class: the first entry that carries W, in the order of the rules
    // (the global list, then phase by phase its parameters, its vectors and
    // its atoms), which is the order of the entries.
    std::vector<int> owner(ix(npar + 1), -2);
    for (const Entry& e : entries)
        if (e.W <= npar && s.Class[ix(e.W)] == 0) {
            // Class 0 means not yet assigned, so later entries with the same number do not
            // overwrite the first one. Numbers above npar are passed over because they would index
            // past the tables.
            s.Class[ix(e.W)] = e.kind;
            owner[ix(e.W)] = e.phase;
        }
    // Runs over the parameters and not over the entries, so a shared parameter is counted once,
    // under its owner. Vector components count as profile parameters.
    for (int W = 1; W <= npar; ++W) {
        const int c = s.Class[ix(W)], f0 = owner[ix(W)];
        if (c == 1) ++s.Nglob;
        if ((c == 2 || c == 3) && f0 >= 0) {
            ++s.Nprof;
            ++s.Nprofp[ix(f0)];
        }
        if (c == 4 && f0 >= 0) {
            ++s.Nint;
            ++s.Nintdp[ix(f0)];
        }
    }
    // Needs the finished Class table, hence a second pass. If parameter 5 is in the global list
    // and on two atoms, its class is 1, Appear is 3 and Distinct is 2, and it adds to Nglob alone.
    for (const Entry& e : entries) {
        if (e.W > npar) continue;
        ++s.Appear[ix(e.W)];
        if (e.kind != s.Class[ix(e.W)]) ++s.Distinct[ix(e.W)];
    }
    // The preferred-orientation mark: a refined Pref1 or Pref2 whose class
    // is intensity-affecting.
    for (int f0 = 0; f0 < nph; ++f0)
        for (int slot : {phase_slot::Pref1, phase_slot::Pref2}) {
            const int w = Phase_Param_Number(st, n0, f0, slot);
            // A preferred-orientation parameter that also stands in an earlier list under another
            // kind has that class and does not set the mark.
            if (w > 0 && w <= npar && s.Class[ix(w)] == 4) s.Preferred_Orientation = true;
        }

    // Reflections.
    int nr = 0;
    // Phases without a pattern hold no reflections here, so their counts are left out of the upper
    // bound of the loop.
    for (int f0 = 0; f0 < nph; ++f0)
        if (!st.r.codes.phase[ix(f0)].Phase_Without_Pattern)
            nr += st.r.reflections.Phase_Reflection_Count[ix(n0)][ix(f0)];
    // Without points or tables there is nothing to visit. This also keeps the clamp to 1..npts in
    // the loop valid, since its upper limit would otherwise be 0.
    if (!a.REFS.allocated || !a.IREFS.allocated || npts == 0) nr = 0;
    nr = static_cast<int>(std::min<std::int64_t>(nr, a.IREFS.allocated ? a.IREFS.extent[0] : 0));
    // Chooses the cosine of the full angle 2theta for the SyCos shift; otherwise the cosine of
    // theta is used.
    const bool displacement = pc.Job == 1 || pc.Job == 3 || pc.Ilo == 3 || pc.Ilo == -2;
    const float zero = Pattern_Param(st, n0, pattern_slot::Zero);
    // Adds the zero shift and the systematic corrections to the tabulated position. Uni 1 adds a
    // term in d squared and Uni 2 one in 1/d squared. The remaining case is an angle in degrees,
    // where the pattern and the phase coefficients are summed before they multiply the cosine and
    // sine.
    auto position = [&](int i0, int f0) {
        const float p0 = REFS_at(a.REFS, i0, Refs_Position, n0);
        if (pc.Uni == 1) {
            const float d = REFS_at(a.REFS, i0, Refs_D, n0);
            return p0 + zero + Pattern_Param(st, n0, pattern_slot::Dtt2) * d * d + st.r.irf.pattern[ix(n0)].Zero_i;
        }
        if (pc.Uni == 2) {
            const float d = REFS_at(a.REFS, i0, Refs_D, n0);
            return p0 + zero + (d != 0.0f ? Pattern_Param(st, n0, pattern_slot::Dtt2) / (d * d) : 0.0f);
        }
        const float c = displacement ? std::cos(p0 / Rad) : std::cos(p0 / 2.0f / Rad);
        return p0 + zero + (Pattern_Param(st, n0, pattern_slot::SyCos) + Phase_Param(st, n0, f0, phase_slot::SyCos_ph)) * c +
               Phase_Param(st, n0, f0, phase_slot::Zero_ph) +
               (Pattern_Param(st, n0, pattern_slot::SySin) + Phase_Param(st, n0, f0, phase_slot::SySin_ph)) *
                   std::sin(p0 / Rad);
    };
    // Returns the 0-based phase and hands the wavelength part of the code back through kind. The
    // clamp keeps the phase usable as an index into X, Nref and E.
    auto phase_of = [&](int i0, int& kind) {
        const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, i0, n0));
        kind = c.wavelength;
        return std::clamp(c.phase, 1, NPHT) - 1;
    };
    // Only Dum 3 widens the excluded regions. With it a reflection is dropped when its centre lies
    // within Wdt widths of a region, so its tails count too; otherwise the margin is 0.
    const float factor = st.r.run.Dum == 3 ? 1.0f : 0.0f;
    const int nex = std::clamp(pc.Nex, 0, IEXCL);
    for (int i0 = 0; i0 < nr; ++i0) {
        int kind = 0;
        const int f0 = phase_of(i0, kind);
        const float H = REFS_at(a.REFS, i0, Refs_Fwhm, n0), P0 = REFS_at(a.REFS, i0, Refs_Position, n0);
        const float P = position(i0, f0);
        const float margin = pc.Wdt * factor * H;
        bool excluded = false;
        for (int r = 0; r < nex; ++r)
            excluded = excluded || in_range(P, pc.Excl_Low[ix(r)] - margin, pc.Excl_High[ix(r)] + margin);
        // Only the first wavelength is counted, so a doublet does not appear as two independent
        // reflections.
        if (excluded || kind != 1) continue;
        s.Fwhm_Sum += H;
        ++s.Counted;
        // First and Last are 1-based places in the reflection table, with 0 meaning that none was
        // counted.
        if (s.First == 0) s.First = i0 + 1;
        s.Last = i0 + 1;
        // The corrected position may fall outside the measured range, where point_of gives a
        // number that KR does not have.
        const int pt = std::clamp(point_of(P), 1, npts);
        const std::int64_t kr = KR[pt - 1];
        // KR packs the first and last contributing reflection as digits to the base maxr. With
        // maxr 1000, the value 12007 gives first 7 and last 12, both 1-based. A value of 0 gives f
        // = 1 and l = 0, so the neighbour loop is empty.
        const int f = std::max(static_cast<int>(kr % maxr), 1);
        const int l = std::min(static_cast<int>((kr / maxr) % maxr), std::min(maxr, nr));
        // The strict comparison keeps the first of equally sharp reflections. Pmin takes the
        // tabulated position, not the corrected one.
        if (f0 < nph && H < s.Hmin[ix(f0)]) {
            s.Hmin[ix(f0)] = H;
            s.Pmin[ix(f0)] = P0;
        }
        // N sums the fractions of the neighbours of all phases, M those of the same phase. The
        // reflection itself is counted in both when it lies in the range f..l.
        float N[3] = {0, 0, 0}, M[3] = {0, 0, 0};
        for (int j = f; j <= l; ++j) {
            int kj = 0;
            const int fj = phase_of(j - 1, kj);
            if (kj != 1) continue;
            const float Pj = position(j - 1, fj), xj = s.X[ix(fj)];
            // Half-widths of the three windows, for the levels p = 1, 1/2 and 1/4 in this order.
            // Enref, E and the printed columns keep the same order.
            const float w[3] = {H, H / 2.0f, H / 4.0f};
            for (int k = 0; k < 3; ++k)
                if (in_range(Pj, P - w[k], P + w[k])) {
                    N[k] += xj;
                    if (fj == f0) M[k] += xj;
                }
        }
        const float xi = s.X[ix(f0)];
        for (int k = 0; k < 3; ++k) {
            // Overlapping reflections share one contribution: three single-phase reflections
            // inside one window add 1/3 each and together count as 1. The floor of 1 keeps a small
            // sum from inflating the term, so an isolated reflection of a phase with x = 0.25 adds
            // 0.25.
            s.Enref[ix(k)] += xi / std::max(N[k], 1.0f);
            s.E[ix(f0)][ix(k)] += xi / std::max(M[k], 1.0f);
        }
        ++s.Nref[ix(f0)];
        ++s.Nindep;
    }
    // Averages (none without a counted reflection).
    if (s.Counted > 0) {
        s.Fwhm_Av = s.Fwhm_Sum / static_cast<float>(s.Counted);
        // The number of steps across an average peak: a width of 0.12 with a step of 0.02 gives 6.
        // Without a constant step the mean step, the range divided by npts - 1, takes its place.
        // Pawley's estimate is computed from this value.
        if (pc.Constant_Step != 0) s.Fwhm_Per_Step = pc.Step != 0.0f ? s.Fwhm_Av / pc.Step : 0.0f;
        else if (npts > 1 && TXV[npts - 1] != TXV[0])
            s.Fwhm_Per_Step = s.Fwhm_Av * static_cast<float>(npts - 1) / (TXV[npts - 1] - TXV[0]);
    }
    return s;
}

// Returns the text lines without writing them. Warnings are collected in wn while G or M grades
// the fit, at most one of the two being set; the weight of the warnings then decides whether a
// closing remark is given at all.
std::vector<std::string> Analysis_Verdict(float chi2r, float rbw, int distinct_parameters, bool preferred, int job,
                                          float r05) {
    std::vector<std::string> out;
    auto lines = [&](std::initializer_list<const char*> l) { out.insert(out.end(), l.begin(), l.end()); };
    // One parameter shared between distinct kinds already weighs 4, which is enough to end with
    // the request to check and to suppress the grade.
    int wn = 4 * distinct_parameters, G = 0, M = 0;
    if (chi2r < 0.9f) {
        lines({" => WARNING!:", "  Reduced Chi-square  TOO LOW, probably the standard deviations",
               "  of the data are not correct and/or you are using an excessive", "  number of parameters"});
        ++wn;
    }
    if (preferred && std::abs(job) == 1) {
        lines({" => WARNING!:", "  Are you really dealing with a preferred orientation problem?"});
        ++wn;
    }
    // Above 10 neither G nor M is set, so the warning stands without a closing remark. Only the
    // branch with a high R-Bragg factor adds to wn.
    if (chi2r > 10.0f) {
        if (rbw < 8.0f) {
            lines({" => WARNING!:", "  Reduced Chi-square  TOO HIGH, the model is probably good but",
                   "  the residuals are dominated by systematic errors in profile."});
            if (rbw > 5.0f) lines({"  Try to improve the peak shape model!"});
        } else {
            lines({" => WARNING!:", "  Reduced Chi-square and average R-Bragg are TOO HIGH",
                   "  the model should be improved  "});
            ++wn;
        }
    } else if (rbw < 8.0f) {
        // With rbw = 4, a chi2r of 2 gives grade 10 and a chi2r of 4 gives grade 5. An rbw from 5
        // up to 8 gives grade 1.
        if (rbw < 5.0f) G = chi2r < 3.0f ? 10 : chi2r > 3.0f ? 5 : 1;
        else G = 1;
    } else {
        // Reached with chi2r up to 10 and rbw of 8 or more: a low chi-square beside a moderately
        // high R-Bragg factor gives 5, otherwise 1.
        M = rbw < 15.0f && chi2r < 3.0f ? 5 : 1;
    }
    if (r05 < 4.0f) {
        lines({" => WARNING!:", "  Eclectic-view-ratio is TOO LOW (<4), if there is no constraint",
               "  your intensity-affecting parameters could be rather inaccurate !", ""});
        ++wn;
    }
    if (wn >= 4) {
        lines({" => Please, check carefully what are you doing!"});
        return out;
    }
    // Two or three warnings speak for themselves and no grade follows. With one warning the grades
    // still appear, except the best.
    if (wn >= 2) return out;
    if (G == 1) lines({" => Your refinement could still be improved!"});
    if (G == 5) lines({" => Your refinement seems to be rather good!"});
    // The best grade requires no warning at all. For chi2r = 0.8, rbw = 4 and r05 = 6, wn is 1 and
    // G is 10, so the low chi-square warning is the whole output.
    if (wn == 0 && G == 10) lines({" => Your refinement seems to be very good!"});
    if (M == 1) lines({" => Your Chi-square is NOT HIGH but the model could be improved", "    if the statistic is good enough!"});
    if (M == 5)
        lines({" => Chi-square is LOW but the HIGH R-Bragg factor can be due to",
               "    a bad structural model and/or a rather poor statistic"});
    return out;
}

// Writes the report in print order and computes the derived values between the lines. The
// agreement factors and final records of the pattern are read as they stand, so they have to be
// filled before the call.
void Refinement_Analysis(Engine_Job& job, int v) {
    Engine_State& st = job.state;
    const int n0 = v - 1;
    const Pattern_Control& pc = st.r.pattern[ix(n0)];
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    Analysis_Statistics s = Refinement_Statistics(job, v);
    const Pattern_Agreement& ag = st.r.setup.pattern[ix(n0)].Agreement;
    const float rp = ag.A.Rp, crp = ag.A.Rp_Conv, chi2r = ag.A.Chi2, scor_berar = ag.Scor;
    const int npk = ag.B.N;
    const double chi2pk = ag.B.S5;
    const auto& agreement = st.r.final_records.Agreement[ix(n0)];
    const int U = Summary_Unit;
    // Decided once; rpa_put then drops its lines silently when no parameter file is wanted or its
    // unit is not open.
    const bool rpa = st.r.run.Rpa > 0 && core::unit_is_open(Parameter_Unit);
    auto sum = [&](const std::vector<std::string>& r) { put(U, r); };
    auto line = [&](std::string_view l) { put(U, l); };
    auto rpa_put = [&](const std::vector<std::string>& r) {
        if (rpa) put(Parameter_Unit, r);
    };
    const float lambda = pc.Lambda1;
    const float dtt1 = Pattern_Param(st, n0, pattern_slot::Dtt1);
    const float ce = Pattern_Param(st, n0, pattern_slot::StE1);
    // Converts a position to s = 1/d for each unit: dtt1 / p for Uni 1, p / ce for Uni 2,
    // otherwise 2 sin(theta) / lambda. For lambda 1.54 and p = 60 degrees this is 2 * 0.5 / 1.54 =
    // 0.649. A zero divisor gives 0, which inv passes on as d = 0.
    auto s_of = [&](float p) -> float {
        if (pc.Uni == 1) return p != 0.0f ? dtt1 / p : 0.0f;
        if (pc.Uni == 2) return ce != 0.0f ? p / ce : 0.0f;
        return lambda != 0.0f ? 2.0f * std::sin(p / 2.0f / Rad) / lambda : 0.0f;
    };
    const auto& a = job.arrays;
    const float p_first = s.First > 0 ? REFS_at(a.REFS, s.First - 1, Refs_Position, n0) : 0.0f;
    const float p_last = s.Last > 0 ? REFS_at(a.REFS, s.Last - 1, Refs_Position, n0) : 0.0f;
    const float s1 = s_of(p_first), s2 = s_of(p_last);
    auto inv = [](float x) { return x != 0.0f ? 1.0f / x : 0.0f; };
    const float d1 = inv(s1), d2 = inv(s2);
    // Half of s is sin(theta)/lambda, and multiplied by 4 pi it becomes the Q printed below.
    const float st1 = 0.5f * s1, st2 = 0.5f * s2;

    line("");
    line("");
    line("       ----------------------------------------------------");
    sum(records("(A,I2,A)", "       -    ANALYSIS OF THE REFINEMENT FOR PATTERN # ", v, "   -"));
    line("       ----------------------------------------------------");
    line("");
    line("");
    line(" => GLOBAL INDICATORS:");
    line("");
    line("    The first and last reflections appears at:");
    sum(records("(A,2F14.3)", "    2theta(degrees)/T.O.F(microsecs)/Energy(KeV) => ", p_first, p_last));
    sum(records("(A,2F10.4)", "    s (angstroms-1) => ", s1, s2));
    sum(records("(A,2F10.4)", "    D (angstroms  ) => ", d1, d2));
    sum(records("(A,2F10.4)", "    sin(theta/lamb) => ", st1, st2));
    sum(records("(A,2F10.4)", "    Q (angstroms-1) => ", 12.566371f * st1, 12.566371f * st2));
    line("");
    sum(records("(A,F8.4,A,F8.4)", "    The average FWHM is: ", s.Fwhm_Av, "  Fwhm(av)/step = ", s.Fwhm_Per_Step));
    line("");
    sum(records("(A,4F11.2,A)", " => Sum(Yiobs-Yical): ", s.Reg[0], s.Reg[1], s.Reg[2], s.Reg[3], " <- Four regions"));
    sum(records("(A,F11.2)", "            Total ->  ", s.Reg[0] + s.Reg[1] + s.Reg[2] + s.Reg[3]));
    line("");
    const float ratio_rp = s.ExpRp != 0.0f ? rp / s.ExpRp : 0.0f;
    sum(records("(A,F8.2,A,F8.2)", "  Expected Rp (background uncorrected): ", s.ExpRp, " Observed-> ", rp));
    sum(records("(A,F8.2,A,F8.2)", "  Expected cRp(background   corrected): ", s.ExpcRp, " Observed-> ", crp));
    sum(records("(A,F8.2)", "  -> Ratio Rp/Exp=cRp/cExp: ", ratio_rp));
    sum(records("(A,F8.2)", "  Weighted Average Bragg R-factor: ", s.RBw));
    sum(records("(A,F8.2)", "  Weighted Average      RF-factor: ", s.RFw));
    sum(records("(A,F8.2)", "  Reduced Chi-square : ", chi2r));
    line("");
    sum(records("(A,I6)", " => Total number of \"independent\" reflections: ", s.Nindep));
    line("    Effective number (account for resolution) of reflections: ");
    sum(records("(A,F6.1)", "                      at level p=1.00  :", s.Enref[0]));
    sum(records("(A,F6.1)", "                      at level p=0.50  :", s.Enref[1]));
    sum(records("(A,F6.1)", "                      at level p=0.25  :", s.Enref[2]));
    line("");
    line("    A reflection contributes as x/(x+nearest), where \"x\"  ");
    line("    is the fraction of the total area of the current phase and ");
    line("   \"nearest\" is the number of adjacent reflections verifying the formula:");
    line("");
    line("    Postn-p*FWHM <= Postn(adjacent) <= Postn+p*FWHM ");
    line("");
    line("   \"nearest\" is weighted by the corresponding \"x(s)\" ");
    line("");
    sum(records("(A,I6)", " =>             Number of global  refined parameters: ", s.Nglob));
    sum(records("(A,I6)", "                Number of profile refined parameters: ", s.Nprof));
    sum(records("(A,I6)", "    Number of intensity-affecting refined parameters: ", s.Nint));
    line("      (Preferred orientation belongs to this class)   ");
    // At least 1, so that the ratios stay defined when no intensity parameter is refined; they
    // then equal the effective numbers themselves.
    const float nint = static_cast<float>(std::max(s.Nint, 1));
    const float r1 = s.Enref[0] / nint, r05 = s.Enref[1] / nint, r025 = s.Enref[2] / nint;
    line("");
    line(" => (Effective Number of reflections)/(Number of intensity parameters)= refni");
    sum(records("(A,F6.1)", "      Ratio ( Optimistic view,p=0.25): ", r025));
    sum(records("(A,F6.1)", "      Ratio (Pessimistic view,p=1.00): ", r1));
    sum(records("(A,F6.1)", "      Ratio (   Eclectic view,p=0.50): ", r05));
    rpa_put(records("(A,2F8.3)", "EXRP ", s.ExpRp, ratio_rp));
    rpa_put(records("(A,I5,3F8.2)", "REFL ", s.Nindep, s.Enref[0], s.Enref[1], s.Enref[2]));
    rpa_put(records("(A,3I5)", "REFP ", s.Nglob, s.Nprof, s.Nint));
    rpa_put(records("(A,3F8.2)", "SOLV ", r1, r05, r025));

    line("");
    line(" => PHASE DEPENDENT INDICATORS:");
    line("");
    line(" => Positions and FWHM of the sharpest reflection");
    line("");
    line("     Phase  2Theta/TOF  FWHM     Q       DQ      Delta   Dd/d(%)");
    line("");
    auto listed = [&](int f0) {
        return st.r.phase_pattern[ix(n0)][ix(f0)].Contribution != 0 && std::abs(st.r.phase_pattern[ix(n0)][ix(f0)].Irf) != 4;
    };
    for (int f0 = 0; f0 < nph; ++f0) {
        if (!listed(f0)) continue;
        const float pm = s.Pmin[ix(f0)], hm = s.Hmin[ix(f0)];
        float Q = 0, DQ = 0, dd = 0;
        if (pc.Uni == 0) {
            const float th = pm / 2.0f / Rad;
            Q = lambda != 0.0f ? 12.566371f * std::sin(th) / lambda : 0.0f;
            // The width converted to Q by the derivative of 4 pi sin(theta) / lambda. The factor
            // is 4 pi, halved because the width is in 2theta and divided by the degrees per
            // radian.
            DQ = lambda != 0.0f ? 0.1096622f * hm * std::cos(th) / lambda : 0.0f;
            dd = Q != 0.0f ? 100.0f * DQ / Q : 0.0f;
        } else if (pc.Uni == 1 || pc.Uni == 2) {
            Q = pc.Uni == 1 ? (pm != 0.0f ? 6.2831855f * dtt1 / pm : 0.0f) : (ce != 0.0f ? 6.2831855f * pm / ce : 0.0f);
            // Q is proportional to p or to 1/p in these units, so the relative width is the same
            // for both and hm / pm carries over directly.
            DQ = pm != 0.0f ? hm * Q / pm : 0.0f;
            dd = pm != 0.0f ? 100.0f * hm / pm : 0.0f;
        }
        const float V = st.r.phase_pattern[ix(n0)][ix(f0)].Cell_Volume;
        const int ns = st.kept.structure[ix(f0)].Group.Reduced_Op_Count;
        // The spacing at which one reflection is expected: a shell of thickness dQ holds V Q^2 dQ
        // / (2 pi^2) lattice points, and dividing by the ns operations and solving for dQ gives
        // this expression.
        const float delta = V * Q * Q != 0.0f ? 19.739208f * static_cast<float>(ns) / (V * Q * Q) : 0.0f;
        sum(records("(I8,2X,F9.2,F9.4,F9.4,2F9.5,F7.3)", f0 + 1, pm, hm, Q, DQ, delta, dd));
    }
    line("");
    line("   Q ,DQ(FWHM in Q-space) and Delta are given in 1/angstroms");
    line(" Delta is the expected step between consecutive reflections at Q");
    line("");
    line(" Phase    %Cont  Nintdp  Nprofp   Nref      Enref(Effective)");
    line("                                         R:p=1  R:p=1/2  R:p=1/4");
    // Starts at zero because phases that are not listed are not filled in below, yet some of them
    // are read again for the SCOR lines.
    std::array<std::array<float, 3>, NPHT> dof{}, chi2i{};
    for (int f0 = 0; f0 < nph; ++f0) {
        if (!listed(f0)) continue;
        const auto& E = s.E[ix(f0)];
        const float nd = static_cast<float>(std::max(s.Nintdp[ix(f0)], 1));
        sum(records("(1X,I5,F8.2,3I8,3F8.2)", f0 + 1, 100.0f * s.X[ix(f0)], s.Nintdp[ix(f0)], s.Nprofp[ix(f0)],
                    s.Nref[ix(f0)], E[0], E[1], E[2]));
        sum(records("(38X,3F8.2)", E[0] / nd, E[1] / nd, E[2] / nd));
        for (int k = 0; k < 3; ++k) {
            // Never below 1, as it divides Chi2_Bragg on the next line. An effective number of
            // 50.4 with 12 parameters leaves 38.4, while 8 with 12 parameters gives 1.
            dof[ix(f0)][ix(k)] = std::max(1.0f, E[ix(k)] - static_cast<float>(s.Nintdp[ix(f0)]));
            chi2i[ix(f0)][ix(k)] = agreement[ix(f0)].Chi2_Bragg / dof[ix(f0)][ix(k)];
        }
    }
    line("  Where:");
    line("  %Cont: percentage of the total integrated intensity (100x)");
    line(" Nintdp: Number of intensity-affecting refined parameters");
    line(" Nprofp: Number of profile refined parameters");
    line("   Nref: Number \"independent\" contributing reflections");
    line("  Enref: Effective Number of reflections for each p-value");
    line("R:p=1/n: Ratio Enref(Effective)/Nintdp");
    line("");
    line("");
    line(" => ANALYSIS OF STANDARD DEVIATIONS");
    line("");
    for (int f0 = 0; f0 < nph; ++f0) {
        if (!listed(f0)) continue;
        sum(records("(A,I2,A,3F8.2)", "    Phase: ", f0 + 1, " Degrees of freedom for p=1, 1/2, 1/4: ", dof[ix(f0)][0],
                    dof[ix(f0)][1], dof[ix(f0)][2]));
        sum(records("(13X,A,3F8.2)", " Chi2 based on integrated intensities: ", chi2i[ix(f0)][0], chi2i[ix(f0)][1],
                    chi2i[ix(f0)][2]));
    }
    // Scott's estimate; an effective number equal to the intensity-parameter
    // count leaves it undefined: 0.
    const int K = static_cast<int>(static_cast<double>(s.Nglob + s.Nprof - npk) + chi2pk);
    std::array<float, 3> S{};
    for (int k = 0; k < 3; ++k) {
        const double den = static_cast<double>(s.Enref[ix(k)]) - s.Nint;
        // With K = 100, an effective number of 50 and 10 intensity parameters this is |100 / 40 +
        // 1| = 3.5. The absolute value keeps the root taken later real when den is negative.
        S[ix(k)] = den != 0.0 ? static_cast<float>(std::abs(K / den + 1.0)) : 0.0f;
    }
    sum(records("(13X,A,3F8.2)", " Calculated with Scott'S FORMULA     : ", S[0], S[1], S[2]));
    line("");
    line(" => Standard deviations concern the PRECISION of parameters and");
    line("    represent ACCURACY only if there is no systematic errors");
    line("    A better estimate of the accuracy of structural parameters");
    line("    is obtained multiplying sigmas by the parameter SCOR");
    sum(records("(A,F8.4,A)", " -> SCOR = ", scor_berar, " { Berar'S FORMULA}"));
    sum(records("(A,F8.4,A)", " -> SCOR = ", std::sqrt(std::max(s.Fwhm_Per_Step, 0.0f)), " {Pawley'S FORMULA}"));
    rpa_put(records("(A,F10.4)", "SCOR ", scor_berar));
    line(" -> Application of modified Scott'S FORMULA");
    // Turns a chi-square estimate into a factor on the standard deviations, relative to the
    // reduced chi-square. A chi-square that is not positive gives 0.
    auto root = [&](float x) { return chi2r > 0.0f && x >= 0.0f ? std::sqrt(x / chi2r) : 0.0f; };
    for (int f0 = 0; f0 < nph; ++f0) {
        // Wider than listed: a phase with zero Contribution gets a line as well, with the values 0
        // from the initialised table.
        if (std::abs(st.r.phase_pattern[ix(n0)][ix(f0)].Irf) == 4) continue;
        const float c1 = root(chi2i[ix(f0)][0]), c2 = root(chi2i[ix(f0)][1]), c3 = root(chi2i[ix(f0)][2]);
        sum(records("(A,3F8.4)", "    SCOR(p=1,1/2,1/4) = ", c1, c2, c3));
        rpa_put(records("(A,I1,2X,3F8.2)", "SCOR", f0 + 1, c1, c2, c3));
    }
    sum(records("(A,3F8.4)", "    SCOR(expected Si) = ", root(S[0]), root(S[1]), root(S[2])));
    line("   Warning! Do not take into account Scott'S SCOR");
    line("            These indicators are under test....");
    line("");
    line(" => ANALYSIS OF CORRELATED PARAMETERS ");
    line("");
    const int npar = static_cast<int>(s.Appear.size()) - 1;
    int shared = 0, distinct = 0;
    for (int W = 1; W <= npar; ++W)
        if (s.Appear[ix(W)] > 1) {
            ++shared;
            sum(records("(A,I4,A,I4,A)", "  -> The parameter: ", W, " appears", s.Appear[ix(W)], " times"));
        }
    sum(records("(A,I4)", "  -> The number of correlated parameters is :", shared));
    line("");
    for (int W = 1; W <= npar; ++W)
        if (s.Distinct[ix(W)] > 0) {
            ++distinct;
            sum(records("(A,I4,A)", " => WARNING!!!  Parameter: ", W, " -> correlation of distinct kind"));
        }
    // Comes last because it needs the count of distinct-kind parameters from the loop above,
    // together with the eclectic ratio r05.
    sum(Analysis_Verdict(chi2r, s.RBw, distinct, s.Preferred_Orientation, pc.Job, r05));
}

}  // namespace kestrel::engine
