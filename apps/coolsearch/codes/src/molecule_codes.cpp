// SPDX-License-Identifier: GPL-3.0-or-later
// The code lines of one molecule: fix and vary lines cut into option groups,
// each group's names, atom labels and numbers turned into fix or vary
// requests on the molecule's atoms (coordinates, B, occupancy) or on the
// molecule as a whole (centre, orientation), and equal lines. Vary gives a
// slot that is not refined yet the next parameter number, multiplier 1, and
// appends its entry; fix removes a slot's parameter from the whole molecule
// and closes the gap in the numbering.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "code_names.hpp"
#include "code_slots.hpp"
#include "code_words.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"  // Cut_First_Word
#include "code_line_text.hpp"
#include "refcodes.hpp"
#include "site_vary.hpp"

namespace kestrel::coolsearch {

namespace {

using crystal::Molecule;

// Rows of Atom_Code_Names (1-based).
constexpr int Row_X = 1;  // X_, Y_, Z_: rows 1-3
constexpr int Row_Biso = 4;
constexpr int Row_Occ = 5;
constexpr int Row_Bns = 12;
constexpr int Row_Xc = 13;     // Xc_, Yc_, Zc_: rows 13-15
constexpr int Row_Theta = 16;  // Theta_, Phi_, Chi_: rows 16-18
constexpr int Row_Last = 21;

constexpr const char* Option_Not_Defined = "Option not defined";

std::string_view cell(int row) { return Atom_Code_Names[static_cast<std::size_t>(row - 1)]; }

// Whether a request reaches slots of the atom (as against the molecule's
// own slots only).
bool touches_atom(int option, int index) {
    switch (option) {
    case Option_Xyz:
    case Option_Occ:
    case Option_Biso:
    case Option_All: return true;
    case Option_None: return index >= Row_X && index <= Row_Occ;
    default: return false;
    }
}

// Whether a request has no slot to act on and is refused.
bool not_defined(int option, int index) {
    if (option == Option_Bani) return true;
    return option == Option_None && (index == 0 || (index > Row_Occ && index <= Row_Bns));
}

class Molecule_Request {
  public:
    Molecule_Request(Molecule& mol, const symmetry::Space_Group_Data& group, int atom, Code_Bounds bounds)
        : mol_(mol), group_(group), atom_(atom), j_(static_cast<std::size_t>(std::max(atom, 1) - 1)),
          bounds_(bounds) {}

    // ---- fix: each code read just before its removal ----
    bool fix_code(const int& code) {
        if (code != 0) Fix_Molecule_RefParam(code, mol_);
        return true;
    }
    bool fix_coordinate(int i) { return fix_code(mol_.Coords_Pars[j_][static_cast<std::size_t>(i)]); }
    bool fix_occ() { return fix_code(mol_.Occ_Pars[j_]); }
    bool fix_biso() { return fix_code(mol_.Biso_Pars[j_]); }
    bool fix_centre(int i) { return fix_code(mol_.Centre_Pars[static_cast<std::size_t>(i)]); }
    bool fix_angle(int i) { return fix_code(mol_.Angles_Pars[static_cast<std::size_t>(i)]); }

    // ---- vary ----
    bool vary_coordinate(int i) {
        const auto k = static_cast<std::size_t>(i);
        std::array<int, 3>& codes = mol_.Coords_Pars[j_];
        core::Vec3<float>& mults = mol_.Coords_Codes[j_];
        const core::Vec3<float>& x = mol_.Coords[j_];
        const std::string name = Code_Param_Name(cell(Row_X + i), mol_.Labels[j_]);
        if (!fractional()) return slot(x[k], codes[k], mults[k], name, bounds_.condition, atom_);
        switch (Vary_Site_Coordinate(i, x, group_, codes, mults, name)) {
        case Site_Vary::Refused: return false;
        case Site_Vary::New_Parameter: fill(codes[k], x[k], name, bounds_.condition, atom_); return true;
        default: return true;
        }
    }
    bool vary_occ() {
        return slot(mol_.Occ[j_], mol_.Occ_Pars[j_], mol_.Occ_Codes[j_],
                    Code_Param_Name(cell(Row_Occ), mol_.Labels[j_]), bounds_.condition, atom_);
    }
    bool vary_biso() {
        return slot(mol_.Biso[j_], mol_.Biso_Pars[j_], mol_.Biso_Codes[j_],
                    Code_Param_Name(cell(Row_Biso), mol_.Labels[j_]), bounds_.condition, atom_);
    }
    // suffix: "Mol" or "entre_Mol".
    bool vary_centre(int i, std::string_view suffix) {
        const auto k = static_cast<std::size_t>(i);
        return slot(mol_.Centre[k], mol_.Centre_Pars[k], mol_.Centre_Codes[k],
                    Code_Param_Name(cell(Row_Xc + i), suffix), bounds_.condition, 0);
    }
    // suffix: "Mol" or "Orient_Mol"; condition: the request's, or 0.
    bool vary_angle(int i, std::string_view suffix, int condition) {
        const auto k = static_cast<std::size_t>(i);
        return slot(mol_.Angles[k], mol_.Angles_Pars[k], mol_.Angles_Codes[k],
                    Code_Param_Name(cell(Row_Theta + i), suffix), condition, 0);
    }
    int condition() const { return bounds_.condition; }

  private:
    // Site symmetry applies to positions in the crystal, which only the
    // fractional kind holds; the other kinds are the molecule's internal
    // coordinates.
    bool fractional() const { return mol_.Coordinates_Type == "F"; }

    void fill(int n, float value, const std::string& name, int condition, int owner) const {
        RefParam_List& p = refcode_module().params;
        const auto e = static_cast<std::size_t>(n - 1);
        p.Param_Value[e] = value;
        p.Param_Name[e] = core::fixed(name, Param_Name_Length);
        p.Param_Bounds[e] = {bounds_.low, bounds_.high, bounds_.step};
        p.Param_Condition[e] = condition;
        p.Param_Owner[e] = owner;
    }

    // A slot of its own: a new parameter when not refined yet.
    bool slot(float value, int& code, float& multiplier, const std::string& name, int condition, int owner) {
        if (code != 0) return true;
        int& count = refcode_module().params.RefParam_Count;
        if (count >= RefParam_Room()) {
            Refuse_Full_RefParam_List(name);
            return false;
        }
        fill(++count, value, name, condition, owner);
        code = count;
        multiplier = 1.0f;
        return true;
    }

    Molecule& mol_;
    const symmetry::Space_Group_Data& group_;
    int atom_;
    std::size_t j_;
    Code_Bounds bounds_;
};

void fix_request(int option, int index, Molecule_Request& r) {
    const auto coordinates = [&] { return r.fix_coordinate(0) && r.fix_coordinate(1) && r.fix_coordinate(2); };
    const auto centre = [&] { return r.fix_centre(0) && r.fix_centre(1) && r.fix_centre(2); };
    const auto angles = [&] { return r.fix_angle(0) && r.fix_angle(1) && r.fix_angle(2); };
    switch (option) {
    case Option_Xyz: coordinates(); return;
    case Option_Occ: r.fix_occ(); return;
    case Option_Biso: r.fix_biso(); return;
    case Option_All: coordinates() && r.fix_occ() && r.fix_biso() && centre() && angles(); return;
    case Option_Cent: centre(); return;
    case Option_Orie: angles(); return;
    case Option_None:
        if (index >= Row_X && index < Row_X + 3) r.fix_coordinate(index - Row_X);
        else if (index == Row_Biso) r.fix_biso();
        else if (index == Row_Occ) r.fix_occ();
        else if (index >= Row_Xc && index < Row_Theta) r.fix_centre(index - Row_Xc);
        else if (index >= Row_Theta && index < Row_Theta + 3) r.fix_angle(index - Row_Theta);
        return;
    default: return;  // ther, and options outside the table: nothing
    }
}

void vary_request(int option, int index, Molecule_Request& r) {
    const auto coordinates = [&] { return r.vary_coordinate(0) && r.vary_coordinate(1) && r.vary_coordinate(2); };
    const auto centre = [&](std::string_view suffix) {
        return r.vary_centre(0, suffix) && r.vary_centre(1, suffix) && r.vary_centre(2, suffix);
    };
    const auto angles = [&](std::string_view suffix, int condition) {
        return r.vary_angle(0, suffix, condition) && r.vary_angle(1, suffix, condition) &&
               r.vary_angle(2, suffix, condition);
    };
    switch (option) {
    case Option_Xyz: coordinates(); return;
    case Option_Occ: r.vary_occ(); return;
    case Option_Biso: r.vary_biso(); return;
    case Option_All:
        coordinates() && r.vary_occ() && r.vary_biso() && centre("entre_Mol") && angles("Orient_Mol", 0);
        return;
    case Option_Cent: centre("Mol"); return;
    case Option_Orie: angles("Mol", r.condition()); return;
    case Option_None:
        if (index >= Row_X && index < Row_X + 3) r.vary_coordinate(index - Row_X);
        else if (index == Row_Biso) r.vary_biso();
        else if (index == Row_Occ) r.vary_occ();
        else if (index >= Row_Xc && index < Row_Theta) r.vary_centre(index - Row_Xc, "Mol");
        else if (index >= Row_Theta && index < Row_Theta + 3) r.vary_angle(index - Row_Theta, "Mol", 0);
        return;
    default: return;
    }
}

// Every atom of the molecule with the same request. Each call clears the
// error state; the first failure is the one reported at the end, so that a
// later atom's success cannot hide it.
void apply_to_every_atom(int option, std::string_view mode, const Code_Bounds& b, Molecule& mol,
                         const symmetry::Space_Group_Data& group) {
    Refcode_Module& m = refcode_module();
    std::string failure;
    const int n = static_cast<int>(Molecule_Atoms_Held(mol));
    for (int k = 1; k <= n; ++k) {
        Apply_Molecule_Code(option, mode, k, 0, b.low, b.high, b.step, b.condition, mol, group);
        if (m.error.flag && failure.empty()) failure = m.error.message;
    }
    if (!failure.empty()) m.error.set(failure);
}

}  // namespace

void Apply_Molecule_Code(int option, std::string_view mode, int atom, int index, float low, float high, float step,
                         int condition, Molecule& molecule, const symmetry::Space_Group_Data& group) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    // An atom beyond the molecule has no slots to change; for a request on
    // the molecule's own slots the atom plays no part.
    if (atom < 1 || (touches_atom(option, index) &&
                     static_cast<std::size_t>(atom) > Molecule_Atoms_Held(molecule))) {
        m.error.set("Number of atom no defined");
        return;
    }
    const std::string_view key = core::trim_right(mode.substr(0, std::min<std::size_t>(3, mode.size())));
    const bool fix = key == "fix";
    if (!fix && key != "var") return;
    if (option < Option_None || option > Option_Ther || index < 0 || index > Row_Last) return;
    if (not_defined(option, index)) {
        m.error.set(Option_Not_Defined);
        return;
    }
    Molecule_Request r(molecule, group, atom, {low, high, step, condition});
    if (fix) {
        fix_request(option, index, r);
    } else {
        vary_request(option, index, r);
    }
}

void Read_Molecule_Segment(int option, std::string_view mode, std::string_view group_text, Molecule& molecule,
                           const symmetry::Space_Group_Data& group) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    Code_Text words;
    if (!Read_Code_Text(group_text, words)) return;
    // A blank group, or numbers alone: the same request for every atom.
    if (words.kind != Code_Text::Kind::names) {
        apply_to_every_atom(option, mode, words.bounds, molecule, group);
        return;
    }
    const std::size_t n = Molecule_Atoms_Held(molecule);
    for (const Code_Name_Entry& entry : words.names) {
        const std::string_view name = entry.name;
        int index = 0;
        std::string_view label = name.substr(0, std::min(name.size(), Code_Label_Width));
        if (name.find('_') != std::string_view::npos) {
            index = Find_Code_Name_Index(name, Atom_Code_Names);
            if (index == 0) {
                m.error.set("Code-name not found for " + std::string(name));
                return;
            }
            label = Code_Name_Label(name);
        }
        // Every name must name an atom of the molecule, also the molecule's
        // own code names (Xc_ with any label of the molecule is the centre).
        int atom = 0;
        for (std::size_t j = 0; j < n && atom == 0; ++j)
            if (Code_Label_Matches(label, molecule.Labels[j])) atom = static_cast<int>(j) + 1;
        if (atom == 0) {
            m.error.set(" Atom label not found for " + std::string(core::trim(group_text)));
            return;
        }
        const Code_Bounds& b = entry.bounds;
        Apply_Molecule_Code(option, mode, atom, index, b.low, b.high, b.step, b.condition, molecule, group);
        if (m.error.flag) return;
    }
}

void Read_Molecule_Code_Lines(const core::File_Line_List& lines, int first, int last, Molecule& molecule,
                              const symmetry::Space_Group_Data& group) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    if (last < first) return;

    // A failing equal line does not end the reading; its failure stays
    // reported at the end even when later groups (which clear the error
    // state as they start) succeed, unless a later failure replaces it.
    std::string line_failure;
    const auto report_line_failure = [&] {
        if (!line_failure.empty() && !m.error.flag) m.error.set(line_failure);
    };

    const auto [from, to] = Code_Line_Range(lines, first, last);
    std::array<std::string, Max_Option_Groups> groups;
    for (int i = from; i <= to; ++i) {
        std::string line;
        if (!Code_Line_Text(lines.Lines[static_cast<std::size_t>(i - 1)], line)) continue;
        const std::string key = Lower_Key(line);
        if (key == "fix " || key == "fixe" || key == "vary") {
            const std::string_view mode = key == "vary" ? "var" : "fix";
            core::Cut_First_Word(line);
            groups.fill(std::string(Code_Line_Length, ' '));
            int count = 0;
            m.error.clear();
            Split_Code_Options(line, count, groups);
            if (m.error.flag) return;  // more groups than a line may hold
            for (int g = 0; g < count; ++g) {
                std::string& text = groups[static_cast<std::size_t>(g)];
                const int option = Option_Kind_Of_Group(text);
                if (option == Option_Bani) {
                    report_line_failure();
                    return;
                }
                if (option != Option_None) core::Cut_First_Word(text);
                Read_Molecule_Segment(option, mode, text, molecule, group);
                if (m.error.flag) return;
            }
        } else if (key == "equa") {
            core::Cut_First_Word(line);
            Read_Molecule_Equal_Line(line, molecule);
            if (m.error.flag) {
                line_failure = m.error.message;
                m.error.clear();
            }
        }
        // Restraint lines and every other line: nothing.
    }
    report_line_failure();
}

}  // namespace kestrel::coolsearch
