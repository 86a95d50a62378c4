// SPDX-License-Identifier: GPL-3.0-or-later
// The point and peak editing of the calculation modes: a click inside the
// plot in profile fitting (mode 1) sets the fit range and then adds or
// deletes peaks to fit; in peak detection (2) and background points (3) it
// inserts or deletes a detected peak or background point as the menu's
// insert/delete commands say. Also the commands that enter and leave those
// modes, clear their lists and save them. Depends on files/store,
// files/peak_files, plot (modes, state, marks, redraw), profile_ops, the
// shell's command table and the gui layer.
#pragma once

namespace kestrel::tracewell {

class Command_Handlers;

// The insert/delete commands of "Peak detection" and "Background".
struct Pointer_Action_Flags {
    bool InsertPeakOn = false, DeletePeakOn = false;
    bool InsertBgrOn = false, DeleteBgrOn = false;
};
Pointer_Action_Flags& Pointer_Actions();

// The calculation-mode flags the menu commands keep.
struct Calc_Mode_Flags {
    bool Peaks_Detected = false;
    bool Fit_Model_Present = false;
    bool Fit_Range_Pending = false;  // after "Clear all" of profile fitting
};
Calc_Mode_Flags& Calc_Flags();

inline constexpr int Max_Fit_Peak_Count = 300;

// no_width: the profile is time of flight (no width is estimated).
void Edit_Fit_Peak(float x, float y, bool no_width);
void Edit_Detected_Peak(float x, float y);
void Edit_Background_Point(float x, float y);

// The click of the calculation modes at plot coordinates (x, y), by CalcMode.
void Calculation_Mode_Click(float x, float y);

// Wires the calculation-mode commands (enable, disable, clear, insert,
// delete, save) and the pointer's calculation click.
void Wire_Calculation_Editing(Command_Handlers& commands);

}  // namespace kestrel::tracewell
