// SPDX-License-Identifier: GPL-3.0-or-later
// The Monte Carlo search for a starting configuration: every phase whose Irf
// is +-4 in the pattern is searched in turn by drawing random configurations
// of the parameters of the limits block, each scored by RF2 on its
// integrated intensities; the best few are ranked and listed, the best is
// written into the model, and the solution files are written at the end.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "anneal_common.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/anneal/anneal.hpp"
#include "kestrel/engine/anneal/monte_carlo.hpp"
#include "kestrel/engine/anneal/solution_files.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/rigid/rigid_body.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "kestrel/engine/services/timing.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {

using namespace anneal_detail;
using setup_out::records;

namespace {

// The cost the list starts from, and the lowest cost of an empty list.
constexpr float Start_Cost = 9.9999e24f;
constexpr float Empty_List_Cost = std::numeric_limits<float>::max();

// The scale factors the final scale ratio multiplies (the first six of the
// scale-group table).
constexpr int Rescaled_Slots[] = {1, 2, 3, 4, 5, 12};

std::string title_of(const Engine_Job& job) {
    return job.state.r.run.Cry < 0 ? " **** GRID SEARCH FOR STARTING CONFIGURATION ****"
                                   : " **** MONTECARLO SEARCH FOR STARTING CONFIGURATION ****";
}

void to_units(const std::vector<std::string>& lines) {
    for (const int unit : {Listing_Unit, Summary_Unit})
        if (core::unit_is_open(unit)) setup_out::put(unit, lines);
}
void to_unit(int unit, const std::vector<std::string>& lines) {
    if (core::unit_is_open(unit)) setup_out::put(unit, lines);
}
void to_screen(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) Write_Message(l);
}

// The lowest of the listed costs.
float lowest_cost(const Engine_Job& job, int nsolu) {
    const auto& costs = job.state.r.anneal_search.Solution_Costs;
    float low = Empty_List_Cost;
    for (int s = 1; s <= nsolu; ++s) low = std::min(low, costs[ix(s - 1)]);
    return low;
}

void best_solution_line(const Engine_Job& job, int nsolu) {
    Write_Message(" ");
    to_screen(records("(a,f8.3)", " => RF2-Factor for the best solution (all reflections): ", lowest_cost(job, nsolu)));
    Write_Message(" ");
}

// Why a phase cannot be searched, or empty.
std::string phase_refusal(const Engine_Job& job, const Anneal_Context& ctx, int phase, float s_obs) {
    const std::string p = std::to_string(phase);
    const int jbt = job.state.r.phase[ix(phase - 1)].Jbt;
    const int a = std::abs(jbt);
    if (!(jbt == 0 || jbt == 4 || a == 1 || a == 5 || a == 6 || a == 10))
        return " => Phase " + p + " is not searched: the Monte Carlo search has no structure factors for Jbt =" +
               setup_out::records("(i3)", jbt).front();
    if (jbt == 4 && !ctx.rigid_body)
        return " => Phase " + p + " is not searched: the rigid-body kernel is not available in this program";
    if (!(s_obs > 0.0f))
        return " => Phase " + p +
               " is not searched: its scored reflections have no observed intensity (the observed sum is zero, "
               "RF2 cannot be formed)";
    return {};
}

void report_refusal(Engine_Job& job, const std::string& why) {
    Anneal_Search_Records& rec = job.state.r.anneal_search;
    if (!rec.Error) {
        rec.Error = true;
        rec.Error_Message = why;
    }
    Write_Message(why);
    to_unit(Listing_Unit, {why});
}

// The list of the best configurations of a phase after its search.
void list_solutions(Engine_Job& job, int phase, int nsolu) {
    const Engine_State& st = job.state;
    const char* text = "=> BEST STARTING CONFIGURATIONS FOR PHASE:";
    Write_Message(" ");
    Write_Message_Value(std::string("     ") + text, phase, 0.0f, 1);
    to_units(records("(/,5x,a,i3,/)", text, phase));
    const std::string conf =
        records("(a,i6,a)", " -> Configuration parameters (", st.r.anneal.Num_Ref, " reflections):").front();
    Write_Message(conf);
    to_units(records("(a,/)", conf));
    const auto& costs = st.r.anneal_search.Solution_Costs;
    const int nre = std::clamp(st.r.run.Nre, 0, static_cast<int>(job.arrays.ILI.size()));
    for (int s = 1; s <= nsolu; ++s) {
        const std::vector<std::string> sol = records("(a,i2,a,f8.3,a)", " Sol#:", s, " RF2=", costs[ix(s - 1)], " :: ");
        Write_Message(" ");
        to_screen(sol);
        const std::vector<std::string> spaced = records("(/,a,i2,a,f8.3,a)", " Sol#:", s, " RF2=", costs[ix(s - 1)], " :: ");
        to_unit(Summary_Unit, spaced);
        to_unit(Listing_Unit, spaced);
        for (int k0 = 0; k0 < nre; k0 += 8) {
            std::vector<core::Fmt_Value> numbers, values;
            for (int k = k0; k < std::min(nre, k0 + 8); ++k) {
                const int n = job.arrays.ILI.data[ix(k)];
                numbers.emplace_back(static_cast<long long>(n));
                values.emplace_back(static_cast<double>(Solution_Value(job, n, s)));
            }
            for (const auto& [format, items] : {std::pair{"(2x,8i9)", &numbers}, std::pair{"(2x,8f9.4)", &values}}) {
                std::vector<std::string> lines;
                core::format_write(core::Format(format), *items, lines);
                to_screen(lines);
                to_unit(Listing_Unit, lines);
                to_unit(Summary_Unit, lines);
            }
        }
    }
}

// FF of the reflections top down to first of an independent-atom phase by
// the cycles' kernel, as the search scores such a phase: atoms with their
// own operator ranges and non-spherical form factors count as in the
// refinement (the annealing's table kernel has neither).
void crystal_intensities(Engine_Job& job, Anneal_Context& ctx, int pattern, int phase, int atom_offset, int top,
                         int first) {
    static const Intensity_Kernels kernels = Standard_Intensity_Kernels();
    if (!ctx.scratch) ctx.scratch = std::make_shared<Strf_Scratch>();
    for (int h = top; h >= first; --h)
        Reflection_At(job.arrays.FF, h - 1, pattern - 1) =
            Calc_Intensity_Kernel(job, kernels, Reflection_Kernel_Call(job, pattern, phase, atom_offset, h),
                                  *ctx.scratch, {});
}

}  // namespace

int Monte_Carlo_Solution_Count(Engine_Job& job) {
    int& nsolu = job.state.r.anneal.Nsolu;
    if (nsolu > NSOL) {
        Write_Message(" => Nsolu =" + records("(i4)", nsolu).front() + " is above the" +
                      records("(i3)", NSOL).front() + " solutions a search keeps: the best" +
                      records("(i3)", NSOL).front() + " are kept");
        // Held in the settings, so that the solution files and a rewritten
        // control file say what was kept.
        nsolu = NSOL;
    }
    return std::max(nsolu, 0);
}

Monte_Carlo_Range Monte_Carlo_Phase_Range(const Engine_Job& job, int pattern, int phase) {
    const auto& counts = job.state.r.reflections.Phase_Reflection_Count[ix(pattern - 1)];
    int c = 0;
    for (int k = 1; k <= phase; ++k) c += counts[ix(k - 1)];
    Monte_Carlo_Range r;
    r.count = counts[ix(phase - 1)];
    r.top = r.count + std::max(0, job.dims.MaxREFLX - c);
    r.first = std::max(0, job.dims.MaxREFLX - c) + 1;
    return r;
}

Monte_Carlo_Score Monte_Carlo_RF2(Engine_Job& job, Anneal_Context& ctx, int pattern, int phase, int atom_offset,
                                  int top, int first, float s_obs) {
    Engine_State& st = job.state;
    Dynamic_Arrays& a = job.arrays;
    const int n = pattern - 1;
    const int p = phase - 1;
    Monte_Carlo_Score score;
    if (top < first) return score;
    if (st.r.phase[ix(p)].Jbt == 0) crystal_intensities(job, ctx, pattern, phase, atom_offset, top, first);
    else Anneal_Calculated_Intensities(job, ctx, pattern, phase, atom_offset, top, first);

    // Extinction of the new intensities: the wavelength of the phase's data,
    // or the reflection's own for data of several wavelengths.
    const Phase_Pattern& pp = st.r.phase_pattern[ix(n)][ix(p)];
    float coefficient[6];
    for (int j = 0; j < 6; ++j) coefficient[j] = Phase_Param(st, n, p, 6 + j);
    const auto& vectors = st.r.vectors[ix(p)].Value;
    float lambda = st.r.intensities.Data[ix(n)][ix(p)].Lambda;
    for (int r = top; r >= first; --r) {
        if (Reflection_At(a.ICOD, r - 1, n) == 0) continue;
        const Reflection_Code code = Decode_Reflection_Code(Reflection_At(a.IREFS, r - 1, n));
        std::array<float, 3> H{float(code.h), float(code.k), float(code.l)};
        const int v = Reflection_At(a.IHKL, r - 1, n);
        if (v >= 1 && v <= static_cast<int>(vectors.size()))
            for (int j = 0; j < 3; ++j) H[ix(j)] += vectors[ix(v - 1)][ix(j)];
        const float s2 = 0.25f * (coefficient[0] * H[0] * H[0] + coefficient[1] * H[1] * H[1] +
                                  coefficient[2] * H[2] * H[2] + coefficient[3] * H[1] * H[2] +
                                  coefficient[4] * H[0] * H[2] + coefficient[5] * H[0] * H[1]);
        if (pp.Jtyp == -1) lambda = REFS_at(a.REFS, r - 1, 4, n);
        Extinction_Correction(job, pattern, r, phase, H, s2, lambda, {});
    }

    auto contribution = [&](int r) {
        const float scale = Phase_Param(st, n, p, Scale_Factor_Slot(std::abs(Reflection_At(a.ICOD, r - 1, n))));
        return double(scale) * Reflection_At(a.CORR, r - 1, n) * Reflection_At(a.FF, r - 1, n);
    };
    double T = 0.0;
    for (int r = top; r >= first; --r)
        if (Reflection_At(a.ICOD, r - 1, n) != 0) T += contribution(r);
    score.total = static_cast<float>(T);
    double k = 1.0;
    if (st.r.anneal.Nscalef != 0) {
        if (T == 0.0 || !std::isfinite(T)) return score;
        k = double(s_obs) / T;
    }
    if (!(s_obs > 0.0f)) return score;
    score.ratio = static_cast<float>(k);
    // Calculated intensities of reflections below the threshold join the
    // next observed reflection met walking down; an open group at the end is
    // dropped.
    const float rmub = pp.Rmub;
    double acc = 0.0, N = 0.0;
    for (int r = top; r >= first; --r) {
        if (Reflection_At(a.ICOD, r - 1, n) == 0) continue;
        acc += k * contribution(r);
        const float F = Reflection_At(a.FOBS, r - 1, n);
        if (F >= rmub * Reflection_At(a.SIGM, r - 1, n)) {
            N += std::abs(double(F) - acc);
            acc = 0.0;
        }
    }
    score.rf2 = static_cast<float>(100.0 * N / s_obs);
    score.ok = std::isfinite(score.rf2);
    return score;
}

int Monte_Carlo_Rank(Engine_Job& job, int pattern, int configuration, int phase, int atom_offset, int nat,
                     float rf2, int nsolu, int& insertions) {
    const auto& costs = job.state.r.anneal_search.Solution_Costs;
    int p = 0;
    for (int s = 1; s <= std::min(nsolu, NSOL); ++s)
        if (costs[ix(s - 1)] > rf2) {
            p = s;
            break;
        }
    if (p == 0) return 0;
    if (insertions++ % 4 == 0) {
        Write_Message(" ");
        Write_Message(title_of(job));
        Write_Message(" ");
    }
    Write_Message(" ");
    to_screen(records("(a,i2,a,f8.3)", " => RF2-Factor for the best", p, "th solution: ", rf2));
    Store_Configuration(job, pattern, p, configuration, phase, atom_offset, nat, rf2, 1);
    return p;
}

void Monte_Carlo_Search(Engine_Job& job, int pattern) {
    Anneal_Context ctx;
    // Rigid-body phases are scored with the refinement's kernel, so that
    // every group kind counts as in the cycles (TLS displacements, frames
    // from three points); it rebuilds the groups once per configuration and
    // forms no derivative in a search.
    auto strf = std::make_shared<Strf_Context>();
    ctx.rigid_body = [strf](Engine_Job& j, int pat, int h, int phase, int nsym, int nat, int off, int icent,
                            const std::array<float, 3>& H, float s2, float& value) {
        Sfac_Rigid_Body_Phase(j, *strf, pat, h, phase, nsym, nat, off, icent, H, s2, value, {});
    };
    Monte_Carlo_Search(job, ctx, pattern);
}

void Monte_Carlo_Search(Engine_Job& job, Anneal_Context& ctx, int pattern) {
    Engine_State& st = job.state;
    Anneal_Counters& ac = st.r.anneal;
    Anneal_Search_Records& rec = st.r.anneal_search;
    rec.Error = false;
    rec.Error_Message.clear();
    const int seed[1] = {st.kept.anneal.Seed_Random};
    Set_Random_Seed(seed);
    const int nsolu = Monte_Carlo_Solution_Count(job);
    const int nconfg = ac.NCyclM;
    const int n = pattern - 1;
    int& cycle_number = st.r.cycle.Current_Cycle;
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    int atom_offset = 0;
    for (int ph = 1; ph <= nph; ++ph) {
        const int nat = st.r.phase[ix(ph - 1)].Nat;
        const int offset = atom_offset;
        atom_offset += nat;
        const Monte_Carlo_Range range = Monte_Carlo_Phase_Range(job, pattern, ph);
        if (ac.Num_Ref <= 0 || ac.Num_Ref > range.count) ac.Num_Ref = range.count;
        const int top = range.top;
        const int first = std::max(0, top - ac.Num_Ref) + 1;
        if (std::abs(st.r.phase_pattern[ix(n)][ix(ph - 1)].Irf) != 4) continue;

        const float rmub = st.r.phase_pattern[ix(n)][ix(ph - 1)].Rmub;
        auto observed_sum = [&](int from) {
            double sum = 0.0;
            for (int r = from; r <= top; ++r) {
                const float F = Reflection_At(job.arrays.FOBS, r - 1, n);
                if (F >= rmub * Reflection_At(job.arrays.SIGM, r - 1, n) && F > 0.0f) sum += F;
            }
            return static_cast<float>(sum);
        };
        const float s_obs = observed_sum(first);
        auto& costs = rec.Solution_Costs;
        for (int s = 1; s <= nsolu; ++s) costs[ix(s - 1)] = Start_Cost;
        if (const std::string why = phase_refusal(job, ctx, ph, s_obs); !why.empty()) {
            report_refusal(job, why);
            continue;
        }
        // The form-factor table of the independent-atom kernels, for the
        // whole reflection range of the phase.
        const auto cell = reciprocal_metric(st, n, ph);
        if (!Anneal_Form_Factors(job, pattern, ph, offset, top, range.first, cell)) return;

        bool unscaled_said = false;
        auto unscaled = [&](const char* what) {
            if (unscaled_said) return;
            unscaled_said = true;
            report_refusal(job, " => Phase " + std::to_string(ph) + ": the calculated intensities of " + what +
                                    " sum to zero, so no scale ratio can be formed");
        };
        int insertions = 0;
        if (nconfg > 0) {
            cycle_number = 1;
            for (int c = 1; c <= nconfg; ++c) {
                if (c > 1) ++cycle_number;
                Random_Configuration(job, pattern, ph, offset, nat, ctx.uniform);
                const Monte_Carlo_Score score = Monte_Carlo_RF2(job, ctx, pattern, ph, offset, top, first, s_obs);
                if (!score.ok) {
                    unscaled("a configuration (it is not ranked)");
                } else if (nconfg > 1) {
                    Monte_Carlo_Rank(job, pattern, c, ph, offset, nat, score.rf2, nsolu, insertions);
                }
                if (nconfg == 1) best_solution_line(job, nsolu);
            }
        } else {
            cycle_number = 0;
        }
        Anneal_Apply_Configuration(job, pattern, ph, offset, nat);
        list_solutions(job, ph, nsolu);

        // The best solution over all reflections of the phase, against the
        // observed sum of the intensity file (or, without one, that of the
        // whole range).
        ++cycle_number;
        float all_obs = observation_stats(job, pattern, ph).sum;
        if (!(all_obs > 0.0f)) all_obs = observed_sum(range.first);
        const Monte_Carlo_Score final_score =
            Monte_Carlo_RF2(job, ctx, pattern, ph, offset, top, range.first, all_obs);
        best_solution_line(job, nsolu);
        if (ac.Nscalef != 0) {
            if (!final_score.ok) {
                unscaled("the best solution (its scale factors are left as they were)");
            } else {
                Phase_Params_Block& b = st.r.phase_params[ix(n)].ref();
                for (const int slot : Rescaled_Slots) b.Par_Value[ix(ph - 1)][ix(slot - 1)] *= final_score.ratio;
            }
        }
    }
    // The stored configurations as control-file phase blocks (code.so1 ...).
    Write_Pcr_Phase_Block(job, pattern);
}

}  // namespace kestrel::engine
