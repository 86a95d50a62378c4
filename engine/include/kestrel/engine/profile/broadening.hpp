// SPDX-License-Identifier: GPL-3.0-or-later
// Size and strain broadening and the hkl-dependent peak shift of a
// reflection: the strain term (a squared width), the size term (a Lorentzian
// width) and the shift of the peak position, each by the phase's model, with
// its derivatives with respect to the model's parameters. Single precision.
// Depends on lib/crystal's cell and the engine's job and profile records.
#pragma once

#include <array>

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/phase_profile.hpp"

namespace kestrel::engine {

// h . u through a metric g (the reciprocal metric for reciprocal vectors).
inline float metric_dot(const core::Mat3<float>& g, const core::Vec3<float>& h, const core::Vec3<float>& u) noexcept {
    float s = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s += h[i] * g(i, j) * u[j];
    return s;
}

struct Engine_Job;

// The derivatives of a term with respect to its model's parameters, by item:
// the strain term's item 18 + i at [i], the size term's item 51 + i, the
// shift's item 64 + i (the directional and tan-theta shifts: Shift1 at [0]).
using Micro_Derivs = std::array<float, 21>;

// What the three routines read of a phase in a pattern, passed explicitly.
struct Microstructure_Input {
    int Uni = 0;            // 0 constant wavelength, 1 time of flight, 2 energy dispersive
    float Lambda = 0.0f;    // the wavelength of the reflection's component
    float Dtt1 = 0.0f;      // the effective d-to-abscissa constant (time of flight)
    float Glb2 = 0.0f;      // pattern parameter 2 (energy dispersive: StE1)
    int MaxREFLX = 0;
    int Str = 0, Strain_Model = 0, Size_Model = 0, ModS = 0, Laue = 0;
    const crystal::Crystal_Cell* Cell = nullptr;
    const float* Par = nullptr;  // the phase's parameter values: item s at Par[s - 1]
    // The phase's directions and selection conditions as the control-file
    // reader keeps them: Platelet_Vector for size models 1 and -1,
    // Axial_Strain_Vector for strain model 7, Shift_Axis_Vector for shift
    // models 1 and -1 (each with its squared reciprocal length), the
    // selective-size conditions for size models -2..-9 and the shift
    // conditions for shift models -2..-10.
    const Phase_Profile* Settings = nullptr;
};

// The input of phase (0-based) in pattern (0-based) for wavelength
// component 1 or 2, from the job's records.
Microstructure_Input Microstructure_Input_Of(const Engine_Job& job, int pattern, int phase, int wavelength);

// Per-reflection values beside the indices: the reflection's number in the
// pattern's list (1-based), its propagation-vector entry (IHKL) and its
// shift-model value (FHASEN).
struct Micro_Reflection {
    int Number = 1;
    int Satellite = 0;
    float Fhasen = 0.0f;
};

// The layered-supercell term of a reflection of a phase whose layer axis
// is a (1, 2, 3 for LAYER_A, LAYER_B, LAYER_C; anything else: none): the
// real index along the axis times the square of the reciprocal cell length
// along it, times d (Q = 1/d^2). 0 for a phase without a layer axis, for a
// reflection on the axis (both other indices round to 0) and where Q is not
// positive. The callers scale it into their abscissa.
float Layer_Width_Term(int axis, const crystal::Crystal_Cell& cell, const core::Vec3<float>& hkl, float Q);

// The strain term S (a FWHM^2 contribution before the caller's angular
// factor). A reflection number above MaxREFLX stops the job with "  Too many
// reflections passed to STRAIN!". Q = 1/d^2; metric the phase's reciprocal
// metric. A term that the reflection's geometry leaves undefined (Q = 0, a
// zero cell length or direction) is 0 with zero derivatives.
float STRAIN(const Microstructure_Input& in, const Micro_Reflection& r, const core::Vec3<float>& hkl, float Q,
             const core::Mat3<float>& metric, Micro_Derivs* deriv = nullptr);

// The size term L (a Lorentzian FWHM contribution).
float Size_Broadening(const Microstructure_Input& in, const Micro_Reflection& r, const core::Vec3<float>& hkl,
                      float Q, const core::Mat3<float>& metric, Micro_Derivs* deriv = nullptr);

// The shift P added to the peak position; a and b the caller's values (for
// constant wavelength tan(theta) and 1/d^2).
float Reflection_Peak_Shift(const Microstructure_Input& in, const Micro_Reflection& r,
                            const core::Vec3<float>& hkl, float a, float b, const core::Mat3<float>& metric,
                            Micro_Derivs* deriv = nullptr);

// The harmonic functions of a Laue-class index at the direction cosines
// x, y, z, in parameter order; the count, 0 for an index without a list.
int Laue_Harmonics(int laue, float x, float y, float z, std::array<float, 9>& values) noexcept;

}  // namespace kestrel::engine
