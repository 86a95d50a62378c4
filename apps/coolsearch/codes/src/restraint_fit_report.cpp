// SPDX-License-Identifier: GPL-3.0-or-later
// How well a structure meets its restraints: per distance, angle and
// torsion restraint the observed (target) and calculated values, sigma and
// the normalised deviation, and under each table the cost of that kind, the
// sum of the squared deviations. The calculated values are the ones the
// last evaluation of the restraint costs stored in the records; nothing is
// computed here but the deviations. Reads the module's lists, changes
// nothing.
//
// Listing lines are written without trailing blanks; the empty lines are
// empty records.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code_slots.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

using core::Fmt_Value;

constexpr std::size_t Atom_Field_Length = 14;

class Fit_Report {
  public:
    Fit_Report(const crystal::Atom_List& atoms, int unit) : atoms_(atoms), unit_(unit), n_atoms_(Atoms_Held(atoms)) {}

    void line(std::string_view text) const { core::unit_write_record(unit_, core::trim_right(text)); }
    void empty() const { core::unit_write_record(unit_, ""); }

    // Empty line, rule, title, rule, empty line, heading.
    void header(std::size_t rule_length, std::string_view title, std::string_view heading) const {
        const std::string rule = " " + std::string(rule_length, '=');
        empty();
        line(rule);
        line(title);
        line(rule);
        empty();
        line(heading);
    }

    // The first atom's field: its label without trailing blanks, in 14
    // characters; a further atom's: the label followed by the restraint's
    // symmetry code for it, in 14 characters.
    std::string first_atom(int number) const { return core::fixed(label(number), Atom_Field_Length); }
    std::string further_atom(int number, std::string_view code) const {
        return core::fixed(label(number) + core::fixed(code, Symm_Code_Length), Atom_Field_Length);
    }

    // One row: i in 6 columns, 4 blanks, the atom fields, then observed,
    // calculated, sigma and the deviation in 12 columns with 5 decimals;
    // the squared deviation is added to cost.
    void row(int i, std::span<const std::string> fields, float obs, float calc, float sigma, float& cost) const {
        const float delta = obs - calc;
        float deviation = 0.0f;
        float term = 0.0f;
        if (sigma != 0.0f) {
            deviation = delta / sigma;
            term = delta * delta / (sigma * sigma);
        } else if (delta != 0.0f) {
            // A restraint without a sigma cannot be met but exactly: an
            // infinite deviation, printed as such rather than as a NaN.
            deviation = std::copysign(std::numeric_limits<float>::infinity(), delta);
            term = std::numeric_limits<float>::infinity();
        }
        cost += term;
        std::string out = core::fmt_int(i, 6) + "    ";
        for (const std::string& f : fields) out += f;
        for (float v : {obs, calc, sigma, deviation}) core::put_fixed(out, v, 12, 5);
        line(out);
    }

    void cost_line(std::string_view text, float cost) const {
        empty();
        line(std::string(text) + core::fmt_fixed(cost, 12, 5));
    }

  private:
    const crystal::Atom_List& atoms_;
    int unit_;
    std::size_t n_atoms_;

    // A number outside the list (which the restraint readers never store)
    // shows as "?".
    std::string label(int number) const {
        if (number < 1 || static_cast<std::size_t>(number) > n_atoms_) return "?";
        return std::string(core::trim_right(atoms_.Atoms[static_cast<std::size_t>(number - 1)].Label));
    }
};

// The records in use: the count, within what the list holds.
template <class T>
std::size_t held(const std::vector<T>& list, int count) noexcept {
    return std::min(static_cast<std::size_t>(std::max(count, 0)), list.size());
}

}  // namespace

void Print_Restraints_Fit(const crystal::Atom_List& atoms, std::optional<int> unit) {
    const Fit_Report report(atoms, unit.value_or(core::Stdout_Unit));
    const Refcode_Module& m = refcode_module();

    if (const std::size_t n = held(m.Distance_Restraints, m.Distance_Restraint_Count); n > 0) {
        report.header(60, "   Distance Restraints: Atoms, Dobs, Dcalc, Sigma, delt/Sigma",
                      " Rest#    Atom1         Atom2              Dobs        Dcalc       Sigma   (Do-Dc)/Sigma");
        float cost = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            const Distance_Restraint& r = m.Distance_Restraints[i];
            const std::string fields[] = {report.first_atom(r.Atoms[0]),
                                          report.further_atom(r.Atoms[1], r.Symm_Codes[0])};
            report.row(static_cast<int>(i + 1), fields, r.Dobs, r.Dcalc, r.Sigma, cost);
        }
        report.cost_line("   Distance Restraints Cost = Sum{[(dobs-dcalc)/Sigma]^2} = ", cost);
    }

    if (const std::size_t n = held(m.Angle_Restraints, m.Angle_Restraint_Count); n > 0) {
        report.header(61, "   Angle Restraints: Atoms, Angobs, Angcalc, Sigma, delt/Sigma",
                      " Rest#    Atom1         Atom2          Atom3            Ang_obs    Ang_calc      Sigma   "
                      "(Ao-Ac)/Sigma");
        float cost = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            const Angle_Restraint& r = m.Angle_Restraints[i];
            const std::string fields[] = {report.first_atom(r.Atoms[0]),
                                          report.further_atom(r.Atoms[1], r.Symm_Codes[0]),
                                          report.further_atom(r.Atoms[2], r.Symm_Codes[1])};
            report.row(static_cast<int>(i + 1), fields, r.Ang_obs, r.Ang_calc, r.Sigma, cost);
        }
        report.cost_line("   Angle Restraints Cost = Sum{[(Ang_obs-Ang_calc)/Sigma]^2} = ", cost);
    }

    if (const std::size_t n = held(m.Torsion_Restraints, m.Torsion_Restraint_Count); n > 0) {
        report.header(69, "   Torsion Angle Restraints: Atoms, Angobs, Angcalc, Sigma, delt/Sigma",
                      " Rest#    Atom1         Atom2          Atom3          Atom4            Ang_obs    Ang_calc"
                      "      Sigma   (Ao-Ac)/Sigma");
        float cost = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            const Torsion_Restraint& r = m.Torsion_Restraints[i];
            const std::string fields[] = {report.first_atom(r.Atoms[0]),
                                          report.further_atom(r.Atoms[1], r.Symm_Codes[0]),
                                          report.further_atom(r.Atoms[2], r.Symm_Codes[1]),
                                          report.further_atom(r.Atoms[3], r.Symm_Codes[2])};
            report.row(static_cast<int>(i + 1), fields, r.Ang_obs, r.Ang_calc, r.Sigma, cost);
        }
        report.cost_line("   Torsion Angle Restraints Cost = Sum{[(Ang_obs-Ang_calc)/Sigma]^2} = ", cost);
    }
}

}  // namespace kestrel::coolsearch
