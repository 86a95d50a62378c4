// SPDX-License-Identifier: GPL-3.0-or-later
// The per-job state of the reflection lists and the profile: the length of
// each phase's block in each pattern, the shape values of the reflection
// being evaluated, and the settings of the microstructure models and of the
// intensity corrections.
// Owned by the job's resettable state. Depends on the engine's limits.
#pragma once

#include <array>
#include <vector>

#include "kestrel/engine/limits.hpp"

namespace kestrel::engine {

// The microstructure settings of a phase read with the phase: the direction
// of the directional strain, size and shift models (reciprocal components)
// with its squared reciprocal length, and the size selection rules (sign
// pattern, three coefficients, residue, modulus; rule i owns size item 50 + i)
// and shift selection rules (three integer coefficients, residue, modulus;
// rule i owns shift item 63 + i).
inline constexpr int Max_Size_Rules = 9;
inline constexpr int Max_Shift_Rules = 10;
struct Phase_Microstructure {
    std::array<float, 3> Direction{};
    float Direction_Q = 0.0f;
    std::array<std::array<int, 3>, Max_Size_Rules> Size_Rule_Sign{};
    std::array<std::array<float, 3>, Max_Size_Rules> Size_Rule_Coeff{};
    std::array<int, Max_Size_Rules> Size_Rule_Residue{}, Size_Rule_Modulus{};
    std::array<std::array<int, 3>, Max_Shift_Rules> Shift_Rule_Coeff{};
    std::array<int, Max_Shift_Rules> Shift_Rule_Residue{}, Shift_Rule_Modulus{};
    bool operator==(const Phase_Microstructure&) const = default;
};

// The preferred-orientation axes of a phase in a pattern (the multi-axial
// models): their count (at most 5), one reciprocal vector per axis, and the
// number of azimuth steps of the model averaged over azimuths.
inline constexpr int Max_Orientation_Axes = 5;
struct Phase_Orientation {
    int Axis_Count = 0;
    std::array<std::array<float, 3>, Max_Orientation_Axes> Axis{};
    int Azimuth_Steps = 20;
    bool operator==(const Phase_Orientation&) const = default;
};

// The intensity-correction settings of a pattern: the microabsorption
// switch, the time-of-flight absorption model word (0-4) and the ten
// cylindrical-sample absorption coefficients of that pattern.
struct Pattern_Corrections {
    int Microabsorption = 0;
    int Tof_Absorption_Model = 0;
    std::array<float, 10> Cylinder_K{};
    bool operator==(const Pattern_Corrections&) const = default;
};

// Indexed [pattern][phase], both 0-based. Eta_Shape holds the shape value of
// the reflection being evaluated (eta, the left eta of the split
// pseudo-Voigt, or the Pearson VII exponent), Eta_Right the right-side eta.
struct Reflection_State {
    std::vector<std::array<int, NPHT>> Phase_Reflection_Count =
        std::vector<std::array<int, NPHT>>(NPATT);
    std::vector<std::array<float, NPHT>> Eta_Shape = std::vector<std::array<float, NPHT>>(NPATT);
    std::vector<std::array<float, NPHT>> Eta_Right = std::vector<std::array<float, NPHT>>(NPATT);
    std::array<Phase_Microstructure, NPHT> Microstructure{};
    std::vector<std::array<Phase_Orientation, NPHT>> Orientation =
        std::vector<std::array<Phase_Orientation, NPHT>>(NPATT);
    std::vector<Pattern_Corrections> Corrections = std::vector<Pattern_Corrections>(NPATT);
    bool operator==(const Reflection_State&) const = default;
};

}  // namespace kestrel::engine
