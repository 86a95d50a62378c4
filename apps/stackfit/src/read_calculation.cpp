// SPDX-License-Identifier: GPL-3.0-or-later
// The CALCULATION section: what a run does (simulation of a streak, a powder
// pattern or a selected-area pattern, or a refinement), the range and values
// of that calculation in the engine, the fit conditions and the two output
// options. Ranges whose point count the engine's arrays cannot hold, and
// streaks whose step is zero or runs away from the last l, are refused here.
#include <cmath>
#include <span>
#include <string>

#include "engine.hpp"
#include "input_syntax.hpp"
#include "section_readers.hpp"

#include "kestrel/core/format.hpp"

namespace kestrel::stackfit {

namespace {

// Free-format read of mixed targets; every real read must be finite.
bool read_list(std::string_view text, std::span<const core::Fmt_Target> targets) {
    return core::list_read(text, targets) == 0 && core::targets_finite(targets);
}

// The real written right after the word found at position at of text:
// Left_Out (value untouched) when nothing follows the word, Unread when the
// word after it does not read as a finite real, Read otherwise.
enum class After_Word { Read, Left_Out, Unread };
After_Word real_after(const std::string& text, std::string_view word, std::size_t at, float& value) {
    const std::string_view rest = std::string_view(text).substr(at + word.size());
    float v = 0;
    const core::Fmt_Target target = &v;
    const int status = core::list_read(rest, std::span<const core::Fmt_Target>(&target, 1));
    if (status < 0) return After_Word::Left_Out;
    if (status > 0 || !std::isfinite(v)) return After_Word::Unread;
    value = v;
    return After_Word::Read;
}

// Number of points of a range: (last - first) / step + 1 to the nearest
// integer, halves away from zero. Kept as a double so that a range too long
// for any integer can still be compared with the limit.
double point_count(double first, double last, double step) {
    return std::round((last - first) / step + 1.0);
}

std::string too_many_points(std::string_view what) {
    return std::string(what) + " gives more than " + std::to_string(Max_Spectrum_Points) +
           " points, the most the engine can calculate";
}

struct Calculation_Flags {
    bool simulation = false, streak = false, powder = false, sadp = false;
    bool corrmax = false, maxfun = false, tol = false, lma_complete = false;
    bool local_optimizer = false, mxfun = false, eps = false, iout = false, acc = false;
};

// A value of the line being read that is refused: the message names it.
bool fail(bool& ok, std::string_view message) {
    Set_Read_Error(message);
    Note_Failed_Line();
    ok = false;
    return false;
}

bool console_fail(bool& ok, std::string_view message) {
    console_line(message);
    Note_Failed_Line();
    ok = false;
    return false;
}

// STREAK: integration choice, h, k, first l, last l, l step.
bool read_streak(const std::string& text, bool& ok) {
    Stack_Model& m = stack_model();
    int adapt = 0, h = 0, k = 0, l0 = 0, l1 = 0;
    double dl = 0;
    const core::Fmt_Target targets[] = {&adapt, &h, &k, &l0, &l1, &dl};
    if (!read_list(text, targets)) return fail(ok, "ERROR reading STREAK information");
    run_settings().calc_type = 1;
    m.adapt_quad = adapt;
    m.h_streak = h;
    m.k_streak = k;
    m.l0_streak = l0;
    m.l1_streak = l1;
    m.dl_streak = dl;
    // The engine steps from l0 by dl for the point count below; a zero step
    // divides by zero and a step pointing away from l1 gives a count below
    // one, so both are refused before the count reaches the engine.
    if (dl == 0) return fail(ok, "ERROR in STREAK information: the l step must not be zero");
    if ((l1 > l0 && dl < 0) || (l1 < l0 && dl > 0))
        return fail(
            ok, "ERROR in STREAK information: the l step must have the sign of last l - first l");
    const double n = point_count(l0, l1, dl);
    if (n > Max_Spectrum_Points)
        return fail(ok, "ERROR in STREAK information: " + too_many_points("the l range"));
    m.spectrum_points = static_cast<int>(n);
    return true;
}

// POWDER: 2theta min, max and step in degrees, optional BCKG_LEVEL and SCALEF.
bool read_powder(std::string text, bool& ok) {
    Stack_Input& in = stack_input();
    Stack_Model& m = stack_model();
    // A value left out takes its default; one written that does not read is
    // refused (a default would scale the pattern without a word).
    if (const auto at = text.find("BCKG_LEVEL"); at != std::string::npos) {
        const After_Word r = real_after(text, "BCKG_LEVEL", at, in.bckg_level);
        if (r == After_Word::Unread) return fail(ok, "ERROR reading the BCKG_LEVEL value of POWDER");
        if (r == After_Word::Left_Out) in.bckg_level = 100.0f;
    }
    if (const auto at = text.find("SCALEF"); at != std::string::npos) {
        const After_Word r = real_after(text, "SCALEF", at, in.Scale_Factor);
        if (r == After_Word::Unread) return fail(ok, "ERROR reading the SCALEF value of POWDER");
        if (r == After_Word::Left_Out) in.Scale_Factor = 1.0f;
        text.resize(at);
    } else {
        in.Scale_Factor = 1.0f;
    }
    run_settings().calc_type = 3;
    double range[3] = {0, 0, 0};
    if (!Read_Doubles(text, range)) return fail(ok, "ERROR reading 2theta ranges");
    double& t_min = range[0];
    double& t_max = range[1];
    const double step = range[2];
    if (t_min < 0) return console_fail(ok, " => ERROR: 2theta min is negative.");
    if (t_min >= 180) return console_fail(ok, " => ERROR: 2theta min exceeds 180 degrees.");
    if (t_max <= 0) return console_fail(ok, " => ERROR: Negative (or zero) value for 2theta max.");
    if (t_max > 180) return console_fail(ok, " => ERROR: 2theta max exceeds 180 degrees.");
    if (t_max == 180) t_max = 180 - 1.0E-4;
    if (step <= 0)
        return console_fail(ok, " => ERROR: Negative (or zero) value for 2theta increment.");
    if (t_max <= t_min) return console_fail(ok, " => ERROR: 2theta min is larger than 2theta max.");
    if (t_max - t_min < step)
        return console_fail(ok,
                            " => ERROR: 2theta increment is larger than 2theta max - 2theta min.");
    // The spectrum holds at most Max_Spectrum_Points points.
    const double n = point_count(t_min, t_max, step);
    if (n > Max_Spectrum_Points)
        return console_fail(ok, " => ERROR: " + too_many_points("The 2theta range") + ".");
    run_settings().powder_range_given = true;
    run_settings().th2_range_deg = {static_cast<float>(t_min), static_cast<float>(t_max),
                                    static_cast<float>(step)};
    m.spectrum_points = static_cast<int>(n);
    console_line(" => 2Theta max, 2Theta min, stepsize:" + core::fmt_fixed(t_max, 7, 2) +
                 core::fmt_fixed(t_min, 7, 2) + core::fmt_fixed(step, 7, 2));
    m.th2_min = t_min * m.deg_to_rad;
    m.th2_max = t_max * m.deg_to_rad;
    m.d_theta = step * 0.5 * m.deg_to_rad;
    return true;
}

// SADP: plane, upper l, scaling, brightness.
bool read_sadp(const std::string& text, bool& ok) {
    Stack_Model& m = stack_model();
    run_settings().calc_type = 4;
    int plane = 0, scaling = 0;
    double l_upper = 0, brightness = 0;
    const core::Fmt_Target targets[] = {&plane, &l_upper, &scaling, &brightness};
    if (!read_list(text, targets)) return fail(ok, "ERROR reading SADP parameters");
    m.i_plane = plane;
    m.l_upper = l_upper;
    m.loglin = scaling;
    m.brightness = brightness;
    if (plane < 1 || plane > 4)
        return console_fail(ok, " => ERROR: Illegal reciprocal plane choice");
    if (scaling != 0 && scaling != 1)
        return console_fail(ok, " => ERROR: Illegal intensity scaling type.");
    if (brightness <= 0)
        return console_fail(ok, " => ERROR: Illegal value for brightness. Must be positive");
    return true;
}

template <class T>
bool read_one(const std::string& text, T& value) {
    T v = value;  // a text keeps its declared length
    const core::Fmt_Target targets[] = {&v};
    if (!read_list(text, targets)) return false;
    value = v;
    return true;
}

}  // namespace

void Read_Calculation(bool& ok) {
    ok = true;
    Run_Settings& run = run_settings();
    optim::Fit_Conditions& fit = run.fit_conditions;
    Calculation_Flags seen;
    run.powder_range_given = false;
    const Section_Range lines = Section_Lines(Sec_Calculation);
    for (int n = lines.first; n <= lines.last; ++n) {
        if (Is_Skipped_Line(Input_Line(n))) continue;
        const Instruction ins = Split_Instruction(n);
        const std::string& key = ins.keyword;
        const std::string& text = ins.arguments;
        if (key == "REPLACE_FILES") {
            run.replace_files = true;
        } else if (key == "SIMULATION") {
            run.run_mode = 0;
            seen.simulation = true;
        } else if (key == "STREAK") {
            if (!read_streak(text, ok)) return;
            seen.streak = true;
        } else if (key == "UNBROADEN") {
            run.unbroaden = true;
        } else if (key == "POWDER") {
            if (!read_powder(text, ok)) return;
            seen.powder = true;
        } else if (key == "SADP") {
            if (!read_sadp(text, ok)) return;
            seen.sadp = true;
        } else if (key == "LMA") {
            run.run_mode = 4;
            const int print_interval = fit.print_interval;
            fit = optim::Fit_Conditions{};
            fit.corr_threshold = 50;
            fit.tolerance = 1.0E-5f;
            fit.print_interval = print_interval;
        } else if (key == "CORRMAX") {
            if (!read_one(text, fit.corr_threshold)) return (void)fail(ok, "ERROR reading corrmax");
            seen.corrmax = true;
        } else if (key == "MAXFUN") {
            if (!read_one(text, fit.max_cycles)) return (void)fail(ok, "ERROR reading maxfun");
            seen.maxfun = true;
        } else if (key == "TOL") {
            if (!read_one(text, fit.tolerance)) return (void)fail(ok, "ERROR reading tolerance");
            seen.tol = true;
        } else if (key == "NPRINT") {
            if (!read_one(text, fit.print_interval)) return (void)fail(ok, "ERROR reading nprint");
            if (seen.corrmax && seen.maxfun && seen.tol) seen.lma_complete = true;
        } else if (key == "LOCAL_OPTIMIZER") {
            run.run_mode = 3;
            std::string method(20, ' ');
            if (!read_one(text, method)) return (void)fail(ok, "ERROR reading optimization method");
            run.local_opt.method = method;
            seen.local_optimizer = true;
        } else if (key == "MXFUN") {
            if (!read_one(text, run.local_opt.MXFUN))
                return (void)fail(ok,
                                  "ERROR reading max no of function evaluations. Recommended 20 * "
                                  "no of parameters "
                                  "to refine");
            seen.mxfun = true;
        } else if (key == "EPS") {
            if (!read_one(text, run.local_opt.EPS))
                return (void)fail(ok, "ERROR reading stopping criterion");
            seen.eps = true;
        } else if (key == "IOUT") {
            if (!read_one(text, run.local_opt.IOUT))
                return (void)fail(ok, "ERROR reading creation of output file instruction");
            seen.iout = true;
        } else if (key == "ACC") {
            if (!read_one(text, run.local_opt.ACC))
                return (void)fail(ok, "ERROR reading stopping accuracy");
            seen.acc = true;
        } else {
            Note_Unknown_Keyword(ins);
        }
    }
    const bool complete = (seen.simulation && (seen.powder || seen.sadp)) || seen.streak ||
                          seen.lma_complete ||
                          (seen.local_optimizer && seen.mxfun && seen.eps && seen.iout && seen.acc);
    if (!complete) {
        // No line holds what is missing.
        Set_Read_Error("ERROR:  calculation parameters missing!");
        ok = false;
    }
}

}  // namespace kestrel::stackfit
