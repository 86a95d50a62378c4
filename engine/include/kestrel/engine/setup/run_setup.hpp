// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up of one refinement job: after the control-file reader has filled
// the engine's records and before the cycles or a search, Setup_Run_Conditions
// loads the tables, lists the conditions of the run, opens the symmetry and
// parameter files, reads the data of every pattern, prepares every phase,
// checks the job against the limits and lists the calculation modes. The
// listing (unit 7) and summary (unit 8) are opened by the caller; every fatal
// condition ends the program through Stop_Warning_Box with the stop flag set.
// Also the entries of the set-up steps that live in other modules. Depends on the engine's job, services and the
// set-up listing routines.
#pragma once

#include <string_view>
#include <vector>

namespace kestrel::engine {

struct Engine_Job;
struct Phase_Control;

// The whole set-up of the job, in its order. A job whose code conversion
// fails after the phases are prepared returns early with a screen warning;
// a job with a calculated or electron pattern returns after the screen line
// " => End of preliminary calculations !". A run started with a temperature
// file (its name not blank) takes the patterns' temperatures from it.
void Setup_Run_Conditions(Engine_Job& job, std::string_view temperature_file = {});

// The limits of refined cell parameters (VLIM1/VLIM2 of the parameters that
// cell slots of a present pattern hold) replaced by limits of the element of
// the reciprocal metric the slot refines, from the cells built with the
// lower and the upper bounds, stored as (min, max); the bounds in cell units
// are kept per phase (Setup_Records::cell_limits). flag becomes -1 when any
// limit changed, else 0.
void Cell_Limits_To_Internal(Engine_Job& job, int& flag);
// The limits in cell units of parameter n when it is a cell parameter whose
// limits were turned into metric limits; false otherwise (low and high are
// then left alone).
bool Cell_Limit_In_Cell_Units(const Engine_Job& job, int n, float& low, float& high);

// ---- Steps of the set-up that live outside it --------------------------------

// The wavelength histogram of the Laue patterns (Uni 10; intensities/laue.hpp).
void Set_Wavelength_Histogram(Engine_Job& job);

// The ratio of the summed observed to the summed calculated values of every
// integrated-intensity phase of pattern t (index phase - 1; 0 for a phase
// without calculated values).
std::vector<float> Simulate_Flipping_Ratios(Engine_Job& job, int t);
// Every phase with Irf 4 of pattern t whose ratio h differs from 1 by more
// than 50 %: when its scale is refined or nothing is, its scale factors
// (slots with a code) are multiplied by h, unless the phase is purely
// magnetic (|Jbt| 1); when its scale is fixed and parameters are refined,
// the moment amplitudes with a code of its atoms (Moment_Scale_Slots) are
// multiplied by sqrt(h).
void Rescale_Flipping_Phases(Engine_Job& job, int t, const std::vector<float>& ratio);
// The atom slots (1-based) that hold the moment amplitudes of a magnetic
// phase of |Jbt| 1 or 10, which the calculated values go with squared:
// basis-function coefficients C1..C9 (Isy -2: slots 6-11, 13-15), the helix
// amplitudes Mr, Mi (Hel 2: 6, 7), the real and imaginary components
// (Jbt 1, 10: 6-11), or the moduli of the spherical form (Jbt -1, -10: 6
// and 9); none for other phases.
std::vector<int> Moment_Scale_Slots(const Phase_Control& pc);

// The reflection sources of a phase in a pattern that live outside the
// engine's reflection module: generation by minimum d-spacing (Cry 4), a
// reflection file, integrated intensities and Laue intensities.
void Generate_Reflections_Dmin(Engine_Job& job, int pattern, int phase);
void Read_Reflections_File(Engine_Job& job, int pattern, int phase);
void Read_Intensity_File(Engine_Job& job, int pattern, int phase);
void Read_Laue_Intensities(Engine_Job& job, int pattern, int phase);

}  // namespace kestrel::engine
