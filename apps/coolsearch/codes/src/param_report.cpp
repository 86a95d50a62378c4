// SPDX-License-Identifier: GPL-3.0-or-later
// The report of what the code lines made of an atom list: the table of
// refined slots, the relations between slots that share one parameter, and
// the distance, angle and torsion restraints with the operators of their
// atoms. Reads the module's lists, changes nothing.
//
// Listing lines are written without trailing blanks, except the separating
// lines, which hold one blank (a reader of the listing sees " ").
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "code_names.hpp"
#include "code_slots.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_codes.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "refcodes.hpp"
#include "report_rows.hpp"

namespace kestrel::coolsearch {

namespace {

using core::Fmt_Value;

// The eleven slots of an atom by their row in Atom_Code_Names (X_ 1, Y_ 2,
// Z_ 3, B_ 4, Occ_ 5, B11_ ... B23_ 6-11). The table lists the occupancy
// before Biso, the relations Biso before the occupancy.
constexpr std::array<int, 11> Table_Order{1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11};
constexpr std::array<int, 11> Relation_Order{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr int Biso_Row = 4;
constexpr int Occ_Row = 5;

struct Slot_Code {
    int code;
    float multiplier;
};

Slot_Code slot_of(const crystal::Atom_Fields& a, int row) noexcept {
    switch (row) {
        case 1:
        case 2:
        case 3:
            return {a.Coords_Code[row - 1], a.Coords_Multiplier[row - 1]};
        case Biso_Row:
            return {a.Biso_Code, a.Biso_Multiplier};
        case Occ_Row:
            return {a.Occ_Code, a.Occ_Multiplier};
        default:
            return {a.Aniso_Code[row - 6], a.Aniso_Multiplier[row - 6]};
    }
}

// Code-name and label, trimmed, in 20 characters.
std::string slot_name(const crystal::Atom_Record& atom, int row) {
    return Code_Param_Name(Atom_Code_Names[static_cast<std::size_t>(row - 1)], atom.Label);
}

class Report {
  public:
    Report(const crystal::Atom_List& atoms, const symmetry::Space_Group_Data& group, int unit)
        : atoms_(atoms), group_(group), unit_(unit), rows_(unit), n_atoms_(Atoms_Held(atoms)),
          count_(rows_.Count()) {}

    void parameters();
    void relations();
    void distances();
    void angles();
    void torsions();

  private:
    const crystal::Atom_List& atoms_;
    const symmetry::Space_Group_Data& group_;
    int unit_;
    Report_Rows rows_;
    std::size_t n_atoms_;
    int count_ = 0;

    void line(std::string_view text) { core::unit_write_record(unit_, core::trim_right(text)); }
    void blank() { core::unit_write_record(unit_, " "); }
    void row(const core::Format& f, std::initializer_list<Fmt_Value> values) {
        std::vector<std::string> records;
        core::format_write(f, std::span<const Fmt_Value>(values.begin(), values.size()), records);
        for (const std::string& r : records) line(r);
    }
    void header(std::string_view title, int n, std::string_view heading, std::string_view rule) {
        rows_.Block_Heading(title, n, heading, rule);
    }

    std::string_view param_name(int p) const { return rows_.Param_Name(p); }
    std::string atom_label(int number, bool trimmed = true) const {
        if (number < 1 || static_cast<std::size_t>(number) > n_atoms_) return "?";
        const std::string& l = atoms_.Atoms[static_cast<std::size_t>(number - 1)].Label;
        return trimmed ? std::string(core::trim_right(l)) : l;
    }
    std::string operator_text(std::string_view code) const;
    std::string atom_with_operator(int number, std::string_view code) const {
        return atom_label(number) + std::string(core::trim_right(operator_text(code)));
    }
};

// ": " and the triplet of the operator the code names, with the operator's
// translation plus the code's lattice shift; ":" alone (after trimming) for
// a blank code. A code whose operator number lies outside the group's
// operators, or that cannot be read, shows as "?" followed by the code.
std::string Report::operator_text(std::string_view code) const {
    std::string text(25, ' ');
    if (core::len_trim(code) > 0) {
        // The look-up writes the symmetry module's error pair; the report
        // leaves it as the caller had it.
        const core::Module_Error_State saved = symmetry::symmetry_state().error;
        int m = 1;
        core::Vec3<float> t{};
        symmetry::Sym_Code_From_Label(code, m, t);
        const bool unreadable = symmetry::Symmetry_Error();
        symmetry::symmetry_state().error = saved;
        if (unreadable || m < 1 || static_cast<std::size_t>(m) > group_.Operators.size()) {
            text = core::fixed("?" + std::string(core::trim(code)), 25);
        } else {
            const symmetry::Sym_Op& op = group_.Operators[static_cast<std::size_t>(m - 1)];
            for (std::size_t i = 0; i < 3; ++i) t[i] += op.Translation_Part[i];
            symmetry::Int_Sym_Op_To_Text(op.Rotation_Part, t, text);
        }
    }
    return core::fixed(": " + text, 25);
}

void Report::parameters() {
    if (count_ < 1) return;
    rows_.Param_Heading(" => Refinable Parameters: ");
    for (std::size_t i = 0; i < n_atoms_; ++i) {
        const crystal::Atom_Record& atom = atoms_.Atoms[i];
        for (int r : Table_Order) {
            const Slot_Code s = slot_of(atom, r);
            if (s.code > 0) rows_.Param_Row(slot_name(atom, r), s.code, s.multiplier);
        }
    }
}

void Report::relations() {
    const int c = refcode_module().Constraint_Count;
    if (c < 1) return;
    rows_.Relation_Heading(c);
    long long n = 0;
    for (int j = 1; j <= count_; ++j) {
        int sharing = 0;
        for (std::size_t i = 0; i < n_atoms_; ++i)
            for (int r : Relation_Order)
                if (slot_of(atoms_.Atoms[i], r).code == j) ++sharing;
        if (sharing < 2) continue;
        const std::string_view father = param_name(j);
        for (std::size_t i = 0; i < n_atoms_; ++i) {
            const crystal::Atom_Record& atom = atoms_.Atoms[i];
            for (int r : Relation_Order) {
                const Slot_Code s = slot_of(atom, r);
                if (s.code != j) continue;
                const std::string name(core::trim_right(slot_name(atom, r)));
                if (name != father) {
                    rows_.Relation_Row(++n, name, father, s.multiplier);
                } else if (r == Biso_Row || r == Occ_Row) {
                    break;  // the father's B or occupancy ends this atom's scan
                }
            }
        }
    }
}

void Report::distances() {
    const Refcode_Module& m = refcode_module();
    const int n = m.Distance_Restraint_Count;
    if (n < 1) return;
    header(" => Distance Restraints relations: ", n,
           "   N.Rest  Distance    Sigma    Atom1     Atom2: Symmetry_Op",
           " " + std::string(63, '='));
    static const core::Format f("(i7,tr3,f8.4,tr4,f6.3,t34,a,t43,a)");
    const int held = std::min(n, static_cast<int>(m.Distance_Restraints.size()));
    for (int k = 0; k < held; ++k) {
        const Distance_Restraint& d = m.Distance_Restraints[static_cast<std::size_t>(k)];
        const std::string a1 = atom_label(d.Atoms[0]);
        const std::string a2 = atom_with_operator(d.Atoms[1], d.Symm_Codes[0]);
        row(f, {static_cast<long long>(k + 1), double(d.Dobs), double(d.Sigma),
                std::string_view(a1), std::string_view(a2)});
    }
}

void Report::angles() {
    const Refcode_Module& m = refcode_module();
    const int n = m.Angle_Restraint_Count;
    if (n < 1) return;
    header(" => Angle Restraints relations: ", n,
           "   N.Rest   Atom1        Atom2: Symmetry_Op      Atom3: Symmetry_Op              Angle "
           "  Sigma",
           " " + std::string(94, '='));
    static const core::Format f("(i7,tr5,a,t22,a,t50,a,t75,f12.4,tr3,f7.4)");
    const int held = std::min(n, static_cast<int>(m.Angle_Restraints.size()));
    for (int k = 0; k < held; ++k) {
        const Angle_Restraint& a = m.Angle_Restraints[static_cast<std::size_t>(k)];
        // The first label goes out with all its 20 characters (the next
        // field covers part of them).
        const std::string a1 = atom_label(a.Atoms[0], false);
        const std::string a2 = atom_with_operator(a.Atoms[1], a.Symm_Codes[0]);
        const std::string a3 = atom_with_operator(a.Atoms[2], a.Symm_Codes[1]);
        row(f, {static_cast<long long>(k + 1), std::string_view(a1), std::string_view(a2),
                std::string_view(a3), double(a.Ang_obs), double(a.Sigma)});
    }
}

// Each field of a torsion row starts at its caption's column (k in 1-7,
// the labels at 13, 26, 50 and 74, the angle in 99-110 and the sigma in
// 112-118), or, when the text before it reaches that far, one blank after
// that text: nothing is overwritten, long labels push the rest right.
void Report::torsions() {
    const Refcode_Module& m = refcode_module();
    const int n = m.Torsion_Restraint_Count;
    if (n < 1) return;
    header(" => Torsion Angle Restraints relations: ", n,
           "   N.Rest   Atom1        Atom2: Symmetry_Op      Atom3: Symmetry_Op      Atom4: "
           "Symmetry_Op"
           "              Angle   Sigma",
           " " + std::string(118, '='));
    const auto place = [](std::string& out, std::size_t column, std::string_view text) {
        const std::size_t used = core::len_trim(out);
        const std::size_t start = std::max(column - 1, used == 0 ? 0 : used + 1);
        out.resize(start, ' ');
        out += text;
    };
    const int held = std::min(n, static_cast<int>(m.Torsion_Restraints.size()));
    for (int k = 0; k < held; ++k) {
        const Torsion_Restraint& t = m.Torsion_Restraints[static_cast<std::size_t>(k)];
        std::string out;
        place(out, 1, core::fmt_int(k + 1, 7));
        place(out, 13, atom_label(t.Atoms[0]));
        place(out, 26, atom_with_operator(t.Atoms[1], t.Symm_Codes[0]));
        place(out, 50, atom_with_operator(t.Atoms[2], t.Symm_Codes[1]));
        place(out, 74, atom_with_operator(t.Atoms[3], t.Symm_Codes[2]));
        place(out, 99, core::fmt_fixed(t.Ang_obs, 12, 4));
        place(out, 112, core::fmt_fixed(t.Sigma, 7, 4));
        line(out);
    }
}

}  // namespace

void Print_Refinable_Params(const crystal::Atom_List& atoms,
                            const symmetry::Space_Group_Data& group, std::optional<int> unit) {
    Report report(atoms, group, unit.value_or(core::Stdout_Unit));
    report.parameters();
    report.relations();
    report.distances();
    report.angles();
    report.torsions();
}

}  // namespace kestrel::coolsearch
