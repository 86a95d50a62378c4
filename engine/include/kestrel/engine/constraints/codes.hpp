// SPDX-License-Identifier: GPL-3.0-or-later
// Refinement codes and parameter numbers. Every refinable slot of the engine
// (atom slots, propagation-vector components, magnetic-domain populations,
// phase parameters per pattern, pattern parameters) holds a value, a code word
// and a parameter number. A code word c packs number n = trunc(|c| / 10) (in
// single precision) and multiplier m = sign(c) (|c| - 10 n). This header holds
// the code rule, the job's code state (the largest parameter number in use,
// the per-phase flags the conversion derives) and the conversions between
// code words and numbers. Errors go to lib/core's line-reader state (status
// 100 and message lines), which the caller tests. Depends on the engine's
// limits; the routines take the engine's job.
#pragma once

#include <array>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;

// ---- The code rule -------------------------------------------------------------

// The parameter number of a code word: |c| / 10 in single precision, truncated.
int Code_Number(float code) noexcept;
// The multiplier of a code word: (|c| - 10 n) with the sign of c (-0 gives +0).
float Code_Multiplier(float code) noexcept;
// The code word of number n and multiplier m: sign(m) (10 n + |m|).
float Pack_Code(int number, float multiplier) noexcept;

// ---- The job's code state ------------------------------------------------------

// Per phase: what the conversion of codes derives for later stages.
struct Phase_Code_Flags {
    // The phase contributes to no pattern in use.
    bool Phase_Without_Pattern = false;
    // 0..3: isotropic atoms only (0), anisotropic betas (at least 1),
    // non-zero values in atom slots 9-11 (at least 2), form-factor atoms (3).
    int Phase_Atom_Level = 0;
    // No structural slot of the phase is refined (set, never cleared, by
    // Mark_Fixed_Structure_Phases; false after the reset).
    bool Structure_Fixed = false;
    bool operator==(const Phase_Code_Flags&) const = default;
};

// The code state of a job, reset with the engine state.
struct Code_State {
    // The largest parameter number in use; every parameter the constraint
    // pass creates takes Maximum_Lcode + 1 and raises it.
    int Maximum_Lcode = 0;
    // The cosines of alpha, beta, gamma of the last helix phase converted.
    std::array<float, 3> Cell_Angle_Cosines{};
    std::array<Phase_Code_Flags, NPHT> phase{};  // phase p at [p - 1]
    bool operator==(const Code_State&) const = default;
};

// ---- The conversions -----------------------------------------------------------

// Code words into parameter numbers and multipliers, in place, with the
// starting values in VALX; automatic numbering and compaction when Aut is
// on (Aut is switched on when a pattern is not in use). Sets the state's
// Codes_Converted. A number beyond MaxPARAM leaves status 100 with the code
// and the limit in the line reader's message lines.
void Codes_To_Parameters(Engine_Job& job);

// Numbers and multipliers back into code words; clears Codes_Converted.
// With Aut off the multiplier of an unrefined slot is dropped.
void Parameters_To_Codes(Engine_Job& job);

// Sets Structure_Fixed of every phase whose atom slots (and, for abs(Jbt) 4
// or 6, further parameters of pattern 1) carry no parameter number.
void Mark_Fixed_Structure_Phases(Engine_Job& job);

// The largest parameter number over every code word of the job (atoms,
// vectors, domains, phase parameters, pattern parameters); 0 when none.
int Largest_Code_Number(Engine_Job& job);

// ---- The scales a profile-matching phase does not refine --------------------------

// A profile-matching phase (|Jbt| 2) takes its intensities from the pattern:
// the refinement fixes its scale (the code set to 0) in every pattern it
// contributes to. True when phase p (1-based) has such a scale coded in
// pattern t (1-based).
bool Profile_Matching_Fixes_Scale(const Engine_Job& job, int p, int t);

// The number of parameters the refinement fits: with automatic numbering,
// the number of refined parameters less the numbers that only such fixed
// scales carry (the refinement numbers the codes again once it has fixed
// them); without it, the number of refined parameters as held (a number
// left to a fixed scale alone is a hole the refinement reports). Codes in
// either form.
int Fitted_Parameter_Count(Engine_Job& job);

}  // namespace kestrel::engine
