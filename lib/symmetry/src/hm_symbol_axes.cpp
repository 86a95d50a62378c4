// SPDX-License-Identifier: GPL-3.0-or-later
#include "hm_symbol_axes.hpp"

#include <cmath>  // for std::fabs

namespace kestrel::symmetry {

namespace {

using Rot = core::Mat3<int>;
using Tr = core::Vec3<float>;

// Tolerance on translations, in cell fractions.
constexpr float tolerance = 2e-4f;
constexpr float quarter = 0.25f;
constexpr float half = 0.5f;
constexpr float three_quarters = 0.75f;
// Halves and quarters are exact in binary floating point, thirds and sixths are not, so sums of
// these need a tolerance when compared.
constexpr float third = 1.0f / 3.0f;
constexpr float two_thirds = 2.0f / 3.0f;
constexpr float sixth = 1.0f / 6.0f;
constexpr float five_sixths = 5.0f / 6.0f;

constexpr Rot four_fold = Rot::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});    // -y,x,z
constexpr Rot bar_four = Rot::from_rows({{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}});    // y,-x,-z
constexpr Rot two_fold_a = Rot::from_rows({{1, 0, 0}, {0, -1, 0}, {0, 0, -1}});  // x,-y,-z
constexpr Rot two_fold_b = Rot::from_rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}});  // -x,y,-z
constexpr Rot two_fold_c = Rot::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}});  // -x,-y,z
// Written in hexagonal axes. Applied twice, x-y,x,z gives -y,x-y,z, which is three_fold, so the
// two tables agree on the sense of rotation.
constexpr Rot six_fold = Rot::from_rows({{1, -1, 0}, {1, 0, 0}, {0, 0, 1}});     // x-y,x,z
constexpr Rot three_fold = Rot::from_rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}});  // -y,x-y,z
constexpr Rot three_fold_squared = Rot::from_rows({{-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}});  // -x+y,-x,z
constexpr Rot mirror_z = Rot::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, -1}});     // x,y,-z
constexpr Rot mirror_x = Rot::from_rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}});     // -x,y,z
constexpr Rot swap_xy_minus_z = Rot::from_rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}});  // y,x,-z
constexpr Rot swap_xy = Rot::from_rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});       // y,x,z
constexpr Rot minus_swap_xy = Rot::from_rows({{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}});  // -y,-x,z
constexpr Rot minus_swap_xy_z = Rot::from_rows({{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}});  // -y,-x,-z
constexpr Rot cubic_three_fold = Rot::from_rows({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}});  // y,z,x
constexpr Rot cubic_three_fold_squared = Rot::from_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}});  // z,x,y

// Relies on Rot{} starting at zero, since the products are accumulated into it.
Rot multiply(const Rot& a, const Rot& b) noexcept {
    Rot p{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int l = 0; l < 3; ++l) p(i, j) += a(i, l) * b(l, j);
    return p;
}

// The result is not brought back into the cell: components may come out negative or above 1.
Tr apply(const Rot& a, const Tr& t) noexcept {
    Tr v{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            v[static_cast<std::size_t>(i)] += static_cast<float>(a(i, j)) * t[static_cast<std::size_t>(j)];
    return v;
}

std::size_t at(int k) noexcept { return static_cast<std::size_t>(k); }

// (A, a) after (B, b) into operator place k.
void set_product(HM_Operator_Work& work, int k, const Rot& a_rot, const Tr& a_tr, int b) {
    const Rot& b_rot = work.rotations[at(b)];
    const Tr b_tr = work.translations[at(b)];
    // This writes place k before a_rot is used again below, so a_rot may refer to an entry of
    // work.rotations only if that entry is not place k.
    work.rotations[at(k)] = multiply(a_rot, b_rot);
    Tr t = apply(a_rot, b_tr);
    // The product of (A, a) and (B, b) has translation A*b + a; it is left unreduced.
    for (int i = 0; i < 3; ++i) t[at(i)] += a_tr[at(i)];
    work.translations[at(k)] = t;
}

bool direction_has(const HM_Directions& dirs, int d, char c) noexcept {
    for (int p = 0; p < 4; ++p)
        if (dirs(d, p) == c) return true;
    return false;
}

bool is_one_of(char c, std::string_view set) noexcept { return set.find(c) != std::string_view::npos; }

// Cyclic steps over the axes 0, 1, 2. Going back is written as +2 because the remainder of a
// negative number would be negative in C++.
int next_axis(int d) noexcept { return (d + 1) % 3; }
int prev_axis(int d) noexcept { return (d + 2) % 3; }

}  // namespace

// Writes one operator per direction into places 1 to 3, first with the translations the symbol
// states. These alone need not multiply into one another, so the later branches add the components
// that make the three consistent, with one rule each for 222, mm2 and centrosymmetric symbols.
bool hm_orthorhombic_operators(HM_Operator_Work& work) {
    const HM_Directions& dirs = work.reading.directions;
    // A reference, so clearing it below changes the reading itself, and the later tests in this
    // function see the new value.
    int& centric = work.reading.Centric_Flag;
    const int L = work.reading.lattice_position;
    work.op_count = 4;

    // Rotation parts: without a leading two-fold all three are the two-folds
    // and the group is centrosymmetric.
    const bool any_two = dirs(0, 0) == '2' || dirs(1, 0) == '2' || dirs(2, 0) == '2';
    // The sign turns mirrors into two-folds. For mm2 it is 1: direction 0 gives diag(-1,1,1), a
    // mirror, and direction 2 gives diag(-1,-1,1), a two-fold. For mmm it is -1, and direction 0
    // gives diag(1,-1,-1), the two-fold that the inversion pairs with the mirror.
    const int e = any_two ? 1 : -1;
    if (!any_two) centric = 0;
    for (int d = 0; d < 3; ++d) {
        const int s = dirs(d, 0) == '2' ? -1 : 1;
        Rot r{};
        for (int i = 0; i < 3; ++i) r(i, i) = e * s;
        r(d, d) = -r(d, d);
        work.rotations[at(d + 1)] = r;
        work.translations[at(d + 1)] = Tr{0.0f, 0.0f, 0.0f};
        work.mirror_marks[at(d)] = direction_has(dirs, d, 'M') ? 1 : 0;
    }
    // Direction d lives in operator place d + 1, because place 0 is the identity.
    auto T = [&work](int d) -> Tr& { return work.translations[at(d + 1)]; };

    // Screw and glide translations of each direction.
    bool d_glide = false;
    for (int d = 0; d < 3; ++d) {
        if (dirs(d, 0) == '2' && dirs(d, 1) == '1') T(d)[at(d)] = half;
        for (int p = 0; p < 4; ++p) {
            const char c = dirs(d, p);
            if (c == 'A' || c == 'B' || c == 'C') {
                // The letter is the axis of the glide: A, B and C give indices 0, 1 and 2.
                T(d)[at(c - 'A')] = half;
            } else if (c == 'N') {
                // An n glide moves by half along both axes of its plane: in direction 0 it gives
                // (0, 1/2, 1/2).
                for (int i = 0; i < 3; ++i)
                    if (i != d) T(d)[at(i)] = half;
            } else if (c == 'D') {
                d_glide = true;
                // Without an inversion the quarter also goes along the normal. Two mirrors across
                // x and y, each with (1/4, 1/4, 1/4), then multiply to a two-fold with (0, 1/2,
                // 1/2), which face centring reduces to zero.
                for (int i = 0; i < 3; ++i)
                    if (centric == 1 || i != d) T(d)[at(i)] = quarter;
            }
        }
    }
    // The quarters are already placed consistently; the rules below only deal in halves.
    if (d_glide) return true;

    if (centric == 1) {
        bool all_rotations = true;
        int last_rotation = -1;
        for (int d = 0; d < 3; ++d) {
            const Rot& r = work.rotations[at(d + 1)];
            // The matrices are diagonal, so this product is the determinant: 1 for a rotation, -1
            // for a mirror. In mm2 groups last_rotation ends as the direction of the single
            // two-fold.
            if (r(0, 0) * r(1, 1) * r(2, 2) == 1) last_rotation = d;
            else all_rotations = false;
        }
        if (all_rotations) {
            // 222 groups: place the axes by the number of screws.
            const float S = T(0)[0] + T(1)[1] + T(2)[2];
            // S counts the screws in halves, and sums of halves are exact, so the plain
            // comparisons with 1/2 and 1 hold. With no screw the axes meet at the origin and
            // nothing is added.
            if (std::fabs(S) < tolerance) {
            } else if (S <= half) {
                // One screw: the preceding direction takes the same half, so that the product of
                // the other two yields the screw. For 2 2 21 both T(1) and T(2) become (0, 0,
                // 1/2).
                for (int d = 0; d < 3; ++d)
                    if (std::fabs(T(d)[at(d)]) >= tolerance) T(prev_axis(d))[at(d)] = half;
            } else if (S <= 1.0f) {
                for (int d = 0; d < 3; ++d)
                    if (std::fabs(T(d)[at(d)]) < 1e-6f) {
                        // Two screws: d is the direction without one. For 21 21 2, d is 2, and
                        // T(0) and T(1) both become (1/2, 1/2, 0); their product then has no net
                        // translation.
                        const int a = next_axis(d);
                        const int b = next_axis(a);
                        T(a)[at(b)] = half;
                        T(b)[at(a)] = half;
                    }
            } else {
                // Three screws: each gets a second half along the next axis, giving (1/2, 1/2, 0),
                // (0, 1/2, 1/2) and (1/2, 0, 1/2), so no two axes intersect.
                for (int d = 0; d < 3; ++d) T(d)[at(next_axis(d))] = half;
            }
        } else {
            // mm2 groups.
            bool mn = false;
            // The test is cyclic: it also finds a mirror in direction 2 followed by an n glide in
            // direction 0.
            for (int d = 0; d < 3; ++d)
                if (dirs(d, 0) == 'M' && dirs(next_axis(d), 0) == 'N') mn = true;
            for (int c = 0; c < 3; ++c) {
                // The three operators multiply to a whole cell along c only if an even number of
                // them carry a half there. Sums of 0 and 1 pass; 1/2 and 3/2 need another half.
                const float sigma = T(0)[at(c)] + T(1)[at(c)] + T(2)[at(c)];
                if (std::fabs(sigma) < tolerance || std::fabs(sigma - 1.0f) < tolerance) continue;
                if (mn) {
                    // For m n 21 the sum along x is 1/2, from the n glide alone. The half goes to
                    // direction 2, whose translation becomes (1/2, 0, 1/2).
                    T(prev_axis(c))[at(c)] = half;
                } else {
                    // Both mirrors get the half, whichever of them had it already. For b a 2 the
                    // glides (0, 1/2, 0) and (1/2, 0, 0) both become (1/2, 1/2, 0), and the
                    // two-fold stays at the origin.
                    for (int d = 0; d < 3; ++d)
                        if (d != last_rotation) T(d)[at(c)] = half;
                }
            }
        }
        return true;
    }

    // Centrosymmetric: the screw of each two-fold is the sum of the glides
    // along its axis of the other two planes.
    for (int d = 0; d < 3; ++d) {
        float& own = T(d)[at(d)];
        // Reads only off-axis components and writes only on-axis ones, so the order of the
        // directions does not matter. For n m a the result is (1/2, 1/2, 1/2), (0, 1/2, 0) and
        // (1/2, 0, 1/2).
        own = T(next_axis(d))[at(d)] + T(prev_axis(d))[at(d)];
        if (std::fabs(own - 1.0f) < tolerance) own = 0.0f;
    }
    if (L == 1 || L == 5) return true;  // P and F keep their origin
    int mirrors = 0;
    for (int m : work.mirror_marks) mirrors += m;
    Tr& s = work.origin_shift;
    bool shift = false;
    if (L == 6) {
        shift = mirrors == 2;
    } else if (mirrors == 1 || mirrors == 2) {
        if (L == 7) {
            shift = true;
        } else {
            const int f = L - 2;  // the axis along which A, B or C adds nothing
            if (work.mirror_marks[at(f)] == 0) {
                // No move along this axis; the other two components of the shift are used as they
                // stand in work.
                s[at(f)] = 0.0f;
                shift = true;
            }
        }
    }
    if (!shift) return true;
    for (int k = 1; k <= 3; ++k) {
        const Rot& r = work.rotations[at(k)];
        Tr& t = work.translations[at(k)];
        for (int i = 0; i < 3; ++i) {
            float v = t[at(i)];
            // Moving the origin by s adds (1 - R)s to a translation. For the two-fold along x, the
            // x component is unchanged and y and z gain 2s, so a shift of 1/4 adds 1/2.
            for (int j = 0; j < 3; ++j) v += static_cast<float>((i == j ? 1 : 0) - r(i, j)) * s[at(j)];
            // Takes off at most one cell, and a value of exactly 1 stays 1.
            if (v > 1.0f) v -= 1.0f;
            if (v < 0.0f) v += 1.0f;
            t[at(i)] = v;
        }
    }
    return true;
}

// Builds the four powers of the main axis in places 0 to 3. If the symbol has further directions,
// it then picks one secondary operator and hands it to HM_Product_Step. The translations of the
// axis and of that operator are chosen together, so changing one case of either generally breaks
// the group.
bool hm_tetragonal_operators(HM_Operator_Work& work) {
    const HM_Directions& dirs = work.reading.directions;
    const int centric = work.reading.Centric_Flag;
    const int L = work.reading.lattice_position;
    const int nd = work.reading.direction_count;

    const bool bar = dirs(0, 0) == '-';
    Tr t2{0.0f, 0.0f, 0.0f};
    if (!bar) {
        const char screw = dirs(0, 1);
        if (screw == '1') t2[2] = quarter;
        else if (screw == '2') t2[2] = half;
        else if (screw == '3') t2[2] = three_quarters;
        // The n of the axis stands in place 2, or in place 3 when a screw digit comes before the
        // slash. For 42/n, with one direction, the half goes along y instead: (0, 1/2, 1/2).
        if (dirs(0, 2) == 'N' || (dirs(0, 3) == 'N' && nd == 3)) t2[0] = half;
        if ((dirs(0, 3) == 'N' && nd == 1) || (screw == '1' && centric == 1 && L == 6)) t2[1] = half;
        if (screw == '1' && centric == 0 && L == 6) {
            t2[0] = quarter;
            if (nd == 1) {
                t2[0] = three_quarters;
                t2[1] = quarter;
            } else {
                t2[1] = three_quarters;
            }
        } else if (dirs(1, 1) == '1' ||
                   (dirs(0, 3) != 'N' && dirs(1, 0) == 'N' && dirs(2, 0) == 'M')) {
            t2[0] = half;
            t2[1] = half;
        }
    }
    work.rotations[1] = bar ? bar_four : four_fold;
    work.translations[1] = t2;
    // op 3: op 2 applied twice; op 4: op 2 after op 3.
    set_product(work, 2, work.rotations[1], t2, 1);
    // Place 3 is built from place 2, so the order of these calls matters. The sums are not
    // reduced: for 43 the z parts run 3/4, 3/2, 9/4.
    set_product(work, 3, work.rotations[1], t2, 2);
    work.op_count = 4;
    if (nd <= 1) return true;

    Rot M = mirror_x;
    Tr w{0.0f, 0.0f, 0.0f};
    const char c2 = dirs(1, 0);
    const char c3 = dirs(2, 0);
    if (centric == 0) {
        if (c2 == 'C' || c2 == 'N') w[2] = half;
        if (c2 == 'B' || c2 == 'N') w[0] = w[1] = half;
        // Added, not assigned: with a b or n in direction 2 the x part becomes 1, a whole cell, so
        // the two halves cancel.
        if (dirs(0, 2) == 'N' || dirs(0, 3) == 'N') w[0] += half;
    } else if (c2 == '2' && c3 == '2') {
        M = swap_xy_minus_z;
        // The z part complements that of the axis. For 41 it is 3/4: applied after the fourth
        // operator, which adds 3/4 to z, it gives -(z + 3/4) + 3/4 = -z, a two-fold along y at
        // height 0.
        if (dirs(1, 1) == ' ' && L != 6) {
            const char screw = dirs(0, 1);
            if (screw == '1') w[2] = three_quarters;
            else if (screw == '2') w[2] = half;
            else if (screw == '3') w[2] = quarter;
        }
    } else if (c2 == '2') {
        M = two_fold_a;
        if (c3 == 'C') w[2] = half;
        if (c3 == 'D') {
            w[2] = quarter;
            w[1] = half;
        }
        if (dirs(1, 1) == '1') w[0] = w[1] = half;
    } else {
        // A two-fold in direction 3 or none: the mirror across x with the
        // glide of direction 2.
        if (c2 == 'C' || c2 == 'N') w[2] = half;
        if (c2 == 'N' || c2 == 'B') w[0] = w[1] = half;
    }
    work.secondary_rotation = M;
    work.secondary_translation = w;
    HM_Product_Step(work);
    // Two directions name no standard group: the four operators of the axis.
    if (nd == 2) work.op_count = 4;
    return true;
}

// Fills the main axis first, either six powers of the six-fold or three of the three-fold, doubled
// by a mirror for -6. It then chooses the secondary operator from directions 2 and 3.
bool hm_hexagonal_operators(HM_Operator_Work& work) {
    const HM_Directions& dirs = work.reading.directions;
    const int nd = work.reading.direction_count;
    const char c11 = dirs(0, 0);
    const char c12 = dirs(0, 1);

    const bool bar_three = c11 == '-' && c12 == '3';
    const int m = (c11 == '3' || bar_three) ? 3 : 6;
    // The inversion of -3 is carried by the flag, so only the three proper rotations are listed.
    if (bar_three) work.reading.Centric_Flag = 0;

    int built = 0;
    Tr t2{0.0f, 0.0f, 0.0f};
    if (c11 == '6') {
        constexpr float screws[5] = {sixth, third, half, two_thirds, five_sixths};
        if (c12 >= '1' && c12 <= '5') t2[2] = screws[c12 - '1'];
        work.rotations[1] = six_fold;
        work.translations[1] = t2;
        // Each power is the six-fold applied to the one before, so k must ascend. For 65 the z
        // parts run 5/6, 2/3, 1/2, 1/3, 1/6.
        for (int k = 2; k < 6; ++k) {
            const Rot& prev = work.rotations[at(k - 1)];
            const Tr& tp = work.translations[at(k - 1)];
            work.rotations[at(k)] = multiply(six_fold, prev);
            Tr t{0.0f, 0.0f, 0.0f};
            for (int i = 0; i < 3; ++i) {
                // Summed term by term, kept at most 1 along the way.
                float sum = 0.0f;
                for (int j = 0; j < 3; ++j) {
                    sum += static_cast<float>(six_fold(i, j)) * tp[at(j)];
                    if (sum > 1.0f) sum -= 1.0f;
                }
                sum += t2[at(i)];
                if (sum > 1.0f) sum -= 1.0f;
                t[at(i)] = sum;
            }
            work.translations[at(k)] = t;
        }
        built = 6;
    } else {
        if (c12 == '1') t2[2] = third;
        else if (c12 == '2') t2[2] = two_thirds;
        work.rotations[1] = three_fold;
        work.translations[1] = t2;
        // The axis lies along z, so the rotation leaves the translation alone and the square just
        // doubles it: 2/3 gives 4/3, wrapped to 1/3.
        float t3 = 2.0f * t2[2];
        if (t3 >= 1.0f) t3 -= 1.0f;
        work.rotations[2] = three_fold_squared;
        work.translations[2] = Tr{0.0f, 0.0f, t3};
        built = 3;
        if (c11 == '-' && c12 == '6') {
            const bool c_glide = dirs(1, 0) == 'C' || dirs(2, 0) == 'C';
            for (int k = 0; k < 3; ++k) {
                // Places 3 to 5 are the mirror across z times places 0 to 2. With a c glide the
                // mirror plane moves to z = 1/4, hence the half along z.
                set_product(work, k + 3, mirror_z, Tr{0.0f, 0.0f, 0.0f}, k);
                if (c_glide) work.translations[at(k + 3)][2] = half;
            }
            built = 6;
        }
    }
    // A main axis that gives fewer operators than its order (no such
    // standard symbol) names no group.
    if (built != m) return false;
    work.op_count = m;
    if (nd <= 1) return true;

    // The default serves symbols with a mirror or c glide in direction 2.
    Rot M = minus_swap_xy;
    Tr w{0.0f, 0.0f, 0.0f};
    const char c2 = dirs(1, 0);
    const char c3 = dirs(2, 0);
    if (c2 == '1') {
        if (c3 == '2') {
            M = minus_swap_xy_z;
            // Twice the screw, wrapped: 31 gives 2/3, and 32 gives 4/3, that is 1/3.
            w[2] = 2.0f * t2[2];
            if (w[2] > 1.0f) w[2] -= 1.0f;
        } else {
            M = swap_xy;
            if (c3 == 'C') w[2] = half;
        }
    } else if (c2 == '2') {
        M = swap_xy_minus_z;
        // The three-fold screws need no offset here, while the six-fold ones take twice theirs: 61
        // gives 1/3, and 65 gives 5/3, left unreduced.
        w[2] = (c11 == '3' && (c12 == '1' || c12 == '2')) ? 0.0f : 2.0f * t2[2];
    } else if (c2 == 'C') {
        w[2] = half;
    }
    work.secondary_rotation = M;
    work.secondary_translation = w;
    HM_Product_Step(work);
    return true;
}

// Starts from the identity and three two-folds, multiplies these four by the diagonal three-fold
// and its square to get twelve, and adds a secondary operator only for symbols with three
// directions.
bool hm_cubic_operators(HM_Operator_Work& work) {
    const HM_Directions& dirs = work.reading.directions;
    const int L = work.reading.lattice_position;
    const int nd = work.reading.direction_count;
    const char c1 = dirs(0, 0);
    const char c12 = dirs(0, 1);
    const char c3 = dirs(2, 0);

    if (!is_one_of(c1, "24-")) work.reading.Centric_Flag = 0;
    const Rot two_folds[3] = {two_fold_a, two_fold_b, two_fold_c};
    for (int d = 0; d < 3; ++d) {
        Tr t{0.0f, 0.0f, 0.0f};
        const float glide = c1 == 'N' ? half : c1 == 'D' ? quarter : 0.0f;
        for (int i = 0; i < 3; ++i)
            if (i != d) t[at(i)] = glide;
        work.rotations[at(d + 1)] = two_folds[d];
        work.translations[at(d + 1)] = t;
    }
    // The arrangement of three 21 axes.
    if ((c1 == 'A' || c3 == 'D' || c12 == '1' || c12 == '3') && L != 5) {
        for (int d = 0; d < 3; ++d) {
            // Adds a half along the axis and along the next one, as for three orthorhombic screws:
            // direction 0 gets (1/2, 1/2, 0).
            work.translations[at(d + 1)][at(d)] = half;
            work.translations[at(d + 1)][at(next_axis(d))] = half;
        }
    }
    const Tr zero{0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        // Needs places 0 to 3 complete, the identity in place 0 included: k = 0 yields the bare
        // three-folds in places 4 and 8.
        set_product(work, k + 4, cubic_three_fold, zero, k);
        set_product(work, k + 8, cubic_three_fold_squared, zero, k);
    }
    work.op_count = 12;
    if (nd != 3) return true;

    Tr w{0.0f, 0.0f, 0.0f};
    if (c3 == 'C') w[2] = half;
    for (float& wi : w) {
        if (c3 == 'N' || c12 == '2') wi = half;
        // Comes last in the loop, so quarters win over the halves set before.
        if (c3 == 'D' || c12 == '1' || c12 == '3') wi = quarter;
    }
    // Corrects the uniform quarters for one lattice: 41 at position 1 ends as (3/4, 1/4, 1/4), and
    // 43 there as (1/4, 3/4, 3/4) through the next line.
    if (c12 == '1' && L == 1) w[0] = three_quarters;
    if ((c12 == '1' && L == 6) || (c12 == '3' && L == 1)) w[1] = w[2] = three_quarters;
    work.secondary_rotation = c3 == '2' ? swap_xy_minus_z : swap_xy;
    work.secondary_translation = w;
    HM_Product_Step(work);
    return true;
}

}  // namespace kestrel::symmetry
