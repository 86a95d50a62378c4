// SPDX-License-Identifier: GPL-3.0-or-later
// The profile-fitting commands of the main window: "Start/Repeat
// Refinement" (40150), "Load PIK/NEW file" (40224), "Edit PIK-file" (40225)
// and "Auto detection" (40194) with Auto_Detect_Fit_Peaks, the preparation of
// the peaks to fit from the detected peaks; the fit runs the constant-
// wavelength or the time-of-flight fit by the first profile's scattering
// variable. Depends on the peak-fit modules,
// detect/, the store and the gui layer.
#pragma once

#include <functional>
#include <string>

#include "detect/detect_dialogs.hpp"

namespace kestrel::tracewell {

class Command_Handlers;

// The peaks to fit from the detected peaks (running the detection first
// when there are none), with widths measured on profile 1, and the fit
// range and background line. Shows its own errors.
void Auto_Detect_Fit_Peaks(const Detect_Dialog& dialog = Peak_Detect_Dialog);

// The fit of the scattering variable of profile 1 ("2theta" or "distance":
// the constant-wavelength dialog and run; "tof": the time-of-flight dialog
// and run; otherwise the
// message). Answers true when a fit ran without error.
bool Run_Peak_Fit();

// Wires 40150, 40224, 40225 and 40194.
void Wire_Peak_Fit_Commands(Command_Handlers& c);

}  // namespace kestrel::tracewell
