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

// The user's numerical shapes ("global.shp"): K shapes of N points, shape j
// applying at abscissa Nshp_Pos[j - 1]; Nshp_Y[j - 1][i - 1] is point i of shape j.
struct Numeric_Shape_Table {
    int Nshp_Points = 0, Nshp_Tables = 0;
    std::array<float, INPR> Nshp_Pos{};
    std::array<float, NPR> Nshp_X{};
    std::array<std::array<float, NPR>, INPR> Nshp_Y{};
    bool operator==(const Numeric_Shape_Table&) const = default;
};


// The per-reflection shape values and the Pearson VII terms, per pattern and
// phase ([pattern - 1][phase - 1]); written by the peak-parameter routines.
// Eta_Shape holds the shape value of the reflection being evaluated (eta,
// the left eta of the split pseudo-Voigt, or the Pearson VII exponent),
// Eta_Right the right-side eta.
struct Peak_Shape_Tables {
    using Per_Phase = std::array<float, NPHT>;
    std::vector<Per_Phase> Eta_Shape = std::vector<Per_Phase>(NPATT);
    std::vector<Per_Phase> Eta_Right = std::vector<Per_Phase>(NPATT);
    std::vector<Per_Phase> PVII_Norm = std::vector<Per_Phase>(NPATT);
    std::vector<Per_Phase> PVII_DlnNorm = std::vector<Per_Phase>(NPATT);
    std::vector<Per_Phase> PVII_A = std::vector<Per_Phase>(NPATT);
    std::vector<Per_Phase> PVII_MA = std::vector<Per_Phase>(NPATT);
    std::vector<Per_Phase> PVII_DA = std::vector<Per_Phase>(NPATT);
    Numeric_Shape_Table Numeric;
    bool operator==(const Peak_Shape_Tables&) const = default;
};

// Indexed [pattern][phase], both 0-based.
struct Reflection_State {
    std::vector<std::array<int, NPHT>> Phase_Reflection_Count =
        std::vector<std::array<int, NPHT>>(NPATT);
    Peak_Shape_Tables Shapes;
    std::array<Phase_Microstructure, NPHT> Microstructure{};
    std::vector<std::array<Phase_Orientation, NPHT>> Orientation =
        std::vector<std::array<Phase_Orientation, NPHT>>(NPATT);
    std::vector<Pattern_Corrections> Corrections = std::vector<Pattern_Corrections>(NPATT);
    bool operator==(const Reflection_State&) const = default;
};

}  // namespace kestrel::engine
