// SPDX-License-Identifier: GPL-3.0-or-later
// Tables of the phase profile side of a job: the groups of overlapping
// reflections of the profile-intensity file (".spr") that a simulated
// annealing on integrated intensities works on, and the reciprocal-metric
// coefficients that stand for a phase's cell in the profile. Depends on
// lib/crystal.
#pragma once

#include <array>
#include <vector>

namespace kestrel::engine {

// One group of overlapping reflections.
struct Spr_Group {
    float Value1 = 0.0f, Value3 = 0.0f, Value4 = 0.0f, Value2 = 0.0f, Value5 = 0.0f;
    int Reflection_Count = 0;  // last - first + 1
    int First_From_End = 0;    // max(MaxREFLX - last, 0) + 1
    int Last_From_End = 0;     // max(MaxREFLX - first, 0) + 1
    std::vector<float> Values;  // one per reflection of the group
    bool operator==(const Spr_Group&) const = default;
};

// The groups read from the profile-intensity file, with their sums.
struct Spr_Group_Table {
    int Group_Count = 0;       // groups in use
    int Reflection_Count = 0;  // the second number of the count line
    float First_Value_Sum = 0.0f;
    float Second_Value_Mean = 0.0f;  // sum of value 2 over the groups read / declared count
    std::vector<Spr_Group> Groups;
    bool operator==(const Spr_Group_Table&) const = default;
};

// The six coefficients A..F of 1/d^2 = A h^2 + B k^2 + C l^2 + D k l + E h l
// + F h k from a cell (a, b, c, alpha, beta, gamma; degrees): G*11, G*22,
// G*33, 2 G*23, 2 G*13, 2 G*12 of the reciprocal metric, which are what the
// refinement varies in the cell slots. False, terms untouched, for a cell
// that spans no volume (the cell error then names it).
bool Reciprocal_Metric_Coefficients(const std::array<float, 6>& cell, std::array<float, 6>& terms);

}  // namespace kestrel::engine
