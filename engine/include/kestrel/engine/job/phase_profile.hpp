// SPDX-License-Identifier: GPL-3.0-or-later
// What the profile block of a phase stores besides its parameter slots: the
// per-phase words, direction vectors and condition tables of its size,
// strain and shift models, and per phase and pattern the scale-factor and
// preferred-orientation counts, the preferred-orientation directions and the
// special reflections. Depends on the engine's limits.
#pragma once

#include <array>
#include <vector>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

// A direction (three reals) with its squared reciprocal length
// A x^2 + B y^2 + C z^2 + D y z + E x z + F x y, set once the metric is known.
using Profile_Direction = std::array<float, 4>;

inline constexpr int Max_Shift_Conditions = 10;
inline constexpr int Max_Size_Conditions = 9;
inline constexpr int Max_Pref_Axes = 5;
inline constexpr int Min_Special_Reflection_Extent = 200;

// Per phase.
struct Phase_Profile {
    int Ext_Model = 0;
    Profile_Direction Platelet_Vector{}, Axial_Strain_Vector{}, Shift_Axis_Vector{};
    // Condition i at [i - 1]: n1..n5 of n1.h + n2.k + n3.l = n4.n + n5.
    std::array<std::array<int, 5>, Max_Shift_Conditions> Shift_Conditions{};
    // Selective size condition i at [i - 1]: its three integers and its five
    // reals n1..n5.
    std::array<std::array<int, 3>, Max_Size_Conditions> Selective_Size_Hkl{};
    std::array<std::array<float, 5>, Max_Size_Conditions> Selective_Size_Terms{};
    int Zero_Condition_Count = 0;
    bool Chirality_Flag = false;
    bool operator==(const Phase_Profile&) const = default;
};

// Per phase and pattern.
struct Phase_Profile_Pattern {
    int Num_ScaleFact = 0;
    int Pref_Axis_Count = 0;
    int N_Int_steps = 0;
    // Direction 1 is Pr1 Pr2 Pr3 of the phase's pattern line.
    std::array<Profile_Direction, Max_Pref_Axes> Pref_Directions{};
    // The special reflections of the phase in the pattern (h, k, l, nvk),
    // reflection k at [k - 1]: the phase's records of Special_Reflection_Table.
    std::vector<std::array<int, 4>> Special_Reflections;
    bool operator==(const Phase_Profile_Pattern&) const = default;
};

// The extent of the special-reflection table: reflections per phase and
// pattern, set when it is first needed (at least 200) and raised when a
// later phase or pattern needs more; 0 while it does not exist.
struct Special_Reflection_Table {
    int Reflection_Extent = 0;
    bool operator==(const Special_Reflection_Table&) const = default;
};

}  // namespace kestrel::engine
