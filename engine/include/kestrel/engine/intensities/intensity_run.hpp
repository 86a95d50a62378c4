// SPDX-License-Identifier: GPL-3.0-or-later
// The integrated-intensity routines of a run beside the cycle's own: what the
// calculation takes from the intensity-file reader once a phase's file is
// read, and the simulation of the calculated values without derivatives.
// Depends on the engine's job only.
#pragma once

#include <array>
#include <span>

namespace kestrel::engine {

struct Engine_Job;
struct Intensity_Kernels;
struct Magnetic_Domain_Values;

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

// ---- The magnetic-domain file --------------------------------------------------------

// Whether reflections of phase p in pattern n get their line in the
// magnetic-domain file (unit 30, "_mdom.hkl"): the first cycle, the
// pattern's Hkl 10, the phase has magnetic domains and the set-up opened
// the file. The cycle's kernel writes the line of every domain sum it forms
// (Calc_Intensity_Kernel, Laue_Reflection_F2), the simulation that of every
// reflection of such a phase.
bool Domain_Listing_Wanted(const Engine_Job& job, int pattern, int phase);
// That line, (3F7.2,48F10.4): the real indices H, the magnetic value M, the
// kernel value of every domain and, with chirality domains, of every
// chirality partner (zeros without terms); more than 48 values after H
// continue on the next line under the same layout.
void Write_Domain_Listing_Line(const Engine_Job& job, int phase, const std::array<float, 3>& H, float M,
                               const Magnetic_Domain_Values* terms);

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
