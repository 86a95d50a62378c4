// SPDX-License-Identifier: GPL-3.0-or-later
// The closing of the cycle results: the report of the general linear
// restraints (each restraint with its equation, then the sums of the cycle),
// the report of the parameters clamped at their box limits and the
// user-weighted chi-square lines of the listing, the summary and the screen.
#include <algorithm>
#include <string>

#include "../setup/setup_output.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/restraints.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/services/services.hpp"

namespace kestrel::engine {

namespace {

using setup_out::padded;
using setup_out::put;
using setup_out::records;

constexpr std::string_view chi2_text = " => Global user-weigthed Chi2 (Bragg contrib.): ";

// A ratio printed by the reports; 0 when the denominator is 0 (no restraint
// weight, or no profile data in the cycle).
float ratio(double num, double den) { return den != 0.0 ? static_cast<float>(num / den) : 0.0f; }

// The value of parameter p before the cycle's shift, VALX(p) - DVX(p); 0 for
// a number outside the refined parameters.
float value_before_shift(const Engine_Job& job, int p) {
    const auto& valx = job.arrays.VALX.data;
    const auto& dvx = job.arrays.DVX.data;
    if (p < 1 || p > job.state.r.run.Refined_Parameter_Count) return 0.0f;
    if (static_cast<std::size_t>(p) >= valx.size() || static_cast<std::size_t>(p) > dvx.size()) return 0.0f;
    return valx[static_cast<std::size_t>(p)] - dvx[static_cast<std::size_t>(p - 1)];
}

// "    - Equation#  t -> a*v+a*v+... = Vcal        Obs:Vobs": the terms by a
// format made at run time for their number, then, from the final "+" on,
// the calculated and the observed value.
std::string equation_line(const Engine_Job& job, int t, const Linear_Restraint& lr, float vcal) {
    const int terms = std::clamp(lr.Restraint_Terms, 0, 10);
    std::string format = "(a,i2,a,  (f10.5,a,f10.5,a))";
    if (terms == 0) format = "(a,i2,a)";
    else format.replace(8, 2, core::fmt_int(terms, 2));
    const core::Format f(format);
    std::vector<core::Fmt_Value> values{std::string_view("    - Equation#"), static_cast<long long>(t),
                                        std::string_view(" -> ")};
    for (int j = 0; j < terms; ++j) {
        values.emplace_back(static_cast<double>(lr.Restraint_Coeff[static_cast<std::size_t>(j)]));
        values.emplace_back(std::string_view("*"));
        values.emplace_back(static_cast<double>(value_before_shift(job, lr.Restraint_Param[static_cast<std::size_t>(j)])));
        values.emplace_back(std::string_view("+"));
    }
    std::vector<std::string> out;
    core::format_write(f, values, out);
    std::string line;
    for (const std::string& r : out) line += r;  // one record for at most ten terms
    const std::size_t last = line.find_last_not_of(' ');
    line.resize(last == std::string::npos ? 0 : last);
    const auto tail = records("(2(A,F10.5))", " = ", vcal, "        Obs:", lr.Restraint_Value);
    if (!tail.empty()) line += tail.front();
    return std::string(core::trim_right(line));
}

}  // namespace

void Linear_Restraints_Report(Engine_Job& job, Cycle_Call& call) {
    const Engine_State& st = job.state;
    const auto& list = st.kept.restraints;
    const int nli = std::clamp(st.r.run.NLI, 0, static_cast<int>(list.size()));
    if (nli <= 0) return;
    const Restraint_Results& res = st.r.cycle.Restraints;
    auto vcal = [&](int t) {
        return static_cast<std::size_t>(t) <= res.Vcal.size() ? res.Vcal[static_cast<std::size_t>(t - 1)] : 0.0f;
    };
    if (call.list_out) {
        put(Listing_Unit, records("(/,/,A,/)", " ==> GENERAL LINEAR RESTRAINTS:   Val-obs  Val-calc   diff/sigm"));
        for (int t = 1; t <= nli; ++t) {
            const Linear_Restraint& lr = list[static_cast<std::size_t>(t - 1)];
            const float v = vcal(t);
            put(Listing_Unit, records("(A,A,A,2F10.5,F12.5)", "    Indentifier: ", padded(lr.Restraint_Id, 8), "      ",
                                      lr.Restraint_Value, v, ratio(double(lr.Restraint_Value) - v, lr.Restraint_Sigma)));
            put(Listing_Unit, equation_line(job, t, lr, v));
        }
    }
    const double lr_sum = res.Linear_Restraints_Sum, chi2 = st.r.cycle.Chi2, s2 = st.r.cycle.S2;
    const auto sums = records("(/,A,/,A,I3,A,G12.3,4X,A,F12.5,/,A,G12.3,/,A,G12.3)", " => Sum Restraints(linear):",
                              "         Sum{W(Vobs-Vcal)**2}/", nli, " =", ratio(lr_sum, nli * chi2), " LR/S2 =",
                              ratio(lr_sum, s2), "    LR= Chi2*Sum{W(Vobs-Vcal)**2} =", static_cast<float>(lr_sum),
                              "    S2=      Sum{w(yobs-ycal)**2} =", static_cast<float>(s2));
    if (call.list_out) put(Listing_Unit, sums);
    if (call.list_sum) put(Summary_Unit, sums);
}

void Cycle_Results_Closing(Engine_Job& job, Cycle_Call& call) {
    const Engine_State& st = job.state;
    const float chi2 = st.r.cycle.Chi2;
    if (call.list_out) {
        if (st.r.run.Nre != 0 && call.out_of_limits > 0)
            Check_Parameter_Limits(job, call.list_sum, call.out_of_limits, st.r.run.Refined_Parameter_Count);
        put(Listing_Unit, records("(/,A,G10.3)", chi2_text, chi2));
    }
    if (call.list_sum) put(Summary_Unit, records("(/,A,G10.3)", chi2_text, chi2));
    Write_Message_Value(chi2_text, 0, chi2, 2);
}

}  // namespace kestrel::engine
