// SPDX-License-Identifier: GPL-3.0-or-later
// The equal lines: the first name of a line is the reference, every later
// name a target that is made to follow the reference's refinable parameter,
// scaled by its own multiplier (the number after it, else the reference's
// multiplier). The target's own parameter leaves the list first, so that
// the list keeps one entry per independent parameter; each tied slot counts
// one constraint relation. Forms for an atom list, one molecule, the
// magnetic domain populations and a molecular crystal.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code_names.hpp"
#include "code_slots.hpp"
#include "code_words.hpp"
#include "equal_ties.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "magnetic_slots.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

using equal_ties::Slot;
using equal_ties::take_factor;
using equal_ties::tie_slot;

// Rows of Atom_Code_Names (1-based).
constexpr int Row_Z = 3;
constexpr int Row_B = 4;
constexpr int Row_Occ = 5;
constexpr int Row_B23 = 11;
constexpr int Row_Bns = 12;
constexpr int Row_Zc = 15;
constexpr int Row_Chi = 18;
constexpr int Row_Th_S = 21;

std::string_view word_at(const std::vector<std::string>& words, std::size_t i) {
    return core::trim_right(words[i]);
}

bool has_underscore(std::string_view word) {
    return word.find('_') != std::string_view::npos;
}

// ---- atoms ----

// The first atom of the list whose label matches the name's label part.
crystal::Atom_Record* find_atom(crystal::Atom_List& atoms, std::string_view name) {
    const std::string_view label = Code_Name_Label(name);
    const std::size_t n = Atoms_Held(atoms);
    for (std::size_t i = 0; i < n; ++i)
        if (Code_Label_Matches(label, atoms.Atoms[i].Label)) return &atoms.Atoms[i];
    return nullptr;
}

// The slot of an atom for rows 1 to 11.
Slot atom_slot(crystal::Atom_Fields& a, int row) {
    if (row <= Row_Z) return {&a.Coords_Code[row - 1], &a.Coords_Multiplier[row - 1]};
    if (row == Row_B) return {&a.Biso_Code, &a.Biso_Multiplier};
    if (row == Row_Occ) return {&a.Occ_Code, &a.Occ_Multiplier};
    return {&a.Aniso_Code[row - 6], &a.Aniso_Multiplier[row - 6]};
}

std::array<Slot, 6> aniso_slots(crystal::Atom_Fields& a) {
    std::array<Slot, 6> s;
    for (std::size_t b = 0; b < 6; ++b) s[b] = {&a.Aniso_Code[b], &a.Aniso_Multiplier[b]};
    return s;
}

// ---- one molecule ----

// The atom (0-based) of the molecule whose label matches the name's label part.
std::optional<std::size_t> find_molecule_atom(const crystal::Molecule& mol, std::string_view name) {
    const std::string_view label = Code_Name_Label(name);
    const std::size_t n = Molecule_Atoms_Held(mol);
    for (std::size_t j = 0; j < n; ++j)
        if (Code_Label_Matches(label, mol.Labels[j])) return j;
    return std::nullopt;
}

// Rows 1 to 5 of a molecule atom, 13 to 18 of the molecule as a whole.
Slot molecule_slot(crystal::Molecule& mol, int row, std::size_t atom) {
    if (row <= Row_Z) return {&mol.Coords_Pars[atom][row - 1], &mol.Coords_Codes[atom][row - 1]};
    if (row == Row_B) return {&mol.Biso_Pars[atom], &mol.Biso_Codes[atom]};
    if (row == Row_Occ) return {&mol.Occ_Pars[atom], &mol.Occ_Codes[atom]};
    if (row <= Row_Zc) return {&mol.Centre_Pars[row - 13], &mol.Centre_Codes[row - 13]};
    return {&mol.Angles_Pars[row - 16], &mol.Angles_Codes[row - 16]};
}

// ---- magnetic domains ----

// The population that a name's key selects: the key is the name up to
// eight characters past its first lower-case "d"; the last domain with a
// matching population counts, and within a domain the first population
// before the second.
std::optional<Slot> find_population(crystal::Magnetic_Domain& domains, std::string_view word) {
    const std::size_t d = word.find('d');
    const std::string_view key = word.substr(0, d + 9);
    std::optional<Slot> found;
    int last_domain = -1;
    For_Each_Domain_Population(domains, [&](int& code, float& mult, int c, int domain) {
        if (domain == last_domain) return;  // its first population matched
        if (Code_Label_Matches(
                key,
                domains.Pop_Label[static_cast<std::size_t>(c)][static_cast<std::size_t>(domain)])) {
            found = Slot{&code, &mult};
            last_domain = domain;
        }
    });
    return found;
}

// ---- molecular crystals ----

// Where the label of a name was found: a free atom, atom j of molecule k,
// or nowhere.
struct Crystal_Atom {
    enum class Kind { none, free, molecule } kind = Kind::none;
    std::size_t molecule = 0;  // 0-based
    std::size_t index = 0;     // 0-based, in the free atoms or in the molecule
};

std::size_t free_atoms_held(const crystal::Molecular_Crystal& c) {
    return std::min(static_cast<std::size_t>(std::max(c.N_Free, 0)), c.Atoms.size());
}
std::size_t molecules_held(const crystal::Molecular_Crystal& c) {
    return std::min(static_cast<std::size_t>(std::max(c.N_Mol, 0)), c.Mols.size());
}

// The free atoms first (first match); else the molecules in order, the
// first match within a molecule, a later molecule replacing an earlier one.
Crystal_Atom find_crystal_atom(const crystal::Molecular_Crystal& c, std::string_view name) {
    const std::string_view label = Code_Name_Label(name);
    const std::size_t nf = free_atoms_held(c);
    for (std::size_t i = 0; i < nf; ++i)
        if (Code_Label_Matches(label, c.Atoms[i].Label)) return {Crystal_Atom::Kind::free, 0, i};
    Crystal_Atom found;
    const std::size_t nm = molecules_held(c);
    for (std::size_t k = 0; k < nm; ++k)
        if (const auto j = find_molecule_atom(c.Mols[k], name))
            found = {Crystal_Atom::Kind::molecule, k, *j};
    return found;
}

// The molecule number of a name: -1 when the upper-cased name holds no
// "MOL", 0 when nothing follows it, else the one or two digits after it.
// nullopt when what follows "MOL" does not read as such a number, a third
// character included: MOL123 names no molecule, rather than molecule 12.
std::optional<int> molecule_number(std::string_view name) {
    const std::string upper = Upper_Trimmed(name);
    const std::size_t p = upper.find("MOL");
    if (p == std::string::npos) return -1;
    const std::string_view typed = core::trim(std::string_view(upper).substr(p + 3));
    if (typed.size() > 2) return std::nullopt;
    const std::string after = core::fixed(typed, 2);
    const auto digit = [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; };
    if (after[0] == ' ') return 0;
    if (!digit(after[0])) return std::nullopt;
    if (after[1] == ' ') return after[0] - '0';
    if (!digit(after[1])) return std::nullopt;
    return 10 * (after[0] - '0') + (after[1] - '0');
}

// A name of a molecular crystal resolved: its row, molecule number and atom.
struct Crystal_Name {
    int row = 0;
    std::optional<int> molecule;  // nullopt: unreadable number
    Crystal_Atom atom;
};

// The molecules (0-based) a row 13 to 18 name addresses: number 0 all of
// them (first names: molecule 1), k molecule k. False, with the module's
// error set, for a number that does not name a molecule of the crystal.
bool molecules_of_name(const crystal::Molecular_Crystal& c, const Crystal_Name& n,
                       std::string_view word, bool first_name, std::vector<std::size_t>& out) {
    out.clear();
    if (n.molecule == -1) {
        refcode_module().error.set("Option no valid");
        return false;
    }
    const std::size_t nm = molecules_held(c);
    if (!n.molecule || *n.molecule > static_cast<int>(nm) || (first_name && nm == 0)) {
        refcode_module().error.set("Wrong molecule number in parameter name: " + std::string(word));
        return false;
    }
    if (*n.molecule > 0) {
        out.push_back(static_cast<std::size_t>(*n.molecule - 1));
    } else if (first_name) {
        out.push_back(0);
    } else {
        for (std::size_t k = 0; k < nm; ++k) out.push_back(k);
    }
    return true;
}

// The slot of a free or molecule atom for rows 1 to 5 (and free atoms 6 to 11).
Slot crystal_atom_slot(crystal::Molecular_Crystal& c, const Crystal_Atom& a, int row) {
    if (a.kind == Crystal_Atom::Kind::free) return atom_slot(c.Atoms[a.index], row);
    return molecule_slot(c.Mols[a.molecule], row, a.index);
}

Slot crystal_molecule_slot(crystal::Molecular_Crystal& c, std::size_t k, int row) {
    return molecule_slot(c.Mols[k], row, 0);
}

}  // namespace

// ---------------------------------------------------------------------------

// The structures attached to the module (the magnetic atoms while the
// lines of a magnetic structure are read) are renumbered with the domains.
void Delete_Domain_Code(int n, crystal::Magnetic_Domain& domains) {
    Remove_Code_From_Slots(n, [&](auto&& f) {
        For_Each_Domain_Population(domains, [&](int& code, float& mult, int, int) { f(code, mult); });
    });
}

void Read_Atom_Equal(std::string_view text, crystal::Atom_List& atoms) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    std::vector<std::string> words;
    if (!Split_Code_Words(text, words)) return;
    const std::string trimmed(core::trim(text));
    if (words.size() < 2) {
        m.error.set("EQUAL keyword needs two labels: " + trimmed);
        return;
    }
    const auto remove = [&](int t) { Delete_Atom_Code(t, atoms); };

    // The reference.
    const std::string first(word_at(words, 0));
    if (!has_underscore(first)) {
        m.error.set("The name " + first + " does not fit any known code-name of Lattica ");
        return;
    }
    crystal::Atom_Record* ref_atom = find_atom(atoms, first);
    if (!ref_atom) {
        m.error.set(" Atom label not found for " + trimmed);
        return;
    }
    const int ref_row = Find_Code_Name_Index(first, Atom_Code_Names);
    if (ref_row == 0) {
        m.error.set("Code-name not found for parameter name: " + first);
        return;
    }
    if (ref_row > Row_Bns) {
        m.error.set("Incompatible Code-name for parameter name: " + first);
        return;
    }
    // Bns_ stands for six parameters and so has no code of its own.
    float zero_mult = 0.0f;
    int zero_code = 0;
    const Slot reference =
        ref_row == Row_Bns ? Slot{&zero_code, &zero_mult} : atom_slot(*ref_atom, ref_row);
    if (*reference.code == 0) {
        m.error.set("No refinable parameter was selected for " + first);
        return;
    }
    const float ref_mult = *reference.multiplier;

    // The targets.
    for (std::size_t i = 1; i < words.size();) {
        const std::string w(word_at(words, i));
        if (!has_underscore(w)) {
            m.error.set("No Lattica code-name was found for " + w);
            return;
        }
        crystal::Atom_Record* atom = find_atom(atoms, w);
        if (!atom) {
            m.error.set(" Atom label not found for " + w);
            return;
        }
        const int row = Find_Code_Name_Index(w, Atom_Code_Names);
        if (row == 0) {
            m.error.set("Code-name not found for " + w);
            return;
        }
        if (row > Row_Bns) {
            m.error.set("Incompatible Code-name for parameter name: " + w);
            return;
        }
        float factor = 0.0f;
        i = take_factor(words, i, ref_mult, factor);
        if (row == Row_Bns) {
            // The six anisotropic parameters one to one to the reference atom's.
            const std::array<Slot, 6> ref_aniso = aniso_slots(*ref_atom);
            const std::array<Slot, 6> target = aniso_slots(*atom);
            for (std::size_t b = 0; b < 6; ++b)
                tie_slot(target[b], factor, ref_aniso[b], ref_aniso, remove);
            m.Constraint_Count += 6;
        } else {
            tie_slot(atom_slot(*atom, row), factor, reference, remove);
            ++m.Constraint_Count;
        }
    }
}

// The one EQUAL of a molecule, under both of its names.
void Read_Molecule_Equal(std::string_view text, crystal::Molecule& molecule) {
    Read_Molecule_Equal_Line(text, molecule);
}

void Read_Molecule_Equal_Line(std::string_view text, crystal::Molecule& molecule) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    std::vector<std::string> words;
    if (!Split_Code_Words(text, words)) return;
    if (words.size() < 2) {
        m.error.set("EQUAL keyword needs two labels: " + std::string(core::trim(text)));
        return;
    }
    const auto remove = [&](int t) { Fix_Molecule_RefParam(t, molecule); };
    const auto atom_row = [](int row) { return row <= Row_Occ; };
    const auto molecule_row = [](int row) { return row > Row_Bns && row <= Row_Chi; };
    const auto tensor_row = [](int row) { return row > Row_Chi; };

    // The reference: an atom's coordinate, B or occupancy, or the molecule's
    // centre or orientation. The vibration tensors (rows 19 to 21, which the
    // look-up of a name never returns, since their cells hold a second "_")
    // have no slot of their own to follow: Th_S_ goes on with code 0, the
    // other two are refused as unrefined.
    const std::string first(word_at(words, 0));
    if (!has_underscore(first)) {
        m.error.set("The name " + first + " does not fit any known code-name of Lattica ");
        return;
    }
    const std::optional<std::size_t> ref_atom = find_molecule_atom(molecule, first);
    const int ref_row = Find_Code_Name_Index(first, Atom_Code_Names);
    if (ref_row == 0) {
        m.error.set("Code-name not found for parameter name: " + first);
        return;
    }
    if (atom_row(ref_row) && !ref_atom) {
        m.error.set("Incompatible relation: " + first);
        return;
    }
    if (!atom_row(ref_row) && !molecule_row(ref_row) && !tensor_row(ref_row)) {
        m.error.set("Incompatible Code-name for parameter name: " + first);
        return;
    }
    float none_mult = 0.0f;
    int none_code = 0;
    const Slot reference = tensor_row(ref_row) ? Slot{&none_code, &none_mult}
                                               : molecule_slot(molecule, ref_row, ref_atom.value_or(0));
    if (ref_row < Row_Th_S && *reference.code == 0) {
        m.error.set("No refinable parameter was selected for " + first);
        return;
    }
    const float ref_mult = *reference.multiplier;

    for (std::size_t i = 1; i < words.size();) {
        const std::string w(word_at(words, i));
        if (!has_underscore(w)) {
            m.error.set("No Lattica code-name was found for " + w);
            return;
        }
        const std::optional<std::size_t> atom = find_molecule_atom(molecule, w);
        const int row = Find_Code_Name_Index(w, Atom_Code_Names);
        if (row == 0) {
            m.error.set("Code-name not found for " + w);
            return;
        }
        if (atom_row(row) && !atom) {
            m.error.set("Incompatible relation: " + w);
            return;
        }
        if (!atom_row(row) && !molecule_row(row) && !tensor_row(row)) {
            m.error.set("Incompatible Code-name for " + w);
            return;
        }
        float factor = 0.0f;
        i = take_factor(words, i, ref_mult, factor);
        // A vibration tensor is named but not tied; it counts as a relation.
        if (!tensor_row(row)) tie_slot(molecule_slot(molecule, row, atom.value_or(0)), factor, reference, remove);
        ++m.Constraint_Count;
    }
}

void Read_Domain_Equal(std::string_view text, crystal::Magnetic_Domain& domains) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    std::vector<std::string> words;
    if (!Split_Code_Words(text, words)) return;
    if (words.size() < 2) {
        m.error.set("EQUAL keyword needs two labels: " + std::string(core::trim(text)));
        return;
    }
    const auto remove = [&](int t) { Delete_Domain_Code(t, domains); };
    const auto has_key = [](std::string_view w) { return w.find('d') != std::string_view::npos; };

    const std::string first(word_at(words, 0));
    if (!has_key(first)) {
        m.error.set("The name " + first + " does not fit any known code-name of Lattica ");
        return;
    }
    // A reference that names no population is refused, as in the other
    // forms: its targets would otherwise lose their parameters and follow
    // nothing.
    const std::optional<Slot> reference = find_population(domains, first);
    if (!reference) {
        m.error.set("Domain population label not found for " + first);
        return;
    }
    const float ref_mult = *reference->multiplier;

    for (std::size_t i = 1; i < words.size();) {
        const std::string w(word_at(words, i));
        if (!has_key(w)) {
            m.error.set("No Lattica code-name was found for " + w);
            return;
        }
        // A target that names no population is refused before anything of
        // it is changed.
        const std::optional<Slot> target = find_population(domains, w);
        if (!target) {
            m.error.set("Domain population label not found for " + w);
            return;
        }
        float factor = 0.0f;
        i = take_factor(words, i, ref_mult, factor);
        tie_slot(*target, factor, *reference, remove);
        ++m.Constraint_Count;
    }
}

void Read_Molcrys_Equal_Line(std::string_view text, crystal::Molecular_Crystal& crystal) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    std::vector<std::string> words;
    if (!Split_Code_Words(text, words)) return;
    if (words.size() < 2) {
        m.error.set("EQUAL keyword needs two labels: " + std::string(core::trim(text)));
        return;
    }
    const auto remove = [&](int t) { Delete_Molcrys_Code(t, crystal); };
    const auto resolve = [&](std::string_view w) {
        return Crystal_Name{Find_Code_Name_Index(w, Atom_Code_Names), molecule_number(w),
                            find_crystal_atom(crystal, w)};
    };
    using Kind = Crystal_Atom::Kind;

    // The first name.
    const std::string first(word_at(words, 0));
    if (!has_underscore(first)) {
        m.error.set("The name " + first + " does not fit any known code-name of Lattica ");
        return;
    }
    const Crystal_Name ref = resolve(first);
    if (ref.row == 0) {
        m.error.set("Code-name not found for parameter name: " + first);
        return;
    }
    if (ref.row <= Row_Bns && ref.atom.kind == Kind::none) {
        m.error.set("Incompatible option for parameter name: " + first);
        return;
    }
    float none_mult = 0.0f;
    int none_code = 0;
    Slot reference{&none_code, &none_mult};
    std::vector<std::size_t> mols;
    if (ref.row <= Row_Occ) {
        reference = crystal_atom_slot(crystal, ref.atom, ref.row);
    } else if (ref.row <= Row_Bns) {
        if (ref.atom.kind != Kind::free) {
            m.error.set("Option no valid");
            return;
        }
        // Bns_ stands for six parameters: the first one's multiplier, no code.
        crystal::Atom_Record& a = crystal.Atoms[ref.atom.index];
        if (ref.row < Row_Bns) {
            reference = atom_slot(a, ref.row);
        } else {
            none_mult = a.Aniso_Multiplier[0];
        }
    } else if (ref.row <= Row_Chi) {
        if (!molecules_of_name(crystal, ref, first, true, mols)) return;
        reference = crystal_molecule_slot(crystal, mols[0], ref.row);
    }
    if (ref.row < Row_Th_S && *reference.code == 0) {
        m.error.set("No refinable parameter was selected for " + first);
        return;
    }
    const float ref_mult = *reference.multiplier;

    // The further names.
    for (std::size_t i = 1; i < words.size();) {
        const std::string w(word_at(words, i));
        if (!has_underscore(w)) {
            m.error.set("No Lattica code-name was found for " + w);
            return;
        }
        const Crystal_Name name = resolve(w);
        if (name.row == 0) {
            m.error.set("Code-name not found for " + w);
            return;
        }
        if (name.row <= Row_Bns && name.atom.kind == Kind::none) {
            m.error.set("Incompatible option for parameter name: " + w);
            return;
        }
        float factor = 0.0f;
        i = take_factor(words, i, ref_mult, factor);

        if (name.row <= Row_Occ) {
            tie_slot(crystal_atom_slot(crystal, name.atom, name.row), factor, reference, remove);
            ++m.Constraint_Count;
        } else if (name.row <= Row_B23) {
            if (name.atom.kind != Kind::free) {
                m.error.set("Option no valid");
                return;
            }
            tie_slot(atom_slot(crystal.Atoms[name.atom.index], name.row), factor, reference,
                     remove);
            ++m.Constraint_Count;
        } else if (name.row == Row_Bns) {
            if (name.atom.kind != Kind::free) {
                m.error.set("Option no valid");
                return;
            }
            // The six components follow those of the first name's atom,
            // which only a free atom has.
            if (ref.atom.kind != Kind::free) {
                m.error.set("Incompatible relation: " + w);
                return;
            }
            const std::array<Slot, 6> ref_aniso = aniso_slots(crystal.Atoms[ref.atom.index]);
            const std::array<Slot, 6> target = aniso_slots(crystal.Atoms[name.atom.index]);
            for (std::size_t b = 0; b < 6; ++b)
                tie_slot(target[b], factor, ref_aniso[b], ref_aniso, remove);
            m.Constraint_Count += 6;
        } else if (name.row <= Row_Chi) {
            if (!molecules_of_name(crystal, name, w, false, mols)) return;
            for (const std::size_t k : mols) {
                tie_slot(crystal_molecule_slot(crystal, k, name.row), factor, reference, remove);
                ++m.Constraint_Count;
            }
        } else {
            // The vibration tensors are named but not tied.
            ++m.Constraint_Count;
        }
    }
}

}  // namespace kestrel::coolsearch
