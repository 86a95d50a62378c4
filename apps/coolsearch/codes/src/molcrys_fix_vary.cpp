// SPDX-License-Identifier: GPL-3.0-or-later
// Fix and vary of the parameters of a molecular crystal: the coordinates,
// occupancy and Biso of every atom (free or in a molecule), the anisotropic
// parameters of free atoms, and the centre and orientation of molecules.
//
// The atoms are numbered in one sequence (the global atom number): the free
// atoms 1..F, then the atoms of molecule 1, of molecule 2, and so on. The
// selector of a line names the objects it addresses: -1 the free atoms, 0 all
// molecules, k > 0 molecule k (below -1: none).
//
// Vary gives a parameter the next number, multiplier 1, and appends its
// entry; a parameter already refined is left alone. Coordinates and
// anisotropic parameters are freed under the site symmetry of the atom's
// position, one component at a time: the special-position routines hand
// numbers to every unrefined component with a non-zero multiplier, so the
// other unrefined components of the atom enter with multiplier 0 and at most
// the component freed receives a number. Whether that number stays (the
// component became a parameter of its own) or is taken back (fixed by
// symmetry or tied to another component) is then read from its code. An
// entry beyond the room of the parameter list is refused with the module's
// error and nothing of that component is changed. Fix removes each selected
// code from the whole crystal, renumbering the higher ones.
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
#include "kestrel/core/format.hpp"
#include "refcodes.hpp"
#include "site_vary.hpp"

namespace kestrel::coolsearch {

namespace {

using crystal::Atom_Record;
using crystal::Molecular_Crystal;
using crystal::Molecule;

constexpr const char* Option_Not_Defined = "Option Not defined";

// Code-name rows (1-based) of the parameters handled here.
constexpr int Row_Biso = 4;
constexpr int Row_Occ = 5;
constexpr int Row_Aniso_First = 6;  // B11_ .. B23_ are rows 6..11
constexpr int Row_Aniso_All = 12;
constexpr int Row_Centre_First = 13;  // Xc_, Yc_, Zc_
constexpr int Row_Angle_First = 16;   // Theta_, Phi_, Chi_

std::string_view code_cell(int row) { return Atom_Code_Names[static_cast<std::size_t>(row - 1)]; }

int free_atom_count(const Molecular_Crystal& c) { return std::max(c.N_Free, 0); }
std::size_t free_atoms_held(const Molecular_Crystal& c) {
    return std::min(static_cast<std::size_t>(free_atom_count(c)), c.Atoms.size());
}
std::size_t molecules_held(const Molecular_Crystal& c) {
    return std::min(static_cast<std::size_t>(std::max(c.N_Mol, 0)), c.Mols.size());
}

// The molecule number as names carry it: an integer in two characters,
// left-adjusted ("**" from 100 on).
std::string molecule_number_text(std::size_t k) {
    return std::string(core::trim(core::fmt_int(static_cast<long long>(k), 2)));
}

// The global number of atom j (0-based) of molecule k (0-based).
int global_atom_number(const Molecular_Crystal& c, std::size_t k, std::size_t j) {
    long long n = free_atom_count(c);
    for (std::size_t m = 0; m < k; ++m) n += std::max(c.Mols[m].N_Atoms, 0);
    return static_cast<int>(n + static_cast<long long>(j) + 1);
}

// The atom a global number reaches: a free atom, or atom pos of molecule
// mol; neither when the number lies beyond the atoms held.
struct Atom_Target {
    Atom_Record* free = nullptr;
    Molecule* mol = nullptr;
    std::size_t pos = 0;
    explicit operator bool() const { return free != nullptr || mol != nullptr; }
};

Atom_Target reach_atom(Molecular_Crystal& c, int number) {
    Atom_Target t;
    const int f = free_atom_count(c);
    if (number <= f) {
        if (static_cast<std::size_t>(number) <= free_atoms_held(c))
            t.free = &c.Atoms[static_cast<std::size_t>(number - 1)];
        return t;
    }
    long long rest = number - f;
    const std::size_t nm = molecules_held(c);
    for (std::size_t k = 0; k < nm; ++k) {
        Molecule& mol = c.Mols[k];
        const long long n = std::max(mol.N_Atoms, 0);
        if (rest <= n) {
            if (static_cast<std::size_t>(rest) <= Molecule_Atoms_Held(mol)) {
                t.mol = &mol;
                t.pos = static_cast<std::size_t>(rest - 1);
            }
            return t;
        }
        rest -= n;
    }
    return t;
}

// The global numbers of the atoms a selector addresses, in order.
std::vector<int> selected_atoms(const Molecular_Crystal& c, int selector) {
    std::vector<int> numbers;
    if (selector == -1) {
        for (std::size_t i = 0; i < free_atoms_held(c); ++i) numbers.push_back(static_cast<int>(i) + 1);
        return numbers;
    }
    const std::size_t nm = molecules_held(c);
    auto molecule = [&](std::size_t k) {
        const std::size_t n = Molecule_Atoms_Held(c.Mols[k]);
        for (std::size_t j = 0; j < n; ++j) numbers.push_back(global_atom_number(c, k, j));
    };
    if (selector == 0) {
        for (std::size_t k = 0; k < nm; ++k) molecule(k);
    } else if (selector > 0 && static_cast<std::size_t>(selector) <= nm) {
        molecule(static_cast<std::size_t>(selector - 1));
    }
    return numbers;
}

// The global number of the atom of the selection whose label matches, or 0.
// With all molecules, the last molecule that holds the label wins.
int find_label(const Molecular_Crystal& c, int selector, std::string_view label_part) {
    if (selector == -1) {
        for (std::size_t i = 0; i < free_atoms_held(c); ++i)
            if (Code_Label_Matches(label_part, c.Atoms[i].Label)) return static_cast<int>(i) + 1;
        return 0;
    }
    auto in_molecule = [&](std::size_t k) {
        const Molecule& mol = c.Mols[k];
        const std::size_t n = Molecule_Atoms_Held(mol);
        for (std::size_t j = 0; j < n; ++j)
            if (Code_Label_Matches(label_part, mol.Labels[j])) return global_atom_number(c, k, j);
        return 0;
    };
    const std::size_t nm = molecules_held(c);
    if (selector == 0) {
        int found = 0;
        for (std::size_t k = 0; k < nm; ++k)
            if (const int n = in_molecule(k)) found = n;
        return found;
    }
    if (selector > 0 && static_cast<std::size_t>(selector) <= nm) return in_molecule(static_cast<std::size_t>(selector - 1));
    return 0;
}

// One call of Fix_Vary_Molcrys_Param: the atom reached, the molecules of the
// selector and the bounds of new entries. Every step returns false once the
// module's error is set.
class Molcrys_Step {
public:
    Molcrys_Step(Molecular_Crystal& c, int atom_number, Atom_Target target, bool fix, float low, float high,
                 float step, int condition)
        : c_(c), number_(atom_number), t_(target), fix_(fix), low_(low), high_(high), step_(step),
          condition_(condition) {}

    bool coordinate(int i) {
        if (t_.free) return fix_ ? fix_slot(t_.free->Coords_Code[i]) : vary_coordinate(i, *t_.free);
        Molecule& mol = *t_.mol;
        if (fix_) return fix_slot(mol.Coords_Pars[t_.pos][i]);
        return vary_coordinate(i, mol.Coords[t_.pos], mol.Coords_Pars[t_.pos], mol.Coords_Codes[t_.pos],
                               mol.Labels[t_.pos]);
    }
    bool coordinates() { return coordinate(0) && coordinate(1) && coordinate(2); }

    bool occupancy() {
        if (t_.free) return slot(t_.free->Occ, t_.free->Occ_Code, t_.free->Occ_Multiplier, atom_name(Row_Occ), number_);
        Molecule& mol = *t_.mol;
        return slot(mol.Occ[t_.pos], mol.Occ_Pars[t_.pos], mol.Occ_Codes[t_.pos], atom_name(Row_Occ), number_);
    }
    bool biso() {
        if (t_.free)
            return slot(t_.free->Biso, t_.free->Biso_Code, t_.free->Biso_Multiplier, atom_name(Row_Biso), number_);
        Molecule& mol = *t_.mol;
        return slot(mol.Biso[t_.pos], mol.Biso_Pars[t_.pos], mol.Biso_Codes[t_.pos], atom_name(Row_Biso), number_);
    }

    // Anisotropic parameter j (0-based) of a free atom; the caller has
    // checked that the atom is free.
    bool aniso(int j) { return fix_ ? fix_slot(t_.free->Aniso_Code[j]) : vary_aniso(j); }
    bool anisos() {
        for (int j = 0; j < 6; ++j)
            if (!aniso(j)) return false;
        return true;
    }

    // Centre coordinate or orientation angle i (0-based) of molecule k
    // (0-based); with_prefix chooses the names "...entre_Mol" over "...Mol".
    bool centre(std::size_t k, int i, bool with_prefix) {
        Molecule& mol = c_.Mols[k];
        const std::string suffix = (with_prefix ? "entre_Mol" : "Mol") + molecule_number_text(k + 1);
        return slot(mol.Centre[i], mol.Centre_Pars[i], mol.Centre_Codes[i],
                    Code_Param_Name(code_cell(Row_Centre_First + i), suffix), -static_cast<int>(k + 1));
    }
    bool angle(std::size_t k, int i) {
        Molecule& mol = c_.Mols[k];
        return slot(mol.Angles[i], mol.Angles_Pars[i], mol.Angles_Codes[i],
                    Code_Param_Name(code_cell(Row_Angle_First + i), "Orient_Mol" + molecule_number_text(k + 1)),
                    -static_cast<int>(k + 1));
    }

private:
    std::string atom_name(int row) const {
        return Code_Param_Name(code_cell(row), t_.free ? std::string_view(t_.free->Label)
                                                      : std::string_view(t_.mol->Labels[t_.pos]));
    }

    bool fix_slot(const int& code) {
        // Read afresh: an earlier removal of this call may have lowered it.
        if (code != 0) Delete_Molcrys_Code(code, c_);
        return !Refcode_Error();
    }

    // Whether the list has room for one more entry; the module's error,
    // naming the parameter, otherwise.
    static bool room(const std::string& name) {
        if (refcode_module().params.RefParam_Count < RefParam_Room()) return true;
        Refuse_Full_RefParam_List(name);
        return false;
    }

    // Fills entry n (1-based) of the list.
    void fill(int n, float value, const std::string& name, int owner) const {
        RefParam_List& p = refcode_module().params;
        const auto e = static_cast<std::size_t>(n - 1);
        p.Param_Value[e] = value;
        p.Param_Name[e] = core::fixed(name, Param_Name_Length);
        p.Param_Bounds[e] = {low_, high_, step_};
        p.Param_Condition[e] = condition_;
        p.Param_Owner[e] = owner;
    }

    // A parameter of its own (no site symmetry): fix, or vary when unrefined.
    bool slot(float value, int& code, float& multiplier, const std::string& name, int owner) {
        if (fix_) return fix_slot(code);
        if (code != 0) return true;
        if (!room(name)) return false;
        int& count = refcode_module().params.RefParam_Count;
        fill(++count, value, name, owner);
        multiplier = 1.0f;
        code = count;
        return true;
    }

    // The outcome of a special-position call for component i: a new
    // parameter when the count ends at its code (then it needs room), else
    // the number handed out is taken back. False when refused; the caller
    // then keeps the record unchanged.
    bool settle(int count, int code, float value, const std::string& name) {
        int& list_count = refcode_module().params.RefParam_Count;
        if (count == code) {
            if (!room(name)) return false;
            fill(count, value, name, number_);
            list_count = count;
        } else {
            list_count = count - 1;
        }
        return true;
    }

    bool vary_coordinate(int i, core::Vec3<float>& coords, std::array<int, 3>& codes, core::Vec3<float>& mults,
                         std::string_view label) {
        const std::string name = Code_Param_Name(code_cell(1 + i), label);
        switch (Vary_Site_Coordinate(i, coords, c_.SpG, codes, mults, name)) {
        case Site_Vary::Refused: return false;
        case Site_Vary::New_Parameter: fill(codes[i], coords[i], name, number_); return true;
        default: return true;
        }
    }
    bool vary_coordinate(int i, Atom_Record& a) {
        return vary_coordinate(i, a.Coords, a.Coords_Code, a.Coords_Multiplier, a.Label);
    }

    bool vary_aniso(int j) {
        Atom_Record& a = *t_.free;
        if (a.Aniso_Code[j] != 0) return true;
        std::array<int, 6> new_codes = a.Aniso_Code;
        crystal::Tensor6 new_mults = a.Aniso_Multiplier;
        crystal::Tensor6 new_betas = a.Aniso;
        for (int k = 0; k < 6; ++k)
            if (k != j && new_codes[k] < 1) new_mults[k] = 0.0f;
        new_mults[j] = 1.0f;
        int count = refcode_module().params.RefParam_Count;
        const int before = count;
        Constrain_Site_Betas(a.Coords, new_betas, c_.SpG, count, new_codes, new_mults);
        if (count == before) return true;  // no number handed out: nothing to settle
        if (!settle(count, new_codes[j], new_betas[j], Code_Param_Name(code_cell(Row_Aniso_First + j), a.Label)))
            return false;
        a.Aniso_Code = new_codes;
        a.Aniso_Multiplier = new_mults;
        a.Aniso = new_betas;
        return true;
    }

    Molecular_Crystal& c_;
    int number_;
    Atom_Target t_;
    bool fix_;
    float low_, high_, step_;
    int condition_;
};

}  // namespace

void Fix_Vary_Molcrys_Param(int kind, std::string_view key, int atom, int row, float low, float high, float step,
                            int condition, Molecular_Crystal& crystal, int selector) {
    Clear_Refcode_Error();
    Refcode_Module& m = refcode_module();
    if (atom < 1) {
        m.error.set("Number of atom no defined");
        return;
    }
    const std::string_view k = core::trim_right(key);
    const bool fix = k == "fix";
    if (!fix && k != "var") return;
    const Atom_Target target = reach_atom(crystal, atom);
    if (!target) return;  // beyond the last atom: nothing to change
    const bool free = target.free != nullptr;

    // The molecules of the selector, in increasing order.
    std::vector<std::size_t> mols;
    const std::size_t nm = molecules_held(crystal);
    if (selector == 0) {
        for (std::size_t i = 0; i < nm; ++i) mols.push_back(i);
    } else if (selector > 0 && static_cast<std::size_t>(selector) <= nm) {
        mols.push_back(static_cast<std::size_t>(selector - 1));
    }
    auto not_defined = [&] { m.error.set(Option_Not_Defined); };

    Molcrys_Step s(crystal, atom, target, fix, low, high, step, condition);
    switch (kind) {
    case Option_None:
        if (row == 0) {
            not_defined();
        } else if (row >= 1 && row <= 3) {
            s.coordinate(row - 1);
        } else if (row == Row_Biso) {
            s.biso();
        } else if (row == Row_Occ) {
            s.occupancy();
        } else if (row >= Row_Aniso_First && row <= Row_Aniso_All) {
            if (!free) return not_defined();
            if (row == Row_Aniso_All) s.anisos();
            else s.aniso(row - Row_Aniso_First);
        } else if (row >= Row_Centre_First && row < Row_Angle_First) {
            if (selector == -1) return not_defined();
            for (std::size_t mol : mols)
                if (!s.centre(mol, row - Row_Centre_First, selector != 0)) return;
        } else if (row >= Row_Angle_First && row < Row_Angle_First + 3) {
            if (selector == -1) return not_defined();
            for (std::size_t mol : mols)
                if (!s.angle(mol, row - Row_Angle_First)) return;
        }
        // Rows 19-21 (the vibration tensors) and rows outside the table:
        // nothing.
        return;
    case Option_Xyz: s.coordinates(); return;
    case Option_Occ: s.occupancy(); return;
    case Option_Biso: s.biso(); return;
    case Option_Bani:
        if (!free) return not_defined();
        s.anisos();
        return;
    case Option_All: {
        if (!s.coordinates() || !s.occupancy() || !s.biso()) return;
        if (free && !s.anisos()) return;
        if (selector == -1) return not_defined();
        auto centre = [&](std::size_t mol) { return s.centre(mol, 0, true) && s.centre(mol, 1, true) && s.centre(mol, 2, true); };
        auto angles = [&](std::size_t mol) { return s.angle(mol, 0) && s.angle(mol, 1) && s.angle(mol, 2); };
        if (fix) {
            for (std::size_t mol : mols)
                if (!centre(mol) || !angles(mol)) return;
        } else {
            // Every centre first, then every orientation.
            for (std::size_t mol : mols)
                if (!centre(mol)) return;
            for (std::size_t mol : mols)
                if (!angles(mol)) return;
        }
        return;
    }
    case Option_Cent:
        if (selector == -1) return not_defined();
        for (std::size_t mol : mols)
            if (!s.centre(mol, 0, true) || !s.centre(mol, 1, true) || !s.centre(mol, 2, true)) return;
        return;
    case Option_Orie:
        if (selector == -1) return not_defined();
        for (std::size_t mol : mols)
            if (!s.angle(mol, 0) || !s.angle(mol, 1) || !s.angle(mol, 2)) return;
        return;
    default:  // ther (the vibration tensors) and kinds outside the table: nothing
        return;
    }
}

void Read_Molcrys_Fix_Vary(int kind, std::string_view key, std::string_view text, Molecular_Crystal& crystal,
                           int selector) {
    Clear_Refcode_Error();
    Refcode_Module& m = refcode_module();
    Code_Text words;
    if (!Read_Code_Text(text, words)) return;

    if (words.kind != Code_Text::Kind::names) {
        // The same bounds for every atom of the selection; each call clears
        // the error state, so the last one's outcome remains.
        const Code_Bounds& b = words.bounds;
        for (const int atom : selected_atoms(crystal, selector))
            Fix_Vary_Molcrys_Param(kind, key, atom, 0, b.low, b.high, b.step, b.condition, crystal, selector);
        return;
    }

    for (const Code_Name_Entry& entry : words.names) {
        const std::string_view name = entry.name;
        int row = 0;
        std::string_view label_part = name.substr(0, std::min(name.size(), Code_Label_Width));
        if (name.find('_') != std::string_view::npos) {
            row = Find_Code_Name_Index(name, Atom_Code_Names);
            if (row == 0) {
                m.error.set("Code-name not found for " + std::string(name));
                return;
            }
            label_part = Code_Name_Label(name);
        }
        const int atom = find_label(crystal, selector, label_part);
        if (atom == 0) {
            m.error.set(" Atom label not found for " + std::string(core::trim(text)));
            return;
        }
        const Code_Bounds& b = entry.bounds;
        Fix_Vary_Molcrys_Param(kind, key, atom, row, b.low, b.high, b.step, b.condition, crystal, selector);
        if (Refcode_Error()) return;
    }
}

}  // namespace kestrel::coolsearch
