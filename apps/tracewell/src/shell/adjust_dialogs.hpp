// SPDX-License-Identifier: GPL-3.0-or-later
// The Profiles menu's dialogs that move, stretch and rescale loaded profiles
// so that they can be compared: Offset/Align (dialog 105), Scaling X (154)
// and Scaling Y (152), each a grid of the profiles to change (profile-file
// "PRF" and "MONO" rows cannot be ticked) with numbers or, with the box for
// working from the graphic ticked, only the selection for the pointer;
// Shift (143), Normalize(Monitor) (146) and Focus Profile (193). Each gives
// status 0 (done) or -1 with "Cancelled" or a reason, and changes nothing
// on -1. Depends on files/store, plot and the gui layer.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::tracewell {

inline constexpr int Offset_Dialog_Id = 105, Scale_X_Dialog_Id = 154, Scale_Y_Dialog_Id = 152;
inline constexpr int Shift_Dialog_Id = 143, Normalize_Dialog_Id = 146, Focus_Dialog_Id = 193;
// The grids, number fields and boxes for working from the graphic.
inline constexpr int Offset_Grid = 1340, Offset_X_Field = 1341, Offset_Y_Field = 1342, Offset_Manual_Box = 1343;
inline constexpr int Scale_X_Grid = 1416, Scale_X_Reference = 1418, Scale_X_Present = 1419, Scale_X_New = 1420,
                     Scale_X_Manual_Box = 1417;
inline constexpr int Scale_Y_Grid = 1412, Scale_Y_Reference = 1413, Scale_Y_Present = 1414, Scale_Y_New = 1415,
                     Scale_Y_Manual_Box = 1411;
inline constexpr int Shift_X_Field = 1334, Shift_Y_Field = 1335, Shift_Last_X_Field = 1336,
                     Shift_Last_Y_Field = 1337;
inline constexpr int Average_Monitor_Field = 1345, Normalization_Monitor_Field = 1346;
inline constexpr int Focus_Xmin_Field = 1716, Focus_Xmax_Field = 1717, Focus_Ymin_Field = 1714,
                     Focus_Ymax_Field = 1715;

gui::Dialog_Resource Adjust_Dialog_Resource(int dialog);

// The map of a scaling that keeps the reference r fixed and carries the
// present value p onto the new value n: v -> v f + o with
// f = (n - r) / (p - r), o = r (p - n) / (p - r). False (f and o 0) when
// p = r or the factor is not finite: no such map.
bool Scaling_Map(float r, float p, float n, float& f, float& o);

// The three selection dialogs: manual (true when the profiles are to be
// handled with the pointer), selection (one entry per loaded profile, 1
// ticked), status and message. With manual false the numbers are applied to
// the ticked profiles at once: Offset/Align adds dx to the abscissae,
// limits and excluded regions and dy to the intensities and their limits;
// the scalings map x (with the limits and excluded regions) or y by
// Scaling_Map. After a mirroring factor the limits (and the regions' ends)
// are put back in order. p = r is refused with a message.
void Offset_Align_Dialog(bool& manual, std::vector<int>& selection, int& status, std::string& message);
void Scale_X_Dialog(bool& manual, std::vector<int>& selection, int& status, std::string& message);
void Scale_Y_Dialog(bool& manual, std::vector<int>& selection, int& status, std::string& message);

// Shift: profile i displaced by (i - 1) times the spacings typed (the
// spacing applied before is taken off first); refused while a profile file
// is loaded. The limits are recomputed from the points.
void Shift_Profiles_Dialog(int& status, std::string& message);
// Normalize(Monitor): every profile's intensities times M / its monitor,
// M typed (the average monitor proposed; below 1 the average). Refused
// while a profile file is loaded, for profiles not on the same abscissae,
// and when a monitor is below 1.
void Normalize_Monitor_Dialog(int& status, std::string& message);
// Focus Profile: the four window limits as typed.
void Focus_Profile_Dialog(int& status, std::string& message);

// True when every loaded profile has the same points' abscissae.
bool Profiles_Uniform();

}  // namespace kestrel::tracewell
