// SPDX-License-Identifier: GPL-3.0-or-later
// Building a pattern's reflection list: the entry set-up shared by the list
// builders (one entry per wavelength component of a candidate reflection,
// with position, widths, intensity factor and packed code) and the
// generation of a phase's list from its symmetry and the pattern's range.
// Single precision. Depends on the engine's job and the reflection records.
#pragma once

#include <array>

#include "kestrel/core/math3d.hpp"
#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine {

// What the entry set-up prepares once per pattern and phase (both 1-based).
struct Reflection_Entry_Setup {
    int Pattern = 1, Phase = 1;
    int Components = 1;                      // 1, or 2 for a doublet
    std::array<float, 2> Lambda{};           // wavelength of each component
    std::array<float, 2> Ratio{1.0f, 0.0f};  // relative intensity of each component
    float Zero = 0.0f;                       // zero point with the instrumental zero
    int Nsp_Before = 0;                      // special reflections of the phases before
    float Rho = 0.0f;                        // reflection density of the last entry (width rows)
    // Time of flight: the phase's width terms (instrumental plus refined)
    // and, for shapes 8 and above, its rise and decay terms.
    float Sigma2 = 0.0f, Sigma1 = 0.0f, Sigma0 = 0.0f, Gamma2 = 0.0f, Gamma1 = 0.0f, Gamma0 = 0.0f;
    float Alph0 = 0.0f, Alph1 = 0.0f, Beta0 = 0.0f, Beta1 = 0.0f;
    float Alph0t = 0.0f, Alph1t = 0.0f, Beta0t = 0.0f, Beta1t = 0.0f;
};

// The counts of the phases before phase (1-based) in pattern (1-based) and
// the wavelength components, zero point and special-reflection offset.
Reflection_Entry_Setup Prepare_Reflection_Entries(const Engine_Job& job, int pattern, int phase);

// A reflection proposed by a builder, with the builder's limits.
struct Reflection_Candidate {
    std::array<int, 3> H{};                        // integer (parent) indices
    core::Vec3<float> Hr{};                        // real indices (parent plus propagation vector)
    int Vector = 0;                                // propagation-vector number, 0 for a fundamental
    int Mult = 1;                                  // multiplicity
    float S = 0.0f;                                // sin(theta)/lambda
    float Xmin = 0.0f, Xmax = 0.0f;                // the builder's window of positions
    float D0 = 0.0f;                               // reflection-density base
    float Q = 1.0f;                                // the builder's intensity factor
    bool Keep_Out_Of_Range = false;                // keep entries whose position leaves the window
    float X = 0.0f, F = 0.0f, A = 0.0f, B = 0.0f;  // a reflection file's record values
};

// Creates the entries of one candidate from slot last (0-based: the number of
// entries of the pattern stored so far) on; last becomes the number stored
// after it. Components whose sin^2(theta) lies outside [1e-10, 1) or whose
// position leaves the window are dropped silently. Returns the number of
// entries made, or -1 with the engine's error set and nothing more stored
// when an index cannot be packed or the pattern's arrays are full.
int Add_Reflection_Entries(Engine_Job& job, Reflection_Entry_Setup& setup,
                           const Reflection_Candidate& c, int& last);

// The limits that generation derives from a pattern's range (s in
// sin(theta)/lambda, d in angstroms, x in the pattern's abscissa).
struct Generation_Limits {
    bool Defined = false;  // false for an abscissa kind that generates nothing
    float Smin = 0.0f, Smax = 0.0f, Dmin = 0.0f, Dmax = 0.0f, Xmin = 0.0f, Xmax = 0.0f, D0 = 0.0f;
};
// The limits of phase (1-based) in pattern (1-based), before the user's
// lower d limit on the abscissa window.
Generation_Limits Reflection_Generation_Limits(const Engine_Job& job, int pattern, int phase);

// Generates the reflections of phase c (1-based) for pattern n (1-based) from
// its symmetry and the pattern's range into the pattern's arrays after the
// blocks of the phases before it, records the phase's count and orders the
// block by position; writes its lines to the listing. A list that does not
// fit MaxREFLX stops the job with " Too many reflections ".
void Generate_Reflections(Engine_Job& job, int n, int max_reflx, int c);

}  // namespace kestrel::engine
