// SPDX-License-Identifier: GPL-3.0-or-later
// The merged integrated-intensity file (code.int) in its layouts: powder
// type, propagation vector with or without domain averaging, plain,
// flipping ratio and SXD; the twin-domain contributions and their rejected
// reflections. Depends on the run record.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/format.hpp"
#include "mergix_run.hpp"

namespace kestrel::mergix {

// The whole .int file into run.merged_file (after what an SXD reader copied).
void Write_Merged_File(Mergix_Run& run);

// Propagation-vector mode with DOMAI: the records averaged over the domains.
void Average_Domains(Mergix_Run& run);

// The scattering vector of a normal-beam geometry (angles in degrees).
Vec3<float> Normal_Beam_Scattering_Vector(float lambda, float gamma, float omega, float nu);

// The flipping-ratio factor q = 1 - z3^2 / |z|^2 of the scattering vector z
// above; 0 with zero_vector set when z is the zero vector (gamma = nu = 0).
// A wavelength of 0 or below (nothing set it) is taken as 1: q does not
// depend on it.
float Flipping_Ratio_Factor(float lambda, float gamma, float omega, float nu, bool& zero_vector);

// Domain indices x and flags f (0 no, 1 contributes, -1 forbidden in the
// domain group) of one reflection. angles: two-theta, omega, chi, phi of the
// observation, or null; group: the domain space group, or null. False, with
// every x zero and every f 0, for a law whose type has no domain matrices
// (type 4, rotations: its indexing is not settled) or no type 1 to 3.
bool Twin_Domain_Contributions(const Twin_Law& twin, const Vec3<float>& h,
                               std::array<Vec3<float>, Max_Twin_Domains>& x,
                               std::array<int, Max_Twin_Domains>& f, const std::array<float, 4>* angles,
                               const symmetry::Space_Group_Data* group, std::ostream& console);

// The diffractometer angles of UB h (all 0 for a vector shorter than 1e-5
// or outside the resolution sphere, which prints its message to console).
struct Sphere_Angles {
    float two_theta = 0.0f, theta = 0.0f, chi = 0.0f, phi = 0.0f;
    bool inside = true;  // false for a vector outside the resolution sphere (angles all 0)
};
Sphere_Angles Check_Resolution_Sphere(const Mat3<float>& ub, const Vec3<float>& h, float lambda, int geometry,
                                      std::ostream& console);

// The twin records of the plain layout and the rejected reflections.
void Write_Twin_Records(Mergix_Run& run);

// " => Number of domain rejected reflections    : " and the average, to the
// listing and the console (whenever a twin law is given).
void Print_Twin_Closing_Lines(Mergix_Run& run);

// Pieces shared by the writers of the merged file.
namespace detail {
// The 22-character dubious marker: blanks, or " <- Dubious reflection".
std::string dubious_text(int dubious);
// Halves away from zero.
std::array<int, 3> nearest_integers(const Vec3<float>& h);
// A record whose number does not fit its field (it would be written as
// asterisks): the message names the reflection by the record's first three
// numbers and shows the record.
struct Merged_Field_Overflow : std::runtime_error {
    Merged_Field_Overflow(std::span<const core::Fmt_Value> values, const std::string& record);
};
// The records of one formatted write appended to out; a number that does not
// fit its field throws Merged_Field_Overflow.
void append_records(std::vector<std::string>& out, const core::Format& f, std::span<const core::Fmt_Value> values);
// The wavelength (F9.5) and tail as a line of the merged file; a wavelength
// nothing set (0) is written as it is and said in the listing.
void wavelength_line(Mergix_Run& run, std::string_view tail);
// An SXD file's format with its closing parenthesis replaced by ",a)".
std::string sxd_output_format_text(std::string_view file_format);
// The kinds (Int, Fixed, ...) of the first n data descriptors of f.
std::vector<core::Format::Op> data_descriptor_kinds(const core::Format& f, std::size_t n);
// One record under an SXD format, each value turned to its descriptor's
// kind; a format that cannot write it stops the run with a message, a
// number that does not fit its field throws Merged_Field_Overflow.
void write_sxd_record(Mergix_Run& run, const core::Format& f, std::vector<core::Fmt_Value> values);
}  // namespace detail

}  // namespace kestrel::mergix
