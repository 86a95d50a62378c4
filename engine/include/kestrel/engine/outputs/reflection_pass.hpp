// SPDX-License-Identifier: GPL-3.0-or-later
// What the reflection pass after the calculation derives and keeps: the
// extracted ("observed", after Rietveld) and calculated integrated
// intensities of each reflection of a phase with their structure-factor
// moduli and sigmas, the phase's agreement sums per pattern (Bragg R, the
// intensity chi-square, Sum(Iobs), R_F) and the weight fractions of the
// phases of the last pattern. Patterns, phases and reflections are numbered
// from 1. Depends on the engine's limits only.
#pragma once

#include <array>
#include <vector>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;

// The agreement of phase k in pattern n after the reflection pass.
struct Phase_Agreement {
    float R_Bragg = 0.0f, Chi2_Bragg = 0.0f, Sum_Iobs = 0.0f, R_F = 0.0f;
    bool operator==(const Phase_Agreement&) const = default;
};

// One reflection of the pass, in the order of the reflection list.
struct Final_Reflection {
    int Slot = 0;                    // the reflection's number in the pattern's list
    int H = 0, K = 0, L = 0, Wave = 1, Vector = 0, Mult = 0;
    float Position = 0.0f;           // observed position P
    float Left = 0.0f, Right = 0.0f; // extents of the peak about P
    int First = 0, Last = 0;         // its points
    float A = 0.0f, Sp = 0.0f, V = 0.0f, dH = 1.0f;
    float Icalc = 0.0f, Iobs = 0.0f, Imag = 0.0f, Sigma_I = 0.0f;
    float Fobs = 0.0f, Fcalc = 0.0f, Sigma_F = 0.0f, Sigma_F2 = 0.0f;
    float H1 = 0.0f, H2 = 0.0f, H3 = 0.0f;  // h, k, l plus the propagation vector
    bool operator==(const Final_Reflection&) const = default;
};

// What the final outputs keep until the next job's outputs.
struct Final_Records {
    // [pattern][phase], both 0-based.
    std::vector<std::array<Phase_Agreement, NPHT>> Agreement =
        std::vector<std::array<Phase_Agreement, NPHT>>(NPATT);
    // The weight fractions in percent and their standard deviations of the
    // phases (phase k at [k - 1]) of the last pattern computed.
    std::array<float, NPHT> Weight_Fraction{}, Weight_Fraction_Sigma{};
    // The reflections of the last phase passed.
    std::vector<Final_Reflection> Reflections;
    bool operator==(const Final_Records&) const = default;
};

// The extracted intensities of phase k in pattern n: the reflections of the
// phase that lie below Thmax and outside the excluded regions, with the sums
// of the phase stored in its agreement (a phase without intensity gets the
// message "Sum(Iobs)=0 ..." and Sum(Iobs) 1), the observed squared structure
// factors refilled (FOBS, and BSFA, the packed list of profile matching);
// kept in job.state.r.final_records.Reflections.
void Extract_Phase_Intensities(Engine_Job& job, int n, int k);

// The listing's banner of phase k in pattern n and the row of one
// reflection (number: its running number in the phase's table, the heading
// written before the 1st, 61st, ... row).
void Write_Reflection_Banner(Engine_Job& job, int n, int k);
void Write_Reflection_Row(Engine_Job& job, int n, int k, const Final_Reflection& r, int number);

}  // namespace kestrel::engine
