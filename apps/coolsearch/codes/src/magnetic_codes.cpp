// SPDX-License-Identifier: GPL-3.0-or-later
// Fix, vary and equal of magnetic-atom parameters: the real and imaginary
// moment components (Cartesian or spherical, one code per component), the
// magnetic phase and the basis-function coefficients of the last moment set
// of an atom. Vary gives a parameter the next number and appends its entry;
// fix removes it from every atom and set that shares it and closes the gap;
// equal ties target parameters to a reference parameter.
#include <algorithm>
#include <initializer_list>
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

constexpr std::string_view Fix_Key = "fix";
constexpr std::string_view Vary_Key = "var";
constexpr std::size_t Mag_Label_Length = 10;

// The label as the names and look-ups use it: its first 10 characters.
std::string_view mag_label(const crystal::Magnetic_Atom_Record& a) {
    return std::string_view(a.Label).substr(0, std::min(a.Label.size(), Mag_Label_Length));
}

// The last moment set (0-based) of an atom, or the module's error when the
// atom's number of sets names none of the record.
bool last_set(const crystal::Magnetic_Atom_Record& a, int& set) {
    if (!Has_Last_Moment_Set(a)) {
        refcode_module().error.set("Number of moment sets out of range (1 to 12) for magnetic atom " +
                                   std::string(core::trim(mag_label(a))) + ": " + std::to_string(a.Slot_Count));
        return false;
    }
    set = a.Slot_Count - 1;
    return true;
}

// The first magnetic atom (0-based) whose label matches the label part.
std::optional<std::size_t> find_mag_atom(const crystal::Magnetic_Atom_List& atoms, std::string_view label) {
    const std::size_t n = Magnetic_Atoms_Held(atoms);
    for (std::size_t i = 0; i < n; ++i)
        if (Code_Label_Matches(label, mag_label(atoms.Atoms[i]))) return i;
    return std::nullopt;
}

// ---- Fix ----

// Removes the parameters of the rows, in order; each code is read again
// from the atom, since an earlier removal may have lowered it.
void fix_rows(crystal::Magnetic_Atom_List& atoms, std::size_t a, int set, std::initializer_list<int> rows) {
    for (int row : rows) {
        const int code = *Mag_Row_Param(atoms.Atoms[a], set, row).code;
        if (code < 1) continue;
        Delete_Mag_Code(code, atoms);
        if (Refcode_Error()) return;
    }
}

constexpr std::initializer_list<int> Real_Rows{1, 2, 3};
constexpr std::initializer_list<int> Imaginary_Rows{4, 5, 6};
constexpr std::initializer_list<int> Moment_Rows{1, 2, 3, 4, 5, 6};

void fix_atom(int kind, int code, std::size_t a, int set, crystal::Magnetic_Atom_List& atoms) {
    Refcode_Module& m = refcode_module();
    switch (kind) {
    case Mag_Option_None: break;
    case Mag_Option_Rxyz: fix_rows(atoms, a, set, Real_Rows); return;
    case Mag_Option_Ixyz: fix_rows(atoms, a, set, Imaginary_Rows); return;
    case Mag_Option_Mxyz: fix_rows(atoms, a, set, Moment_Rows); return;
    default:
        if (kind > Mag_Option_Mxyz) m.error.set("Incompatible information for this type of variable ");
        return;  // a negative kind selects nothing
    }
    if (code == 0) {
        m.error.set("Option not defined");
    } else if (code >= Mag_Row_Rx && code < Mag_Row_Rm) {
        fix_rows(atoms, a, set, {code});
    } else if (code >= Mag_Row_Rm && code < Mag_Row_Phase) {
        fix_rows(atoms, a, set, {code - 6});  // the spherical rows name the Cartesian codes
    } else if (code >= Mag_Row_Phase && code <= Mag_Row_C9) {
        fix_rows(atoms, a, set, {code});
    } else if (code > Mag_Row_C9) {
        // C10_, C11_ and C12_ are not refined through these lines: fixing
        // one is refused as varying it is.
        m.error.set("Option not defined for this type of variable ");
    }
}

// ---- Vary ----

// A new entry for the parameter of a row when it is not refined yet.
bool vary_row(crystal::Magnetic_Atom_Record& atom, int owner, int set, int row, const Code_Bounds& b) {
    const Mag_Param p = Mag_Row_Param(atom, set, row);
    if (*p.code != 0) return true;
    RefParam_List& list = refcode_module().params;
    const std::string name =
        Code_Param_Name(Mag_Code_Names[static_cast<std::size_t>(row - 1)], core::trim_right(mag_label(atom)));
    if (list.RefParam_Count >= RefParam_Room()) {
        Refuse_Full_RefParam_List(name);
        return false;
    }
    const int m = ++list.RefParam_Count;
    *p.code = m;
    *p.multiplier = 1.0f;
    const auto k = static_cast<std::size_t>(m - 1);
    list.Param_Value[k] = *p.value;
    list.Param_Name[k] = name;
    list.Param_Bounds[k] = {b.low, b.high, b.step};
    list.Param_Condition[k] = b.condition;
    list.Param_Owner[k] = owner;
    return true;
}

void vary_rows(crystal::Magnetic_Atom_Record& atom, int owner, int set, std::initializer_list<int> rows,
               const Code_Bounds& b) {
    for (int row : rows)
        if (!vary_row(atom, owner, set, row, b)) return;
}

void vary_atom(int kind, int code, crystal::Magnetic_Atom_Record& atom, int owner, int set, const Code_Bounds& b) {
    Refcode_Module& m = refcode_module();
    switch (kind) {
    case Mag_Option_None: break;
    case Mag_Option_Rxyz: vary_rows(atom, owner, set, Real_Rows, b); return;
    case Mag_Option_Ixyz: vary_rows(atom, owner, set, Imaginary_Rows, b); return;
    case Mag_Option_Mxyz: vary_rows(atom, owner, set, Moment_Rows, b); return;
    default:
        if (kind > Mag_Option_Mxyz) m.error.set("Option Not defined by this type of variables");
        return;
    }
    if (code == 0) {
        m.error.set("Option not defined");
    } else if (code >= Mag_Row_Rx && code <= Mag_Row_C9) {
        vary_row(atom, owner, set, code, b);
    } else if (code > Mag_Row_C9) {
        m.error.set("Option Not defined by this type of variables");
    }
}

// ---- Equal ----

// A name of an equal line resolved: its atom (0-based) and row (0: none).
struct Mag_Name {
    std::optional<std::size_t> atom;
    int row = 0;
};

Mag_Name resolve(const crystal::Magnetic_Atom_List& atoms, std::string_view word) {
    return {find_mag_atom(atoms, Code_Name_Label(word)), Find_Code_Name_Index(word, Mag_Code_Names)};
}

bool has_underscore(std::string_view w) { return w.find('_') != std::string_view::npos; }

}  // namespace

void Delete_Mag_Code(int n, crystal::Magnetic_Atom_List& atoms) {
    // Number 0 is "not refined", not a parameter: it must not clear the
    // multipliers of every unrefined slot.
    if (n < 1) return;
    Remove_Code_From_Slots(n, [&](auto&& f) { For_Each_Magnetic_Slot(atoms, f); });
}

void Fix_Vary_Mag_Param(int kind, std::string_view directive, int atom, int code, float low, float high,
                        float step, int condition, crystal::Magnetic_Atom_List& atoms) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    // An atom outside the list is refused like one below 1: there is no
    // record to change.
    if (atom < 1 || static_cast<std::size_t>(atom) > Magnetic_Atoms_Held(atoms)) {
        m.error.set("Number of atom no defined");
        return;
    }
    const bool fix = core::equal_padded(directive, Fix_Key);
    if (!fix && !core::equal_padded(directive, Vary_Key)) return;
    const auto a = static_cast<std::size_t>(atom - 1);
    int set = 0;
    if (!last_set(atoms.Atoms[a], set)) return;
    if (fix) {
        fix_atom(kind, code, a, set, atoms);
    } else {
        vary_atom(kind, code, atoms.Atoms[a], atom, set, {low, high, step, condition});
    }
}

void Read_Mag_Fix_Vary(int kind, std::string_view directive, std::string_view text,
                       crystal::Magnetic_Atom_List& atoms) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    Code_Text words;
    if (!Read_Code_Text(text, words)) return;
    const int count = static_cast<int>(Magnetic_Atoms_Held(atoms));

    // No names: the bounds (none for an empty text) apply to every atom.
    // The first failure ends the loop and stays reported: a later atom's
    // success must not clear the refusal of an earlier one (a full list,
    // an atom without moment sets).
    if (words.kind != Code_Text::Kind::names) {
        const Code_Bounds& b = words.bounds;
        for (int i = 1; i <= count; ++i) {
            Fix_Vary_Mag_Param(kind, directive, i, 0, b.low, b.high, b.step, b.condition, atoms);
            if (Refcode_Error()) return;
        }
        return;
    }

    const std::string trimmed(core::trim(text));
    for (const Code_Name_Entry& entry : words.names) {
        const std::string_view name = entry.name;
        int code = 0;
        std::string_view label = name.substr(0, std::min(name.size(), Code_Label_Width));
        if (has_underscore(name)) {
            code = Find_Code_Name_Index(name, Mag_Code_Names);
            if (code == 0) {
                m.error.set("Code-name not found for " + std::string(name));
                return;
            }
            label = Code_Name_Label(name);
        }
        const std::optional<std::size_t> atom = find_mag_atom(atoms, label);
        if (!atom) {
            m.error.set(" Atom label not found for " + trimmed);
            return;
        }
        const Code_Bounds& b = entry.bounds;
        Fix_Vary_Mag_Param(kind, directive, static_cast<int>(*atom) + 1, code, b.low, b.high, b.step, b.condition,
                           atoms);
        if (Refcode_Error()) return;
    }
}

void Read_Mag_Equal(std::string_view text, crystal::Magnetic_Atom_List& atoms) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    std::vector<std::string> words;
    if (!Split_Code_Words(text, words)) return;
    const std::string trimmed(core::trim(text));
    if (words.size() < 2) {
        m.error.set("EQUAL keyword needs two labels: " + trimmed);
        return;
    }
    const auto remove = [&](int t) { Delete_Mag_Code(t, atoms); };

    const std::string first(core::trim_right(words[0]));
    if (!has_underscore(first)) {
        m.error.set("The name " + first + " does not fit any known code-name of Lattica ");
        return;
    }
    const Mag_Name ref = resolve(atoms, first);
    if (!ref.atom) {
        m.error.set(" Atom label not found for " + trimmed);
        return;
    }
    if (ref.row == 0) {
        m.error.set("Code-name not found for parameter name: " + first);
        return;
    }
    int ref_set = 0;
    if (!last_set(atoms.Atoms[*ref.atom], ref_set)) return;
    if (ref.row > Mag_Row_C9) {
        m.error.set("Incompatible Code-name for parameter name: " + first);
        return;
    }
    const Mag_Param ref_param = Mag_Row_Param(atoms.Atoms[*ref.atom], ref_set, ref.row);
    if (*ref_param.code == 0) {
        m.error.set("No refinable parameter was selected for " + first);
        return;
    }
    const equal_ties::Slot reference{ref_param.code, ref_param.multiplier};
    const float ref_mult = *ref_param.multiplier;

    for (std::size_t i = 1; i < words.size();) {
        const std::string w(core::trim_right(words[i]));
        if (!has_underscore(w)) {
            m.error.set("No Lattica code-name was found for " + w);
            return;
        }
        const Mag_Name target = resolve(atoms, w);
        if (!target.atom) {
            m.error.set(" Atom label not found for " + w);
            return;
        }
        if (target.row == 0) {
            m.error.set("Code-name not found for " + w);
            return;
        }
        int set = 0;
        if (!last_set(atoms.Atoms[*target.atom], set)) return;
        // C10_ to C12_ cannot follow a parameter (they are never refined
        // here): refused as a reference of these names is, rather than
        // counted as a relation that ties nothing.
        if (target.row > Mag_Row_C9) {
            m.error.set("Incompatible Code-name for parameter name: " + w);
            return;
        }
        float factor = 0.0f;
        i = equal_ties::take_factor(words, i, ref_mult, factor);
        const Mag_Param t = Mag_Row_Param(atoms.Atoms[*target.atom], set, target.row);
        equal_ties::tie_slot({t.code, t.multiplier}, factor, reference, remove);
        ++m.Constraint_Count;
    }
}

}  // namespace kestrel::coolsearch
