// SPDX-License-Identifier: GPL-3.0-or-later
// Tables of the phase profile side of a job: the groups of overlapping
// reflections of the profile-intensity file (".spr") that a simulated
// annealing on integrated intensities works on. Depends on nothing else of
// the engine.
#pragma once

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

}  // namespace kestrel::engine
