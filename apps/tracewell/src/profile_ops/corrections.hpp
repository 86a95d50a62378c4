// SPDX-License-Identifier: GPL-3.0-or-later
// Corrections of loaded profiles by factors: "Multiply Y / Shift X /
// Normalize" (dialog 159, a grid of a shift and a multiplier per profile,
// applied to the ticked profiles, the factors applied so far kept per
// profile number and saved to the efficiency file) and "Apply Eff. Corr."
// (a file of per-point shifts and efficiencies applied to every loaded
// profile). The limits of a corrected profile are recomputed from its
// points. Depends on files/store, profile_ops/efficiency_file, plot and the
// gui layer.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/gui/dlg.hpp"
#include "profile_ops/efficiency_file.hpp"

namespace kestrel::tracewell {

inline constexpr int Multiply_Dialog_Id = 159;
inline constexpr int Multiply_Grid = 1527, Multiply_Shift_Field = 1530, Multiply_Set_Shift = 1528,
                     Multiply_Factor_Field = 1531, Multiply_Set_Factor = 1529, Multiply_Target_Field = 1666,
                     Multiply_Normalise = 1665, Multiply_Select_All = 1332, Multiply_Deselect_All = 1333,
                     Multiply_Save = 1534, Multiply_Apply = 1532, Multiply_Close = 1533;

// The factors applied so far by profile number (element i - 1 for profile
// i): the sum of the X shifts and the product of the Y multipliers. Kept
// while the program runs; deleting, sorting or reloading profiles leaves them.
struct Profile_Ops_State {
    std::array<float, Max_Profiles> Applied_XShift;
    std::array<float, Max_Profiles> Applied_YMult;
    Profile_Ops_State() {
        Applied_XShift.fill(0.0f);
        Applied_YMult.fill(1.0f);
    }
};
Profile_Ops_State& Profile_Ops();

// One grid row of dialog 159.
struct Multiply_Shift_Row {
    bool ticked = false;
    float shift = 0.0f;
    float factor = 1.0f;
};

// The smallest and largest abscissa and intensity of a profile's points
// (none: the largest real and its negative as the minimum and maximum).
void Recompute_Limits(instrument::Diffraction_Pattern& pattern);

// Applies rows[i - 1] to ticked profile i, in ascending order: X + shift,
// Y times the factor, variances times its square (standard deviations
// times its magnitude), the limits recomputed, the applied factors
// accumulated. A row whose shift or factor is not finite is refused:
// nothing of its profile changes, and its file name goes into refused
// (blank-separated). False when no row is ticked.
bool Apply_Multiply_Shift(const std::vector<Multiply_Shift_Row>& rows, std::string& refused);

// The multipliers that bring each profile's stored maximum to target:
// factors[i - 1] = target / Ymax(i). A profile whose quotient is not finite
// (a maximum of 0) keeps its factor and is named in refused.
void Normalising_Factors(float target, std::vector<float>& factors, std::string& refused);

// The records of "Save Shifts/Mult": profile i, its applied shift, 1 over
// its applied multiplier, for i = 1..Profile_Count.
std::vector<Efficiency_Record> Applied_Factor_Records();

// Every loaded profile, point k: X + shift(k), Y / eff(k) (points beyond
// the file's N untouched); the limits recomputed.
void Apply_Efficiency_Read(const Efficiency_Read& read);

// What a read of an efficiency file that did not give every point its own
// efficiency says: the records read, where reading stopped, the points left
// at efficiency 1; empty when every point got a usable record.
std::string Efficiency_Read_Report(const std::string& name, const Efficiency_Read& read);

gui::Dialog_Resource Multiply_Dialog_Resource();

// Commands 40162 and 40163: status 0 or -1, message the reason on -1
// ("Cancelled" after Close or a cancelled file selection).
void Multiply_Shift_Profiles(int& status, std::string& message);
void Apply_Efficiency_Correction(int& status, std::string& message);

}  // namespace kestrel::tracewell
