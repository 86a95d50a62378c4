// SPDX-License-Identifier: GPL-3.0-or-later
// The general information dialog (103): the job's title, the kind of
// calculation and the optimisation flag; and the simulated-annealing
// options dialog (146) it opens. Both store into the job only on OK.
// Their control tables are plain data registered on first use; the steps
// of each are here for tests and the Qt images. Depends on the editor's
// shell and gui.
#pragma once

#include <string>

namespace kestrel::ctlcraft {

inline constexpr int General_Dialog = 103;
inline constexpr int General_Title = 1023, General_Powder = 1001, General_Single_Crystal = 1002,
                     General_Annealing = 1003, General_Sa_Options = 1040, General_Optimize = 1038;

inline constexpr int Simann_Dialog = 146;
inline constexpr int Simann_Algorithm = 1220, Simann_Initial = 1223, Simann_T_ini = 1221, Simann_Cooling = 1285,
                     Simann_NumTemps = 1224, Simann_Accept_Label = 1009, Simann_Accept = 1225,
                     Simann_NCyclM = 1226, Simann_NumThCyc = 1227, Simann_Nsolu = 1217, Simann_Num_Ref = 1218,
                     Simann_Seed = 1029, Simann_Scale = 1219, Simann_Swap = 1228, Simann_Swap_Cycles = 1229,
                     Simann_Real_Imag = 1230, Simann_Grid = 1231;

// The widest title the job's record holds (the control file's first line).
inline constexpr std::size_t Title_Length = 150;

void Register_General_Dialogs();

// Loads dialog 103 for the editor's job, fills and shows it; the loop of
// Run_General_Info then serves it until OK or Cancel and unloads it.
void Open_General_Info();
void Run_General_Info();

// The same pair for dialog 146 (over dialog 103, made current again at
// the end).
void Open_Simann_Options();
void Run_Simann_Options();
void Dialog_Simann_Options();

}  // namespace kestrel::ctlcraft
