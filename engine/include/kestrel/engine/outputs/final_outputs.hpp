// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs of a job after its calculation: the controller that writes
// every result file in its order, and the routines through which it meets
// the reflection pass of each phase (extracted intensities, agreement sums,
// the reflection table of the listing), the weight fractions and agreement
// report of each pattern, the profile file, the reflection marks and the
// scene file of a phase. Patterns, phases, reflections and atoms are
// numbered from 1. Depends on the engine's job, arrays and state.
#pragma once

namespace kestrel::engine {

struct Engine_Job;

// Every output file of the job after the calculation (maxphases sizes the
// per-phase work, 16).
void Final_Outputs(Engine_Job& job, int maxphases);

// The reflection pass of phase k in pattern n: the phase banner and the
// reflection table of the listing, the extracted intensities, the phase's
// agreement sums.
void Final_Reflection_Pass(Engine_Job& job, int n, int k);

// The weight fractions of the phases of pattern n; the agreement-factor
// block of pattern n on the listing and summary (and the parameter file).
void Final_Weight_Fractions(Engine_Job& job, int n);
void Final_Agreement_Block(Engine_Job& job, int n);

// The reflection mark of reflection r of pattern n with the mark unit u.
struct Reflection_Mark {
    int Phase = 0, H = 0, K = 0, L = 0, Wave = 1, Vector = 0;
    float Position = 0.0f, Offset = 0.0f;
};
Reflection_Mark Reflection_Mark_Of(const Engine_Job& job, int n, int r, float u);

// The profile file of pattern n on unit 17 (nref reflections, nvk the
// propagation vectors of all phases, bmin the lowest background, ymax the
// highest count).
void Write_Prf_File(Engine_Job& job, int n, int nref, int nvk, float bmin, float ymax);

// The scene of phase k (its atoms after first_atom) on unit; host k > 0
// joins the scene of phase k, -1 a magnetic phase of its own, -10 a phase of
// Jbt 10, 0 any other.
void Write_Qsc_Scene(Engine_Job& job, int k, int first_atom, int unit, int host);

}  // namespace kestrel::engine
