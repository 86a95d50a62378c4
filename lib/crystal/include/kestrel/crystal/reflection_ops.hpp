// SPDX-License-Identifier: GPL-3.0-or-later
// Elementary questions about one reflection, for integer and for real
// indices (the real forms compare with 0.0002 per component): equality and
// equivalence, systematic absence, multiplicity, the list of equivalents, the
// image with its phase under an operator, sin(theta)/lambda, the Cartesian
// direction and the size estimate of a list. Pure functions of their
// arguments. A group of centre kind 0 (inversion off the origin) holds the
// inverted operators as kind 2 does and is treated alike. Depends on the cell
// and space-group records.
#pragma once

#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <optional>
#include <vector>

namespace kestrel::crystal {

using Hkl = Vec3<int>;

bool Reflections_Equal(const Hkl& h1, const Hkl& h2);
bool Kvector_Equal(const Vec3<float>& v1, const Vec3<float>& v2);
// Row vector times the matrix: component j is sum_i h_i M(i, j).
Hkl Rotate_Hkl(const Hkl& h, const Mat3<int>& m);
Vec3<float> Rotate_Kvector(const Vec3<float>& v, const Mat3<int>& m);

// Whether an image of h under the point operators (the reduced ones and, for
// a centrosymmetric group, their inverted images) is k; with friedel also -k.
bool Reflections_Equivalent(const Hkl& h, const Hkl& k, const symmetry::Space_Group_Data& group,
                            std::optional<bool> friedel = std::nullopt);
bool Reflections_Equivalent_Real(const Vec3<float>& h, const Vec3<float>& k,
                                 const symmetry::Space_Group_Data& group,
                                 std::optional<bool> friedel = std::nullopt);

// Absent when an operator that keeps h (lattice centrings included) shifts
// its phase by a non-integral h . t (beyond 0.0002).
bool Reflection_Absent(const Hkl& h, const symmetry::Space_Group_Data& group);
bool Reflection_Absent_Real(const Vec3<float>& h, const symmetry::Space_Group_Data& group);

// Reflection_Absent for many reflections of one group: the operators
// grouped by rotation, so each distinct rotation is applied once and only
// its own translations are tested. Same answers as Reflection_Absent.
class Reflection_Absence_Test {
public:
    explicit Reflection_Absence_Test(const symmetry::Space_Group_Data& group);
    bool absent(const Hkl& h) const noexcept;

private:
    std::vector<Mat3<int>> rotations_;
    std::vector<int> first_;  // translations of rotation r: [first_[r], first_[r + 1])
    std::vector<Vec3<float>> translations_;
};

// The number of distinct equivalents of h: with Friedel pairs or in a
// centrosymmetric group images and their negatives count as one set (doubled);
// otherwise (an acentric group without Friedel pairs) only exact repeats are
// dropped, so h and -h count twice when an operator relates them.
int Reflection_Multiplicity(const Hkl& h, const symmetry::Space_Group_Data& group, bool friedel);
int Reflection_Multiplicity_Real(const Vec3<float>& h, const symmetry::Space_Group_Data& group,
                                 bool friedel);

// The distinct equivalents of h, h first; with Friedel pairs or a
// centrosymmetric group followed by their negatives in the same order. list is
// replaced (its size is n).
void Equivalent_Reflections(const Hkl& h, const symmetry::Space_Group_Data& group, bool friedel,
                            int& n, std::vector<Hkl>& list);
void Equivalent_Reflections_Real(const Vec3<float>& h, const symmetry::Space_Group_Data& group,
                                 bool friedel, int& n, std::vector<Vec3<float>>& list);

// k = h . R and its phase mod(phase - 360 h . t + 3600, 360) in degrees.
void Reflections_Equivalent_Phase(const Hkl& h, float phase, const symmetry::Sym_Op& op, Hkl& k,
                                  float& phase_out);
void Reflections_Equivalent_Phase_Real(const Vec3<float>& h, float phase, const symmetry::Sym_Op& op,
                                       Vec3<float>& k, float& phase_out);

// sin(theta)/lambda = |h| / 2 in the reciprocal metric.
float Reflection_Sintl(const Hkl& h, const Crystal_Cell& cell);
float Reflection_Sintl_Real(const Vec3<float>& h, const Crystal_Cell& cell);
// Unit vector along the reciprocal vector in the cell's Cartesian frame; the
// zero vector for (0, 0, 0).
Vec3<float> Reflection_Cartesian_Unit(const Vec3<float>& h, const Crystal_Cell& cell);
Vec3<float> Reflection_Cartesian_Unit_Int(const Hkl& h, const Crystal_Cell& cell);

// Reciprocal-lattice points within 2 smax (5 % more), less those within
// 2 smin; with mult, 2n / max(mult, 1).
int Get_Max_Num_Reflections(float smax, float volume, std::optional<float> smin = std::nullopt,
                            std::optional<int> mult = std::nullopt);

// Vectors of a parity test: Count vectors of Components (3 or 4) reals each.
struct Parity_Vectors {
    int Count = 0;
    bool Active = false;
    int Components = 3;
    std::vector<float> Values;
};
// False when inactive or empty. With d = h . v of the first vector: when it
// has a fourth component of 0 or less, whether d is integral (0.0002);
// otherwise whether nint(2d) is odd.
bool Hkl_Vector_Parity(const Hkl& h, const Parity_Vectors& vectors);

}  // namespace kestrel::crystal
