// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis of a refined pattern: the profile R factors counting noise
// alone would give, the residuals by region, the refined parameters by
// class, the effective number of resolved reflections at three levels of
// overlap, the sharpest reflection of each phase, the shared parameters, and
// the report with its verdict on the summary (and the .rpa file).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;

struct Analysis_Statistics {
    // Phase fractions (of the observed integrated intensity) and the
    // weighted Bragg and RF factors.
    std::array<float, NPHT> X{};
    float RBw = 0.0f, RFw = 0.0f;
    float ExpRp = 0.0f, ExpcRp = 0.0f;
    std::array<float, 4> Reg{};
    // Refined parameters by class (0 none, 1 global, 2 profile, 3 vector, 4
    // intensity) with the entries that carry each and those of another kind.
    std::vector<int> Class, Appear, Distinct;
    int Nglob = 0, Nprof = 0, Nint = 0;
    bool Preferred_Orientation = false;
    std::array<int, NPHT> Nintdp{}, Nprofp{}, Nref{};
    std::array<std::array<float, 3>, NPHT> E{};
    std::array<float, NPHT> Hmin{}, Pmin{};
    int Nindep = 0;
    std::array<float, 3> Enref{};
    int First = 0, Last = 0;  // first and last counted reflection, 0 when none
    float Fwhm_Sum = 0.0f;
    int Counted = 0;
    float Fwhm_Av = 0.0f, Fwhm_Per_Step = 0.0f;
};

// The statistics of pattern v (1-based) from the job's state.
Analysis_Statistics Refinement_Statistics(Engine_Job& job, int v);

// The verdict of the analysis (its lines, in order): from the reduced
// chi-square, the weighted Bragg R factor, the number of parameters with a
// correlation of distinct kind, the preferred-orientation mark with the
// pattern's Job and the eclectic ratio r05.
std::vector<std::string> Analysis_Verdict(float chi2r, float rbw, int distinct_parameters, bool preferred, int job,
                                          float r05);

}  // namespace kestrel::engine
