// SPDX-License-Identifier: GPL-3.0-or-later
// The state vectors of the annealing engine: built from a parameter list,
// printed to the listing, and brought back between their bounds.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "anneal.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/optim/anneal_steps.hpp"

namespace kestrel::coolsearch {

namespace {

// A negative index would wrap to a huge one, so callers clamp or check their counts first.
std::size_t ux(int i) { return static_cast<std::size_t>(i); }

// A name in 15 characters (cut or blank-padded), then right-adjusted.
std::string stored_name(std::string_view name) {
    // A name of 5 characters ends up behind 10 blanks. The subtraction cannot wrap, because the
    // text was already cut to the stored length.
    const std::string cut = core::fixed(name, Anneal_Name_Length);
    const std::string_view text = core::trim_right(cut);
    return core::blanks(Anneal_Name_Length - text.size()) + std::string(text);
}

// The checks both builders make before touching the record; false with the
// module error set.
bool acceptable(int n, std::span<const int> bound_in, std::span<const std::array<float, 3>> limits,
                std::span<const std::string> names, std::span<const float> values,
                const std::optional<std::span<const int>>& codes) {
    auto& error = anneal_module().error;
    // The table size is tested before the list lengths, so a count that is too large is reported
    // as such even when the lists are short as well. A count equal to the limit passes.
    if (n > Anneal_Max_Params) {
        error.set(std::string(" => Too many parameters! Simulated Anneling module limited to ") +
                  core::fmt_int(Anneal_Max_Params, 4) + " parameters");
        return false;
    }
    // Raising a negative n to 0 keeps the conversion from wrapping; the n < 0 test then rejects
    // it. Lists longer than n are accepted and their tails ignored, and codes are checked only
    // when given.
    const auto need = ux(std::max(n, 0));
    if (n < 0 || bound_in.size() < need || limits.size() < need || names.size() < need || values.size() < need ||
        (codes && codes->size() < need)) {
        error.set(" => Simulated Anneling state vector: fewer values given than the number of parameters " +
                  core::fmt_int(n, 4));
        return false;
    }
    return true;
}

// Stored names are right-adjusted, so they are moved left before the cut. Otherwise a 5-character
// name behind 10 blanks would print as 8 blanks.
std::string heading_name(const std::string& name, std::size_t width) {
    return core::fixed(core::adjustl(name), width);
}

}  // namespace

// Each entry of limits holds the low limit, the high limit and the step, in that order. On a
// failed check svec keeps its former contents and only the module error tells the caller.
void Init_SimAnn_State(int n, std::span<const int> bound_in, std::span<const std::array<float, 3>> limits,
                       std::span<const std::string> names, std::span<const float> values, Anneal_State& svec,
                       std::optional<std::span<const int>> codes) {
    if (!acceptable(n, bound_in, limits, names, values, codes)) return;
    // Starting from a fresh record removes what an earlier, longer parameter list may have left
    // behind entry n.
    svec = Anneal_State{};
    // Code 1 makes a parameter free to move and is the default; codes given by the caller replace
    // it one by one below.
    svec.code.fill(1);
    svec.npar = n;
    for (int i = 0; i < n; ++i) {
        const auto k = ux(i);
        svec.bound[k] = bound_in[k];
        svec.state[k] = values[k];
        // The given values also serve as the best configuration, so a walk started with
        // init_config 1 begins exactly from them.
        svec.best_config[k] = values[k];
        svec.low[k] = limits[k][0];
        svec.high[k] = limits[k][1];
        svec.step[k] = limits[k][2];
        svec.par_name[k] = stored_name(names[k]);
        if (codes) svec.code[k] = (*codes)[k];
    }
}

// Tables are indexed by parameter first, then by configuration. Value and step exist per
// configuration, while limits, boundary code, movement code and best configuration are shared by
// all of them.
void Init_SimAnn_MultiState(int n, int nconf, std::span<const int> bound_in,
                            std::span<const std::array<float, 3>> limits, std::span<const std::string> names,
                            std::span<const float> values, Anneal_MultiState& mstate,
                            std::optional<std::span<const int>> codes) {
    if (!acceptable(n, bound_in, limits, names, values, codes)) return;
    // The tables hold 30 configurations; more would be written past them.
    if (nconf > Anneal_Max_Configs) {
        anneal_module().error.set(std::string(" => Too many configurations! Simulated Anneling module limited to ") +
                                  core::fmt_int(Anneal_Max_Configs, 4) + " configurations");
        return;
    }
    mstate = Anneal_MultiState{};
    mstate.code.fill(1);
    mstate.npar = n;
    mstate.nconf = nconf;
    for (int i = 0; i < n; ++i) {
        const auto k = ux(i);
        // Every configuration starts from the same values and steps; this function does nothing to
        // spread them apart.
        for (int j = 0; j < nconf; ++j) {
            mstate.state[k][ux(j)] = values[k];
            mstate.step[k][ux(j)] = limits[k][2];
        }
        mstate.bound[k] = bound_in[k];
        mstate.best_config[k] = values[k];
        mstate.low[k] = limits[k][0];
        mstate.high[k] = limits[k][1];
        mstate.par_name[k] = stored_name(names[k]);
        if (codes) mstate.code[k] = (*codes)[k];
    }
}

void Print_SimAnn_State(int unit, const Anneal_State& svec, std::string_view title) {
    const auto out = [unit](std::string_view text) { Anneal_Listing_Line(unit, text); };
    out("");
    out("     =================================================");
    out(std::string("     => SIMULATED ANNEALING STATE VECTOR: ") + std::string(core::trim_right(title)));
    out("     =================================================");
    out("");
    out("   Num    Name       Value     Low_lim    High_Lim    BCond      Step    Code   BestConf");
    // The record may not come from the builder, so the count is clamped to the table size before
    // it is used as an index.
    const int n = std::clamp(svec.npar, 0, Anneal_Max_Params);
    for (int i = 0; i < n; ++i) {
        const auto k = ux(i);
        // (i6,3x,a8,3f12.5,2(i7,f12.5))
        std::string line;
        core::put_int(line, i + 1, 6);
        line += "   ";
        // Names are stored longer than this column: only the first 8 characters after left
        // adjustment are printed.
        core::put_text(line, heading_name(svec.par_name[k], 8));
        core::put_fixed(line, svec.state[k], 12, 5);
        core::put_fixed(line, svec.low[k], 12, 5);
        core::put_fixed(line, svec.high[k], 12, 5);
        core::put_int(line, svec.bound[k], 7);
        core::put_fixed(line, svec.step[k], 12, 5);
        core::put_int(line, svec.code[k], 7);
        core::put_fixed(line, svec.best_config[k], 12, 5);
        out(line);
    }
}

void Print_SimAnn_MultiState(int unit, const Anneal_MultiState& mstate, std::string_view title, bool with_costs) {
    const auto out = [unit](std::string_view text) { Anneal_Listing_Line(unit, text); };
    // Both loops over configurations use the clamped count, so the heading and the rows always
    // have the same number of columns.
    const int nconf = std::clamp(mstate.nconf, 0, Anneal_Max_Configs);
    out("");
    out("     =========================================================");
    out(std::string("     => SIMULATED ANNEALING MULTI-STATE VECTOR: ") + std::string(core::trim_right(title)));
    out("     =========================================================");
    out("");
    // One heading and one row per parameter, however many configurations
    // (up to 30 of 24 columns each: longer than a 256-character buffer, so
    // the lines are built whole).
    std::string heading = "   Num           Name     Low_lim    High_Lim  BCond Code    BestConf";
    for (int j = 1; j <= nconf; ++j) {
        // This text has 22 characters and the number 2, which matches the two 12-column fields
        // that each configuration adds to a row. The fixed part is 69 columns in both, so 2
        // configurations give lines of 117.
        heading += "      Value&Step Conf#";
        core::put_int(heading, j, 2);
    }
    out(heading);
    const int n = std::clamp(mstate.npar, 0, Anneal_Max_Params);
    for (int i = 0; i < n; ++i) {
        const auto k = ux(i);
        // (I6, 3X, A12, 2F12.5, 2I6, KF12.5), K = 2 nconf + 1
        std::string line;
        core::put_int(line, i + 1, 6);
        line += "   ";
        core::put_text(line, heading_name(mstate.par_name[k], 12));
        core::put_fixed(line, mstate.low[k], 12, 5);
        core::put_fixed(line, mstate.high[k], 12, 5);
        core::put_int(line, mstate.bound[k], 6);
        core::put_int(line, mstate.code[k], 6);
        core::put_fixed(line, mstate.best_config[k], 12, 5);
        for (int j = 0; j < nconf; ++j) {
            // Value and step alternate within a row, in the order the heading names them.
            core::put_fixed(line, mstate.state[k][ux(j)], 12, 5);
            core::put_fixed(line, mstate.step[k][ux(j)], 12, 5);
        }
        out(line);
    }
    // The cost table is read only on request, so a caller can print a record whose costs have not
    // been computed yet.
    if (!with_costs) return;
    out("");
    out("  ==> Cost Function values of the different configurations");
    out("");
    std::string costs;
    // Each entry takes 11 + 2 + 1 + 10 = 24 columns, the width of a configuration in the table
    // above, and all go on one line.
    for (int j = 0; j < nconf; ++j) {
        costs += "      Cost#";
        core::put_int(costs, j + 1, 2);
        costs += ":";
        core::put_fixed(costs, mstate.cost[ux(j)], 10, 4);
    }
    out(costs);
}

void Apply_Boundary_Conditions(int n, std::span<float> v, std::span<const float> low, std::span<const float> high,
                               std::span<const int> bound) {
    // The shortest span limits the loop, so a count that is too large cannot index past an end,
    // and a negative one changes nothing. Entries from m on keep their values.
    const std::size_t m =
        std::min({ux(std::max(n, 0)), v.size(), low.size(), high.size(), bound.size()});
    for (std::size_t i = 0; i < m; ++i) {
        // Here a value outside fixed limits goes to the nearest limit, unlike in the walk, which
        // draws a new one: between 0 and 1, 1.3 becomes 1 and -0.2 becomes 0. The argument order
        // matters: a not-a-number v[i] fails the comparison in max and comes out as the low limit.
        if (bound[i] == 0) v[i] = std::min(high[i], std::max(low[i], v[i]));
        else v[i] = optim::Wrap_Periodic(v[i], low[i], high[i]);
    }
}

}  // namespace kestrel::coolsearch
