// SPDX-License-Identifier: GPL-3.0-or-later
// The lists of the calculation modes that the plot draws as marks beside the
// store's fit peaks: the detected peaks, the background points and the
// reflection marks of the hkl generation. Depends on nothing else.
#pragma once

#include <array>
#include <string>

namespace kestrel::tracewell {

inline constexpr int Max_Calc_Points = 300;
inline constexpr int Max_Hkl_Marks = 2000;

struct Detected_Peak {
    float x = 0.0f, y = 0.0f, background = 0.0f;
};

struct Background_Point {
    float x = 0.0f, y = 0.0f;
};

// One generated reflection mark: its position in plot X units, the top of
// its tick in plot Y units and its label (up to 30 characters).
struct HKLGen_Mark {
    float position = 0.0f;
    float top = 0.0f;
    std::string label;
};

struct Calculation_Marks {
    int Detected_Count = 0;
    std::array<Detected_Peak, Max_Calc_Points> Detected_Peaks{};
    int Background_Count = 0;  // kept ordered by x
    std::array<Background_Point, Max_Calc_Points> Background_Points{};
    bool HklMarksOn = false;
    int HklMarksCount = 0;
    std::array<HKLGen_Mark, Max_Hkl_Marks> Hkl_Marks{};
};

// The plotter's one set of calculation marks.
Calculation_Marks& Calc_Marks();

}  // namespace kestrel::tracewell
