// SPDX-License-Identifier: GPL-3.0-or-later
// The per-job state of the reflection lists and the profile: the length of
// each phase's block in each pattern, the shape values of the reflection
// being evaluated, and the intensity-correction values the run set-up makes.
// The microstructure and preferred-orientation settings are those the
// control-file reader keeps (Phase_Profile, Phase_Profile_Pattern).
// Owned by the job's resettable state. Depends on the engine's limits.
#pragma once

#include <array>
#include <vector>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

// The intensity-correction values of a pattern made by the run set-up: the
// ten cylindrical-sample absorption coefficients of that pattern (one set per
// pattern, so that banks of different 2ThetaBank keep their own). The
// microabsorption switch and the time-of-flight absorption model word are the
// pattern's control words (Pattern_Control::MORE, Iabscor).
struct Pattern_Corrections {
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
    std::vector<Pattern_Corrections> Corrections = std::vector<Pattern_Corrections>(NPATT);
    bool operator==(const Reflection_State&) const = default;
};

}  // namespace kestrel::engine
