// SPDX-License-Identifier: GPL-3.0-or-later
// The intensity correction of a reflection: the preferred-orientation factor
// of the pattern's model, the overall temperature factor, and by pattern
// kind the microabsorption and the second-wavelength weight (constant
// wavelength) or the absorption and the extinction (time of flight), with
// the derivatives with respect to the correction's own parameters. Single
// precision. Depends on lib/crystal, lib/symmetry and the engine's job and
// reflection records.
#pragma once

#include <array>

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/phase_profile.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::engine {

struct Engine_Job;

// What the three forms read of a phase in a pattern, passed explicitly.
// Parameter values and numbers by 1-based slot: Par[s - 1], Glb[s - 1]; a
// number 0 is a parameter that is not refined.
struct Correction_Input {
    int Nor = 0;
    const float* Par = nullptr;
    const int* Par_Number = nullptr;
    const float* Glb = nullptr;
    const int* Glb_Number = nullptr;
    core::Vec3<float> Pref_Vector{};  // Pr1, Pr2, Pr3
    // The multi-axial models' axes as the control-file reader keeps them:
    // Pref_Axis_Count, the first three components of each of
    // Pref_Directions, and N_Int_steps azimuth steps (0 taken as 20).
    const Phase_Profile_Pattern* Orientation = nullptr;
    const symmetry::Space_Group_Data* Group = nullptr;
    bool Full_Operator_List = false;  // the group was rebuilt from an explicit list of operators
    // Constant wavelength. Lambda_Ratio is the pattern's intensity ratio of
    // its second wavelength to its first (the weight of second-wavelength
    // reflections while the ratio is not refined).
    int Microabsorption = 0, Job = 0, Ilo = 0;
    float Lambda_Ratio = 0.0f;
    // Time of flight.
    int Tof_Absorption_Model = 0;
    std::array<float, 10> Cylinder_K{};
    float Cell_Volume = 0.0f;
};

// The input of phase (0-based) in pattern (0-based) from the job's records.
Correction_Input Correction_Input_Of(const Engine_Job& job, int pattern, int phase);

// Per reflection: Q = 1/d^2, s2 = (sin(theta)/lambda)^2, the indices, the
// reciprocal metric; sin^2(theta) and the wavelength component (constant
// wavelength); the d-spacing and F^2 (time of flight).
struct Correction_Reflection {
    float Q = 0.0f, S2 = 0.0f;
    core::Vec3<float> Hkl{};
    core::Mat3<float> Metric{};
    float Sin2_Theta = 0.0f;
    int Wavelength = 1;
    float D = 0.0f, F2 = 0.0f;
};

// The result: the correction C, the intensity multiplied by it, and with
// derivatives asked for, deriv (the reflection's derivative vector, indexed
// by parameter number - 1, npar entries) multiplied by C and given the
// derivatives with respect to the correction's parameters.
struct Correction_Output {
    float Corr = 1.0f;
};

// The forms. An unknown or unavailable model number stops the job through
// the stop box (" Illegal value of NORI  ", " P.Orient. Model not
// available ", " Illegal value of NORI for TOF ").
Correction_Output Pref_Orientation_CW(const Correction_Input& in, const Correction_Reflection& r, float& intensity,
                                      float* deriv, int npar);
Correction_Output Pref_Orientation_TOF(const Correction_Input& in, const Correction_Reflection& r,
                                       float& intensity, float* deriv, int npar);
Correction_Output Pref_Orientation_EDS(const Correction_Input& in, const Correction_Reflection& r,
                                       float& intensity, float* deriv, int npar);

// The job's form: builds the input of the phase (1-based) in the pattern
// (1-based), runs the form of the pattern's Uni, stores CORR of reflection k
// (1-based) and, when derivs is set and the job has refined parameters,
// updates DERIV.
void Pref_Orientation(Engine_Job& job, int pattern, int k, int phase, const Correction_Reflection& r,
                      float& intensity, bool derivs);

// The ten cylindrical-sample absorption coefficients K1..K10 for a (half the
// bank angle 2ThetaBank).
std::array<float, 10> Set_Cylinder_Absorption_Coeffs(float a);

}  // namespace kestrel::engine
