// SPDX-License-Identifier: GPL-3.0-or-later
// The annealing conditions: the SIM_ANN block of a job file, its printout,
// and the run checks that complete the conditions and a state vector with
// fallback values before a run.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "anneal.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::coolsearch {

namespace {

// Keywords and values are taken from the first 80 columns of a line.
constexpr std::size_t Scan_Width = 80;

constexpr std::string_view No_Conditions = " => No Simulated Annealing conditions in input file ";
constexpr std::string_view Bad_Temparm =
    " => Unable to set Simulated Annealing conditions (Error in line: TemParM T_ini anneal num_temps num_therm)";
constexpr std::string_view Bad_Algor =
    " => Unable to set Simulated Annealing conditions (Error in line: Algor_T  nalgor  num_conf  nm_cycl   "
    "num_therm)";

// Free-format values from text; a read counts only when every value is
// there, readable and finite (a NaN or infinite temperature, factor or
// tolerance would spoil every statistic of the run).
bool read_values(std::string_view text, std::span<const core::Fmt_Target> targets) {
    return core::list_read(text, targets) == 0 && core::targets_finite(targets);
}

std::string_view columns_from(std::string_view text, std::size_t column) {
    return column - 1 < text.size() ? text.substr(column - 1) : std::string_view();
}

// The cost name of a COSTNAM line: columns 8 up to the column before the
// first "!" of the 80 scanned columns, or up to the line's last non-blank,
// in the line's own case, left-adjusted in 60 characters.
std::string cost_name_of(std::string_view line, std::string_view upper80) {
    const std::size_t bang = upper80.find('!');
    const std::size_t end = bang != std::string_view::npos ? bang : core::len_trim(line.substr(0, 256));
    if (end < 8) return core::blanks(Anneal_Cost_Name_Length);
    return core::fixed(core::trim(line.substr(7, end - 7)), Anneal_Cost_Name_Length);
}

// Names on the screen the TEMPARM or ALGOR_T line (index j of the list)
// that does not read; the module's message then says what it must hold.
void unreadable_line(std::string_view line, std::size_t j) {
    const std::string text(core::trim(line.substr(0, std::min(line.size(), Scan_Width))));
    core::unit_write_record(core::Stdout_Unit, "  => The line " + std::to_string(j + 1) +
                                                   " of the job does not read: " + text);
}

template <class State>
void check_run(Anneal_Setup& setup, State& state, int nconf, bool multi) {
    auto& error = anneal_module().error;
    if (state.npar <= 0) {
        error.set(" Zero parameters for the vector state: PROVIDE a number > 0 for variable: NPAR");
        return;
    }
    if (state.npar > Anneal_Max_Params) {
        error.set(std::string(" => Too many parameters! Simulated Anneling module limited to ") +
                  core::fmt_int(Anneal_Max_Params, 4) + " parameters");
        return;
    }
    if (multi && nconf > Anneal_Max_Configs) {
        error.set(std::string(" => Too many configurations! Simulated Anneling module limited to ") +
                  core::fmt_int(Anneal_Max_Configs, 4) + " configurations");
        return;
    }
    if (setup.nm_cycl < 2) {
        error.set(" Too small value for the number of MCcycles/Temp : PROVIDE a number > 1 for variable: NM_CYCL");
        return;
    }
    // With as many thermalisation cycles as cycles nothing would be counted:
    // every mean, sigma and percentage of a temperature divides by zero.
    if (setup.num_therm >= setup.nm_cycl) {
        error.set(" Too many thermalization cycles for the MCcycles/Temp : PROVIDE a number < NM_CYCL for "
                  "variable: NUM_THERM");
        return;
    }
    error.flag = false;  // the message stays as it was
    if (setup.num_temps < 1) setup.num_temps = 1;
    if (setup.num_therm < 0) setup.num_therm = 0;
    if (setup.init_config < 0) setup.init_config = 0;
    if (setup.nalgor < 0) setup.nalgor = 0;
    if (setup.anneal <= 0.001f) setup.anneal = 0.9f;
    if (setup.T_ini <= 0.0f) setup.T_ini = 5.0f;
    if (setup.accept <= 0.0f) setup.accept = 0.01f;
    if (core::is_blank(setup.cost_name)) setup.cost_name = core::fixed("Unnamed Cost_function", Anneal_Cost_Name_Length);

    for (int i = 0; i < state.npar; ++i) {
        std::string& name = state.par_name[static_cast<std::size_t>(i)];
        if (core::is_blank(name)) {
            // "Par_" and the number without blanks, right-adjusted as every
            // stored name is.
            const std::string number(core::trim(core::fmt_int(i + 1, 3)));
            const std::string text = "Par_" + number;
            name = core::blanks(Anneal_Name_Length - text.size()) + text;
        }
        const auto k = static_cast<std::size_t>(i);
        if (std::fabs(state.low[k] - state.high[k]) < 1e-12f) state.code[k] = 0;
    }
}

}  // namespace

void Read_SimAnn_Conditions(const core::File_Line_List& lines, Anneal_Setup& setup) {
    auto& error = anneal_module().error;
    error.clear();
    setup = Anneal_Setup{};

    const std::size_t count =
        std::min(lines.Lines.size(), static_cast<std::size_t>(std::max(lines.Line_Count, 0)));
    std::size_t start = count;
    for (std::size_t j = 0; j < count; ++j) {
        if (lines.Lines[j].compare(0, 7, "SIM_ANN") == 0) {
            start = j;
            break;
        }
    }
    if (start == count) {
        error.set(No_Conditions);
        return;
    }

    bool temparm = false, algor = false;
    for (std::size_t j = start + 1; j < count; ++j) {
        const std::string& line = lines.Lines[j];
        const std::string upper = core::Upper_Case(core::fixed(line, Scan_Width));
        const std::string_view key = std::string_view(upper).substr(0, 7);
        const std::string_view values = columns_from(upper, 8);
        if (key == "COSTNAM") {
            setup.cost_name = cost_name_of(line, upper);
        } else if (key == "THRESHO") {
            const std::array<core::Fmt_Target, 1> t{&setup.threshold};
            if (!read_values(columns_from(upper, 10), t)) {
                // The fallback decides which configurations are finished
                // by the local minimiser: the screen says it was taken.
                setup.threshold = 25.0f;
                core::unit_write_record(core::Stdout_Unit, "  => Warning: the THRESHO value at line " +
                                                               std::to_string(j + 1) +
                                                               " does not read from column 10: the threshold is 25.0");
            }
        } else if (key == "TEMPARM") {
            const std::array<core::Fmt_Target, 3> t{&setup.T_ini, &setup.anneal, &setup.num_temps};
            if (!read_values(values, t)) {
                // The line ends the scan. Conditions that were complete
                // before it are no longer: the run would otherwise take
                // the values its read reached and lose the lines after it
                // (a seed among them) without a word.
                if (temparm && algor) temparm = false;
                unreadable_line(line, j);
                break;
            }
            temparm = true;
        } else if (key == "ALGOR_T") {
            const std::array<core::Fmt_Target, 5> t{&setup.nalgor, &setup.num_conf, &setup.nm_cycl,
                                                    &setup.num_therm, &setup.accept};
            if (!read_values(values, t)) {
                if (temparm && algor) algor = false;
                unreadable_line(line, j);
                break;
            }
            algor = true;
        } else if (key == "SEEDVAL") {
            // A seed written that does not read (a word, a sign alone, one
            // beyond the integers) takes 0, the clock's seed: the run
            // cannot be repeated, and the screen says so.
            const std::array<core::Fmt_Target, 1> t{&setup.seed};
            const std::string scanned = core::fixed(line, Scan_Width);
            const std::string_view written = core::trim(columns_from(scanned, 8));
            const std::string_view word = written.substr(0, written.find_first_of(" \t,"));
            if (!read_values(values, t)) {
                setup.seed = 0;
                if (!written.empty())
                    core::unit_write_record(core::Stdout_Unit,
                                            "  => Warning: the SEEDVAL value \"" + std::string(word) + "\" at line " +
                                                std::to_string(j + 1) +
                                                " does not read as a whole number: the seed is taken from the "
                                                "system clock");
            }
        } else if (key == "INITCON") {
            const std::string word = core::adjustl(values);
            if (word.compare(0, 3, "RAN") != 0) setup.init_config = 1;
        }
    }
    if (temparm && algor) return;
    error.set(temparm ? Bad_Algor : Bad_Temparm);
}

void Print_SimAnn_Conditions(int unit, const Anneal_Setup& setup) {
    const auto out = [unit](std::string_view text) { Anneal_Listing_Line(unit, text); };
    const auto labelled = [&](std::string_view label, const std::string& number) {
        out(std::string(label) + number);
    };
    out("");
    out("     ====================================");
    out("     =  SIMULATED ANNEALING CONDITIONS  =");
    out("     ====================================");
    out("");
    out(std::string(" =>               Cost Function name: ") + std::string(core::trim_right(setup.cost_name)));
    labelled(" =>              Initial Temperature: ", core::fmt_fixed(setup.T_ini, 8, 3));
    labelled(" =>                 Annealing Factor: ", core::fmt_fixed(setup.anneal, 8, 3));
    labelled(" =>   Maximum number of Temperatures: ", core::fmt_int(setup.num_temps, 4));
    if (setup.nalgor == 0 || setup.nalgor == 1) out(" => Corana's variable step algorithm  ");
    else out(" => Const. step conventional algorithm ");
    labelled(" =>  Number of Montecarlo cycles/Temp: ", core::fmt_int(setup.nm_cycl, 4));
    labelled(" =>   Number of thermalization cycles: ", core::fmt_int(setup.num_therm, 4));
    if (setup.num_conf <= 1) {
        out(" => Conventional SAnn single configuration ");
    } else {
        labelled(" => Number of paralell configurations: ", core::fmt_int(setup.num_conf, 8));
        labelled(" =>   Cost threshold for good configs: ", core::fmt_fixed(setup.threshold, 8, 3));
    }
    if (setup.seed == 0) out(" => Random Seed selected from system clock ");
    else labelled(" =>     Initial Seed selected by user: ", core::fmt_int(setup.seed, 8));
    if (setup.init_config != 0) out(" =>    Initial configuration as given  ");
    else out(" =>    Initial random configuration ");
}

void Check_SimAnn_Run(Anneal_Setup& setup, Anneal_State& state) { check_run(setup, state, 1, false); }

void Check_SimAnn_MultiRun(Anneal_Setup& setup, Anneal_MultiState& mstate) {
    check_run(setup, mstate, mstate.nconf, true);
}

}  // namespace kestrel::coolsearch
