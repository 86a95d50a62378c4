// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated-annealing search for a starting configuration: every phase
// whose Irf is +-4 in the pattern is annealed in turn over the parameters of
// the limits block; each move is judged by the Metropolis test at a falling
// temperature, the steps adapt to the acceptance rate, and the best
// configurations found are kept and the best written into the model.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "anneal_common.hpp"
#include "anneal_reports.hpp"
#include "kestrel/engine/anneal/monte_carlo.hpp"
#include "kestrel/engine/rigid/rigid_body.hpp"
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "kestrel/engine/anneal/anneal.hpp"
#include "kestrel/engine/anneal/solution_files.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/optim/anneal_steps.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/job/profile_tables.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/stop_signal.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"
#include "kestrel/engine/services/timing.hpp"

namespace kestrel::engine {

using namespace anneal_detail;

// The confined branch is the engine's own (clamped to the bounds); the
// periodic wrap, the Metropolis test and the step update are the suite's
// shared annealing steps.
float Anneal_Trial_Value(float y, float lo, float hi, int bound) noexcept {
    // With bound code 0 an overshooting value is pinned to the nearer limit: with limits 0 and 1,
    // y = 1.2 becomes 1. Any other code goes to the periodic wrap.
    if (bound == 0) return std::min(std::max(y, lo), hi);
    return optim::Wrap_Periodic(y, lo, hi);
}

bool Metropolis_Accept(float dR, float T, const std::function<float()>& uniform) {
    // Without a scripted source the engine's own stream supplies the draw.
    if (uniform) return optim::Metropolis_Accept(dR, T, uniform);
    // The static wrapper is built on the first call and then reused, so the test in the innermost
    // loop does not construct a std::function every time.
    static const std::function<float()> engine_draw = [] { return Engine_Uniform(); };
    return optim::Metropolis_Accept(dR, T, engine_draw);
}

float Adapt_Step(float s, float c, float r, float range) noexcept { return optim::Adapt_Step(s, c, r, range); }

namespace {

// Reflection rows first to last, 1-based and inclusive. The defaults describe an empty range,
// since last lies below first.
struct Phase_Range {
    int first = 1, last = 0, count = 0;
};

// Reflection rows are stacked downwards from MaxREFLX, phase 1 at the top, so a phase ends below
// the counts of the phases before it. With MaxREFLX 1000 and counts 100 and 50, phase 1 holds rows
// 901 to 1000 and phase 2 rows 851 to 900.
Phase_Range range_of(const Engine_Job& job, int pattern, int phase) {
    const auto& counts = job.state.r.reflections.Phase_Reflection_Count[ix(pattern - 1)];
    int below = 0;
    for (int k = 1; k < phase; ++k) below += counts[ix(k - 1)];
    Phase_Range r;
    r.count = counts[ix(phase - 1)];
    r.last = job.dims.MaxREFLX - below;
    r.first = r.last - r.count + 1;
    return r;
}

// Why a phase cannot be annealed, or empty.
std::string phase_refusal(const Engine_Job& job, const Anneal_Context& ctx, int pattern, int phase, float obs_sum) {
    // The tests return at the first reason that applies. The caller prints that text and leaves
    // the phase before any parameter has been given a new value.
    const auto& st = job.state;
    const std::string p = std::to_string(phase);
    const int ipr = st.r.pattern[ix(pattern - 1)].Ipr;
    if (st.r.phase[ix(phase - 1)].Jbt == 4 && !ctx.rigid_body)
        return " => Phase " + p + " is not annealed: the rigid-body kernel is not available in this program";
    if (range_of(job, pattern, phase).count < 1) return " => Phase " + p + " is not annealed: it has no reflections";
    if (ipr == -1 || ipr == -2) {
        // The cost on the profile points of the profile-intensity file.
        const Spr_Group_Table& spr = st.r.spr;
        // The group count is held to the size of the stored vector, so a larger count cannot lead
        // to an index past its end.
        const int records = std::clamp(spr.Group_Count, 0, static_cast<int>(spr.Groups.size()));
        if (records < 1) return " => Phase " + p + " is not annealed: the profile intensity file gives no points";
        // Without Accept_Negative the observed sum must be positive. The negated comparison also
        // refuses a NaN, which a plain test for <= 0 would let through.
        if (!st.kept.anneal.Accept_Negative && !(spr.First_Value_Sum > 0.0f))
            return " => Phase " + p + " is not annealed: the observed profile points sum to zero";
        if (st.kept.anneal.Accept_Negative && records - st.r.run.Nre <= 0)
            return " => Phase " + p + " is not annealed: its chi-square has no degrees of freedom (points" +
                   std::to_string(records) + ", selected parameters" + std::to_string(st.r.run.Nre) + ")";
        return {};
    }
    if (!st.kept.anneal.Accept_Negative && !(obs_sum > 0.0f))
        return " => Phase " + p + " is not annealed: the observed intensities of its search range sum to zero";
    if (st.kept.anneal.Accept_Negative) {
        // With Accept_Negative the cost is a chi-square over observations minus refined
        // parameters, so that difference must be at least 1: 30 observations with 30 refined
        // parameters are refused, 31 are accepted.
        const Observation_Stats d = observation_stats(job, pattern, phase);
        if (d.count - d.refined <= 0)
            return " => Phase " + p + " is not annealed: its chi-square has no degrees of freedom (observations" +
                   std::to_string(d.count) + ", refined parameters" + std::to_string(d.refined) + ")";
    }
    return {};
}

// The observed and calculated profile points of the last cost (the best
// configuration over all reflections of the phase) with their background.
void list_profile_points(Engine_Job& job) {
    if (!core::unit_is_open(Listing_Unit)) return;
    const Spr_Group_Table& spr = job.state.r.spr;
    const std::string dashes(92, '-');
    auto put = [](const std::string& l) { core::unit_write_record(Listing_Unit, l); };
    put("");
    put("");
    put(dashes);
    put("--- OBSERVED AND CALCULATED PROFILE FOR THE BEST CONFIGURATION USING SIMULATED ANNEALING ---");
    put(dashes);
    put("");
    put("");
    const int records = std::clamp(spr.Group_Count, 0, static_cast<int>(spr.Groups.size()));
    const core::Format f("(4f14.5)");
    for (int r = 0; r < records; ++r) {
        const Spr_Group& g = spr.Groups[ix(r)];
        // The background Value4 is added to the second and third columns and also stands by itself
        // in the fourth. Four values fill the four fields of the format, giving one 56-character
        // record per group.
        const std::vector<core::Fmt_Value> v{double(g.Value5), double(g.Value1 + g.Value4),
                                             double(g.Value3 + g.Value4), double(g.Value4)};
        std::vector<std::string> out;
        core::format_write(f, v, out);
        for (const auto& l : out) put(l);
    }
}

// The working vectors and counters of one annealed phase.
struct Search {
    // x is the accepted configuration and trial the proposed one; s holds the step widths and c
    // the factors handed to Adapt_Step. S1 and S2 gather the sums and squared sums of x over the
    // counted cycles of one temperature step. All are indexed by selected parameter, from 0.
    std::vector<float> x, trial, s, c, S1, S2;
    // Accepted moves per parameter in the counted cycles of the current temperature step, the
    // numerator of the ratio that adapts its step.
    std::vector<int> a;
    Anneal_Move_Tables tables;
};

// Anneals one phase. It changes one parameter at a time in the model itself, computes the cost
// from the model, and keeps the change or takes it back, so the model follows x throughout the
// search. final_steps is filled on the last line only; an early return leaves it empty, which
// tells the caller that the phase was not searched.
void anneal_phase(Engine_Job& job, Anneal_Context& ctx, Anneal_Reports& rep, int pattern, int phase, int atom_offset,
                  std::vector<float>& final_steps) {
    Engine_State& st = job.state;
    Dynamic_Arrays& arr = job.arrays;
    const Anneal_Settings& as = st.kept.anneal;
    Anneal_Counters& ac = st.r.anneal;
    const Phase_Control& pc = st.r.phase[ix(phase - 1)];
    const int nat = pc.Nat;
    const int nre = std::clamp(st.r.run.Nre, 0, static_cast<int>(arr.ILI.size()));
    const int n = pattern - 1;
    // This is a reference to the engine's own cycle counter, so each increment below is visible to
    // the code called by the cost.
    int& cycle_number = st.r.cycle.Current_Cycle;
    const Limit_Lines& lim = st.r.limits;
    // Limit arrays shorter than the parameter list are allowed: a missing entry counts as step 0,
    // not flagged, and bound code 0, which means confined to the limits.
    auto step_of = [&](int i) { return ix(i) < lim.Step.size() ? lim.Step[ix(i)] : 0.0f; };
    auto flagged = [&](int i) { return ix(i) < lim.Negative_Step.size() && lim.Negative_Step[ix(i)] != 0; };
    auto bound_of = [&](int i) { return ix(i) < lim.Bound.size() ? lim.Bound[ix(i)] : 0; };
    auto number = [&](int i) { return arr.ILI.data[ix(i)]; };
    auto lo = [&](int i) { return *param_at(arr.VLIM1, number(i)); };
    auto hi = [&](int i) { return *param_at(arr.VLIM2, number(i)); };

    // 5. The reflections and the form-factor table.
    const Phase_Range all = range_of(job, pattern, phase);
    const auto cell = reciprocal_metric(st, n, phase);
    // The table covers every reflection of the phase although the search may use fewer, because
    // the final cost at the end reads the full range.
    if (!Anneal_Form_Factors(job, pattern, phase, atom_offset, all.last, all.first, cell)) return;
    if (ac.Num_Ref <= 0 || ac.Num_Ref > all.count) ac.Num_Ref = all.count;
    // The search uses the Num_Ref highest rows of the phase: with last = 1000 and Num_Ref = 40 it
    // runs over rows 961 to 1000. A count of zero or one above the phase's own has just been
    // replaced by the full count.
    const int last = all.last, first = all.last - ac.Num_Ref + 1;
    cycle_number = 0;
    const float rmub = st.r.phase_pattern[ix(n)][ix(phase - 1)].Rmub;
    double obs = 0.0;
    for (int h = first; h <= last; ++h) {
        // Reflections below Rmub times their sigma, and those that are not positive, are left out
        // of the sum that is passed to every cost of the search.
        const float F = Reflection_At(arr.FOBS, h - 1, n);
        if (F >= rmub * Reflection_At(arr.SIGM, h - 1, n) && F > 0.0f) obs += F;
    }
    const float obs_sum = static_cast<float>(obs);
    if (const std::string why = phase_refusal(job, ctx, pattern, phase, obs_sum); !why.empty()) {
        Write_Message(why);
        if (core::unit_is_open(Listing_Unit)) core::unit_write_record(Listing_Unit, why);
        return;
    }
    // 6. - 8. Solutions, first steps, first configuration.
    // More solutions than the search keeps are said, as in the Monte Carlo
    // search, and Nsolu is held at what is kept.
    const int nsolu = std::clamp(Monte_Carlo_Solution_Count(job), 1, NSOL);
    auto& costs = st.r.anneal_search.Solution_Costs;
    // Costs left by an earlier phase are cleared from the slots in use, so that this phase starts
    // with none of them filled.
    for (int k = 0; k < nsolu; ++k) costs[ix(k)] = Unfilled_Solution_Cost;
    Search S;
    S.s.resize(ix(nre));
    S.c.assign(ix(nre), 2.0f);
    S.x.resize(ix(nre));
    S.trial.resize(ix(nre));
    S.S1.assign(ix(nre), 0.0f);
    S.S2.assign(ix(nre), 0.0f);
    S.a.assign(ix(nre), 0);
    // With NAlgor 0 an unflagged parameter starts with its whole allowed range as step: limits 0.2
    // and 0.7 give 0.5. In the other cases the step comes from the limits block.
    for (int i = 0; i < nre; ++i) S.s[ix(i)] = as.NAlgor == 0 && !flagged(i) ? hi(i) - lo(i) : step_of(i);
    // InitConf 1 starts from the values already in the model, so nothing has to be written back.
    // Otherwise unflagged parameters are drawn between their limits and set in the model.
    if (as.InitConf == 1) {
        const std::vector<float> values = Collect_Parameter_Values(job, pattern, phase, atom_offset, nat);
        for (int i = 0; i < nre; ++i)
            S.trial[ix(i)] = ix(number(i) - 1) < values.size() ? values[ix(number(i) - 1)] : 0.0f;
    } else {
        Magnetic_Domain_Record* dom = domain_set(job, phase);
        std::vector<int> flags;
        for (int i = 0; i < nre; ++i)
            if (flagged(i)) flags.push_back(i);
        // The current values are collected first because a flagged parameter in a phase without
        // domains is not drawn below and keeps the value found here.
        const std::vector<float> current = Collect_Parameter_Values(job, pattern, phase, atom_offset, nat);
        for (int i = 0; i < nre; ++i)
            S.trial[ix(i)] = ix(number(i) - 1) < current.size() ? current[ix(number(i) - 1)] : 0.0f;
        if (dom != nullptr && !flags.empty()) {
            // Random populations that sum to 1: one per flagged parameter and
            // the dependent one drawn with the last parameter's limits.
            std::vector<float> r;
            for (int i : flags) r.push_back(lo(i) + ctx.draw() * (hi(i) - lo(i)));
            r.push_back(lo(flags.back()) + ctx.draw() * (hi(flags.back()) - lo(flags.back())));
            // Dividing by the sum makes the populations add up to 1: draws of 0.6, 0.6 and 0.8
            // become 0.3, 0.3 and 0.4. Draws that sum to zero or less are left as they are.
            double sum = 0.0;
            for (float v : r) sum += v;
            if (sum > 0.0)
                for (float& v : r) v = static_cast<float>(v / sum);
            const int nd = domain_count(*dom);
            for (std::size_t k = 0; k < flags.size(); ++k) {
                for (int d = 0; d < nd; ++d)
                    for (auto& pop : dom->Domain[ix(d)])
                        if (static_cast<int>(pop.Number) == number(flags[k])) pop.Value = r[k];
                S.trial[ix(flags[k])] = r[k];
            }
            // The dependent population belongs to the last domain, in its second place when there
            // are chirality domains and in its first otherwise. It has no trial entry of its own.
            if (nd >= 1) dom->Domain[ix(nd - 1)][dom->Chirality_Domains ? 1 : 0].Value = r.back();
        }
        for (int i = 0; i < nre; ++i) {
            // Flagged parameters skip the draw but are still written to the model, so model and
            // trial agree before the first cost.
            if (!flagged(i)) S.trial[ix(i)] = lo(i) + ctx.draw() * (hi(i) - lo(i));
            Set_Parameter_Value(job, pattern, phase, atom_offset, nat, number(i), S.trial[ix(i)]);
        }
    }
    S.x = S.trial;
    // 9. - 10. The move tables and the first cost.
    Build_Anneal_Move_Tables(job, pattern, phase, nat, atom_offset, nre, S.tables);
    auto cost = [&](bool plot = false) {
        return Sim_Anneal_Cost(job, ctx, pattern, phase, atom_offset, last, first, obs_sum, plot);
    };
    // The counter goes up again before the cost of each later move, so every tried move has its
    // own cycle number. This matters to the rigid-body kernel, which rebuilds its groups once per
    // search cycle.
    cycle_number = 1;
    float R = cost();
    float best = R;
    Store_Configuration(job, pattern, 1, 1, phase, atom_offset, nat, R, 0);
    rep.initial(R, S.x);

    // 11. - 15. The temperature steps.
    int moves = 0;
    // T starts one factor too high because the loop multiplies before it uses it. With T_ini 10
    // and Anneal 0.9 the steps run at 10, 9, 8.1 and so on.
    float T = as.T_ini / as.Anneal;
    // The first NumThCyc cycles of each temperature step let the configuration settle and stay out
    // of the statistics. The caller has made sure that at least one cycle is left, since counted
    // is a divisor below.
    const int counted = ac.NCyclM - as.NumThCyc;
    const float N = static_cast<float>(nre) * static_cast<float>(counted);
    bool switches_off = false;
    const int nswitch = std::clamp(ac.Var_Real_Imag, 0, 12);
    auto& imag_flags = st.r.symmetry[ix(phase - 1)].Basis_Imag_Flags;
    Anneal_Move_Undo undo;
    for (int t = 1;; ++t) {
        T *= as.Anneal;
        std::fill(S.S1.begin(), S.S1.end(), 0.0f);
        std::fill(S.S2.begin(), S.S2.end(), 0.0f);
        double sumR = 0, sumD = 0, sumD2 = 0, sumAbs = 0;
        int n_acc = 0, n_switch = 0;
        float last_dR = 0.0f;
        // Tallies an accepted move, whether of a parameter or of a switch. The averages at the end
        // of the step are therefore taken over accepted moves, not over all trials.
        auto count_accepted = [&](float Rn, float dR) {
            sumR += Rn;
            ++n_acc;
            sumD += dR;
            sumD2 += double(dR) * dR;
            sumAbs += std::abs(dR);
        };
        for (int j = 1; j <= ac.NCyclM; ++j) {
            int position = nre;
            for (int i = 0; i < nre; ++i) {
                const float u = ctx.draw();
                // The proposal is uniform within one step on either side of the accepted value: x
                // = 0.5, s = 0.2 and u = 0.75 give 0.6.
                const float y = S.x[ix(i)] + (2.0f * u - 1.0f) * S.s[ix(i)];
                S.trial[ix(i)] = Anneal_Trial_Value(y, lo(i), hi(i), bound_of(i));
                // The move is applied as a shift, taken after the limits have acted, so that the
                // model moves by what was really allowed.
                float delta = S.trial[ix(i)] - S.x[ix(i)];
                const int position_before = position;
                // Emptied before every move, so that a restore takes back this move alone and not
                // earlier accepted ones.
                undo.clear();
                const Move_Outcome mo =
                    Anneal_Move_Parameter(job, pattern, phase, i + 1, position, S.tables, delta, &undo);
                if (mo == Move_Outcome::Refused) {
                    // Nothing moved: the move is rejected without a cost.
                    position = position_before;
                    S.trial[ix(i)] = S.x[ix(i)];
                    continue;
                }
                // A reduced move comes back with a smaller shift in delta, and the trial value
                // must follow it or x would disagree with the model after acceptance.
                if (mo == Move_Outcome::Reduced) S.trial[ix(i)] = S.x[ix(i)] + delta;
                ++cycle_number;
                const float Rn = cost();
                ++moves;
                const float dR = Rn - R;
                last_dR = dR;
                if (Metropolis_Accept(dR, T, ctx.uniform)) {
                    S.x[ix(i)] = S.trial[ix(i)];
                    R = Rn;
                    // The best cost is kept apart from R, because the Metropolis test may accept a
                    // worse configuration. Settling cycles count here too: a best found in them is
                    // stored although it does not enter the statistics.
                    if (Rn < best) {
                        best = Rn;
                        Store_Configuration(job, pattern, 1, moves, phase, atom_offset, nat, Rn, 0);
                    }
                    if (j > as.NumThCyc) {
                        ++S.a[ix(i)];
                        count_accepted(Rn, dR);
                    }
                } else {
                    // The places get their values back exactly.
                    position = position_before;
                    undo.restore();
                }
            }
            rep.cycle(t, T, R, S.x);
            rep.scene(phase, atom_offset);
            if (j > as.NumThCyc)
                for (int i = 0; i < nre; ++i) {
                    // The sums take the configuration once per counted cycle, after all parameters
                    // had their turn, so a rejected move counts its old value again.
                    S.S1[ix(i)] += S.x[ix(i)];
                    S.S2[ix(i)] += S.x[ix(i)] * S.x[ix(i)];
                }
            if (nswitch > 0 && !switches_off) {
                for (int k = 0; k < nswitch; ++k) {
                    const int idx = ac.Real_Imag_Switch[ix(k)];
                    if (idx < 1 || idx > static_cast<int>(imag_flags.size())) continue;
                    const int remembered = imag_flags[ix(idx - 1)];
                    // Rounding a uniform draw gives 0 or 1 with equal chance: 0.3 gives 0 and 0.7
                    // gives 1. The draw may repeat the old flag.
                    imag_flags[ix(idx - 1)] = static_cast<int>(std::lround(ctx.draw()));
                    ++cycle_number;
                    const float Rn = cost();
                    ++moves;
                    const float dR = Rn - R;
                    last_dR = dR;
                    if (Metropolis_Accept(dR, T, ctx.uniform)) {
                        R = Rn;
                        if (Rn < best) {
                            best = Rn;
                            Store_Configuration(job, pattern, 1, moves, phase, atom_offset, nat, Rn, 0);
                        }
                        if (j > as.NumThCyc) {
                            count_accepted(Rn, dR);
                            ++n_switch;
                        }
                    } else {
                        // The flag is the only thing a switch changes, so writing it back undoes
                        // the move without the undo record.
                        imag_flags[ix(idx - 1)] = remembered;
                    }
                }
            }
        }
        // 15. End of the temperature step.
        Step_Report r;
        r.t = t;
        r.T = T;
        // N is the number of parameter trials in the counted cycles: 10 parameters over 40 cycles
        // make 400, so 100 accepted moves give 25 percent. Accepted switches are in n_acc as well.
        r.accepted_percent = 100.0f * static_cast<float>(n_acc) / N;
        // Once accepted switches fall below 5 percent of N, the flags stay fixed for the rest of
        // the phase; nothing sets switches_off back.
        if (100.0f * static_cast<float>(n_switch) / N < 5.0f) switches_off = true;
        // With no accepted move the averages fall back on the current cost and the last change,
        // and the divisor becomes 1. This has to follow accepted_percent, which must still see the
        // zero.
        if (n_acc == 0) {
            n_acc = 1;
            sumR = R;
            sumD = last_dR;
            sumD2 = double(last_dR) * last_dR;
            sumAbs = std::abs(last_dR);
        }
        r.average.resize(ix(nre));
        r.sigma.resize(ix(nre));
        for (int i = 0; i < nre; ++i) {
            const float avg = S.S1[ix(i)] / static_cast<float>(counted);
            r.average[ix(i)] = avg;
            // The spread is the mean square minus the squared mean. Rounding can make that
            // slightly negative for a parameter that hardly moved, and the absolute value keeps
            // the root from giving NaN.
            r.sigma[ix(i)] = std::sqrt(std::abs(S.S2[ix(i)] / static_cast<float>(counted) - avg * avg));
            if (float* v = param_at(arr.VALX, number(i) + 1)) *v = avg;  // VALX(p) at [p]
            if (float* v = param_at(arr.SVALX, number(i) + 1)) *v = r.sigma[ix(i)];
        }
        float step_sum = 0.0f;
        for (float v : S.s) step_sum += v;
        r.mean_step = nre > 0 ? step_sum / static_cast<float>(nre) : 0.0f;
        r.mean_cost = static_cast<float>(sumR / n_acc);
        r.abs_change = static_cast<float>(sumAbs / n_acc);
        const double mD = sumD / n_acc;
        // The variance of the accepted cost changes over T squared, in the form of a specific
        // heat. Changes of 1 and 3 have mean 2 and mean square 5, so the variance is 1 and at T =
        // 2 the result is 0.25.
        r.cp = static_cast<float>((sumD2 / n_acc - mD * mD) / (double(T) * T));
        r.moves = moves;
        r.step = S.s;
        rep.temperature_step(r);
        if (st.r.pattern[ix(n)].Ls2 == 4) {
            // Computes the cost once more with the plot flag set, on the configuration the search
            // now stands at, which need not be the best one.
            cost(true);
            int tt = t;
            Update_Plot(tt);
        }
        bool stop = r.accepted_percent - as.Accept <= 0.0f;
        // For these two algorithms Accept also serves as the floor for the mean step, besides
        // being the lowest acceptance percentage. Other values of NAlgor keep the steps unchanged
        // throughout.
        if (as.NAlgor == 0 || as.NAlgor == 1) {
            if (r.mean_step < as.Accept) stop = true;
            else
                for (int i = 0; i < nre; ++i) {
                    // The share of counted cycles in which this parameter's move was accepted: 12
                    // of 40 gives 0.3.
                    const float ratio = static_cast<float>(S.a[ix(i)]) / static_cast<float>(counted);
                    S.s[ix(i)] = Adapt_Step(S.s[ix(i)], S.c[ix(i)], ratio, hi(i) - lo(i));
                }
        }
        // Single moves can shift the total of the domain populations, so they are scaled back to
        // sum 1 after each temperature step, the last one included.
        if (Magnetic_Domain_Record* dom = domain_set(job, phase)) {
            double sum = 0.0;
            for (int d = 0; d < domain_count(*dom); ++d)
                for (const auto& pop : dom->Domain[ix(d)]) sum += pop.Value;
            if (sum > 0.0)
                for (int d = 0; d < domain_count(*dom); ++d)
                    for (auto& pop : dom->Domain[ix(d)]) pop.Value = static_cast<float>(pop.Value / sum);
        }
        // This comes before the signal check, so a search that ends by its own rules is not marked
        // as interrupted. At least one temperature step runs whatever NumTemps says.
        if (stop || t >= as.NumTemps) break;
        // A stop signal ends the search after this temperature step, as it
        // ends the least-squares cycles after theirs: the best configuration
        // found so far goes to the final files, marked as interrupted.
        if (Stop_Signal_Number() != 0) {
            st.r.cycle.Interrupted_At_Cycle = t;
            Write_Message_Value(" Termination forced by user at temperature step", t, 0.0f, 1);
            Write_Message(" The program proceeds with final calculations");
            break;
        }
        std::fill(S.a.begin(), S.a.end(), 0);
    }
    // 16. - 19. The best configuration into the model, its cost over all
    // reflections of the phase, the report.
    Anneal_Apply_Configuration(job, pattern, phase, atom_offset, nat);
    ++cycle_number;
    // The final cost covers more reflections than the search may have used and so needs its own
    // observed sum; the search's sum stands in when this one is not positive.
    const float all_obs = observation_stats(job, pattern, phase).sum;
    const float final_cost =
        Sim_Anneal_Cost(job, ctx, pattern, phase, atom_offset, all.last, all.first, all_obs > 0.0f ? all_obs : obs_sum);
    st.r.phase_pattern[ix(n)][ix(phase - 1)].R_Bragg = final_cost;
    rep.best(phase);
    if (pc.Jbt < 0) Write_Moment_Revavuz_Coeffs(job, pattern, phase, atom_offset);
    final_steps = S.s;
}

}  // namespace

void Sim_Anneal_Structure(Engine_Job& job, int pattern, int nre) {
    Anneal_Context ctx;
    // Rigid-body phases are searched with the groups' kernel without
    // derivatives (it rebuilds the groups once per search cycle).
    auto strf = std::make_shared<Strf_Context>();
    // The callable holds a shared pointer, so the working context outlives this scope and copies
    // of the callable share it. std::function needs a copyable target, which rules out a unique
    // pointer here.
    ctx.rigid_body = [strf](Engine_Job& j, int pat, int h, int phase, int nsym, int nat, int off, int icent,
                            const std::array<float, 3>& H, float s2, float& value) {
        Sfac_Rigid_Body_Simple(j, *strf, pat, h, phase, nsym, nat, off, icent, H, s2, value);
    };
    Sim_Anneal_Structure(job, ctx, pattern, nre);
}

// Checks the settings, seeds the random stream once, then walks through the phases in order. They
// draw from the same stream, so the moves of one phase shift the random numbers that the next one
// gets.
void Sim_Anneal_Structure(Engine_Job& job, Anneal_Context& ctx, int pattern, int nre) {
    Engine_State& st = job.state;
    const Anneal_Settings& as = st.kept.anneal;
    const Anneal_Counters& ac = st.r.anneal;
    st.r.anneal_search.Error = false;
    st.r.anneal_search.Error_Message.clear();
    // Settings under which the statistics of a temperature step or its
    // temperature cannot be formed are refused before anything is written.
    std::string why;
    // Each refused setting would spoil a later formula: no parameters or no counted cycles make N
    // zero, and T is both divided by Anneal and used as a divisor.
    if (nre < 1 || nre > static_cast<int>(job.arrays.ILI.size()))
        why = " => Simulated annealing needs 1 to MaxPARAM selected parameters; the limits block has " +
              std::to_string(nre);
    else if (ac.NCyclM <= as.NumThCyc)
        why = " => Simulated annealing: NCyclM (" + std::to_string(ac.NCyclM) +
              ") must be greater than NumThCyc (" + std::to_string(as.NumThCyc) + ")";
    else if (!(as.T_ini > 0.0f) || !(as.Anneal > 0.0f))
        why = " => Simulated annealing: T_ini and Anneal must be positive";
    if (!why.empty()) {
        st.r.anneal_search.Error = true;
        st.r.anneal_search.Error_Message = why;
        Write_Message(why);
        Stop_Warning_Box(" Program interrupted", 1);
        return;
    }
    // 1. - 3.
    std::array<int, 8> seed{as.Seed_Random};
    for (int k = 0; k < 7; ++k) seed[ix(k + 1)] = as.Seed_Copies[ix(k)];
    Set_Random_Seed(seed);
    Anneal_Reports rep(job, pattern);
    rep.open_files();
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    int atom_offset = 0;
    bool annealed = false;
    std::vector<float> final_steps;
    for (int p = 1; p <= nph; ++p) {
        // The phases after a search cut short by a stop signal keep their model.
        if (st.r.cycle.Interrupted_At_Cycle > 0) break;
        rep.phase_label(p);
        const int nat = st.r.phase[ix(p - 1)].Nat;
        if (std::abs(st.r.phase_pattern[ix(pattern - 1)][ix(p - 1)].Irf) == 4) {
            rep.phase_headers(p);
            final_steps.clear();
            anneal_phase(job, ctx, rep, pattern, p, atom_offset, final_steps);
            if (!final_steps.empty()) {
                annealed = true;
                Limit_Lines& lim = st.r.limits;
                // The adapted steps go back to the limits block. A later phase that takes its
                // first steps from there therefore continues with these, not with the original
                // ones.
                for (int i = 0; i < nre && ix(i) < lim.Step.size(); ++i) lim.Step[ix(i)] = final_steps[ix(i)];
            }
        }
        // The offset grows for phases that are not annealed too, since their atoms still occupy
        // the table: after phases of 5 and 8 atoms the third starts at offset 13.
        atom_offset += nat;
    }
    rep.close_files();
    // The stored configurations as control-file phase blocks (code.so1 ...):
    // only when a phase was searched, since writing them puts the stored
    // solutions into the model.
    if (annealed) Write_Pcr_Phase_Block(job, pattern);
    const int ipr = st.r.pattern[ix(pattern - 1)].Ipr;
    if (ipr == -1 || ipr == -2) list_profile_points(job);
}

}  // namespace kestrel::engine
