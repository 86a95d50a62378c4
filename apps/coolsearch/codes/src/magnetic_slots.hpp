// SPDX-License-Identifier: GPL-3.0-or-later
// The coded slots of a magnetic atom and of the magnetic domains: the
// parameter of a row of Mag_Code_Names in one moment set (its code,
// multiplier, value and sigma, Cartesian or spherical), and the visit of
// every (code, multiplier) pair of the moment sets an atom holds. The
// magnetic code routines, the write-back and the report reach the records
// only through these, so that none reads past the moment sets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "code_slots.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/magnetic_model.hpp"

namespace kestrel::coolsearch {

// Rows of Mag_Code_Names (1-based).
inline constexpr int Mag_Row_Rx = 1;      // Rx_, Ry_, Rz_: 1-3
inline constexpr int Mag_Row_Ix = 4;      // Ix_, Iy_, Iz_: 4-6
inline constexpr int Mag_Row_Rm = 7;      // Rm_, Rphi_, Rth_: 7-9
inline constexpr int Mag_Row_Im = 10;     // Im_, Iphi_, Ith_: 10-12
inline constexpr int Mag_Row_Phase = 13;  // MagPh_
inline constexpr int Mag_Row_C1 = 14;     // C1_ ... C12_: 14-25
inline constexpr int Mag_Row_C9 = 22;     // the last coefficient the code lines refine
inline constexpr int Mag_Row_C12 = 25;

// The moment sets a record holds (its Slot_Count, within 0..12).
inline int Moment_Sets_Held(const crystal::Magnetic_Atom_Record& a) noexcept {
    return std::clamp(a.Slot_Count, 0, crystal::Max_Moment_Sets);
}
// Whether the atom's number of moment sets names a set of the record (1..12).
inline bool Has_Last_Moment_Set(const crystal::Magnetic_Atom_Record& a) noexcept {
    return a.Slot_Count >= 1 && a.Slot_Count <= crystal::Max_Moment_Sets;
}
// The magnetic atoms of a list actually held (at most Num_Atoms).
inline std::size_t Magnetic_Atoms_Held(const crystal::Magnetic_Atom_List& atoms) noexcept {
    return std::min(static_cast<std::size_t>(std::max(atoms.Num_Atoms, 0)), atoms.Atoms.size());
}

// The parameter of row 1..25 in moment set (0-based) of an atom. The
// spherical rows share code and multiplier with the Cartesian ones; their
// value and sigma are the spherical ones.
struct Mag_Param {
    int* code;
    float* multiplier;
    float* value;
    float* sigma;
};
inline Mag_Param Mag_Row_Param(crystal::Magnetic_Atom_Record& a, int set, int row) noexcept {
    using namespace crystal;
    if (row < Mag_Row_Phase) {
        const bool imaginary = (row - 1) % 6 >= 3;  // rows 4-6 and 10-12
        const bool spherical = row >= Mag_Row_Rm;
        const int i = (row - 1) % 3;
        auto& reals = imaginary ? a.Slot_Reals_2 : a.Slot_Reals_1;
        auto& codes = imaginary ? a.Slot_Codes_2 : a.Slot_Codes_1;
        return {&codes[Moment_Code_Index(set, i)], &reals[Moment_Multiplier_Index(set, i)],
                &reals[spherical ? Moment_Spherical_Index(set, i) : Moment_Value_Index(set, i)],
                &reals[spherical ? Moment_Spherical_Sigma_Index(set, i) : Moment_Sigma_Index(set, i)]};
    }
    if (row == Mag_Row_Phase)
        return {&a.Slot_Scalar_Codes[static_cast<std::size_t>(set)], &a.Slot_Scalars[Phase_Multiplier_Index(set)],
                &a.Slot_Scalars[Phase_Value_Index(set)], &a.Slot_Scalars[Phase_Sigma_Index(set)]};
    const std::size_t k = Coefficient_Index(set, row - Mag_Row_C1);
    return {&a.Slot_Matrix_Codes[k], &a.Slot_Matrix[2 * Coefficient_Layer + k], &a.Slot_Matrix[k],
            &a.Slot_Matrix[Coefficient_Layer + k]};
}

// The code and multiplier of a row, read only.
struct Mag_Code {
    int code;
    float multiplier;
};
inline Mag_Code Mag_Row_Code(const crystal::Magnetic_Atom_Record& a, int set, int row) noexcept {
    // The look-up only forms addresses; nothing is written through them.
    const Mag_Param p = Mag_Row_Param(const_cast<crystal::Magnetic_Atom_Record&>(a), set, row);
    return {*p.code, *p.multiplier};
}

// Every coded slot of the moment sets of an atom, set by set: the real
// x, y, z, the imaginary x, y, z, the phase, the 12 coefficients. All the
// sets the record has room for are visited, not only the atom's count: a
// code left in a later set still names a parameter of the list, and a
// removal must renumber it. f(int& code, float& multiplier).
template <class F>
void For_Each_Magnetic_Atom_Slot(crystal::Magnetic_Atom_Record& a, F&& f) {
    for (int s = 0; s < crystal::Max_Moment_Sets; ++s) {
        for (int row = Mag_Row_Rx; row < Mag_Row_Rm; ++row) {
            const Mag_Param p = Mag_Row_Param(a, s, row);
            f(*p.code, *p.multiplier);
        }
        for (int row = Mag_Row_Phase; row <= Mag_Row_C12; ++row) {
            const Mag_Param p = Mag_Row_Param(a, s, row);
            f(*p.code, *p.multiplier);
        }
    }
}

template <class F>
void For_Each_Magnetic_Slot(crystal::Magnetic_Atom_List& atoms, F&& f) {
    const std::size_t n = Magnetic_Atoms_Held(atoms);
    for (std::size_t i = 0; i < n; ++i) For_Each_Magnetic_Atom_Slot(atoms.Atoms[i], f);
}

// The structures attached for the duration of a call (Attach_Code_Holder),
// the attachments before it restored at its end: the magnetic reader
// attaches its atoms and domains, which hold numbers of the one list, so
// that a removal from either renumbers both.
class Code_Holders_Scope {
  public:
    template <class... T>
    explicit Code_Holders_Scope(T&... holders) : saved_(refcode_module().Code_Holders) {
        (Attach_Code_Holder(holders), ...);
    }
    ~Code_Holders_Scope() { refcode_module().Code_Holders = saved_; }
    Code_Holders_Scope(const Code_Holders_Scope&) = delete;
    Code_Holders_Scope& operator=(const Code_Holders_Scope&) = delete;

  private:
    std::vector<Code_Holder> saved_;
};

}  // namespace kestrel::coolsearch
