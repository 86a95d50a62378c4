// SPDX-License-Identifier: GPL-3.0-or-later
// What the final-outputs controller keeps for the job after its call (the
// lowest background and the highest count of each pattern, read by the
// sequential results and the analysis), and the reports it writes itself on
// the listing: the inverse matrix with the last shifts, the correlated
// parameter pairs, the table of refined parameters and the dimensions of the
// run. Patterns and parameters are numbered from 1. Depends on the engine's
// job, arrays and limits.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kestrel/engine/job/limits.hpp"
#include "kestrel/engine/outputs/pattern_files.hpp"
#include "kestrel/engine/outputs/microstructure.hpp"

namespace kestrel::engine {

struct Engine_Job;

struct Final_Output_Records {
    // Pattern n at [n - 1]: the smallest background over its points and the
    // largest of Y and YC + background.
    std::array<float, NPATT> Bmin{}, Ymax{};
    // The bank of the time-of-flight resolution table being written.
    Tof_Irf_Bank Irf_Bank;
    // The sizes and strains of the phase whose microstructure file is open.
    Mic_Sums Mic{};
    bool operator==(const Final_Output_Records&) const = default;
};

// The rows of the inverse least-squares matrix with the last shifts (Mat 3)
// on unit, after their heading: one line per parameter, all its elements on
// that line.
void Write_Inverse_Matrix(const Engine_Job& job, int unit);

// The pairs of refined parameters correlated above 50% on unit.
void Write_Correlation_Report(const Engine_Job& job, int unit);

// The symbolic names, final values and sigmas of the refined parameters on
// unit; annealing true lists the average values of simulated annealing.
void Write_Parameter_Table(const Engine_Job& job, int unit, bool annealing);

// The dynamic limits, the memory total and the fixed limits of the engine
// on unit.
void Write_Dimensions_Report(const Engine_Job& job, int unit);

// The scaling of the calculated profile of pattern n by the detector counts
// of its data file (Ins -11), read into scratch arrays so that Y and VAR
// keep the pattern as it was refined. A missing or unreadable file is
// reported and leaves YC unscaled; returns the points read.
int Scale_By_Detector_Counts(Engine_Job& job, int n);

}  // namespace kestrel::engine
