// SPDX-License-Identifier: GPL-3.0-or-later
// Sums, averages and differences of loaded profiles measured on the same
// abscissae: the intensities combined point by point in single precision
// into a new last profile that otherwise copies the first profile taken
// (its variances included). Dialog 141 ticks the profiles to add up or
// average (profile-file rows cannot be ticked); dialog 139 chooses the two
// profiles of a difference. Each routine gives status 0 when a new profile
// was made, -1 otherwise with the reason in message ("Cancelled" after
// Cancel), and changes nothing on -1. Depends on files/store,
// profile_ops/records, lib/core and the gui layer.
#pragma once

#include <string>
#include <vector>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::tracewell {

inline constexpr int Sum_Dialog_Id = 141;
inline constexpr int Sum_Label = 1338, Sum_Grid = 1331, Sum_Select_All = 1332, Sum_Deselect_All = 1333;
inline constexpr int Difference_Dialog_Id = 139;
inline constexpr int Difference_List_A = 1226, Difference_List_B = 1227;

inline constexpr int Sum_Mode = 0, Average_Mode = 1;

// The new profile of the ticked profiles sel (ascending profile numbers):
// their sum (mode 0, kind "SUMM", name "<summation>") or their average
// (mode 1, "AVER", "<Average>"), the limits of the intensities from the
// new values. Refused: fewer than two profiles, different numbers of
// points, an abscissa that differs (exactly; a NaN never matches), a full
// store.
void Sum_Selected_Profiles(const std::vector<int>& sel, int mode, int& status, std::string& message);

// The new profile A - B (kind "DIFF", name "<difference>"); A may be B.
// Refused: a profile-file profile on either side, different numbers of
// points or abscissae, a full store.
void Difference_Of_Profiles(int a, int b, int& status, std::string& message);

// The entry of profile i in the lists of dialog 139: the number in five
// columns, ". ", the file name, the whole cut to 20 characters.
std::string Difference_List_Entry(int profile);

gui::Dialog_Resource Sum_Dialog_Resource();
gui::Dialog_Resource Difference_Dialog_Resource();

// Commands 40100 (mode 0) and 40123 (mode 1): dialog 141, then the sum.
void Sum_Profiles(int mode, int& status, std::string& message);

// Command 40101: dialog 139 (modal, both lists of every profile, entry 1
// chosen in each), then the difference of the two chosen.
void Difference_Profiles(int& status, std::string& message);

}  // namespace kestrel::tracewell
