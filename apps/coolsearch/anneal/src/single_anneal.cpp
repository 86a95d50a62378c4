// SPDX-License-Identifier: GPL-3.0-or-later
// The annealing of one configuration: a Metropolis walk moving one parameter
// at a time under a geometric temperature schedule, with variable (Corana)
// or constant steps; it keeps the best configuration visited, stops on the
// acceptance, step-size or threshold tests, and hands a configuration below
// the threshold to the local minimiser. Every deviate comes from
// SimAnn_Uniform in a fixed order, so a seed reproduces a run.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "anneal.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/optim/anneal_steps.hpp"

namespace kestrel::coolsearch {

namespace {

// Equality with this value marks a rejected cost, and since no cost is below infinity, the test g
// < fopt can never pick such a cost as the best.
constexpr float Infinite_Cost = std::numeric_limits<float>::infinity();

// A cost that is not a number or infinite counts as +infinity: its move is
// rejected, and it never becomes the best.
float counted_cost(float g) noexcept { return std::isfinite(g) ? g : Infinite_Cost; }

// Only trailing blanks go; leading ones stay. A blank or empty input gives an empty string,
// because the search then finds no character and end + 1 must not be used.
std::string trimmed(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

void both(int listing, std::string_view line) {
    Anneal_Screen_Line(line);
    Anneal_Listing_Line(listing, line);
}

// (I6, a, nF16.5) lines of the parameter tables.
std::string parameter_line(int number, std::string_view name, std::initializer_list<float> values) {
    std::string line;
    core::put_int(line, number, 6);
    line += name;
    for (float v : values) core::put_fixed(line, v, 16, 5);
    return line;
}

}  // namespace

// The walk keeps its accepted configuration in x with cost f, and uses svec.state as the trial.
// svec is both input and result: the best configuration, its cost, the last state and the adapted
// steps are left in it for the caller.
void Simanneal_Gen(const Cost_Routine& cost_routine, Anneal_Setup& setup, Anneal_State& svec, int listing,
                   std::optional<std::string_view> log_name, std::optional<std::string_view> scene_text,
                   const Scene_Writer& scene) {
    // ---- Preparation ----
    Check_SimAnn_Run(setup, svec);
    // With the error flag set, the run ends here, before the generator is seeded, the log is
    // opened or the cost routine is called.
    if (Anneal_Error_Flag()) {
        Anneal_Screen_Line(Anneal_Error_Message());
        return;
    }
    {
        const int seeds[1] = {setup.seed};
        Seed_SimAnn_Random(seeds);
    }
    const int npar = svec.npar;
    // The log rows carry at most 26 parameter means, the room reserved in the values array further
    // down. The listing still shows all npar parameters.
    const int K = std::min(npar, 26);
    Anneal_Log log(log_name, setup, svec.par_name, npar);

    // Algorithm 0 overwrites the given steps with the full width of each interval, so the first
    // trials can reach the whole range before the steps adapt.
    if (setup.nalgor == 0)
        for (int i = 0; i < npar; ++i) svec.step[i] = svec.high[i] - svec.low[i];
    std::array<float, Anneal_Max_Params> c;
    // One factor per parameter for Adapt_Step; it stays at 2 for the whole run.
    c.fill(2.0f);

    // Value 1 starts from best_config and draws nothing. Otherwise each parameter with code 1
    // takes one deviate, so this choice also shifts the deviates that the walk sees later.
    if (setup.init_config == 1) {
        std::copy_n(svec.best_config.begin(), npar, svec.state.begin());
    } else {
        for (int i = 0; i < npar; ++i) {
            // With low 2, high 6 and a deviate of 0.25 the start is 2 + 0.25 * 4 = 3.
            if (svec.code[i] == 1) svec.state[i] = svec.low[i] + SimAnn_Uniform() * (svec.high[i] - svec.low[i]);
            else svec.state[i] = svec.best_config[i];
        }
    }

    // x is the last accepted configuration. It must be a copy, since svec.state is altered by each
    // trial and restored from x on rejection.
    Anneal_Vector x = svec.state;
    float f = 0.0f;
    cost_routine(x, f);
    f = counted_cost(f);
    float fopt = f;
    svec.best_config = x;
    svec.cost = f;
    const bool with_scene = scene_text.has_value() && static_cast<bool>(scene);

    const std::string cost_name = trimmed(setup.cost_name);
    {
        std::string title = " ---- Simulated Annealing to minimize General Cost Functions ----";
        Anneal_Listing_Line(listing, "");
        // The title record is written padded to 256 columns.
        title.resize(256, ' ');
        core::unit_write_record(listing, title);
        Anneal_Listing_Line(listing, "     Cost-function name:  " + cost_name);
        Anneal_Listing_Line(listing, "");
        Anneal_Screen_Line("");
        Anneal_Screen_Line(title);
        Anneal_Screen_Line("");
    }
    {
        std::string line = " => Initial configuration cost: ";
        core::put_general(line, f, 16, 6);
        both(listing, line);
        both(listing, " => Initial configuration state vector: ");
        for (int i = 0; i < npar; ++i) both(listing, parameter_line(i + 1, svec.par_name[i], {svec.state[i]}));
    }

    std::array<int, Anneal_Max_Params> nacp{};
    long long evaluations = 0;
    // The loop multiplies by the factor before it uses T, so dividing once here makes the first
    // temperature T_ini. With T_ini 10 and factor 0.9 the walk runs at 10, 9, 8.1 and so on.
    float T = setup.T_ini / setup.anneal;
    // N is the number of cycles that enter the statistics and D the number of parameter visits in
    // them: 100 cycles with 20 for thermalisation and 5 parameters give N = 80 and D = 400. Both
    // are divisors below, so nm_cycl must exceed num_therm. Parameters with code 0 count in D
    // although they never move.
    const int N = setup.nm_cycl - setup.num_therm;
    const float D = static_cast<float>(npar) * static_cast<float>(N);
    const float Nf = static_cast<float>(N);
    // These live outside the temperature loop because the final report prints the sigma of the
    // last temperature.
    std::array<float, Anneal_Max_Params> sum_x{}, sum_x2{}, mean{}, sigma{};
    // The change of the last trial with a finite change, for a temperature
    // without accepted moves.
    float last_dE = 0.0f;
    const std::function<float()> uniform = [] { return SimAnn_Uniform(); };

    // Only Local leads to the minimiser. Temperatures means that the schedule ran out, Final that
    // the acceptance or step-size test ended it; both go straight to the report.
    enum class Ending { Temperatures, Local, Final };
    Ending ending = Ending::Temperatures;

    for (int NT = 1; NT <= setup.num_temps; ++NT) {
        // The sums belong to one temperature, while x, f, the best configuration and the steps
        // carry over to the next.
        sum_x.fill(0.0f);
        sum_x2.fill(0.0f);
        int accepted = 0;
        float cost_sum = 0.0f, dE_sum = 0.0f, dE_abs_sum = 0.0f, dE_sq_sum = 0.0f;
        long long non_finite = 0;
        T = T * setup.anneal;

        for (int m = 1; m <= setup.nm_cycl; ++m) {
            // Thermalisation cycles move the walk and can set a new best, but stay out of the
            // averages and the acceptance counts.
            const bool counted = m > setup.num_therm;
            for (int i = 0; i < npar; ++i) {
                // A fixed parameter is skipped before the draw, so it uses up no deviate.
                if (svec.code[i] == 0) continue;
                const float r = SimAnn_Uniform();
                // (r - 1) + r maps a deviate from 0..1 to -1..1. With r 0.75, step 0.2 and x 1 the
                // trial is 0.5 * 0.2 + 1 = 1.1.
                float t = ((r - 1.0f) + r) * svec.step[i] + x[i];
                // A trial outside fixed limits is drawn afresh over the whole interval, not
                // clamped, so values do not pile up on a limit. This takes a second deviate, and
                // only in that case.
                if (svec.bound[i] == 0) {
                    if (t < svec.low[i] || t > svec.high[i])
                        t = svec.low[i] + SimAnn_Uniform() * (svec.high[i] - svec.low[i]);
                } else {
                    t = optim::Wrap_Periodic(t, svec.low[i], svec.high[i]);
                }
                // Only entry i differs from x here, so a rejection has just this one entry to put
                // back.
                svec.state[i] = t;
                float g = 0.0f;
                cost_routine(svec.state, g);
                ++evaluations;
                if (!std::isfinite(g)) {
                    ++non_finite;
                    g = Infinite_Cost;
                }
                // A non-finite trial is an increase of infinite size (one
                // draw, rejected); from an infinite current cost any finite
                // trial is a decrease.
                const float dE = g == Infinite_Cost ? Infinite_Cost : g - f;
                // Set before the acceptance test, so rejected trials and thermalisation cycles
                // also supply a value.
                if (std::isfinite(dE)) last_dE = dE;
                if (!optim::Metropolis_Accept(dE, T, uniform)) {
                    svec.state[i] = x[i];
                    continue;
                }
                f = g;
                x[i] = svec.state[i];
                // The strict test keeps the earlier configuration when a later one has the same
                // cost. x already holds the accepted entry, so the whole of it can be copied.
                if (g < fopt) {
                    fopt = g;
                    svec.best_config = x;
                    svec.cost = g;
                    if (with_scene) scene(*scene_text, svec.best_config, fopt);
                }
                if (counted) {
                    // nacp counts per parameter for the step adaptation; accepted counts all
                    // parameters together for the percentage and the averages.
                    ++nacp[i];
                    ++accepted;
                    // The change from an infinite cost is no number: it adds
                    // nothing to the change sums.
                    const float dE_counted = std::isfinite(dE) ? dE : 0.0f;
                    cost_sum += g;
                    dE_sum += dE_counted;
                    dE_abs_sum += std::fabs(dE_counted);
                    dE_sq_sum += dE_counted * dE_counted;
                }
            }
            if (counted) {
                // Positions are sampled once per counted cycle, whether or not anything moved,
                // which is why their divisor is Nf and not the number of accepted moves.
                for (int i = 0; i < npar; ++i) {
                    sum_x[i] += x[i];
                    sum_x2[i] += x[i] * x[i];
                }
            }
        }

        // ---- Statistics of the temperature ----
        if (accepted == 0) {
            // Without accepted moves one is assumed, with the current cost and the last finite
            // change, so the divisions by n stay defined. P is therefore at least 100 / D, which
            // is 0.25 for D = 400.
            accepted = 1;
            cost_sum = f;
            dE_sum = last_dE;
            dE_abs_sum = std::fabs(last_dE);
            dE_sq_sum = last_dE * last_dE;
        }
        const float n = static_cast<float>(accepted);
        const float C = cost_sum / n;
        const float A = dE_abs_sum / n;
        const float dE_mean = dE_sum / n;
        // A temperature so low that T^2 underflows would make a zero
        // variance 0/0.
        const float dE_var = dE_sq_sum / n - dE_mean * dE_mean;
        const float Cp = dE_var == 0.0f ? 0.0f : dE_var / (T * T);
        const float P = 100.0f * n / D;
        float step_sum = 0.0f;
        for (int i = 0; i < Anneal_Max_Params; ++i) step_sum += svec.step[i];
        const float S = step_sum / static_cast<float>(npar);
        for (int i = 0; i < npar; ++i) {
            mean[i] = sum_x[i] / Nf;
            // Rounding can turn the difference of two nearly equal numbers slightly negative; fabs
            // keeps the root from becoming not-a-number.
            sigma[i] = std::sqrt(std::fabs(sum_x2[i] / Nf - mean[i] * mean[i]));
        }

        {
            std::string line = " => NT:";
            core::put_int(line, NT, 4);
            line += " Temp:";
            core::put_fixed(line, T, 8, 3);
            line += " (%Acc):";
            core::put_fixed(line, P, 8, 3);
            line += "  <Step>:";
            core::put_fixed(line, S, 10, 5);
            line += "  <" + cost_name + ">:";
            core::put_general(line, C, 14, 7);
            Anneal_Screen_Line(line);
            Anneal_Listing_Line(listing, "");
            Anneal_Listing_Line(listing, line);
        }
        {
            std::string line = "    Cost-val:";
            core::put_general(line, A, 14, 7);
            line += "     Cp:";
            core::put_general(line, Cp, 14, 7);
            line += "     Num-Cost-Evaluations: ";
            core::put_int(line, evaluations, 10);
            // The column appears only when needed. It counts this temperature alone,
            // thermalisation included, whereas evaluations runs on over the whole walk.
            if (non_finite > 0) {
                line += "     Non-finite costs: ";
                core::put_int(line, non_finite, 10);
            }
            Anneal_Listing_Line(listing, line);
        }
        Anneal_Listing_Line(listing, " => Average value of parameters, sigmas and steps:");
        for (int i = 0; i < npar; ++i)
            Anneal_Listing_Line(listing, parameter_line(i + 1, svec.par_name[i], {mean[i], sigma[i], svec.step[i]}));

        if (log.active()) {
            // Five summary values come first, then K means; the span cuts off the unused rest, so
            // 3 parameters give a row of 8 values.
            std::array<float, 5 + 26> values{T, C, P, S, Cp};
            std::copy_n(mean.begin(), K, values.begin() + 5);
            log.append(Anneal_Log::row(NT, std::span<const float>(values.data(), static_cast<std::size_t>(5 + K))));
        }

        // ---- Stop tests ----
        if (setup.threshold > C) {
            ending = Ending::Local;
            std::string line = " => Local Optimization of the best configuration because <Cost> = ";
            core::put_fixed(line, C, 8, 2);
            line += " is less than threshold ";
            core::put_fixed(line, setup.threshold, 8, 2);
            both(listing, line);
            break;
        }
        if (P <= setup.accept) {
            ending = Ending::Final;
            break;
        }
        // Constant-step algorithms skip both the step-size test and the adaptation, but the counts
        // still have to be cleared.
        if (setup.nalgor >= 2) {
            nacp.fill(0);
            continue;
        }
        // Each step must be at most accept percent of the parameter's mean: with accept 5 and mean
        // 2 the limit is 0.1. The negated comparison makes a not-a-number count as not small, so
        // it cannot end the run.
        bool small = true;
        for (int i = 0; i < npar; ++i)
            if (!(svec.step[i] <= std::fabs(setup.accept * 0.01f * mean[i]))) small = false;
        if (small) {
            ending = Ending::Final;
            break;
        }
        for (int i = 0; i < npar; ++i) {
            // The ratio is accepted moves per counted cycle, for example 48 / 80 = 0.6. The new
            // step first acts at the next temperature.
            const float ratio = static_cast<float>(nacp[i]) / Nf;
            svec.step[i] = optim::Adapt_Step(svec.step[i], c[i], ratio, svec.high[i] - svec.low[i]);
        }
        nacp.fill(0);
    }

    if (ending == Ending::Local) {
        Local_Minimize_State(cost_routine, npar, svec.best_config, fopt, svec.low, svec.high, svec.bound);
        std::string line = " => Final configuration locally optimized. Final cost: ";
        core::put_fixed(line, fopt, 8, 2);
        both(listing, line);
        // The minimiser works on best_config and fopt, so state and cost are brought into line
        // with them. After the other endings state remains the last accepted configuration, which
        // may differ from the best.
        svec.state = svec.best_config;
        f = fopt;
        svec.cost = fopt;
        if (with_scene) scene(*scene_text, svec.best_config, fopt);
    }

    // ---- Final report ----
    float F = 0.0f;
    // One more evaluation supplies the cost for the report. It is not added to evaluations, and
    // svec.cost is left as it is.
    cost_routine(svec.best_config, F);
    F = counted_cost(F);
    {
        const std::string_view head =
            " => Best configuration found by Simulated Annealing (Sigma of the last Montecarlo Cycles):";
        Anneal_Screen_Line("");
        Anneal_Screen_Line(head);
        Anneal_Listing_Line(listing, "");
        Anneal_Listing_Line(listing, "     " + std::string(head));
        Anneal_Listing_Line(listing, "");
    }
    {
        std::string line = " -> Best Solution Cost (before eventual local optimization)=";
        core::put_fixed(line, F, 16, 4);
        line += " :: ";
        Anneal_Screen_Line(line);
        Anneal_Listing_Line(listing, "");
        Anneal_Listing_Line(listing, line);
    }
    Anneal_Screen_Line(" -> Configuration parameters :");
    Anneal_Listing_Line(listing, " -> Configuration parameters :");
    Anneal_Listing_Line(listing, "");
    for (int i = 0; i < npar; ++i)
        both(listing, parameter_line(i + 1, "  " + svec.par_name[i], {svec.best_config[i], sigma[i]}));
}

}  // namespace kestrel::coolsearch
