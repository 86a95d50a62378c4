// SPDX-License-Identifier: GPL-3.0-or-later
// The phases dialog (101): walks through the job's phases, edits the name,
// calculation type and weight-percentage coefficient of the phase shown,
// adds and deletes phases through the engine, and opens the phase's
// symmetry and its contributions to the patterns; and the contribution
// dialog (168) with one page per pattern. Control tables are plain data
// registered on first use; the steps are here for tests and the Qt images.
// Depends on the editor's shell, the engine's phase stores and gui.
#pragma once

#include <array>
#include <string>

#include "kestrel/engine/job/state.hpp"

namespace kestrel::ctlcraft {

inline constexpr int Phases_Dialog = 101;
inline constexpr int Phases_Name = 1239, Phases_Calculation = 1270, Phases_Automatic = 1205,
                     Phases_By_User = 1206, Phases_Coefficient = 1268, Phases_First = 1136,
                     Phases_Previous = 1137, Phases_Add = 1138, Phases_Delete = 1139, Phases_Next = 1140,
                     Phases_Last = 1141, Phases_Symmetry = 1232, Phases_Contribution = 1283;

inline constexpr int Contribution_Dialog = 168, Contribution_Tabs = 1170, Contribution_First_Page = 216;
inline constexpr int Contribution_Pages = 7;
// The cell a phase without one is asked for: a, b, c, alpha, beta, gamma.
inline constexpr int Cell_Dialog = 171, Cell_First_Field = 1601;
inline constexpr int Page_Contributes = 1300, Page_Type_First = 1301, Page_Peak_Shape = 1307,
                     Page_Codefil = 1286, Page_Global = 1288, Page_Reflections = 1308, Page_Special = 1568,
                     Page_Brindley = 1309, Page_Weight = 1313, Page_Exclusion = 1314, Page_Divisor = 1315,
                     Page_Weight_Label = 1316, Page_Exclusion_Label = 1317, Page_Divisor_Label = 1318;

// The phase job types of list 1270, item k at [k - 1].
inline constexpr std::array<int, 13> Calculation_Jbt = {0, 1, -1, 2, -2, 3, -3, 4, 5, 10, -10, 15, -15};
// The list item of a Jbt (0: the list holds none).
int Calculation_Item(int jbt);

// The pattern types of buttons 1301 to 1306 (Jtyp), the profile function of
// each peak-shape item and the Irf of each reflection-list item.
inline constexpr std::array<int, 6> Pattern_Type_Jtyp = {0, 1, -1, 2, 3, -3};
inline constexpr std::array<int, 14> Peak_Shape_Npr = {1, 0, 2, 3, 8, 6, 5, 12, 11, 7, 4, 9, 10, 13};
inline constexpr std::array<int, 6> Reflection_List_Irf = {0, -1, 1, 2, 3, 4};

void Register_Phases_Dialogs();

// Dialog 101 on the editor's job: the opening (loaded, filled, shown) and
// its loop until OK or Cancel (which unloads it).
void Open_Phases();
void Run_Phases();
// The phase dialog 101 shows (0: none).
int Phases_Current();

// Dialog 168 for phase c (1-based): opening and loop.
void Open_Pattern_Contribution(int c);
void Run_Pattern_Contribution();
void Dialog_Pattern_Contribution(int c);
// Fills the page of pattern p (1-based) for phase c from the job.
void Fill_Contribution_Page(int c, int p);

// Gives each contribution of phase c (1-based) the values the control-file
// reader needs of it: half-widths, shape and asymmetry all zero take the
// values of the pattern's first contribution of another phase that has
// them; a cell all zero takes the phase's cell from another of its
// contributions, or, when it has none, the cell the user gives (asked once).
// False when the user cancelled that question (the rest is stored).
bool Complete_New_Contributions(int c);

// Phase slot n (1-based) back to the start values of a job read afresh:
// what an added phase begins with.
void Clear_Phase_Slot(engine::Engine_State& state, int n);

}  // namespace kestrel::ctlcraft
