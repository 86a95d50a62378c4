// SPDX-License-Identifier: GPL-3.0-or-later
// The instrumental resolution file template (dialog 305): a form of the
// entries of an ".irf" file on three pages (constant wavelength, time of
// flight, a table of half-widths), its reader into the form and its writer
// from the form. The file is not part of the job. Depends on gui and
// lib/core (the format layer, the replacement write).
#pragma once

#include <string>
#include <vector>

namespace kestrel::ctlcraft {

inline constexpr int Irf_Dialog = 305;
inline constexpr int Irf_Name = 1460, Irf_Browse = 1105, Irf_Load = 1459, Irf_Save = 1458, Irf_Exit = 1486,
                     Irf_Title = 1463, Irf_Ireso = 1488, Irf_Tabs = 1131;
inline constexpr int Irf_Cw_Page = 310, Irf_Tof_Page = 309, Irf_Table_Page = 308;

// Page 310 (and the JOBT pair of page 309).
inline constexpr int Irf_Jobt = 1501, Irf_Jobt_List = 1465, Irf_Prof = 1467, Irf_Prof_List = 1470,
                     Irf_Shape_Grid = 1461, Irf_Wave = 1466, Irf_Wave_Grid = 1469, Irf_Geom = 1496,
                     Irf_Geom_List = 1499, Irf_Geom_Value = 1500, Irf_Thrg = 1502, Irf_Thrg_Grid = 1503,
                     Irf_Cthm = 1494, Irf_Cthm_Value = 1497, Irf_Rkk = 1495, Irf_Rkk_Value = 1498,
                     Irf_Asym = 1468, Irf_Asym_Grid = 1471, Irf_Uvw = 1484, Irf_Uvw_Grid = 1485;
// Page 309.
inline constexpr int Irf_Twoth = 1475, Irf_Twoth_Value = 1481, Irf_Tofrg = 1504, Irf_Tofrg_Grid = 1505,
                     Irf_D2tof = 1472, Irf_D2tof_Grid = 1480, Irf_Sigma = 1476, Irf_Sigma_Grid = 1482,
                     Irf_Gamma = 1477, Irf_Gamma_Grid = 1483, Irf_D2tot = 1474, Irf_D2tot_Grid = 1462,
                     Irf_Alfbe = 1478, Irf_Alfbe_Grid = 1464, Irf_Alfbt = 1479, Irf_Alfbt_Grid = 1473;
// Page 308.
inline constexpr int Irf_Points = 1493, Irf_Points_Grid = 1489;
inline constexpr int Irf_Max_Points = 60;

// The profile codes of list 1470, item k at [k - 1].
inline constexpr int Irf_Profile_Codes[13] = {1, 0, 2, 3, 8, 6, 5, 12, 11, 7, 4, 9, 10};

// The size the dialog is shown at (pixels): a page's entries in full.
inline constexpr int Irf_Dialog_Width = 900, Irf_Dialog_Height = 980;

void Register_Irf_Dialogs();

// Loads and fills dialog 305 (not shown); Run_Irf_Template shows and serves
// it until Exit and unloads it.
void Open_Irf_Template();
void Run_Irf_Template();
// Brings the states that follow other fields up to date (the page of
// IRESO, the controls of each entry's box, the rows of the point count), as
// after every message.
void Follow_Irf_Template();

// Reads name followed by ".irf" into the pages of the loaded dialog (IRESO
// as given goes into the IRESO field). False, after an error box naming
// the file, when it cannot be opened or its first line cannot be read: the
// form is then as it was.
bool Read_Irf_Editor(const std::string& name, int ireso);

// Writes the pages to name followed by ".irf" as a replacement of the
// file. False, after an error box, when the form is refused or the file
// cannot be written (an old file is then as it was).
bool Write_Irf_Template(const std::string& name);

// The IRESO named in a title line: the single number after the word
// "ireso" (0 when there is none, or there are several).
int Irf_Title_Ireso(const std::string& title);

}  // namespace kestrel::ctlcraft
