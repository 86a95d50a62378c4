// SPDX-License-Identifier: GPL-3.0-or-later
// The excluded regions of the loaded profiles edited by hand: the
// administration dialog 110 (a tree of every profile with its regions;
// delete one region, all of a profile, all of all, insert) and the
// insertion dialog 121 (one interval added to every profile the user
// ticks), used by the Options menu and by the pointer's selection of an
// interval. Tree items carry ids from which profile and region are read
// back: profile i is 1000 i, its region k 1000 i + k (k <= 100, so that no
// region's id meets another profile's). Depends on files/store, plot (the
// redraws), lib/formats (messages) and the gui layer.
#pragma once

#include <string>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::tracewell {

inline constexpr int Admin_Regions_Dialog_Id = 110;
inline constexpr int Region_Tree_Field = 1319;
inline constexpr int Region_Delete_Button = 1322;
inline constexpr int Region_Delete_All_Button = 1323;
inline constexpr int Region_Insert_Button = 1324;

inline constexpr int Add_Region_Dialog_Id = 121;
inline constexpr int Add_Region_From_Field = 1225;
inline constexpr int Add_Region_To_Field = 1224;
inline constexpr int Add_Region_Grid = 1228;
inline constexpr int Select_All_Button = 1332;
inline constexpr int Deselect_All_Button = 1333;

// The tree id of profile i (region 0) or of its region k; the placeholder
// "No excluded regions" of a profile without regions is region 1.
constexpr int Region_Tree_Id(int profile, int region) { return 1000 * profile + region; }
constexpr int Region_Tree_Profile(int id) { return id / 1000; }
constexpr int Region_Tree_Region(int id) { return id % 1000; }

// The tree text of region k: "(" k in two columns (three for 100) ")"
// then the limits in F12.4 separated by " /".
std::string Region_Tree_Text(int region, float low, float high);

// The resources of dialogs 110 and 121; registered when a dialog opens.
gui::Dialog_Resource Admin_Regions_Resource();
gui::Dialog_Resource Add_Region_Resource();

// Clears the tree of dialog 110 (the current dialog) and fills it from the
// profiles' regions.
void Fill_Excluded_Regions_Tree();

// Dialog 110, semi-modeless, until Return or the user's close; each change
// refills the tree and redraws the profiles.
void Admin_Excluded_Regions_Dialog();

// Dialog 121 with the interval x1, x2 (either order). status 0 when OK was
// pressed with from < to and a profile ticked (a full profile is reported
// at once with "Profile No " I5 " has too many Excluded Regions" and the
// others still get the region); -1 with "Cancelled" or the error text.
void Add_Excluded_Region_Dialog(float x1, float x2, int& status, std::string& message);

// The edits on profile i of the store. Append: false (nothing changed) when
// it holds Max_Excluded_Regions already. Delete: region k (1-based) out,
// the later ones one place down. Clear: no regions, every limit 0.
bool Append_Excluded_Region(int profile, float low, float high);
void Delete_Excluded_Region(int profile, int region);
void Clear_Excluded_Regions(int profile);

}  // namespace kestrel::tracewell
