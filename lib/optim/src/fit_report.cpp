// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/optim/fit_report.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrel::optim {

namespace {

using core::put_fixed;
using core::put_int;
using core::put_text;

// Builds " writer: what" and stores it in the error state that the whole fit shares, so a caller
// learns of a failed report there and not from a return value.
void set_error(std::string_view writer, std::string_view what) {
    std::string m(" ");
    m += writer;
    m += ": ";
    m += what;
    optim_state().error.set(m);
}

// Fw.d of a value that has a finite real value, else a field of asterisks
// (agreement factors with a zero observed sum or no degree of freedom).
void put_fixed_or_stars(std::string& s, double v, int w, int d) {
    // NaN fails this comparison as infinity does, so both end as asterisks; a double too large for
    // a float does too, which keeps the cast below finite.
    if (std::fabs(v) <= std::numeric_limits<float>::max())
        put_fixed(s, static_cast<float>(v), w, d);
    else
        s.append(static_cast<std::size_t>(w), '*');
}

// How many free parameters the report can read: the matrices of the last fit
// and the names bound it; asking for more is reported and cut.
int usable_free_count(std::string_view writer, int n, std::size_t names) {
    const Optim_State& st = optim_state();
    // Both matrices are indexed up to n and the names are read alongside them, so the smallest of
    // these sizes is the bound.
    const int limit = std::min({st.curvature_matrix.order(), st.correlation_matrix.order(),
                                static_cast<int>(std::min<std::size_t>(names, max_fit_parameters))});
    if (n > limit) {
        set_error(writer, "the number of free parameters exceeds the matrices of the last fit");
        return limit;
    }
    return std::max(n, 0);
}

}  // namespace

// The first failed write latches failed_, and later records are dropped. The writers can therefore
// emit whole blocks without checking each line, and the error that is kept is the one that started
// the trouble.
void Fit_Listing::line(std::string_view record) {
    if (failed_) return;
    if (core::unit_write_record(unit_, record) != 0) {
        failed_ = true;
        set_error(writer_, core::unit_last_error());
    }
}

// Prints three percentages over the sum of y: absolute differences, the root of the weighted
// squares, and the root of nobs less the free count. For y = 100, 100, calculated 90, 100, weights
// 0.01 and one free parameter they are 5.000, 7.071 and 7.071. With w = 1/y the sum of y equals
// the sum of w y^2. The sums run in double to limit rounding over long patterns.
void write_agreement_block(Fit_Listing& out, int nobs, core::VecView<const float> y,
                           core::VecView<const float> y_calc, core::VecView<const float> w, int free_count) {
    double sa = 0.0, sw = 0.0, sy = 0.0;
    for (int i = 0; i < nobs; ++i) {
        const float d = y[i] - y_calc[i];
        sa += std::fabs(d);
        sw += w[i] * d * d;
        sy += y[i];
    }
    const double rfact = 100.0 * sa / sy;
    const double rwfact = 100.0 * std::sqrt(sw / sy);
    const double rex = 100.0 * std::sqrt(static_cast<double>(nobs - free_count) / sy);
    std::string s = "  Rfact= ";
    put_fixed_or_stars(s, rfact, 8, 3);
    s += "   Rwfact= ";
    put_fixed_or_stars(s, rwfact, 8, 3);
    s += "   Rex= ";
    put_fixed_or_stars(s, rex, 8, 3);
    out.blank();
    out.line(s);
}

void write_damping_line(Fit_Listing& out, float damping) {
    std::string s = "  Final value of Marquardt F-Lambda = ";
    put_fixed(s, damping, 16, 3);
    out.blank();
    out.line(s);
}

// Turns the shared correlation matrix into percentages in place, then lists the pairs above the
// threshold. Callers must pass an n already bounded by usable_free_count, because neither the
// matrices nor the names are checked here.
void write_correlation_block(Fit_Listing& out, int n, int corr_threshold, std::span<const std::string> names) {
    Optim_State& st = optim_state();
    Fit_Matrix& c = st.correlation_matrix;
    const Fit_Matrix& m = st.curvature_matrix;
    out.blank();
    out.line(" => Correlation Matrix: ");
    out.blank();
    // Starts at j = i so that the diagonal is scaled with the rest. The curvature factors then
    // cancel in the next pass, which divides by that diagonal: entries 4 and 9 with 3 between them
    // give 100 * 3 / 6 = 50 percent.
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            const float v = c(i, j) / std::sqrt(m(i, i) * m(j, j));
            c(i, j) = v;
            c(j, i) = v;
        }
    // The diagonal is read by every later pair, so it is converted last.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const float v = 100.0f * c(i, j) / std::sqrt(c(i, i) * c(j, j));
            c(i, j) = v;
            c(j, i) = v;
        }
    for (int i = 0; i < n; ++i) c(i, i) = 100.0f * c(i, i) / std::sqrt(c(i, i) * c(i, i));

    const float threshold = static_cast<float>(corr_threshold);
    // The first name sets the column width for all of them. An empty list also means n = 0, so no
    // name is read in the loops below.
    const std::size_t width = names.empty() ? 0 : names[0].size();
    int count = 0;
    for (int i = 0; i + 1 < n; ++i) {
        // Written as a negated comparison so that a NaN curvature is skipped as well as a zero or
        // negative one.
        if (!(m(i, i) > 0.0f)) continue;  // no correlation without curvature
        for (int j = i + 1; j < n; ++j) {
            if (!(m(j, j) > 0.0f)) continue;
            const float r = c(i, j);
            // Strong anti-correlation matters as much as correlation.
            if (!(std::fabs(r) > threshold)) continue;
            std::string s = "    Correlation:";
            // Rounding in the two scaling passes can carry a full correlation slightly past 100,
            // hence the clamp before it is printed.
            put_int(s, std::lround(std::clamp(r, -100.0f, 100.0f)), 4);
            s += " > ";
            put_int(s, corr_threshold, 2);
            s += "% for parameters:   ";
            put_text(s, core::trim_right(names[static_cast<std::size_t>(i)]), static_cast<int>(width));
            s += " & ";
            s += core::fixed(names[static_cast<std::size_t>(j)], width);
            out.line(s);
            ++count;
        }
    }
    std::string s;
    if (count == 0) {
        s = " => There is no correlations greater than ";
        put_int(s, corr_threshold, 2);
        s += "% ";
    } else {
        s = " => There are ";
        put_int(s, count, 3);
        s += " values of Correlation > ";
        put_int(s, corr_threshold, 2);
        s += "%";
    }
    out.blank();
    out.line(s);
}

namespace {

void write_list_heading(Fit_Listing& out, std::string_view columns) {
    out.blank();
    out.blank();
    out.line("      FINAL LIST OF REFINED PARAMETERS AND STANDARD DEVIATIONS");
    out.line("      --------------------------------------------------------");
    out.blank();
    out.blank();
    out.line(columns);
    out.blank();
}

}  // namespace

// Lists the free parameters with two numbers: a running count and the 1-based position in the full
// vector. Codes 0, 5, 0, 7 give rows numbered 1 and 2 with model numbers 2 and 4.
void write_parameter_list_model(Fit_Listing& out, const Fit_Parameter_Vector& parameters) {
    write_list_heading(out, "    #   Parameter name                       No.(Model)         Final-Value   "
                            "Standard Deviation");
    const int np = std::clamp(parameters.count, 0, max_fit_parameters);
    int c = 0;
    for (int k = 0; k < np; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        if (parameters.codes[kk] == 0) continue;
        std::string s;
        put_int(s, ++c, 5);
        s += "    ";
        s += core::fixed(parameters.names[kk], fit_name_length);
        put_int(s, k + 1, 6);
        put_fixed(s, parameters.values[kk], 20, 5);
        put_fixed(s, parameters.sigmas[kk], 20, 5);
        out.line(s);
    }
}

void write_final_chi2_line(Fit_Listing& out, float chi2) {
    std::string s = " => Final value of Chi2: ";
    core::put_general(s, chi2, 13, 5);
    out.blank();
    out.line(s);
}

// Takes values, deviations and names from the caller, but the correlations from the matrices in
// the shared state, so it must run before another fit overwrites them. Its row count is also held
// to the shortest of the three arrays.
void Write_Fit_Results_Lsq(float chi2, int unit, const Fit_Conditions& conditions,
                           core::VecView<const float> values, core::VecView<const float> sigmas,
                           std::span<const std::string> names) {
    constexpr std::string_view writer = "Write_Fit_Results_Lsq";
    const std::size_t arrays = std::min({names.size(), static_cast<std::size_t>(values.size()),
                                         static_cast<std::size_t>(sigmas.size())});
    const int n = usable_free_count(writer, conditions.free_count, arrays);
    Fit_Listing out(unit, writer);
    write_correlation_block(out, n, conditions.corr_threshold, names);
    write_list_heading(out, "    Parameter name     No.(LSQ)         Final-Value   Standard Deviation");
    const std::size_t width = names.empty() ? 0 : names[0].size();
    for (int i = 0; i < n; ++i) {
        std::string s = "    ";
        s += core::fixed(names[static_cast<std::size_t>(i)], width);
        put_int(s, i + 1, 6);
        put_fixed(s, values[i], 20, 5);
        put_fixed(s, sigmas[i], 20, 5);
        out.line(s);
    }
    write_final_chi2_line(out, chi2);
}

void Write_Fit_Results_Model(float chi2, int unit, const Fit_Conditions& conditions,
                             const Fit_Parameter_Vector& parameters) {
    constexpr std::string_view writer = "Write_Fit_Results_Model";
    // These are the free names of the shared state, so a parameter put back by
    // Restore_Diverging_Parameters shows its "-*" mark in the correlation lines; the parameter
    // list takes its names from parameters instead.
    const auto& names = optim_state().free_names;
    const int n = usable_free_count(writer, conditions.free_count, names.size());
    Fit_Listing out(unit, writer);
    write_correlation_block(out, n, conditions.corr_threshold, names);
    write_parameter_list_model(out, parameters);
    write_final_chi2_line(out, chi2);
}

namespace {

void write_lm_report(std::string_view writer, float chi2, float damping, int nobs,
                     core::VecView<const float> y, core::VecView<const float> y_calc,
                     core::VecView<const float> w, int unit, const Fit_Conditions& conditions,
                     const Fit_Parameter_Vector& parameters, int& points) {
    // Handed back through the reference so that Info_LM_Fit can reuse the count after it has been
    // cut to the arrays.
    points = std::max(nobs, 0);
    const auto shortest = std::min({y.size(), y_calc.size(), w.size()});
    if (points > shortest) {
        set_error(writer, "the observation arrays are shorter than nobs");
        points = static_cast<int>(shortest);
    }
    const auto& names = optim_state().free_names;
    const int n = usable_free_count(writer, conditions.free_count, names.size());
    Fit_Listing out(unit, writer);
    // Gets the uncut free_count, not n: the expected factor depends on how many parameters were
    // refined, not on how many the matrices can show.
    write_agreement_block(out, points, y, y_calc, w, conditions.free_count);
    write_damping_line(out, damping);
    write_correlation_block(out, n, conditions.corr_threshold, names);
    write_parameter_list_model(out, parameters);
    write_final_chi2_line(out, chi2);
}

}  // namespace

void Info_LM_Fit(float chi2, float damping, int nobs, core::VecView<const float> x,
                 core::VecView<const float> y, core::VecView<const float> y_calc,
                 core::VecView<const float> w, int unit, const Fit_Conditions& conditions,
                 const Fit_Parameter_Vector& parameters, bool write_fit_file) {
    constexpr std::string_view writer = "Info_LM_Fit";
    int points = 0;
    write_lm_report(writer, chi2, damping, nobs, y, y_calc, w, unit, conditions, parameters, points);
    if (!write_fit_file) return;
    // x is used only in the fit file, so a short x shortens that file and leaves the agreement
    // factors untouched.
    points = std::min<int>(points, static_cast<int>(x.size()));
    if (core::unit_open(fit_file_unit, fit_file_name, core::Open_Status::Replace, core::Open_Action::Write) != 0) {
        set_error(writer, core::unit_last_error());
        return;
    }
    Fit_Listing file(fit_file_unit, writer);
    file.line("!        X             Y-obs          Y-calc           Sigma");
    for (int i = 0; i < points && !file.failed(); ++i) {
        std::string s;
        put_fixed(s, x[i], 16, 4);
        put_fixed(s, y[i], 16, 4);
        put_fixed(s, y_calc[i], 16, 4);
        // Recovers the deviation from a weight of 1/sigma^2: a weight of 0.04 prints as 5.0000.
        put_fixed(s, std::sqrt(1.0f / w[i]), 16, 4);
        file.line(s);
    }
    // A failed write leaves the old file in place rather than a partial one.
    if (core::unit_close(fit_file_unit, !file.failed()) != 0 && !file.failed())
        set_error(writer, core::unit_last_error());
}

// Gives the same report as Info_LM_Fit without the fit file, which is why it takes no x and
// ignores the returned count.
void Info_Marquardt_Fit(float chi2, float damping, int nobs, core::VecView<const float> y,
                        core::VecView<const float> y_calc, core::VecView<const float> w, int unit,
                        const Fit_Conditions& conditions, const Fit_Parameter_Vector& parameters) {
    int points = 0;
    write_lm_report("Info_Marquardt_Fit", chi2, damping, nobs, y, y_calc, w, unit, conditions, parameters,
                    points);
}

}  // namespace kestrel::optim
