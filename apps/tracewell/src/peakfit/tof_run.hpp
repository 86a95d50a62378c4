// SPDX-License-Identifier: GPL-3.0-or-later
// The time-of-flight peak fit (Pulsmatch): the points of the fit range of
// the first pattern fitted with the time-of-flight model by
// Levenberg-Marquardt least squares, the listing stem_pf.out, the reports in
// a message box and the information window, the calculated profile and the
// peak ticks put into the first profile and drawn, the fitted values copied
// back into the fit state and saved in a .pik file. Depends on files/store,
// plot (state, graph), peakfit (model, .pik, dialog), lib/optim and the
// windowed messages.
#pragma once

#include <string_view>

#include "kestrel/instrument/pattern_record.hpp"

namespace kestrel::tracewell {

// Error codes of Run_Fit_Tof.
inline constexpr int Tof_Run_Ok = 0;
inline constexpr int Tof_Run_No_Space = 1;   // the fit arrays cannot be made
inline constexpr int Tof_Run_Refused = 2;    // the optimiser refused the input; nothing changed
inline constexpr int Tof_Run_File_Error = 3; // the listing or the .pik file could not be written

// Listing file unit.
inline constexpr int Tof_Listing_Unit = 7;

// Fits the fit range of pattern with the parameter vector that
// Fit_Dialog_Tof filled. profile_file names the listing (stem_pf.out) and
// the .pik file (stem.pik or stem_NN.pik), both in the current directory.
// error: one of the codes above. A refusal of the optimiser (fewer points
// than free parameters, nothing to refine) shows its message and leaves the
// profile, the limits, the fit state and the files as they were. Points
// whose variance is 0 (or that have none) are weighted with sigma 1, and
// points at t <= 0 are left out; the listing says how many.
void Run_Fit_Tof(std::string_view profile_file, instrument::Diffraction_Pattern& pattern, int& error);

// The final report in the information window: global, background and peak
// parameters with their standard deviations (the peaks in use), the
// intensities scaled to a largest of 10000 when larger. Sets
// intensities_fitted.
void Tof_Final_Report();

// The fit command for a time-of-flight first profile: Fit_Dialog_Tof and,
// when it returns without error, Run_Fit_Tof on the first profile (its
// file name and pattern). False on an error of either.
bool Tof_Fit_From_Menu();


}  // namespace kestrel::tracewell
