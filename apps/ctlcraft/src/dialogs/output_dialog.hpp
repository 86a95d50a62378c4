// SPDX-License-Identifier: GPL-3.0-or-later
// The output options dialog (326): how the run updates the control file,
// the summary, CIF and symmetry files, and on three nested tab controls the
// per-pattern and per-phase output flags (grids whose columns are the
// patterns or phases and whose rows are the values of a flag). Its control
// tables are plain data registered on first use; the steps are here for
// tests and the Qt images. Depends on the editor's shell and gui.
#pragma once

#include <array>

namespace kestrel::ctlcraft {

inline constexpr int Output_Dialog = 326;
inline constexpr int Output_Pcr_List = 1016, Output_Single_Layout = 1299, Output_Rpa_Summary = 1019,
                     Output_Rpa_Cif = 1020, Output_Sym = 1018, Output_Tabs = 1550;
// The three pages of 1550 and their own tab controls.
inline constexpr int Output_General_Page = 108, Output_Pattern_Page = 327, Output_Phase_Page = 328;
inline constexpr int Output_General_Tabs = 1551, Output_Pattern_Tabs = 1552, Output_Phase_Tabs = 1553;

// General pages: OUT, SIM, SUM.
inline constexpr int Output_Out_Page = 332, Output_Sim_Page = 340, Output_Sum_Page = 335;
inline constexpr int Output_Sho = 1031, Output_Mat = 1032, Output_Out_Grid = 1514, Output_Sim_Grid = 1515,
                     Output_Sum_Grid = 1516;

// Pattern pages: BAC, FOU, HKL, PRF, SUB, SAV, plot.
inline constexpr int Output_Bac_Page = 156, Output_Fou_Page = 288, Output_Hkl_Page = 157, Output_Prf_Page = 141,
                     Output_Sub_Page = 155, Output_Sav_Page = 315, Output_Plot_Page = 352;
inline constexpr int Output_Bac_Grid = 1517, Output_Fou_Grid = 1518, Output_Hkl_Grid = 1519, Output_Prf_Grid = 1520,
                     Output_Sub_Grid = 1521, Output_Sav_Grid = 1525, Output_Plot_Grid = 1526;

// Phase pages: SCH, INT, DIS, ATM.
inline constexpr int Output_Sch_Page = 350, Output_Int_Page = 250, Output_Dis_Page = 318, Output_Atm_Page = 317;
inline constexpr int Output_Sch_Grid = 1523, Output_Int_Grid = 1513, Output_Dis_Grid = 1524, Output_Atm_Grid = 1522;

// The columns of the pattern and phase grids (patterns beyond the seventh
// have none), and the most cation and anion names a phase holds.
inline constexpr int Output_Pattern_Columns = 7, Output_Phase_Columns = 16, Output_Max_Ions = 16;

// The fixed columns of grid 1524 before the cation and anion names.
inline constexpr int Dis_Gc = 1, Dis_Max_Distance = 2, Dis_Max_Angle = 3, Dis_Bvs = 4, Dis_Cations = 5,
                     Dis_Anions = 6, Dis_Tolerance = 7;

// The size the dialog is shown at (pixels): the nested pages and their
// grids of sixteen phase columns in full.
inline constexpr int Output_Dialog_Width = 1280, Output_Dialog_Height = 720;

void Register_Output_Dialogs();

// The pages: mode 'F' fills them from the job, 'S' stores them into it
// (false, after an error box, when a value is refused: nothing of that page
// is stored), 'M' follows a change on one of their grids; lower case too.
bool Dialog_Output_Pages(char mode);
bool Output_Pattern_Pages(char mode);
bool Output_Phase_Pages(char mode);

// Builds grid 1524 with as many cation and anion columns as the largest
// counts: in fill mode from the job, in change mode from the grid's cells.
void Fill_Geometry_Grid(char mode);

// Loads dialog 326 for the editor's job and fills it (not shown); the loop
// of Run_Output_Options shows and serves it until OK or Cancel, stores on
// OK and unloads it.
void Open_Output_Options();
void Run_Output_Options();

}  // namespace kestrel::ctlcraft
