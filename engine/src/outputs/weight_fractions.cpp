// SPDX-License-Identifier: GPL-3.0-or-later
// The weight fractions of the phases of a pattern (Hill and Howard: the
// fraction of phase i is S_i Z_i M_i V_i / t_i over the sum of all, with
// the mass of the cell ATZ = Z M and the Brindley coefficient t), their
// standard deviations from the scale factor's and the cell volume's
// variances, and the block of Bragg R-factors and weight fractions that
// closes the listing and the summary of a pattern (with its "BRAG" lines
// in the parameter file).
#include <cmath>
#include <cstddef>
#include <string>

#include "../setup/setup_output.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/outputs/reflection_pass.hpp"
#include "kestrel/engine/reflections/records.hpp"

namespace kestrel::engine {

using namespace setup_out;

namespace {

bool magnetic_only(int jbt) { return std::abs(jbt) == 1 || std::abs(jbt) == 5; }

std::string trimmed(const std::string& s) {
    const std::size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

}  // namespace

void Final_Weight_Fractions(Engine_Job& job, int n) {
    if (n < 1 || n > std::min(job.Pattern_Count(), NPATT)) return;
    Engine_State& st = job.state;
    const int n0 = n - 1;
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    std::array<double, NPHT> u{}, q{};
    double sum = 0.0, tot = 0.0;
    for (int k = 1; k <= nph; ++k) {
        const std::size_t f0 = static_cast<std::size_t>(k - 1);
        if (st.r.codes.phase[f0].Phase_Without_Pattern) continue;
        const int jbt = st.r.phase[f0].Jbt;
        if (magnetic_only(jbt)) continue;  // no mass of its own
        Phase_Pattern& php = st.r.phase_pattern[static_cast<std::size_t>(n0)][f0];
        // A Brindley coefficient left unset counts (and stays) as 1.
        if (php.Brind < 1.0e-4f) php.Brind = 1.0f;
        const int aj = std::abs(jbt);
        if (php.Contribution != 0 && (jbt == 0 || aj == 3 || aj == 4 || aj == 6 || aj == 10)) {
            const double S = Phase_Param(st, n0, k - 1, phase_slot::Scale), V = php.Cell_Volume;
            u[f0] = S * V * st.r.phase[f0].ATZ / php.Brind;
            // A phase without scale or volume has no relative variance
            // (0/0): its fraction's deviation comes from the others alone.
            q[f0] = (S != 0.0 ? php.Scale_Var / (S * S) : 0.0) + (V != 0.0 ? php.Cell_Volume_Var / (V * V) : 0.0);
        }
        tot += u[f0] * u[f0] * q[f0];
        sum += u[f0];
    }
    if (sum < 1.0e-11) sum = 1.0;
    auto& fr = st.r.final_records;
    for (int k = 1; k <= NPHT; ++k) {
        const std::size_t f0 = static_cast<std::size_t>(k - 1);
        const double W = 100.0 * u[f0] / sum;
        fr.Weight_Fraction[f0] = static_cast<float>(W);
        fr.Weight_Fraction_Sigma[f0] = static_cast<float>(std::sqrt(std::fabs(q[f0] + tot / (sum * sum))) * W);
    }
}

void Final_Agreement_Block(Engine_Job& job, int n) {
    if (n < 1 || n > std::min(job.Pattern_Count(), NPATT)) return;
    const Engine_State& st = job.state;
    const int n0 = n - 1;
    const std::string dashes = "     " + std::string(53, '-');
    for (int unit : {Listing_Unit, Summary_Unit}) {
        put(unit, "");
        put(unit, dashes);
        put(unit, records("(A,I3)", "     BRAGG R-Factors and weight fractions for Pattern #", n));
        put(unit, dashes);
    }
    const auto& fr = st.r.final_records;
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    for (int k = 1; k <= nph; ++k) {
        const std::size_t f0 = static_cast<std::size_t>(k - 1);
        const Phase_Pattern& php = st.r.phase_pattern[static_cast<std::size_t>(n0)][f0];
        if (std::abs(php.Irf) == 4) continue;
        const Phase_Agreement& g = fr.Agreement[static_cast<std::size_t>(n0)][f0];
        const Phase_Control& phc = st.r.phase[f0];
        const std::string name = trimmed(phc.Phase_Name);
        std::vector<std::string> lines;
        if (magnetic_only(phc.Jbt))
            lines = records("(/,' => Phase:',I3,5X,A,/,' => Magnetic R-factor: ',E10.3)", k, name, g.R_Bragg);
        else
            lines = records("(/,' => Phase:',I3,5X,A,/,' => Bragg R-factor: ',E10.3,'   Vol:',F9.3,'(',F6.3,')  "
                            "Fract(%): ',F7.2,'(',F5.2,')',/,' => Rf-factor=',E10.3,'         ATZ:',F16.3,'   "
                            "Brindley: ',F7.4)",
                            k, name, g.R_Bragg, php.Cell_Volume, std::sqrt(php.Cell_Volume_Var),
                            fr.Weight_Fraction[f0], fr.Weight_Fraction_Sigma[f0], g.R_F, phc.ATZ, php.Brind);
        put(Listing_Unit, lines);
        put(Summary_Unit, lines);
        if (st.r.run.Rpa > 0)
            put(Parameter_Unit, records("('BRAG',I1,2F9.3,4F12.3)", k, g.R_Bragg, g.R_F, php.Cell_Volume,
                                        fr.Weight_Fraction[f0], phc.ATZ, php.Brind));
    }
}

}  // namespace kestrel::engine
