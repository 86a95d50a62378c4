// SPDX-License-Identifier: GPL-3.0-or-later
// The tables that the atom blocks of the control file fill beside the atom
// table: the symmetry-adapted spherical-harmonics and magnetic form-factor
// records shared by all phases, the symmetry-mode blocks, the soft distance,
// angle and moment constraints, and the per-phase flags of the propagation
// vectors that atoms displace or carry a moment along. Depends on the engine's limits.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kestrel/engine/job/limits.hpp"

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

inline constexpr int N_MAGNETIC_FF = 50;  // magnetic form-factor records of all phases

// The radial exponents and local frame of one atom's magnetic form-factor
// model (multipole, p, d, f or sp-hybrid orbital).
struct Magnetic_FF_Record {
    int Frame_By_Atoms = 0;  // -1: the frame is given by atom labels in Frame_Text
    std::string Frame_Text;  // 80 characters
    std::array<int, 6> Exponents{};
    float Angle = 0.0f;
    std::array<float, 3> Axis{};
    // The rotation to the atom's local Cartesian axes, filled by the set-up
    // listing ([row][column]; column k is local axis k).
    std::array<std::array<float, 3>, 3> Rotation{};
    bool operator==(const Magnetic_FF_Record&) const = default;
};

struct Magnetic_FF_Table {
    int Count = 0;
    std::array<Magnetic_FF_Record, N_MAGNETIC_FF> Records{};
    bool operator==(const Magnetic_FF_Table&) const = default;
};

inline constexpr int N_SOFT = NCONST;  // soft constraints of one kind in a phase

struct Distance_Constraint {
    std::string Label1, Label2;  // 4 characters
    int Symmetry_Operator = 0;
    std::array<float, 3> Translation{};
    float Distance = 0.0f, Sigma = 0.0f;
    int Atom1 = 0, Atom2 = 0;  // atom numbers (1-based, in the whole atom table); 0 unresolved
    bool operator==(const Distance_Constraint&) const = default;
};

struct Angle_Constraint {
    std::array<std::string, 3> Labels;  // 4 characters each
    std::array<int, 2> Symmetry_Operators{};
    std::array<float, 6> Translations{};  // of the second atom, then of the third
    float Angle = 0.0f, Sigma = 0.0f;
    std::array<int, 3> Atoms{};  // atom numbers (1-based); 0 unresolved
    bool operator==(const Angle_Constraint&) const = default;
};

struct Moment_Constraint {
    std::string Identifier;  // 2 characters
    float Moment = 0.0f, Sigma = 0.0f;
    bool operator==(const Moment_Constraint&) const = default;
};

// The soft constraints of one phase (as many as its counts, at most N_SOFT each).
struct Soft_Constraints {
    std::vector<Distance_Constraint> Distances;
    std::vector<Angle_Constraint> Angles;
    std::vector<Moment_Constraint> Moments;
    bool operator==(const Soft_Constraints&) const = default;
};

struct Atom_Block_Tables {
    Magnetic_FF_Table Magnetic_FF;
    std::array<Soft_Constraints, NPHT> Soft{};
    Sash_Table Sash;
    std::array<Phase_Modes, NPHT> Modes{};
    bool Symmetry_Modes_In_Use = false;
    Vector_Flags Displacive_Vector_Flags{};
    Vector_Flags Magnetic_Vector_Flags{};
    bool operator==(const Atom_Block_Tables&) const = default;
};

}  // namespace kestrel::engine
