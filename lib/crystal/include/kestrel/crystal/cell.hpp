// SPDX-License-Identifier: GPL-3.0-or-later
// The unit cell: the Crystal_Cell record with its metric tensors, Cartesian
// and Busing-Levy matrices and volumes, built from six parameters; volumes with
// their standard deviations, vectors in the cell's Cartesian frame, rotations
// about an axis, the metric report and the 297-byte binary record.
// Depends on lib/core (degree trigonometry, 3x3 maths, format and unit layer).
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/crystal_state.hpp"

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::crystal {

using core::Mat3;
using core::Vec3;

// Reals are single precision; matrices are indexed m(row, column) from 0 and
// stored column by column; angles in degrees. Copied by plain assignment.
struct Crystal_Cell {
    Vec3<float> Lengths{};        // a, b, c in angstroms, as given
    Vec3<float> Angles{};         // alpha, beta, gamma; below 1e-5 stored as 90
    Vec3<float> Lengths_Sigma{};  // 0 when not given
    Vec3<float> Angles_Sigma{};   // degrees; 0 when not given
    Vec3<float> Recip_Lengths{};  // a*, b*, c* in 1/angstrom
    Vec3<float> Recip_Angles{};   // alpha*, beta*, gamma* in degrees
    Mat3<float> GD{};             // direct metric tensor, a_i . a_j
    Mat3<float> GR{};             // reciprocal metric tensor, a*_i . a*_j
    Mat3<float> Cr_Orth_cel{};    // x_Cartesian = Cr_Orth_cel . x_fractional
    Mat3<float> Orth_Cr_cel{};    // its inverse
    Mat3<float> BL_M{};           // Busing-Levy B: h_Cartesian = BL_M . (h, k, l)
    Mat3<float> BL_Minv{};        // its inverse
    float Cell_Volume = 0.0f;     // cubic angstroms
    float Recip_Volume = 0.0f;    // 1 / Cell_Volume
    // "A" or "a": x // a, y in the ab-plane; any other letter: z // c, y in
    // the bc-plane. "C" when no letter was given.
    char Cart_Frame = 'C';
};

// Size of the binary cell record in the structure file.
inline constexpr std::size_t Crystal_Cell_Binary_Size = 297;

// Fills every field from the parameters. The frame letter is the first
// character of frame (a blank when frame is empty); without it the frame is
// z // c and Cart_Frame 'C'. Sigmas are stored only when both are given,
// otherwise all six are 0. Clears the cell error; parameters that give no
// real cell (a length that is zero, negative or not finite, angles that span
// no volume or are not finite) or a singular Cartesian or Busing-Levy matrix
// set " Bad cell parameters ", leaving the inverse Cartesian matrix, the
// metric tensors and the Busing-Levy matrices as they were.
void Build_Crystal_Cell(const Vec3<float>& lengths, const Vec3<float>& angles,
                        Crystal_Cell& cell,
                        std::optional<std::string_view> frame = std::nullopt,
                        const std::optional<Vec3<float>>& lengths_sigma = std::nullopt,
                        const std::optional<Vec3<float>>& angles_sigma = std::nullopt);

// The crystal-to-Cartesian matrix of the parameters in the frame the letter
// selects (default z // c). Angles that span no volume give a singular matrix.
void Set_Orthogonal_Matrix_Frame(const Vec3<float>& lengths, const Vec3<float>& angles,
                                 Mat3<float>& matrix,
                                 std::optional<std::string_view> frame = std::nullopt);
void Set_Orthogonal_Matrix(const Vec3<float>& lengths, const Vec3<float>& angles,
                           Mat3<float>& matrix);

// The direct metric tensor of the parameters.
Mat3<float> Metric_Tensor_From_Params(const Vec3<float>& lengths, const Vec3<float>& angles);

// The reciprocal cell of the parameters (angles taken as given).
void Reciprocal_Cell_Params(const Vec3<float>& lengths, const Vec3<float>& angles,
                            Vec3<float>& recip_lengths, Vec3<float>& recip_angles,
                            float& volume, float& recip_volume);

// Volume and its standard deviation from the parameters and their sigmas.
void Volume_And_Sigma(const Vec3<float>& lengths, const Vec3<float>& angles,
                      const Vec3<float>& lengths_sigma, const Vec3<float>& angles_sigma,
                      float& volume, float& volume_sigma);

// Standard deviation of the cell's volume from its sigmas (the first-order
// propagation of Volume_And_Sigma).
float Cell_Volume_Sigma(const Crystal_Cell& cell);

// D[p](i, j): derivative of element (i, j) of the crystal-to-Cartesian matrix
// of the cell's lengths and angles, in the frame the letter selects (default
// z // c), with respect to a, b, c, alpha, beta, gamma (angles in radians).
void Cart_Matrix_Derivatives(const Crystal_Cell& cell, std::array<Mat3<float>, 6>& derivatives,
                             std::optional<std::string_view> frame = std::nullopt);

// The vector in the cell's Cartesian frame by the mode (trailing blanks
// ignored, each spelling exact): "D"/"d" direct, "R"/"r" reciprocal,
// "BL"/"bl" reciprocal through BL_M, "BLD"/"bld" direct through BL_M . GD.
// Any other mode gives the zero vector.
Vec3<float> Vector_To_Cartesian(std::string_view mode, const Vec3<float>& vector,
                                const Crystal_Cell& cell);
// The same divided by its length (a zero vector is returned unchanged).
Vec3<float> Unit_Vector_To_Cartesian(std::string_view mode, const Vec3<float>& vector,
                                     const Crystal_Cell& cell);

// Right-handed rotation by angle (degrees) about axis; the axis is fractional
// when a cell is given (turned Cartesian by its Cr_Orth_cel), else Cartesian.
// An axis of no length is taken as (0, 0, 1).
Mat3<float> Rotation_Matrix_Axis(const Vec3<float>& axis, float angle,
                                 const Crystal_Cell* cell = nullptr);

// The metric report as records (one string per line; records is replaced).
void Crystal_Cell_Records(const Crystal_Cell& cell, std::vector<std::string>& records);
// The report written to a unit (standard output when absent).
void Print_Crystal_Cell(const Crystal_Cell& cell, std::optional<int> unit = std::nullopt);

// Appends the 297-byte record (little-endian reals, the frame byte last) to a
// binary stream; false when the stream refuses it.
bool Write_Bin_Crystal_Cell(const Crystal_Cell& cell, std::ostream& out);
// Reads the record; ok is true when all 297 bytes were read and they describe
// a cell (finite reals, positive lengths and volume, a metric that matches
// the lengths, a printable frame letter). A short stream leaves the fields
// read so far; either failure sets the cell error naming what was wrong.
void Read_Bin_Crystal_Cell(Crystal_Cell& cell, std::istream& in, bool& ok);

}  // namespace kestrel::crystal
