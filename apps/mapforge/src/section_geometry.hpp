// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry of sections: fractional to Cartesian and back, the view
// rotations, the frame of the defined plane, the oblique and plane
// resampling of the density, and the value under a point of the section.
#pragma once

#include "kestrel/core/math3d.hpp"

namespace kestrel::mapforge {

core::Vec3<float> Transform_Map_Vector(const core::Vec3<float>& fractional);
core::Vec3<float> Inverse_Map_Vector(const core::Vec3<float>& cartesian);
core::Vec3<float> Rotate_About_X(const core::Vec3<float>& v, float degrees);
core::Vec3<float> Rotate_About_Y(const core::Vec3<float>& v, float degrees);
core::Vec3<float> Rotate_About_Z(const core::Vec3<float>& v, float degrees);
core::Vec3<float> Rotate_To_Plane(const core::Vec3<float>& v);
core::Vec3<float> Rotate_From_Plane(const core::Vec3<float>& v);
// Adds one layer to the section; returns the horizontal and vertical counts.
void Add_Oblique_Layer(int layer, int& horizontal, int& vertical);
void Add_Plane_Section();
float Section_Value_At(float h, float v);

}  // namespace kestrel::mapforge
