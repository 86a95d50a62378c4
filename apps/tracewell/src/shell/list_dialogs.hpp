// SPDX-License-Identifier: GPL-3.0-or-later
// The Profiles menu's dialogs on the list of loaded profiles as a whole:
// Delete (dialog 138, the ticked profiles out, the others in their order),
// Sorting (142, by temperature or by a number typed per profile) and Show
// (119, which profiles and which curves of a profile file are drawn). Each
// is a grid of one row per loaded profile (up to the store's 2000), served
// semi-modeless. A profile's flags (shown, calculated curve drawn, profile
// file) move with it when Delete or Sorting moves it. Also the wiring of the
// Profiles and Options menu commands of the list, adjustment and
// excluded-region dialogs. Depends on files/store, profile_ops/records,
// plot, shell/dispatch and the gui layer.
#pragma once

#include <span>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::tracewell {

class Command_Handlers;

inline constexpr int Delete_Dialog_Id = 138;
inline constexpr int Delete_Grid = 1220;
inline constexpr int Delete_Select_All = 1409;
inline constexpr int Delete_Deselect_All = 1410;

inline constexpr int Sort_Dialog_Id = 142;
inline constexpr int Sort_Grid = 1290;
inline constexpr int Sort_By_Filename = 1020;  // radio group "Sorting by": 1020-1023
inline constexpr int Sort_By_Custom = 1023;
inline constexpr int Sort_By_Temperature = 1022;
inline constexpr int Sort_Ascending = 1229;  // radio group "Order": 1229, 1291
inline constexpr int Sort_Descending = 1291;
inline constexpr int Sort_Apply = 1320;

inline constexpr int Show_Dialog_Id = 119;
inline constexpr int Show_Grid = 1033;
inline constexpr int Show_Prf_Group = 1032;
inline constexpr int Show_Ycalc_Box = 1040, Show_Difference_Box = 1042, Show_Reflections_Box = 1044,
                     Show_Background_Box = 1739;
inline constexpr int Show_Select_All = 1043;
inline constexpr int Show_Deselect_All = 1408;

gui::Dialog_Resource Delete_Profiles_Resource();
gui::Dialog_Resource Sort_Profiles_Resource();
gui::Dialog_Resource Show_Profiles_Resource();

// Removes the ticked profiles (ticked[i - 1] for profile i), the others
// keeping their order; every profile ticked is a reset. The freed slots are
// cleared and their flags set back to their reset values.
void Delete_Ticked_Profiles(std::span<const int> ticked);

void Delete_Profiles_Dialog();
void Sort_Profiles_Dialog();
// With no profile loaded a program fault ("Fault
// /pwk_dialogs/ShowProfile_Config/017").
void ShowProfile_Config();
// Grid 1290 of the current dialog: one row per profile, custom[i - 1] in
// the "Custom" column of row i.
void Fill_Sort_Grid(std::span<const float> custom);

// Wires Delete 40037, Sorting 40025, Show 40023, Offset/Align 40149,
// Scaling X 40124, Scaling Y 40115, Shift 40141, Normalize(Monitor) 40026,
// Focus Profile 40036, Insert excluded regions 40151 and Admin excluded
// regions 40034 with the redraw each is followed by.
void Wire_Profile_List_Commands(Command_Handlers& commands);

}  // namespace kestrel::tracewell
