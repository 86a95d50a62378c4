// SPDX-License-Identifier: GPL-3.0-or-later
// The reports on the refined parameters at the end of a job, on the
// listing: the inverse of the least-squares matrix with the last shifts, the
// strongly correlated pairs and the table of names, values and sigmas.
// The matrix is the variance-covariance matrix the solution left in RJAC
// (first index fastest), read through Covariance_Of; NAMPAR holds parameter
// p at [p - 1], VALX and SVALX at [p].
#include <cmath>
#include <string>
#include <vector>

#include "../setup/setup_output.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_controller.hpp"

namespace kestrel::engine {

namespace {

// The parameter's name right-justified in 20 characters.
std::string right_name(const Engine_Job& job, int p) {
    const auto& names = job.arrays.NAMPAR.data;
    std::string s = p >= 1 && static_cast<std::size_t>(p) <= names.size()
                        ? std::string(core::trim_right(names[static_cast<std::size_t>(p - 1)]))
                        : std::string();
    if (s.size() > 20) s.resize(20);
    return std::string(20 - s.size(), ' ') + s;
}

float at(const std::vector<float>& v, int p) {
    return p >= 0 && static_cast<std::size_t>(p) < v.size() ? v[static_cast<std::size_t>(p)] : 0.0f;
}

int refined_count(const Engine_Job& job) { return std::max(0, job.state.r.run.Refined_Parameter_Count); }

}  // namespace

void Write_Inverse_Matrix(const Engine_Job& job, int unit) {
    using setup_out::put;
    using setup_out::records;
    const int n = refined_count(job);
    // The repeat count of the row format holds the parameter count in three
    // columns up to 999 and at its full width beyond, so that a row always
    // carries all its elements.
    const std::string row_format =
        "(i4," + (n <= 999 ? core::fmt_int(n, 3) : std::to_string(n)) + "g11.3,g14.3)";
    const core::Format row(row_format);
    put(unit, records("(/,A,/)", " ==> Inverse of the LSQ matrix and final list of shifts:"));
    {
        std::vector<core::Fmt_Value> heading;
        for (int i = 1; i <= n; ++i) heading.emplace_back(static_cast<long long>(i));
        std::vector<std::string> out;
        core::format_write(core::Format("(4X,50I11)"), heading, out);
        put(unit, out);
    }
    std::vector<core::Fmt_Value> values;
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) {
        values.clear();
        out.clear();
        values.emplace_back(static_cast<long long>(i));
        for (int j = 1; j <= n; ++j) values.emplace_back(static_cast<double>(Covariance_Of(job, i, j)));
        values.emplace_back(static_cast<double>(Shift_Of(job, i)));
        core::format_write(row, values, out);
        put(unit, out);
    }
}

void Write_Correlation_Report(const Engine_Job& job, int unit) {
    using setup_out::put;
    using setup_out::records;
    const int n = refined_count(job);
    put(unit, records("(/,/,A)", " => Parameters with Correlation greater that 50% ==>"));
    for (int i = 1; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            const double d = static_cast<double>(Covariance_Of(job, i, i)) * Covariance_Of(job, j, j);
            // A parameter without variance has no correlation with another.
            if (!(d != 0.0) || !std::isfinite(d)) continue;
            const double s = d < 0.0 ? -1.0 : 1.0;
            const double c = 100.0 * Covariance_Of(job, i, j) * s / std::sqrt(std::abs(d));
            if (!std::isfinite(c)) continue;
            const double p = c >= 0.0 ? std::trunc(c + 0.5) : std::trunc(c - 0.5);
            if (p > 50.0)
                put(unit, records("(A,A,A,A,I4,A)", " -> Correlation of parameter: ", right_name(job, i),
                                  "      with: ", right_name(job, j) + "  -> ", static_cast<long long>(p),
                                  "%"));
        }
    }
}

void Write_Parameter_Table(const Engine_Job& job, int unit, bool annealing) {
    using setup_out::put;
    using setup_out::records;
    const std::string rule(annealing ? 87 : 65, '-');
    put(unit, records("(/,5X,A)", rule));
    put(unit, records("(5X,A)", annealing
                                    ? " SYMBOLIC NAMES AND AVERAGE VALUES AND SIGMA OF PARAMETERS USED IN SIMULATED ANNEALING:"
                                    : " SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:"));
    put(unit, records("(5X,A,/)", rule));
    const int n = refined_count(job);
    const auto& v = job.arrays.VALX.data;
    const auto& sv = job.arrays.SVALX.data;
    for (int b = 1; b <= n; ++b)
        put(unit, records("(5X,A,I4,A,A,E18.8,A,E18.8,A)", " ->  Parameter number ", b, " : ", right_name(job, b),
                          at(v, b), "( +/-", at(sv, b), " )"));
}

}  // namespace kestrel::engine
