// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement's cost function: trial values into the model, the
// recomputation the refined kinds require, the calculated pattern at the
// observed points and the weighted residuals.
#include "spectrum_cost.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine.hpp"
#include "input_syntax.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths_spline.hpp"
#include "kestrel/core/units.hpp"
#include "refinable.hpp"

namespace kestrel::stackfit {

namespace {

// Turns a trial parameter vector from the least-squares fit into weighted residuals. Spectrum_Cost
// is the entry the optimiser calls: trial_values converts the vector into item values,
// Compute_Pattern puts them into the engine and recomputes, and Spectrum_Residuals scales the
// result, adds backgrounds and compares it with the observed pattern. The steps communicate
// through one Spectrum_Cost_State, whose calculated vector carries the pattern before scale and
// background from Recompute_Pattern to Spectrum_Residuals. Reset_Spectrum_Cost has to run before a
// fit, because a call_count of 0 makes Recompute_Pattern go through the whole engine set-up.
// Set_Refine_Flags likewise comes earlier, since its flags decide which engine steps later
// evaluations repeat.
void listing(std::string_view line) {
    if (core::unit_is_open(Cost_Listing_Unit)) core::unit_write_record(Cost_Listing_Unit, line);
}

void console_and_listing(std::string_view line) {
    console_line(line);
    listing(line);
}

// The engine's pattern after the pattern step: the broadened one, or the
// raw one when no broadening was asked for (powder) or the broadened
// streak.
const std::vector<double>& engine_pattern() {
    // The result is a reference into the engine's own arrays, not a copy, so its contents change
    // with the next recomputation.
    const Stack_Model& m = stack_model();
    if (run_settings().experimental.exp_streak) return m.broadened_spectrum;
    return m.broadening_kind == 0 ? m.spectrum : m.broadened_spectrum;
}

bool in_excluded_region(float x) {
    // Both limits belong to the region, and a region whose lower limit exceeds its upper one
    // matches no point.
    for (const auto& region : run_settings().experimental.excluded_regions)
        if (region[0] <= x && x <= region[1]) return true;
    return false;
}

// The item table of an improvement, on the listing (and the console when
// the print setting is negative), then the iteration line.
void print_improvement(const Spectrum_Cost_State& s) {
    const Stack_Input& in = stack_input();
    const Refinement_List& list = refinement_list();
    const Stack_Model& m = stack_model();
    const std::string dashes = " " + std::string(96, '-');
    listing(dashes);
    listing("              Parameter Name           New_Value     Old_Value    Multiplier         Shift ParNum");
    listing(dashes);
    const bool to_console = run_settings().fit_conditions.print_interval < 0;
    for (int j = 0; j < in.n_items; ++j) {
        std::string line = " State(";
        core::put_int(line, j + 1, 3);
        line += "):  ";
        core::put_text(line, list.item_name[j], 20);
        core::put_fixed(line, s.trial[j], 14, 5);
        // The old value is the item's value from before this evaluation, so the table must be
        // printed before Spectrum_Cost copies trial into item_value.
        core::put_fixed(line, in.item_value[j], 14, 5);
        core::put_fixed(line, m.item_mult[j], 14, 5);
        const int p = in.item_param[j];
        // An item whose parameter number lies outside the table, such as 0, is listed with a shift
        // of 0.
        core::put_fixed(line, p >= 1 && p <= Input_Refinable_Items ? s.shift[p - 1] : 0.0f, 14, 5);
        core::put_int(line, p, 5);
        listing(line);
        if (to_console) console_line(line);
    }
    std::string line = " => Iteration ";
    core::put_int(line, s.iteration_count, 4);
    line += "   R-Factor = ";
    core::put_fixed(line, s.R, 12, 5);
    line += "   Chi2 = ";
    core::put_fixed(line, s.chi2, 12, 5);
    console_and_listing(line);
}

void trial_values(Spectrum_Cost_State& s, core::VecView<const float> x, int n) {
    const Stack_Input& in = stack_input();
    const Stack_Model& m = stack_model();
    const int np = std::min(n, Input_Refinable_Items);
    for (int p = 0; p < np; ++p) s.shift[p] = x[p] - s.previous[p];
    for (int j = 0; j < in.n_items; ++j) {
        const int p = in.item_param[j];
        // Parameter numbers are 1-based, hence p - 1. An item without a parameter gets no shift
        // but still passes through the limits.
        s.trial[j] = Item_Within_Limits(refinement_list().item_name[j],
                                        in.item_value[j] + (p >= 1 && p <= np ? m.item_mult[j] * s.shift[p - 1] : 0.0f));
    }
}

}  // namespace

// Classifies items by case-sensitive name prefix, so a renamed item kind has to be changed here
// too. One name can set several flags: a name starting with "alpha" sets refine_trans,
// refine_alpha and refine_any.
void Set_Refine_Flags() {
    Refine_Flags& f = run_settings().refine;
    const Refinement_List& list = refinement_list();
    for (int j = 0; j < stack_input().n_items; ++j) {
        const std::string_view name = list.item_name[j];
        auto starts = [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; };
        if (starts("t") || starts("alpha")) f.refine_trans = 1;
        if (starts("cell")) f.refine_cell = 1;
        if (starts("alpha")) f.refine_alpha = 1;
        if (starts("num")) f.refine_layers = 1;
        if (starts("Biso")) f.refine_biso = 1;
        // Positions, occupancies, FW_ terms and diameters have no flag of their own; refine_any
        // alone makes Recompute_Pattern call OPTIMZ for them.
        for (std::string_view kind : {"t", "alpha", "num", "Biso", "pos", "cell", "Occ", "FW_", "diameter"})
            if (starts(kind)) f.refine_any = 1;
    }
}

Spectrum_Cost_State& spectrum_cost_state() noexcept {
    static Spectrum_Cost_State state;
    return state;
}

// param_value must already hold the start vector, since the first shifts are measured from it. The
// fresh iteration_count of -1 makes the first improvement print as iteration 0, and best_chi2
// starts at 1.0E35 so that an ordinary first chi-square counts as one.
void Reset_Spectrum_Cost(int npar) {
    Spectrum_Cost_State& s = spectrum_cost_state();
    s = Spectrum_Cost_State{};
    s.npar = std::clamp(npar, 0, Input_Refinable_Items);
    const Stack_Input& in = stack_input();
    for (int p = 0; p < s.npar; ++p) s.previous[p] = in.param_value[p];
    stack_model().cost_calls = 0;
}

std::string Calculated_Grid_Mismatch() {
    const Stack_Model& m = stack_model();
    const instrument::Diffraction_Pattern& pattern = run_settings().pattern;
    const int npts = pattern.npts;
    if (npts > Max_Spectrum_Points)
        return "the observed pattern has " + std::to_string(npts) + " points; at most " +
               std::to_string(Max_Spectrum_Points) + " can be calculated";
    // A streak is not laid out on a 2theta grid, and with aberrations the spline supplies values
    // between calculated points, so neither needs matching grids. The limit on the number of
    // points above applies to them as well.
    if (run_settings().experimental.exp_streak || input_reader().use_aberrations) return {};
    if (m.spectrum_points < npts)
        return "the calculated pattern has " + std::to_string(m.spectrum_points) +
               " points, the observed one " + std::to_string(npts) +
               "; without aberrations the two grids must be the same";
    // Point i of the calculation lies at 2theta min + i x step (degrees).
    const double step = 2.0 * m.d_theta * m.rad_to_deg;
    const double first = m.th2_min * m.rad_to_deg;
    for (int i = 0; i < npts; ++i) {
        const double expected = first + i * step;
        // The tolerance is one hundredth of a step plus 0.0001 degrees, which leaves room for
        // rounded abscissas in the pattern file. For a step of 0.02 it is 0.0003 degrees.
        if (std::abs(pattern.x[i] - expected) > 0.01 * step + 1e-4) {
            return "observed point " + std::to_string(i + 1) + " lies at 2theta = " +
                   core::fmt_fixed(pattern.x[i], 10, 4) + ", the calculated one at " +
                   core::fmt_fixed(expected, 10, 4) +
                   "; without aberrations the two grids must be the same (give no POWDER range)";
        }
    }
    return {};
}

// The engine's array is only read; the moved values go to s.calculated. The engine's pattern must
// hold at least spectrum_points values.
void Shift_Pattern_Aberrations() {
    const Stack_Model& m = stack_model();
    const Stack_Input& in = stack_input();
    const instrument::Diffraction_Pattern& pattern = run_settings().pattern;
    Spectrum_Cost_State& s = spectrum_cost_state();
    const int n = std::clamp(m.spectrum_points, 0, Max_Spectrum_Points);
    const std::vector<double>& y = engine_pattern();
    // The knots and second derivatives are rebuilt every evaluation in
    // buffers kept between them (no allocation per evaluation).
    static std::vector<float> X, Y, Y2;
    X.assign(static_cast<std::size_t>(n), 0.0f);
    Y.assign(static_cast<std::size_t>(n), 0.0f);
    Y2.assign(static_cast<std::size_t>(n), 0.0f);
    const float first = static_cast<float>(m.th2_min * m.rad_to_deg);
    const float step = static_cast<float>(2.0 * m.d_theta * m.rad_to_deg);
    for (int k = 0; k < n; ++k) {
        X[k] = first + static_cast<float>(k) * step;
        Y[k] = static_cast<float>(y[k]);
    }
    // The two 1.0E35 arguments stand in place of end slopes and select the natural spline, whose
    // second derivative is zero at both ends.
    core::Spline_Coefficients_Slopes(X, Y, n, 1.0E35f, 1.0E35f, Y2);
    s.calculated.assign(static_cast<std::size_t>(std::max(pattern.npts, 0)), 0.0f);
    const float to_rad = static_cast<float>(m.deg_to_rad);
    for (int i = 0; i < pattern.npts; ++i) {
        const float t = pattern.x[i];
        // t is 2theta in degrees, so the cosine takes theta and the sine 2theta, and the three
        // corrections are in degrees too. With t = 60, zero_shift 0.1, sycos 0.2 and sysin 0, the
        // spline is read at 60 - 0.1 - 0.1732 = 59.7268.
        const float shifted = t - in.zero_shift - in.sycos * std::cos(0.5f * t * to_rad) -
                              in.sysin * std::sin(t * to_rad);
        core::Spline_Interpolate(X, Y, Y2, n, shifted, s.calculated[i]);
    }
}

void Recompute_Pattern(bool& ok) {
    Stack_Model& m = stack_model();
    const Refine_Flags& f = run_settings().refine;
    Spectrum_Cost_State& s = spectrum_cost_state();
    // Derivative evaluations do not raise call_count, so the complete set-up repeats until a full
    // evaluation has been counted. A run without free parameters never counts one and gets the
    // complete set-up in its final recomputation.
    const bool first = s.call_count == 0;
    m.cost_calls = s.call_count;
    m.recompute_spectrum = f.refine_any;
    ok = true;
    const bool e1 = f.refine_alpha || first;
    if (e1) ok = GET_G();
    // The layer sequence is drawn again after GET_G as well as after a change in the layer count,
    // but only for models that use a drawn sequence.
    if (ok && (e1 || f.refine_layers) && m.draw_sequence) ok = GETLAY();
    if (ok && (f.refine_cell || first)) Set_Reciprocal_Constants();
    if (ok && first) Reset_Stack_Work();
    // The set-up derives the Fats-Waller minors, the lateral profile of the
    // layer widths and the per-layer Biso tests as well, so every kind of
    // parameter that changes the raw spectrum asks for it.
    if (ok && (f.refine_trans || f.refine_cell || f.refine_alpha || f.refine_layers || f.refine_biso ||
               f.refine_any || first))
        OPTIMZ(ok);
    if (!ok) return;
    if (run_settings().experimental.exp_streak)
        Streak_Driver("", "", ok);
    else
        GOSPEC("", "", ok);
    if (!ok) return;
    const std::string mismatch = Calculated_Grid_Mismatch();
    if (!mismatch.empty()) {
        console_line(" => ERROR: " + mismatch);
        ok = false;
        return;
    }
    const int npts = run_settings().pattern.npts;
    if (input_reader().use_aberrations && !run_settings().experimental.exp_streak) {
        Shift_Pattern_Aberrations();
        return;
    }
    // Calculated_Grid_Mismatch passes streaks without comparing lengths, so the length is tested
    // here; otherwise the copy below could read past the engine's array.
    if (run_settings().experimental.exp_streak && m.spectrum_points < npts) {
        console_line(" => ERROR: the calculated streak has " + std::to_string(m.spectrum_points) +
                     " points, the observed one " + std::to_string(npts));
        ok = false;
        return;
    }
    const std::vector<double>& y = engine_pattern();
    s.calculated.resize(static_cast<std::size_t>(std::max(npts, 0)));
    for (int i = 0; i < npts; ++i) s.calculated[i] = static_cast<float>(y[i]);
}

void Compute_Pattern(std::span<const float> values, bool& ok) {
    // The values must reach the model first, because the recomputation reads them from there.
    Apply_Parameters(values);
    Recompute_Pattern(ok);
}

// Needs abscissas in increasing order. For a range of 10 to 110 the middle is 60: t is -1 at 10, 0
// at 60, and reaches 1 at about 76.67, from where the clamp holds it. With coefficients 5, 1 and
// 0.5 the background is 5 - 1 + 0 = 4 at 60 and 6.5 from 76.67 upwards.
void Chebyshev_Background(std::vector<float>& background) {
    const instrument::Diffraction_Pattern& pattern = run_settings().pattern;
    const Stack_Input& in = stack_input();
    const int npts = std::max(pattern.npts, 0);
    background.assign(static_cast<std::size_t>(npts), 0.0f);
    if (npts == 0) return;
    const float x1 = pattern.x[0], xm = pattern.x[npts - 1];
    const float mid = 0.5f * (x1 + xm);
    const int terms = std::clamp(in.n_cheb, 0, Input_Chebyshev_Terms);
    for (int i = 0; i < npts; ++i) {
        // The mapping divides by xm - x, and the k-th coefficient takes
        // cos(k v): the form the stored coefficients of refined files were
        // fitted with.
        const float x = pattern.x[i];
        // At the last point the divisor is zero and t becomes infinite, which the clamp turns into
        // 1. A pattern of one point gives 0/0, and that NaN must be replaced before the clamp,
        // which would let it through to acos.
        float t = 2.0f * (x - mid) / (xm - x);
        if (std::isnan(t)) t = 0;
        t = std::clamp(t, -1.0f, 1.0f);
        const float v = std::acos(t);
        float b = terms > 0 ? in.cheb_coeff[0] : 0.0f;
        for (int k = 2; k <= terms; ++k) b += in.cheb_coeff[k - 1] * std::cos(static_cast<float>(k) * v);
        background[i] = b;
    }
}

// Adds to what values already holds, so the caller sets the starting content: the scaled pattern
// in Spectrum_Residuals, the points' own background when the profile file is prepared. Entries are
// matched by index, so values must belong to the pattern in run_settings().
void Add_Fitted_Background(std::span<float> values) {
    const Stack_Input& in = stack_input();
    const int npts = static_cast<int>(values.size());
    if (in.bgr_cheb) {
        // The Chebyshev values go through a buffer kept between
        // evaluations: no allocation per evaluation of the fit.
        static std::vector<float> chebyshev;
        Chebyshev_Background(chebyshev);
        const int n = std::min<int>(npts, static_cast<int>(chebyshev.size()));
        for (int i = 0; i < n; ++i) values[i] += chebyshev[i];
    }
    const auto& patterns = run_settings().experimental.bgr_pattern_data;
    // Limited to the patterns actually read, so a count without loaded data adds nothing.
    const int n_patterns = std::min<int>(in.n_bgr_patterns, static_cast<int>(patterns.size()));
    for (int k = 0; k < n_patterns; ++k) {
        const std::vector<float>& column = patterns[k];
        const int n = std::min<int>(npts, static_cast<int>(column.size()));
        for (int i = 0; i < n; ++i) values[i] += in.bgr_scale[k] * column[i];
    }
}

// fvec must have room for pattern.npts entries. The call also fills y_calc and reserved_factor in
// the pattern, and it relies on s.calculated from the latest recomputation.
int Spectrum_Residuals(instrument::Diffraction_Pattern& pattern, core::VecView<float> fvec, float& chi2,
                       float& R) {
    const Stack_Input& in = stack_input();
    const Run_Settings& run = run_settings();
    Spectrum_Cost_State& s = spectrum_cost_state();
    const int npts = std::max(pattern.npts, 0);
    const bool streak = run.experimental.exp_streak;
    pattern.reserved_factor = in.Scale_Factor;
    if (pattern.y_calc.size() < static_cast<std::size_t>(npts)) pattern.y_calc.resize(npts, 0.0f);
    // Only missing entries are filled with zero; background values loaded earlier are kept.
    if (pattern.background.size() < static_cast<std::size_t>(npts)) pattern.background.resize(npts, 0.0f);
    for (int i = 0; i < npts; ++i) {
        const float S = i < static_cast<int>(s.calculated.size()) ? s.calculated[i] : 0.0f;
        // A streak is compared as ln(S) + 20, the same form the simulated streak file is written
        // in, and takes no point background. S = 1 gives 20 times the scale; S = 0 gives minus
        // infinity, which the finite test below drops.
        pattern.y_calc[i] = streak ? (std::log(S) + 20.0f) * in.Scale_Factor
                                   : S * in.Scale_Factor + pattern.background[i];
    }
    Add_Fitted_Background(std::span<float>(pattern.y_calc.data(), static_cast<std::size_t>(npts)));
    double sy = 0, sd = 0, sw = 0;
    int zero_weight = 0;
    for (int i = 0; i < npts; ++i) {
        if (in_excluded_region(pattern.x[i])) {
            fvec[i] = 0;
            continue;
        }
        const float variance = i < static_cast<int>(pattern.sigma.size()) ? pattern.sigma[i] : 0.0f;
        // sigma holds variances, hence the root. With y 110, y_calc 100 and variance 25, r is 2,
        // adding 4 to the chi-square sum and 10 to the R-factor sum.
        const float r = (pattern.y[i] - pattern.y_calc[i]) / std::sqrt(variance);
        // A point that cannot be weighted (variance 0 or less, a calculated
        // value that is not finite) takes no part in the fit.
        if (!(variance > 0) || !std::isfinite(r)) {
            // The zero residual keeps the point's place in fvec, whose length is fixed for the
            // fit. A NaN variance ends here too, because the test is written as a negated
            // comparison.
            fvec[i] = 0;
            ++zero_weight;
            continue;
        }
        fvec[i] = r;
        sy += pattern.y[i];
        sd += std::abs(pattern.y[i] - pattern.y_calc[i]);
        sw += static_cast<double>(r) * r;
    }
    s.zero_weight_points = zero_weight;
    const int freedom = npts - s.npar;
    // R is a percentage: absolute differences of 10 in total against observed values of 200 give
    // 5.
    R = sy != 0 ? static_cast<float>(100.0 * sd / sy) : 0.0f;
    // Without spare degrees of freedom chi-square is infinite, so it can never pass as an
    // improvement in Spectrum_Cost.
    chi2 = freedom > 0 ? static_cast<float>(sw / freedom) : std::numeric_limits<float>::infinity();
    return freedom;
}

void Spectrum_Cost(int m, int n, core::VecView<const float> x, core::VecView<float> fvec, int& iflag) {
    Spectrum_Cost_State& s = spectrum_cost_state();
    Stack_Input& in = stack_input();
    const Refinement_List& list = refinement_list();
    // A printout request returns before anything is evaluated; it shows the trial values left by
    // the latest evaluation, which may be a derivative one.
    if (iflag == 0) {
        std::string line = " => Iteration ";
        core::put_int(line, s.iteration_count, 4);
        line += "   Chi2 = ";
        core::put_fixed(line, s.chi2, 14, 4);
        console_line(line);
        for (int j = 0; j < in.n_items; ++j) {
            std::string item = "  ->  " + list.item_name[j];
            core::put_fixed(item, s.trial[j], 14, 5);
            console_line(item);
        }
        return;
    }
    const bool full = iflag == 1;
    trial_values(s, x, n);
    // Cleared for the derivative columns as well: an excluded point keeps no
    // stale residual.
    for (int i = 0; i < m; ++i) fvec[i] = 0;
    if (full) {
        const int np = std::min(n, Input_Refinable_Items);
        // Must follow trial_values, which still needs the old previous; updated earlier, every
        // shift would come out as zero.
        for (int p = 0; p < np; ++p) s.previous[p] = in.param_value[p] = x[p];
    }
    bool ok = true;
    Compute_Pattern(std::span<const float>(s.trial.data(), in.n_items), ok);
    const Stack_Model& model = stack_model();
    // Checked on full evaluations only, otherwise the warning would repeat for every derivative
    // column.
    if (full)
        for (int i = 0; i < model.num_layer_types; ++i)
            if (model.existence_prob[i] < 1e-6) {
                std::string line = " => WARNING: Layer ";
                core::put_int(line, i + 1, 2);
                line += " does not occur in any significant quantity.";
                console_line(line);
            }
    float chi2 = s.chi2, R = s.R;
    if (ok) {
        // Saved because Spectrum_Residuals overwrites the count. The message then appears on the
        // first full evaluation and afterwards only when the count differs from the preceding
        // evaluation's.
        const int before = s.zero_weight_points;
        Spectrum_Residuals(run_settings().pattern, fvec, chi2, R);
        if (full && s.zero_weight_points > 0 && (s.call_count == 0 || s.zero_weight_points != before)) {
            console_and_listing(" => " + std::to_string(s.zero_weight_points) +
                                " observed points have no weight (variance 0 or less, or a calculated "
                                "value that is not finite)");
        }
    } else {
        console_line(" => Error calculating spectrum, please check the input parameters");
    }
    // A derivative evaluation leaves chi2, R, previous and item_value alone, so each column is a
    // step from the same base point.
    if (!full) {
        ++s.derivative_calls;
        return;
    }
    s.chi2 = chi2;
    s.R = R;
    ++s.call_count;
    stack_model().cost_calls = s.call_count;
    // Counts only a new lowest chi-square. A trial that is no better prints no table, yet its
    // values are still taken over below.
    if (chi2 < s.best_chi2) {
        ++s.iteration_count;
        s.best_chi2 = chi2;
        print_improvement(s);
    }
    // Done for every full evaluation, better or not, to keep item_value in step with previous,
    // which was set to x above. The next shift is then measured from this point.
    for (int j = 0; j < in.n_items; ++j) in.item_value[j] = s.trial[j];
}

}  // namespace kestrel::stackfit
