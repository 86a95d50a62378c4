// SPDX-License-Identifier: GPL-3.0-or-later
// The tables that the atom blocks of the control file fill beside the atom
// table: the symmetry-adapted spherical-harmonics records shared by all
// phases, and the per-phase flags of the propagation vectors that atoms
// displace or carry a moment along. Depends on the engine's limits.
#pragma once

#include <array>
#include <string>
#include <vector>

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

// One polarisation vector of a symmetry mode: the displacement of one atom.
struct Vector_Mode {
    int Mode_Number = 0;
    std::string Atom;   // 6 characters
    std::string Irrep;  // 12 characters
    float Coeff = 0.0f;
    std::array<float, 3> Vector{};
    bool operator==(const Vector_Mode&) const = default;
};

inline constexpr int N_AMPLITUDE_SELECTION = NATS;  // selection entries of a phase
inline constexpr int N_AMPLITUDES = 1703;           // further parameters 98..1800

// The symmetry-mode block of a phase.
struct Phase_Modes {
    int Vector_Mode_Count = 0, Amplitude_Count = 0;
    bool Max_Amplitude_Given = false;
    std::array<int, N_AMPLITUDE_SELECTION> Amplitude_Selection{};
    // The polarisation vectors (the column of this phase; every column has
    // the length of phase 1's count).
    std::vector<Vector_Mode> Vector_Modes;
    bool operator==(const Phase_Modes&) const = default;
};

struct Atom_Block_Tables {
    Sash_Table Sash;
    std::array<Phase_Modes, NPHT> Modes{};
    bool Symmetry_Modes_In_Use = false;
    Vector_Flags Displacive_Vector_Flags{};
    Vector_Flags Magnetic_Vector_Flags{};
    bool operator==(const Atom_Block_Tables&) const = default;
};

}  // namespace kestrel::engine
