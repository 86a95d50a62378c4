// SPDX-License-Identifier: GPL-3.0-or-later
// The time-of-flight (Uni 1) and energy-dispersive (Uni 2) patterns of a
// cycle: the peak parameters of every reflection that reaches a point, the
// calculated intensity of every point with its derivative vector, and the
// point's contribution to the normal equations.
//
// Time of flight: back-to-back exponentials convolved with a pseudo-Voigt
// (profile codes 9 and 10), the moderator function of code 13, or a plain
// pseudo-Voigt (code 7), with rise alpha, decay beta, Gaussian variance and
// Lorentzian FWHM from the instrument and sample parameters. Energy
// dispersive: the general shapes of the constant-wavelength profile at
// E = StE1 / d.
//
// The records of the constant-wavelength profile are reused: the pattern's
// set-up (phases, microstructure and correction inputs), the thread context,
// one derivative row per reflection (here in the order of parameter
// numbers) and the evaluation with its normal equations. The walk runs on
// one thread: the time-of-flight shapes read a switch of the library's.
//
// Single precision for the peak and profile quantities; the normal
// equations accumulate in double. Depends on the constant-wavelength
// profile's records, the broadening, corrections, point background and
// lib/crystal's time-of-flight shapes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

// Through which peak quantity a refined parameter acts on a reflection's
// intensity at a point (time of flight and energy dispersive).
enum Dispersive_Kind : std::uint8_t {
    DK_Intensity = 0,  // factor 1
    DK_Sigma,          // TOF: the Gaussian variance; EDS: HG^2
    DK_Gamma,          // TOF: the Lorentzian FWHM; EDS: HL (TCH) or the width of the other shapes
    DK_Position,
    DK_Strain,
    DK_Xi,
    DK_Alpha,
    DK_Beta,
    DK_Kappa,
    DK_Eta,  // EDS code 5: Shape1 and X through the mixing
    DK_X,    // EDS TCH: X (HL = X E0 + ...)
    DK_Size, // EDS TCH: the size coefficients
    DK_Ne,   // TOF code 10: x-cross and Width through the crossover weight n_e
    DK_Kind_Count
};

// The pattern's values for one evaluation: the constant-wavelength set-up
// of its phases, the kind of every refined parameter per phase (parameter q
// at [q - 1]) and the effective instrument values.
struct Dispersive_Pattern_Setup {
    CW_Pattern_Setup Base;
    int Uni = 1;
    std::array<std::vector<std::uint8_t>, NPHT> Kind;
    // The kinds of the first row only (Sig-2, Sig-1, Sig-0), which a special
    // reflection's own parameters do not override.
    std::array<std::vector<std::uint8_t>, NPHT> Sigma_Row;
    // Time of flight: Zero and Zerot with their instrumental parts, the
    // effective Dtt1, Dtt2, Dtt1t, Dtt2t, x-cross, Width, the bank value B
    // (pattern item 9). Energy dispersive: Zero, StE1 = Dtt1, StE2 = Dtt2.
    float Zero = 0.0f, Zero_i = 0.0f, Zerot = 0.0f, Dtt1 = 0.0f, Dtt2 = 0.0f, Dtt1t = 0.0f, Dtt2t = 0.0f;
    float X_Cross = 0.0f, Width = 0.0f, Bank = 0.0f;
    // The resolution file's instrumental parts of the phase slots 3-5, 14,
    // 35-37, 46-48 and 60-63 (0 when the pattern has none), slot s at [s - 1].
    std::array<float, 64> Instrumental{};
};

Dispersive_Pattern_Setup Prepare_Dispersive_Pattern(const Engine_Job& job, int pattern,
                                                    const Structure_Factor_Kernels& kernels);

// Rows of a time-of-flight or energy-dispersive evaluation: Dersto holds the
// reflections' derivative rows in the order of parameter numbers, Hss the
// strain width term, Tann the peak energy E0 (energy dispersive).

// The peak parameters of reflection k (1-based) of a time-of-flight
// pattern: REFS (H, position, d, alpha, beta), HALFG (the Gaussian
// variance), HALFL, GAM, FF, CORR and the reflection's row. A negative
// variance or Lorentzian width is fixed at 1e-10 with its listing line in
// line and the flag set.
void Peak_Params_TOF(Engine_Job& job, const Dispersive_Pattern_Setup& setup, CW_Thread_Context& ctx,
                     CW_Reflection_Rows& rows, int k, int& ierG, int& ierL, std::string& line);

// The calculated Bragg intensity of a time-of-flight pattern at point i
// (1-based) of abscissa x (microseconds), with the point's derivative
// vector in deriv (zeroed here; background derivatives included).
float Calc_Profile_TOF(const Engine_Job& job, const Dispersive_Pattern_Setup& setup, CW_Thread_Context& ctx,
                       const CW_Reflection_Rows& rows, int i, float x, int first, int last, std::span<float> deriv);

// The same for an energy-dispersive pattern (keV).
void Peak_Params_EDS(Engine_Job& job, const Dispersive_Pattern_Setup& setup, CW_Thread_Context& ctx,
                     CW_Reflection_Rows& rows, int k, int& ierG, int& ierL, std::string& line);
float Calc_Profile_EDS(const Engine_Job& job, const Dispersive_Pattern_Setup& setup, CW_Thread_Context& ctx,
                       const CW_Reflection_Rows& rows, int i, float x, int first, int last, std::span<float> deriv);

// The cycle's walk over the points of a time-of-flight or energy-dispersive
// pattern (by the set-up's Uni): the peak parameters of every reflection a
// point needs, every point by the calling protocol, YC into the job's array
// and the evaluation, and the normal-equation terms summed in point order.
void Evaluate_Dispersive_Pattern(Engine_Job& job, const Dispersive_Pattern_Setup& setup,
                                 const CW_Evaluation_Options& options, CW_Evaluation& out);

}  // namespace kestrel::engine
