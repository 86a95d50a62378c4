// SPDX-License-Identifier: GPL-3.0-or-later
// Fix and vary of atom parameters: one group of a fix or vary line turned
// into changes of the atoms' codes and of the refinable-parameter list.
// Vary gives a parameter the next number and appends its entry (value,
// name, bounds, step, boundary condition, owner); coordinates and
// anisotropic parameters are numbered under the site symmetry of the atom.
// Fix removes a parameter from every atom that shares it and closes the gap.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "code_names.hpp"
#include "code_slots.hpp"
#include "code_words.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "refcodes.hpp"
#include "site_vary.hpp"

namespace kestrel::coolsearch {

namespace {

// Rows of Atom_Code_Names used by name below.
constexpr int Row_X = 1;     // X_, Y_, Z_ are rows 1-3
constexpr int Row_Biso = 4;  // B_
constexpr int Row_Occ = 5;   // Occ_
constexpr int Row_B11 = 6;   // B11_ ... B23_ are rows 6-11
constexpr int Row_Bns = 12;  // the six anisotropic parameters together

constexpr std::string_view Fix_Key = "fix";
constexpr std::string_view Vary_Key = "var";

// The slots of an atom in the order of For_Each_Atom_Slot: x, y, z, Biso,
// occupancy, beta11 ... beta23.
enum Slot : int { Slot_X = 0, Slot_Biso = 3, Slot_Occ = 4, Slot_B11 = 5 };

int& slot_code(crystal::Atom_Record& a, int slot) {
    if (slot < 3) return a.Coords_Code[static_cast<std::size_t>(slot)];
    if (slot == Slot_Biso) return a.Biso_Code;
    if (slot == Slot_Occ) return a.Occ_Code;
    return a.Aniso_Code[static_cast<std::size_t>(slot - Slot_B11)];
}

// Refuses a parameter the list has no room for, naming it.
void refuse_full_list(int row, const crystal::Atom_Record& atom) {
    Refuse_Full_RefParam_List(Code_Param_Name(Atom_Code_Names[static_cast<std::size_t>(row - 1)], atom.Label));
}

// Entry m (1-based) of the list for a parameter of atom number owner.
void fill_entry(int m, float value, int row, const crystal::Atom_Record& atom, const Code_Bounds& b, int owner) {
    RefParam_List& p = refcode_module().params;
    const auto k = static_cast<std::size_t>(m - 1);
    p.Param_Value[k] = value;
    p.Param_Name[k] = Code_Param_Name(Atom_Code_Names[static_cast<std::size_t>(row - 1)], atom.Label);
    p.Param_Bounds[k] = {b.low, b.high, b.step};
    p.Param_Condition[k] = b.condition;
    p.Param_Owner[k] = owner;
}

// ---- Fix ----

// Removes the parameters of the slots, in order; each code is read again
// from the atom, since an earlier removal may have lowered it. A code below
// 1 names no parameter and is left alone.
bool fix_slots(crystal::Atom_List& atoms, int a, std::initializer_list<int> slots) {
    for (int s : slots) {
        const int code = slot_code(atoms.Atoms[static_cast<std::size_t>(a - 1)], s);
        if (code < 1) continue;
        Delete_Atom_Code(code, atoms);
        if (Refcode_Error()) return false;
    }
    return true;
}

constexpr std::initializer_list<int> Coordinate_Slots{0, 1, 2};
constexpr std::initializer_list<int> Beta_Slots{5, 6, 7, 8, 9, 10};
constexpr std::initializer_list<int> All_Slots{0, 1, 2, Slot_Occ, Slot_Biso, 5, 6, 7, 8, 9, 10};

void fix_atom(int kind, int code, int a, crystal::Atom_List& atoms) {
    Refcode_Module& m = refcode_module();
    switch (kind) {
    case Option_None: break;
    case Option_Xyz: fix_slots(atoms, a, Coordinate_Slots); return;
    case Option_Occ: fix_slots(atoms, a, {Slot_Occ}); return;
    case Option_Biso: fix_slots(atoms, a, {Slot_Biso}); return;
    case Option_Bani: fix_slots(atoms, a, Beta_Slots); return;
    case Option_All: fix_slots(atoms, a, All_Slots); return;
    default:
        if (kind > Option_All) m.error.set("Incompatible information for this type of variable ");
        return;  // a negative kind selects nothing
    }
    // No option word: the code name chooses.
    if (code == 0) {
        m.error.set("Option not defined");
    } else if (code >= Row_X && code < Row_X + 3) {
        fix_slots(atoms, a, {code - Row_X});
    } else if (code == Row_Biso) {
        fix_slots(atoms, a, {Slot_Biso});
    } else if (code == Row_Occ) {
        fix_slots(atoms, a, {Slot_Occ});
    } else if (code >= Row_B11 && code < Row_B11 + 6) {
        fix_slots(atoms, a, {Slot_B11 + code - Row_B11});
    } else if (code == Row_Bns) {
        fix_slots(atoms, a, Beta_Slots);
    } else if (code > Row_Bns) {
        m.error.set("Option not defined for this type of variable ");
    }
}

// ---- Vary ----

struct Vary_Context {
    crystal::Atom_List& atoms;
    int a;  // 1-based atom number, the owner of the new entries
    const symmetry::Space_Group_Data& group;
    Code_Bounds bounds;
    crystal::Atom_Record& atom() { return atoms.Atoms[static_cast<std::size_t>(a - 1)]; }
};

// Occupancy or Biso: a new entry when the slot is not refined yet.
bool vary_scalar(Vary_Context& c, int row, float value, int& code, float& multiplier) {
    if (code != 0) return true;
    RefParam_List& p = refcode_module().params;
    if (p.RefParam_Count >= RefParam_Room()) {
        refuse_full_list(row, c.atom());
        return false;
    }
    const int m = ++p.RefParam_Count;
    code = m;
    multiplier = 1.0f;
    fill_entry(m, value, row, c.atom(), c.bounds, c.a);
    return true;
}

// Coordinate i under the site symmetry (Vary_Site_Coordinate).
bool vary_coordinate(Vary_Context& c, int i) {
    crystal::Atom_Record& atom = c.atom();
    const std::string name = Code_Param_Name(Atom_Code_Names[static_cast<std::size_t>(Row_X - 1 + i)], atom.Label);
    switch (Vary_Site_Coordinate(i, atom.Coords, c.group, atom.Coords_Code, atom.Coords_Multiplier, name)) {
    case Site_Vary::Refused: return false;
    case Site_Vary::New_Parameter:
        fill_entry(atom.Coords_Code[static_cast<std::size_t>(i)], atom.Coords[static_cast<std::size_t>(i)],
                   Row_X + i, atom, c.bounds, c.a);
        return true;
    default: return true;
    }
}

bool vary_coordinates(Vary_Context& c) {
    for (int i = 0; i < 3; ++i)
        if (!vary_coordinate(c, i)) return false;
    return true;
}

// The six anisotropic parameters under the site symmetry. Every multiplier
// enters as 1, so each beta not refined yet takes a number from the count
// m0; the numbers above m0 are then made dense again in the order 11, 22,
// 33, 12, 13, 23, a number shared by tied betas staying shared. The entry
// of a number takes the value and name of the beta that number was handed
// to (the one the others are tied to, with multiplier 1): in most sites
// that is the first beta holding it, but a beta may also be tied to a later
// one (beta13 = beta23 / 2 on a twofold axis along a of hexagonal axes).
bool vary_all_betas(Vary_Context& c) {
    crystal::Atom_Record& atom = c.atom();
    RefParam_List& p = refcode_module().params;
    const int m0 = p.RefParam_Count;
    const std::array<int, 6> codes_before = atom.Aniso_Code;
    const crystal::Tensor6 multipliers_before = atom.Aniso_Multiplier;
    const crystal::Tensor6 betas_before = atom.Aniso;

    // The beta each new number goes to: numbers follow the component order
    // of the betas not refined yet.
    std::array<int, 6> handed_to{};
    int handed = 0;
    for (std::size_t j = 0; j < 6; ++j) {
        atom.Aniso_Multiplier[j] = 1.0f;
        if (atom.Aniso_Code[j] < 1) handed_to[static_cast<std::size_t>(handed++)] = static_cast<int>(j);
    }
    Constrain_Site_Betas(atom.Coords, atom.Aniso, c.group, p.RefParam_Count, atom.Aniso_Code,
                         atom.Aniso_Multiplier);

    std::array<int, 6> renumbered{};  // new number of m0 + 1 + i
    std::array<int, 6> entry_of{};    // beta whose value and name entry m0 + 1 + i takes
    int m = m0;
    for (std::size_t j = 0; j < 6; ++j) {
        const int code = atom.Aniso_Code[j];
        if (code <= m0) continue;
        const int i = code - m0 - 1;
        if (i >= handed) {  // no number the call could have handed out
            atom.Aniso_Code[j] = 0;
            continue;
        }
        const auto ki = static_cast<std::size_t>(i);
        if (renumbered[ki] == 0) {
            renumbered[ki] = ++m;
            const int source = handed_to[ki];
            entry_of[static_cast<std::size_t>(m - m0 - 1)] =
                atom.Aniso_Code[static_cast<std::size_t>(source)] == code ? source : static_cast<int>(j);
        }
    }
    if (m > RefParam_Room()) {
        atom.Aniso_Code = codes_before;
        atom.Aniso_Multiplier = multipliers_before;
        atom.Aniso = betas_before;
        p.RefParam_Count = m0;
        refuse_full_list(Row_Bns, atom);
        return false;
    }
    for (std::size_t j = 0; j < 6; ++j) {
        const int code = atom.Aniso_Code[j];
        if (code > m0) atom.Aniso_Code[j] = renumbered[static_cast<std::size_t>(code - m0 - 1)];
    }
    p.RefParam_Count = m;
    for (int n = m0 + 1; n <= m; ++n) {
        const auto j = static_cast<std::size_t>(entry_of[static_cast<std::size_t>(n - m0 - 1)]);
        const float multiplier = atom.Aniso_Multiplier[j];
        const float value = std::fabs(multiplier) > 0.0f ? atom.Aniso[j] / multiplier : atom.Aniso[j];
        fill_entry(n, value, Row_B11 + static_cast<int>(j), atom, c.bounds, c.a);
    }
    return true;
}

// Beta j alone under the site symmetry: as a single coordinate, only this
// beta enters with a non-zero multiplier.
bool vary_one_beta(Vary_Context& c, int j) {
    crystal::Atom_Record& atom = c.atom();
    const auto k = static_cast<std::size_t>(j);
    if (atom.Aniso_Code[k] != 0) return true;
    RefParam_List& p = refcode_module().params;
    const std::array<int, 6> codes_before = atom.Aniso_Code;
    const crystal::Tensor6 multipliers_before = atom.Aniso_Multiplier;
    const crystal::Tensor6 betas_before = atom.Aniso;
    const int count_before = p.RefParam_Count;
    for (std::size_t i = 0; i < 6; ++i)
        if (i != k && atom.Aniso_Code[i] < 1) atom.Aniso_Multiplier[i] = 0.0f;
    atom.Aniso_Multiplier[k] = 1.0f;
    Constrain_Site_Betas(atom.Coords, atom.Aniso, c.group, p.RefParam_Count, atom.Aniso_Code,
                         atom.Aniso_Multiplier);
    if (p.RefParam_Count != atom.Aniso_Code[k]) {
        --p.RefParam_Count;
        return true;
    }
    if (p.RefParam_Count > RefParam_Room()) {
        atom.Aniso_Code = codes_before;
        atom.Aniso_Multiplier = multipliers_before;
        atom.Aniso = betas_before;
        p.RefParam_Count = count_before;
        refuse_full_list(Row_B11 + j, atom);
        return false;
    }
    fill_entry(p.RefParam_Count, atom.Aniso[k], Row_B11 + j, atom, c.bounds, c.a);
    return true;
}

void vary_atom(int kind, int code, Vary_Context& c) {
    Refcode_Module& m = refcode_module();
    crystal::Atom_Record& atom = c.atom();
    const auto occupancy = [&] { return vary_scalar(c, Row_Occ, atom.Occ, atom.Occ_Code, atom.Occ_Multiplier); };
    const auto biso = [&] { return vary_scalar(c, Row_Biso, atom.Biso, atom.Biso_Code, atom.Biso_Multiplier); };
    switch (kind) {
    case Option_None: break;
    case Option_Xyz: vary_coordinates(c); return;
    case Option_Occ: occupancy(); return;
    case Option_Biso: biso(); return;
    case Option_Bani: vary_all_betas(c); return;
    case Option_All:
        if (vary_coordinates(c) && occupancy() && biso()) vary_all_betas(c);
        return;
    default:
        if (kind > Option_All) m.error.set("Option Not defined by this type of variables");
        return;  // a negative kind selects nothing
    }
    if (code == 0) {
        m.error.set("Option not defined");
    } else if (code >= Row_X && code < Row_X + 3) {
        vary_coordinate(c, code - Row_X);
    } else if (code == Row_Biso) {
        biso();
    } else if (code == Row_Occ) {
        occupancy();
    } else if (code >= Row_B11 && code < Row_B11 + 6) {
        vary_one_beta(c, code - Row_B11);
    } else if (code == Row_Bns) {
        vary_all_betas(c);
    } else if (code > Row_Bns) {
        m.error.set("Option Not defined by this type of variables");
    }
}

}  // namespace

void Fix_Vary_Atom_Param(int kind, std::string_view directive, int atom, int code, float low, float high,
                         float step, int condition, crystal::Atom_List& atoms,
                         const symmetry::Space_Group_Data& group) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    // An atom outside the list is refused like one below 1: there is no
    // record to change.
    if (atom < 1 || static_cast<std::size_t>(atom) > Atoms_Held(atoms)) {
        m.error.set("Number of atom no defined");
        return;
    }
    if (core::equal_padded(directive, Fix_Key)) {
        fix_atom(kind, code, atom, atoms);
    } else if (core::equal_padded(directive, Vary_Key)) {
        Vary_Context c{atoms, atom, group, {low, high, step, condition}};
        vary_atom(kind, code, c);
    }
}

void Read_Atom_Fix_Vary(int kind, std::string_view directive, std::string_view text, crystal::Atom_List& atoms,
                        const symmetry::Space_Group_Data& group) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    Code_Text words;
    if (!Read_Code_Text(text, words)) return;
    const int count = static_cast<int>(Atoms_Held(atoms));

    // No names: the bounds (none for an empty text) apply to every atom.
    // The first failure ends the loop: every atom fails alike (a kind or a
    // missing code name), except when the list runs out of room, and that
    // failure must stay reported rather than be cleared by the next atom.
    if (words.kind != Code_Text::Kind::names) {
        const Code_Bounds& b = words.bounds;
        for (int i = 1; i <= count; ++i) {
            Fix_Vary_Atom_Param(kind, directive, i, 0, b.low, b.high, b.step, b.condition, atoms, group);
            if (Refcode_Error()) return;
        }
        return;
    }

    const std::string trimmed(core::trim(text));
    for (const Code_Name_Entry& entry : words.names) {
        const std::string_view name = entry.name;
        int code = 0;
        std::string_view label = name.substr(0, std::min(name.size(), Code_Label_Width));
        if (name.find('_') != std::string_view::npos) {
            code = Find_Code_Name_Index(name, Atom_Code_Names);
            if (code == 0) {
                m.error.set("Code-name not found for " + std::string(name));
                return;
            }
            label = Code_Name_Label(name);
        }
        int atom = 0;
        for (int i = 1; i <= count && atom == 0; ++i)
            if (Code_Label_Matches(label, atoms.Atoms[static_cast<std::size_t>(i - 1)].Label)) atom = i;
        if (atom == 0) {
            m.error.set(" Atom label not found for " + trimmed);
            return;
        }
        const Code_Bounds& b = entry.bounds;
        Fix_Vary_Atom_Param(kind, directive, atom, code, b.low, b.high, b.step, b.condition, atoms, group);
        if (Refcode_Error()) return;
    }
}

}  // namespace kestrel::coolsearch
