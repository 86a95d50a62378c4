// SPDX-License-Identifier: GPL-3.0-or-later
// The merged integrated-intensity file (code.int) in its layouts: powder
// type, propagation vector with or without domain averaging, plain,
// flipping ratio and SXD; the twin-domain contributions and their rejected
// reflections. Depends on the run record.
#pragma once

#include <array>
#include <iosfwd>

#include "mergix_run.hpp"

namespace kestrel::mergix {

// The whole .int file into run.merged_file (after what an SXD reader copied).
void Write_Merged_File(Mergix_Run& run);

// Propagation-vector mode with DOMAI: the records averaged over the domains.
void Average_Domains(Mergix_Run& run);

// The scattering vector of a normal-beam geometry (angles in degrees).
Vec3<float> Normal_Beam_Scattering_Vector(float lambda, float gamma, float omega, float nu);

// Domain indices x and flags f (0 no, 1 contributes, -1 forbidden in the
// domain group) of one reflection. angles: two-theta, omega, chi, phi of the
// observation, or null; group: the domain space group, or null.
void Twin_Domain_Contributions(const Twin_Law& twin, const Vec3<float>& h,
                               std::array<Vec3<float>, Max_Twin_Domains>& x,
                               std::array<int, Max_Twin_Domains>& f, const std::array<float, 4>* angles,
                               const symmetry::Space_Group_Data* group, std::ostream& console);

// The diffractometer angles of UB h (all 0 for a vector shorter than 1e-5
// or outside the resolution sphere, which prints its message to console).
struct Sphere_Angles {
    float two_theta = 0.0f, theta = 0.0f, chi = 0.0f, phi = 0.0f;
};
Sphere_Angles Check_Resolution_Sphere(const Mat3<float>& ub, const Vec3<float>& h, float lambda, int geometry,
                                      std::ostream& console);

// The twin records of the plain layout and the rejected reflections.
void Write_Twin_Records(Mergix_Run& run);

// " => Number of domain rejected reflections    : " and the average, to the
// listing and the console (whenever a twin law is given).
void Print_Twin_Closing_Lines(Mergix_Run& run);

}  // namespace kestrel::mergix
