// SPDX-License-Identifier: GPL-3.0-or-later
// The tables that the atom blocks of the control file fill beside the atom
// table: the symmetry-adapted spherical-harmonics records shared by all
// phases, and the per-phase flags of the propagation vectors that atoms
// displace or carry a moment along. Depends on the engine's limits.
#pragma once

#include <array>
#include <string>

#include "kestrel/engine/limits.hpp"

namespace kestrel::engine {

inline constexpr int N_SASH = 50;        // harmonics records of all phases together
inline constexpr int N_SASH_TERMS = 12;  // harmonic terms of one record

// The development of one atom's form factor in symmetry-adapted spherical
// harmonics: its kind ("ylmp" or "klj"), its terms and its local frame.
struct Sash_Record {
    std::string Kind;  // 4 characters, lower case
    int Coefficients = 0;
    std::array<std::array<int, 3>, N_SASH_TERMS> Terms{};  // (l, m, p) or (l, j, 0)
    std::array<std::array<float, 3>, 3> Local_Frame{};     // three triples in reading order
    bool operator==(const Sash_Record&) const = default;
};

struct Sash_Table {
    int Count = 0;
    std::array<Sash_Record, N_SASH> Records{};
    bool operator==(const Sash_Table&) const = default;
};

// Per phase, per propagation-vector number 0..N_EQ: 1 when an atom of the
// phase is displaced (or carries a moment) along that vector.
using Vector_Flags = std::array<std::array<int, N_EQ + 1>, NPHT>;

struct Atom_Block_Tables {
    Sash_Table Sash;
    Vector_Flags Displacive_Vector_Flags{};
    Vector_Flags Magnetic_Vector_Flags{};
    bool operator==(const Atom_Block_Tables&) const = default;
};

}  // namespace kestrel::engine
