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

#include <cmath>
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
// grouped by rotation, so each distinct rotation is applied once. In a group
// the translations of one rotation are one of them plus the lattice
// translations (those of the identity), so the lattice condition is tested
// once and each other rotation with its first translation. Same answers as
// Reflection_Absent for every group; an operator list that is not one is
// tested operator by operator, through the group, which must outlive the test.
class Reflection_Absence_Test {
public:
    explicit Reflection_Absence_Test(const symmetry::Space_Group_Data& group);
    bool absent(const Hkl& h) const noexcept {
        if (!by_rotation_) return absent_by_operators(h);
        for (const Vec3<float>& c : lattice_)
            if (phase_shifted(h, c)) return true;
        for (std::size_t r = 0; r < rotations_.size(); ++r)
            if (keeps(h, rotations_[r]) && phase_shifted(h, translations_[r])) return true;
        return false;
    }

    // Whether h R equals h (h as a row vector), component by component.
    static bool keeps(const Hkl& h, const Mat3<int>& m) noexcept {
        if (h[0] * m(0, 0) + h[1] * m(1, 0) + h[2] * m(2, 0) != h[0]) return false;
        if (h[0] * m(0, 1) + h[1] * m(1, 1) + h[2] * m(2, 1) != h[1]) return false;
        return h[0] * m(0, 2) + h[1] * m(1, 2) + h[2] * m(2, 2) == h[2];
    }
    // Whether h t is off the integers by more than the library's 0.0002.
    static bool phase_shifted(const Hkl& h, const Vec3<float>& t) noexcept {
        const float x = float(h[0]) * t[0] + float(h[1]) * t[1] + float(h[2]) * t[2];
        return std::fabs(x - std::round(x)) > 0.0002f;
    }

private:
    bool absent_by_operators(const Hkl& h) const noexcept;

    bool by_rotation_ = true;
    std::vector<Vec3<float>> lattice_;  // translations of the identity, the null one left out
    std::vector<Mat3<int>> rotations_;  // the other distinct rotations
    std::vector<Vec3<float>> translations_;  // the first translation of each
    const symmetry::Space_Group_Data* group_ = nullptr;  // the fallback's list
};

// Reflection_Multiplicity for many reflections of one group: the order of
// the group of rotations (with their negatives when Friedel pairs are merged
// or the group is centric) over the number of them that keep h. Same
// answers as Reflection_Multiplicity when the rotations form a group (every
// space group); otherwise it is called for each reflection, with the group,
// which must then outlive the test.
class Reflection_Multiplicity_Test {
public:
    Reflection_Multiplicity_Test(const symmetry::Space_Group_Data& group, bool friedel);
    int multiplicity(const Hkl& h) const noexcept {
        if (group_ != nullptr) return by_images(h);
        // The null reflection is its own set, counted twice when doubled.
        if (h[0] == 0 && h[1] == 0 && h[2] == 0) return doubled_ ? 2 : 1;
        int kept = 0;
        for (const Mat3<int>& m : rotations_) kept += Reflection_Absence_Test::keeps(h, m) ? 1 : 0;
        return static_cast<int>(rotations_.size()) / kept;
    }

private:
    std::vector<Mat3<int>> rotations_;
    int by_images(const Hkl& h) const noexcept;
    const symmetry::Space_Group_Data* group_ = nullptr;  // set when not a group
    bool friedel_ = false;
    bool doubled_ = false;  // negatives included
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
