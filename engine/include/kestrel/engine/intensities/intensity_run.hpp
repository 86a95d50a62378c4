// SPDX-License-Identifier: GPL-3.0-or-later
// The integrated-intensity routines of a run beside the cycle's own: what the
// calculation takes from the intensity-file reader once a phase's file is
// read, and the simulation of the calculated values without derivatives.
// Depends on the engine's job only.
#pragma once

#include <span>

namespace kestrel::engine {

struct Engine_Job;
struct Intensity_Kernels;

// ---- Intake of the intensity file --------------------------------------------------

// After the intensity-file reader has read phase p of pattern n: the phase's
// Phase_Reflection_Count, and Lambda, Itypdata, Ext, the sums and
// Phase_Param_Count of its Intensity_Phase_Data.
void Take_Intensity_File_Data(Engine_Job& job, int pattern, int phase);
// The refined parameters that belong to phase p: distinct parameter numbers
// of its atoms, propagation vectors, domain populations and phase slots in
// every pattern.
int Count_Phase_Parameters(const Engine_Job& job, int phase);

// A simulation run without an intensity file: the data's wavelength and kind
// of every phase of pattern n from the run's single-crystal settings (where
// no file gave them), the extinction model from the phase.
void Take_Simulation_Settings(Engine_Job& job, int pattern);

// ---- Simulation ---------------------------------------------------------------------

// The calculated values (FF, CORR; the magnetic part in BK) of the reflections
// of pattern n without derivatives. Simulate_Flipping_Ratios also leaves in
// ratio[p - 1] the observed over the calculated sum of each phase it visits
// (0 without a calculated sum).
void Simulate_Flipping_Ratios(Engine_Job& job, int pattern, std::span<float> ratio);
// The same with the kernels given.
void Simulate_Flipping_Ratios(Engine_Job& job, int pattern, std::span<float> ratio, const Intensity_Kernels& kernels);
// Simulate_Sxtal_Intensities: every slot through the kernel of its phase's
// kind; the magnetic value of |Jbt| 1 phases and of the satellites of
// |Jbt| 10 phases (and of their fundamentals when MagMat >= 1 and Nvk = 0,
// added to the nuclear value every fundamental has) kept in BK; in the
// first cycle of a pattern with Hkl 10 every reflection of a phase with
// magnetic domains gets its line in the magnetic-domain file (unit 30).
void Simulate_Sxtal_Intensities(Engine_Job& job, int pattern);
// The same with the kernels given.
void Simulate_Sxtal_Intensities(Engine_Job& job, int pattern, const Intensity_Kernels& kernels);

}  // namespace kestrel::engine
