// SPDX-License-Identifier: GPL-3.0-or-later
// Three per-pattern dialogs of the patterns dialog: the diffraction geometry
// with the resolution file and the intensity corrections (302), the user
// scattering-factor sets (122) and the excluded regions (119). Each reads
// pattern p (1-based) of the editor's job when it opens and stores on OK.
// Depends on the editor's shell, the engine's records and resolution
// reader, and gui.
#pragma once

namespace kestrel::ctlcraft {

inline constexpr int Geometry_Dialog = 302, Geometry_List = 1114, Geometry_Tabs = 1487;
inline constexpr int Geometry_Page_Irf = 121, Geometry_Page_Corrections = 301;
inline constexpr int Irf_None = 1108, Irf_File = 1185, Irf_Browse = 1105, Irf_Tof = 1298, Irf_Tof_D = 1299;
inline constexpr int Cor_None = 1291, Nor_First = 1110;
inline constexpr int Geometry_Sent0 = 1183, Geometry_Label_Rpolarz = 1184, Geometry_Rpolarz = 1095,
                     Geometry_Cthm = 1096, Geometry_muR = 1036, Geometry_AsyLim = 1037, Geometry_Absorption = 1109;

inline constexpr int Scattering_Dialog = 122, Scattering_Total = 1188, Scattering_Analytical = 1189,
                     Scattering_Rows = 1186, Scattering_Grid = 1193, Scattering_Tabulated = 1192,
                     Scattering_Table_Rows = 1297, Scattering_Table_Grid = 1194;

inline constexpr int Excluded_Dialog = 119, Excluded_Count = 1181, Excluded_Grid = 1182;

// The most excluded regions the dialog takes, and the most scattering sets
// and table pairs per set that a pattern of the job holds.
int Excluded_Region_Limit();
int Scattering_Set_Limit();
int Scattering_Table_Limit();

void Register_Pattern_Geometry_Dialogs();

void Dialog_Pattern_Geometry(int p);
bool Open_Pattern_Geometry(int p);
void Run_Pattern_Geometry();

void Dialog_Scattering_Sets(int p);
bool Open_Scattering_Sets(int p);
void Run_Scattering_Sets();

void Dialog_Excluded_Regions(int p);
bool Open_Excluded_Regions(int p);
void Run_Excluded_Regions();

}  // namespace kestrel::ctlcraft
