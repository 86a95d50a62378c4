// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog 170, the starting parameters of a constant-wavelength peak fit:
// background points, wavelengths, profile and asymmetry parameters and the
// peak list with their refinement codes, completed from a resolution file
// when asked; on OK the fit state and the parameter vector are built.
// Depends on the store, the .irf reader, the model and the gui layer.
#pragma once

namespace kestrel::tracewell {

inline constexpr int Cw_Fit_Dialog = 170;
inline constexpr int Cw_Cycles_Field = 1612;
inline constexpr int Cw_Background_Grid = 1624, Cw_Wave_Grid = 1614, Cw_Profile_Grid = 1615,
                     Cw_Asym_Grid = 1619, Cw_Peak_Grid = 1625;
inline constexpr int Cw_Radio_None = 1621, Cw_Radio_Irf = 1622, Cw_Radio_Ipc = 1623;
inline constexpr int Cw_Irf_Name_Field = 1632, Cw_Load_Irf_Button = 1050;
inline constexpr int Cw_Plot_Peaks_Check = 1738, Cw_Save_Calc_Check = 1737;
// Peaks given no starting intensity take height x picked width x this.
inline constexpr float Cw_Start_Intensity_Factor = 1.6064467f;

// Registers dialog 170 (once).
void Register_Cw_Fit_Dialog();

// ierr 0 after OK with every grid read; -1 when a precondition fails (no
// background points and no background line; no peak), on Cancel, or when the
// wavelength, profile or asymmetry grid cannot be read.
void Fit_Dialog_CW(int& ierr);

}  // namespace kestrel::tracewell
