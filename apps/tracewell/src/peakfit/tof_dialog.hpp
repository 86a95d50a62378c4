// SPDX-License-Identifier: GPL-3.0-or-later
// The starting parameters of the time-of-flight peak fit, dialog 178: the
// fit state completed from the pointer's and the detection's lists, the
// number of cycles, the d-to-TOF coefficient, the global parameters, the
// background points and the peaks with their refinement codes shown in three
// grids, starting values from a resolution file, and on "OK/Start
// Refinement" the parameter vector of the fit. Depends on files/store,
// plot/calc_marks, detect (the detection state), peakfit/tof_model and the
// gui layer.
#pragma once

namespace kestrel::tracewell {

inline constexpr int Tof_Fit_Dialog_Id = 178;

// Field ids of dialog 178.
inline constexpr int Tof_Cycles_Field = 1051;
inline constexpr int Tof_D2tof_Field = 1631;
inline constexpr int Tof_Irf_Name_Field = 1035;
inline constexpr int Tof_Irf_Button = 1050;
inline constexpr int Tof_Global_Grid = 1053;
inline constexpr int Tof_Background_Grid = 1052;
inline constexpr int Tof_Peaks_Grid = 1630;
inline constexpr int Tof_Plot_Peaks_Check = 1738;
inline constexpr int Tof_Save_Calc_Check = 1737;

// Whether the user asked for the individual peaks to be drawn and for the
// calculated pattern to be saved (the time-of-flight run reads neither).
struct Tof_Dialog_Options {
    bool plot_individual_peaks = false;
    bool save_calc_pattern = false;
};
Tof_Dialog_Options& Tof_Options();

// Completes the fit state, shows dialog 178 and, on OK, fills the run
// state's vector, Nbac and cycles. error: 0 when the fit may run, -1 on
// Cancel or when there is neither a background point nor a background line,
// or no peak.
void Fit_Dialog_Tof(int& error);

}  // namespace kestrel::tracewell
