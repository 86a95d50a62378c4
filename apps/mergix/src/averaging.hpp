// SPDX-License-Identifier: GPL-3.0-or-later
// The averaging of equivalent reflections: the walk through the store in key
// order with its 0.2 window (the candidates of a group found through an index
// of the reflections by their indices, so the work grows with the number of
// reflections, not with those in a window), absences to the rejected file, the weighted mean
// and sigma of each group, dubious groups, the detailed listing, and the
// R-internal and R-weighted statistics. Depends on the run record.
#pragma once

#include <array>
#include <vector>

#include "mergix_run.hpp"

namespace kestrel::mergix {

// Fills run.marks and run.merged; writes the groups to run.listing and the
// absences to run.rejected_file; prints progress on the console.
void Average_Equivalents(Mergix_Run& run);

// The statistics over the groups of two or more (run.stats), computed right
// after the walk.
void Merge_Statistics(Mergix_Run& run);

// The statistics block, to the listing and then to the console.
void Print_Merge_Statistics(Mergix_Run& run);

// The progress period of the walk: the larger of 100 and n div 60.
int Progress_Period(int n);

// The equivalence test of the walk, for one operator set fixed for the run:
// the point operators of Reflections_Equivalent_Real (the reduced operators
// and, in a centrosymmetric group, their inverted images; -k as well with
// the Friedel flag) or those of Kvector_Group_Equiv (the operators of G_k;
// -k as well with the Friedel flag, an acentric parent and k equivalent to
// -k). The rotations are held as floats and applied in the library's order
// of operations, so the answers are the library's, bit for bit; the search
// ends at the first operator that matches.
//
// Besides, a quadratic form Q(h) = h G h' with G = sum of R R' over the
// operators, invariant when the rotations form a group (checked when built):
// equivalent reflections have nearly equal Q, so a pair whose Q differ by
// more than the bound that the 0.0002 tolerance allows cannot be equivalent
// and skips the operator loop. The bound is conservative (it never rejects a
// pair the operator loop accepts); a NaN passes it to the operator loop.
class Equivalence_Test {
public:
    static Equivalence_Test of_group(const symmetry::Space_Group_Data& group, bool friedel);
    static Equivalence_Test of_kvector_group(const crystal::Kvector_Group& kgroup, bool friedel);

    // Whether an operator carries h onto k (or onto -k where -k counts).
    bool equivalent(const Vec3<float>& h, const Vec3<float>& k) const noexcept;
    // The images of h that equivalent() compares k with (h R for every
    // operator, and -h R where -k counts), computed as it computes them.
    void images(const Vec3<float>& h, std::vector<Vec3<float>>& out) const;
    // The tolerance of each component in equivalent().
    static constexpr float tolerance = 0.0002f;

    // The invariant of h and its sum of absolute components, kept per
    // reflection by the walk.
    double invariant(const Vec3<float>& h) const noexcept;
    static double norm1(const Vec3<float>& h) noexcept;
    // False when the invariants of h (qa, na) and k (qb, nb) rule out that
    // h and k are equivalent; always true when the prefilter is off.
    bool may_be_equivalent(double qa, double na, double qb, double nb) const noexcept;

    int operator_count() const noexcept { return static_cast<int>(rotations_.size()); }
    bool prefilter_on() const noexcept { return prefilter_; }

private:
    void finish();  // the invariant form and its bounds

    std::vector<std::array<float, 9>> rotations_;  // row-major, R(i, j) at 3i + j
    bool minus_ = false;                           // -k counts as well
    bool prefilter_ = false;
    std::array<double, 9> form_{};  // G
    double row_sum_ = 0.0;          // largest sum of |G(i, j)| over a row
    double abs_sum_ = 0.0;          // sum of all |G(i, j)|
    double entry_max_ = 0.0;        // largest |R(i, j)|
};

}  // namespace kestrel::mergix
