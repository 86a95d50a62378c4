// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's x-space: whether a new profile may join the window
// (accepted, converted into the window's variable, or refused with its
// reason), the change of every loaded profile into another variable, and the
// "X space" menu commands. Depends on shell/conversions, shell/axis_legends,
// shell/wavelength_dialogs, files/store, plot/ (state and redraw), lib/formats
// (message boxes) and the gui layer (dialogs 124 and 134).
#pragma once

#include <string>
#include <string_view>

#include "files/store.hpp"
#include "shell/wavelength_dialogs.hpp"

namespace kestrel::tracewell {

// Dialogs 124 "Set lambda to..." and 134 "Set dtt1/dtt2 to...", asked for
// a new profile whose lambda1 or dtt1 cannot convert it.
inline constexpr int Set_Lambda_Dialog_Id = 124;
inline constexpr int Set_Dtt_Dialog_Id = 134;

// A new profile against the window's x-space (Plot().XSpace). err is true
// unless the profile is accepted. Accepted as it is: message "noerror" (an
// empty window takes the profile's variable through Set_Axis_Legends).
// Accepted and converted (a 2theta or time-of-flight profile into a d, Q or
// s window): message unchanged; a lambda1 or dtt1 <= 0 is first asked for in
// dialog 124 or 134, once. Refused: the reason, two lines joined by a
// carriage return. The profile's scat_var keeps its word.
void Convert_Xspace_Profiles(instrument::Diffraction_Pattern& pattern, Prf_Data& prf, bool& err,
                             std::string& message);

// err true and the two-line message when the first conversion constant is
// <= 0; else err false and message untouched.
void Check_Lambda_Positive(const instrument::Diffraction_Pattern& pattern, const Prf_Data& prf,
                           bool& err, std::string& message);
void Check_Dtt1_Positive(const instrument::Diffraction_Pattern& pattern, const Prf_Data& prf,
                         bool& err, std::string& message);

// Converts profiles 1..Profile_Count into target ("2theta", "TOF", "d-space",
// "q-space", "s-space") and makes it the x-space; err true with the reason
// when refused, the profiles then unchanged (apart from constants a check
// grid took over with OK). Leaving 2theta or time of flight runs the check
// of the profiles' lambda1 or dtt1 first, through the given grid dialog.
void Change_Xspace(std::string_view target, bool& err, std::string& message,
                   const Grid_Dialog& wavelengths = Wavelength_Grid_Dialog,
                   const Grid_Dialog& dtt = Dtt_Grid_Dialog);

// The menu commands 40042, 40043, 40017, 40089 and 40081: Change_Xspace with
// target, its refusal in a box, then the redraw. "2theta" and "TOF" with
// profiles of different variables loaded show the refusal only.
void Xspace_Command(std::string_view target);
// The menu commands 40087 and 40088: the grid of the loaded profiles'
// wavelengths or dtt1 and dtt2.
void Change_Wavelength_Command();
void Change_Dtt_Command();

}  // namespace kestrel::tracewell
