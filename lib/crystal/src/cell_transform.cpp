// SPDX-License-Identifier: GPL-3.0-or-later
// Changes of basis, the integer transformation search, primitive cells,
// crystal families and plane bases perpendicular to a direction.
#include "kestrel/crystal/cell_transform.hpp"

#include "kestrel/core/maths.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kestrel::crystal {

namespace {

using core::Acosd_sp;

// Row r of T times the metric, and the product of such a row with another row
// of T: G'(i,j) = (T_i . G) . T_j, summed k = 0, 1, 2 as a matrix product
// does. The search and Transform_Cell share these, so that the search finds
// exactly the matrices whose transformed cell passes the test.
inline Vec3<float> row_metric(const float* r, const Mat3<float>& g) noexcept {
    // As an example, r = (1, 1, 0) with a diagonal metric (25, 25, 49) gives w = (25, 25, 0), and
    // row_dot(w, r) is then 50, the squared length of the new axis.
    Vec3<float> w;
    for (int k = 0; k < 3; ++k) w[k] = r[0] * g(0, k) + r[1] * g(1, k) + r[2] * g(2, k);
    return w;
}
// With w built from the same row this is a squared length; with another row it is the product of
// both lengths and the cosine of the angle between them.
inline float row_dot(const Vec3<float>& w, const float* r) noexcept {
    return w[0] * r[0] + w[1] * r[1] + w[2] * r[2];
}
// The angle the built cell holds for G'jk between axes of lengths lj and lk.
inline float stored_angle(float gjk, float lj, float lk) noexcept {
    const float angle = Acosd_sp(gjk / (lj * lk));
    // An angle that comes out as practically zero is replaced by 90 degrees. The search compares
    // this replaced value with its target, just as transformed_cell_parameters returns it.
    return angle < 1.0e-5f ? 90.0f : angle;
}

// One possible row of the matrix, with everything that depends on this row alone worked out once,
// so that the nested loops of the search only combine rows.
struct Row_Candidate {
    int m[3];
    float r[3];     // the same as reals
    Vec3<float> w;  // row . G
    float length;
    float deviation;  // |length - target length|
};

// Rows with elements -2..2 (not all zero) whose length is within tolerance
// of target, in increasing order of (m0, m1, m2).
int row_candidates(const Mat3<float>& g, float target, float tolerance,
                   Row_Candidate (&out)[124]) noexcept {
    // Five values for each of three elements, less the zero row, make 5 * 5 * 5 - 1 = 124, so out
    // cannot overflow even if every row passes.
    int n = 0;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            for (int k = -2; k <= 2; ++k) {
                // The zero row has no length and would lead to a division by zero in stored_angle.
                if (i == 0 && j == 0 && k == 0) continue;
                Row_Candidate c{{i, j, k}, {float(i), float(j), float(k)}, {}, 0.0f, 0.0f};
                c.w = row_metric(c.r, g);
                c.length = std::sqrt(row_dot(c.w, c.r));
                c.deviation = std::fabs(c.length - target);
                // The comparison is strict, so a tolerance of zero accepts nothing, and a NaN
                // length is dropped because the test is then false.
                if (c.deviation < tolerance) out[n++] = c;
            }
    return n;
}

constexpr float third = 0.33333334f;
constexpr float two_thirds = 0.6666667f;

// The rows are the primitive axes written in terms of the centred ones. The determinant is the
// volume ratio: 1/2 for A, B, C and I, 1/3 for R and 1/4 for F. All are positive, so handedness is
// kept.
struct Centring_Matrix {
    char letter;
    float rows[3][3];
};
constexpr Centring_Matrix centring_matrices[] = {
    {'A', {{1, 0, 0}, {0, 0.5f, 0.5f}, {0, -0.5f, 0.5f}}},
    {'B', {{0.5f, 0, 0.5f}, {0, 1, 0}, {-0.5f, 0, 0.5f}}},
    {'C', {{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, 1}}},
    {'I', {{1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 0.5f}}},
    {'R', {{two_thirds, third, third}, {-third, third, third}, {-third, -two_thirds, third}}},
    {'F', {{0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}}},
};

}  // namespace

// Returns the three lengths followed by the three angles in degrees, for new axes given by the
// rows of t. Only the metric is needed, so no Cartesian frame enters.
std::array<float, 6> transformed_cell_parameters(const Mat3<float>& gd,
                                                 const Mat3<float>& t) noexcept {
    float rows[3][3];
    Vec3<float> w[3];
    std::array<float, 6> p{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) rows[i][j] = t(i, j);
        w[i] = row_metric(rows[i], gd);
        p[i] = std::sqrt(row_dot(w[i], rows[i]));
    }
    // Each angle belongs to the two axes other than its own: p[3] lies between axes 1 and 2, p[4]
    // between 0 and 2, p[5] between 0 and 1. All three lengths must be known before this point.
    p[3] = stored_angle(row_dot(w[1], rows[2]), p[1], p[2]);
    p[4] = stored_angle(row_dot(w[0], rows[2]), p[0], p[2]);
    p[5] = stored_angle(row_dot(w[0], rows[1]), p[0], p[1]);
    return p;
}

// Lists the candidate rows for each axis separately, then joins them in nested loops. The
// tolerance applies to the sum of all six deviations, lengths and degrees together: three lengths
// off by 0.01 and three angles off by 0.02 add up to 0.09, which passes 0.1 but not 0.05.
std::optional<Mat3<int>> find_transformation_to(const Mat3<float>& gd,
                                                const std::array<float, 6>& target,
                                                float tolerance) noexcept {
    // Every term of the deviation sum is non-negative and rounded addition is
    // monotone, so a partial sum that already fails the test rejects every
    // completion. The order of the search is that of the keys (M00, M10, M20,
    // M01, ...): the passing matrix of least key is the first one.
    Row_Candidate rows[3][124];
    int count[3];
    for (int i = 0; i < 3; ++i) count[i] = row_candidates(gd, target[i], tolerance, rows[i]);

    // Holds the matrix column by column, which is the order of the key, so comparing two arrays
    // compares keys. For an orthogonal cell with axes 5, 6, 7 and itself as target, the least key
    // is diag(-1, -1, 1) and not the identity.
    std::array<int, 9> best{};
    bool found = false;
    for (int i1 = 0; i1 < count[0]; ++i1) {
        const Row_Candidate& r1 = rows[0][i1];
        // Candidates are sorted by their first element, which leads the key, so no later first row
        // can beat the best matrix.
        if (found && r1.m[0] > best[0]) break;
        for (int i2 = 0; i2 < count[1]; ++i2) {
            const Row_Candidate& r2 = rows[1][i2];
            // Only the second-row loop ends here. A later first row with the same leading element
            // can still pair with a smaller second row.
            if (found && r1.m[0] == best[0] && r2.m[0] > best[1]) break;
            const float ab = r1.deviation + r2.deviation;
            // Written as a negated less-than so that a NaN sum is rejected as well; the same form
            // is used in the tests below.
            if (!(ab < tolerance)) continue;
            const float dgamma =
                std::fabs(stored_angle(row_dot(r1.w, r2.r), r1.length, r2.length) - target[5]);
            if (!(ab + dgamma < tolerance)) continue;
            // Computed once per pair of rows; its dot product with the third row is the
            // determinant.
            const Vec3<int> cross =
                core::Cross_Product_Int({r1.m[0], r1.m[1], r1.m[2]}, {r2.m[0], r2.m[1], r2.m[2]});
            for (int i3 = 0; i3 < count[2]; ++i3) {
                const Row_Candidate& r3 = rows[2][i3];
                const float abc = ab + r3.deviation;
                if (!(abc < tolerance)) continue;
                // The determinant must be exactly +1, tested in integers without rounding. This
                // keeps the cell volume and rejects -1, which would reverse the handedness of the
                // axes.
                if (cross[0] * r3.m[0] + cross[1] * r3.m[1] + cross[2] * r3.m[2] != 1) continue;
                const std::array<int, 9> key{r1.m[0], r2.m[0], r3.m[0], r1.m[1], r2.m[1],
                                             r3.m[1], r1.m[2], r2.m[2], r3.m[2]};
                // Rows are sorted by row, not by key, so a later match may have a smaller key and
                // the loops go on after a match. Comparing keys first also spares the two angle
                // calculations.
                if (found && !(key < best)) continue;
                const float dalpha =
                    std::fabs(stored_angle(row_dot(r2.w, r3.r), r2.length, r3.length) - target[3]);
                const float dbeta =
                    std::fabs(stored_angle(row_dot(r1.w, r3.r), r1.length, r3.length) - target[4]);
                if (abc + dalpha + dbeta + dgamma < tolerance) {
                    best = key;
                    found = true;
                }
            }
        }
    }
    if (!found) return std::nullopt;
    Mat3<int> m;
    // Undoes the column order of the key: element (i, j) sits at 3 * j + i, so best[1] is m(1, 0).
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) m(i, j) = best[static_cast<std::size_t>(3 * j + i)];
    return m;
}

void Transform_Cell(const Crystal_Cell& cell, const Mat3<float>& matrix, Crystal_Cell& transformed,
                    std::optional<std::string_view> convention) {
    // Under this convention the columns of the matrix hold the new axes, so it is transposed
    // before use. Only the first two characters count, and they must be both upper or both lower
    // case; with no convention the rows are the new axes.
    const bool columns = convention && convention->size() >= 2 &&
                         (convention->substr(0, 2) == "IT" || convention->substr(0, 2) == "it");
    // All parameters are taken from cell before transformed is written.
    const std::array<float, 6> p =
        transformed_cell_parameters(cell.GD, columns ? core::transposed(matrix) : matrix);
    Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, transformed);
}

// The form without a convention argument; the rows of the matrix are the new axes.
void Transform_Cell_Plain(const Crystal_Cell& cell, const Mat3<float>& matrix,
                          Crystal_Cell& transformed) {
    Transform_Cell(cell, matrix, transformed);
}

void Find_Cell_Transformation(const Crystal_Cell& cell, const std::array<float, 6>& target,
                              Mat3<float>& matrix, bool& found, float tolerance) {
    // Drops an error left by an earlier call, so that an error present afterwards belongs to this
    // search or to a later step.
    Clear_Cell_Error();
    const std::optional<Mat3<int>> m = find_transformation_to(cell.GD, target, tolerance);
    found = m.has_value();
    if (found) {
        matrix = core::as_real(*m);
        return;
    }
    // On failure matrix still receives a usable value, so found is what tells a real identity
    // result from no result.
    matrix = Mat3<float>::identity();
    Set_Cell_Error(
        " No integer matrix with elements -2..2 transforms the cell into the target parameters");
}

void Find_Primitive_Cell(std::string_view centring, const Crystal_Cell& cell,
                         Crystal_Cell& primitive, Mat3<float>& matrix) {
    // Leading blanks are skipped and case is ignored, so " f" selects the F matrix. An empty or
    // blank string yields a space, which matches no entry.
    const std::size_t first = centring.find_first_not_of(' ');
    char letter = first == std::string_view::npos ? ' ' : centring[first];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    const Centring_Matrix* table = nullptr;
    for (const Centring_Matrix& c : centring_matrices)
        if (c.letter == letter) table = &c;
    // A letter without an entry, such as P, means that the cell is returned unchanged with the
    // identity matrix, and no error is set.
    if (!table) {
        primitive = cell;
        matrix = Mat3<float>::identity();
        return;
    }
    matrix = Mat3<float>::from_rows(table->rows);
    // The primitive axes in Cartesian coordinates, from the columns of
    // Cr_Orth_cel (the centred axes).
    Vec3<double> axes[3];
    // For a cubic F cell with a = 4, the first two rows give axes with dot(i, i) = 8 and a mutual
    // dot product of 4, hence lengths of 2.83 and an angle of acos(4 / 8) = 60 degrees. The sums
    // run in double and are narrowed only at the end.
    for (int i = 0; i < 3; ++i)
        for (int x = 0; x < 3; ++x) {
            double s = 0;
            for (int j = 0; j < 3; ++j) s += double(table->rows[i][j]) * cell.Cr_Orth_cel(x, j);
            axes[i][x] = s;
        }
    const auto dot = [&](int i, int j) {
        return axes[i][0] * axes[j][0] + axes[i][1] * axes[j][1] + axes[i][2] * axes[j][2];
    };
    Vec3<float> lengths, angles;
    for (int i = 0; i < 3; ++i) lengths[i] = static_cast<float>(std::sqrt(dot(i, i)));
    // Angle i lies between the two axes other than i.
    const int pairs[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        const int j = pairs[i][0], k = pairs[i][1];
        angles[i] =
            static_cast<float>(core::Acosd_dp(dot(j, k) / std::sqrt(dot(j, j) * dot(k, k))));
    }
    Build_Crystal_Cell(lengths, angles, primitive);
}

// Sorts the cell by how many angles and lengths agree. The three strings are cleared first and set
// together, so an empty family at the end means that no branch named one, and this is what raises
// the error.
void Crystal_Family_Of_Cell(const std::array<float, 6>& params, std::string& family,
                            std::string& family_letter, std::string& system) {
    family.clear();
    family_letter.clear();
    system.clear();
    // An absolute tolerance, used for both lengths and degrees.
    const auto eq = [](float x, float y) { return std::fabs(x - y) <= 1.0e-4f; };
    const float a = params[0], b = params[1], c = params[2];
    const float alpha = params[3], beta = params[4], gamma = params[5];
    const auto set = [&](std::string_view f, std::string_view letter, std::string_view s) {
        family = std::string(f);
        family_letter = std::string(letter);
        system = std::string(s);
    };
    bool valid = true;
    for (float x : params) valid = valid && std::isfinite(x) && x > 0.0f;
    const bool ab = eq(b, a), ac = eq(c, a);
    const bool beta_alpha = eq(beta, alpha), gamma_alpha = eq(gamma, alpha);
    // u and t count the values equal to the first one, itself included. Angles 80, 90, 90
    // therefore give t = 1 although beta and gamma agree, which is why that branch tests them
    // against 90.
    const int u = 1 + ab + ac;
    const int t = 1 + beta_alpha + gamma_alpha;
    const bool right = eq(alpha, 90.0f);
    if (!valid) {
        // falls through to the error
    } else if (t == 1) {
        // alpha alone differs: monoclinic with unique axis a; otherwise
        // triclinic whatever the lengths (equal lengths alone add no symmetry).
        if (eq(beta, 90.0f) && eq(gamma, 90.0f))
            set("Monoclinic", "m", "Monoclinic");
        else
            set("Triclinic", "a", "Triclinic");
    } else if (t == 2 && !beta_alpha) {
        if (right) set("Monoclinic", "m", "Monoclinic");
    } else if (t == 2) {
        if (right) {
            if (!eq(gamma, 120.0f))
                set("Monoclinic", "m", "Monoclinic");
            else if (ab)
                set("Hexagonal", "h", "Hexagonal");
        } else if (ab) {
            // alpha = beta oblique with a = b: a mirror swaps a and b.
            set("Monoclinic", "m", "Monoclinic");
        } else {
            set("Triclinic", "a", "Triclinic");
        }
    } else if (!right) {
        // Three equal oblique angles with three equal lengths describe a rhombohedral cell: the
        // family is hexagonal, while the system is trigonal.
        if (u == 3) set("Hexagonal", "h", "Trigonal");
    } else if (u == 1) {
        set("Orthorhombic", "o", "Orthorhombic");
    } else if (u == 3) {
        set("Cubic", "c", "Cubic");
    } else if (ab) {
        set("Tetragonal", "t", "Tetragonal");
    }
    if (family.empty()) Set_Cell_Error(" Error obtaining Crystal Familiy");
}

// Searches integer vectors v with v . direction = 0 and keeps the two shortest found that are not
// parallel. With direct set, lengths come from GD and limit is the greatest length; otherwise they
// come from GR and limit is the least spacing, so the squared length may reach 1 / limit^2.
void Basis_From_Direction(float limit, const Vec3<int>& direction, const Crystal_Cell& cell,
                          Zone_Plane& zone, bool& ok, bool direct) {
    zone.Zone_Level = 0;
    zone.Zone_Axis = direction;
    ok = false;
    // Widened to 64 bits so that negation, tripling and the products in the search do not overflow
    // for any int component.
    std::int64_t q[3], mag[3];
    for (int i = 0; i < 3; ++i) {
        q[i] = direction[i];
        mag[i] = std::llabs(q[i]);
    }
    // The component of greatest magnitude is the divisor later on. It is non-zero past the check
    // below, and being the largest it keeps the solved index no greater than the sum of the two
    // looped ones.
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (mag[i] > mag[k]) k = i;
    if (mag[k] == 0) {
        Set_Cell_Error(" The zone axis given to Basis_From_Direction is the zero vector");
        return;
    }
    // The negated comparison also catches NaN, and the second test catches infinity.
    if (!(limit > 0.0f) || !std::isfinite(limit)) {
        Set_Cell_Error(" The limit given to Basis_From_Direction must be a positive number");
        return;
    }
    // f and g are the two remaining axes in increasing order: 1, 2 for k = 0; 0, 2 for k = 1; 0, 1
    // for k = 2.
    const int f = k == 0 ? 1 : 0;
    const int g = k == 2 ? 1 : 2;
    // Reversing the direction leaves the perpendicular plane unchanged. Zone_Axis keeps the sign
    // the caller gave.
    if (q[k] < 0)
        for (std::int64_t& x : q) x = -x;
    const std::int64_t m = 3 * mag[k];
    const Mat3<float>& metric = direct ? cell.GD : cell.GR;
    const float l2 = direct ? limit * limit : 1.0f / (limit * limit);
    // Largest index to try along an axis, capped at m. With direct set, a limit of 10 and an axis
    // of 4 give 3.5, rounded to 4; otherwise an axis of 10 and a limit of 2 give 6.
    const auto bound = [&](int axis) -> std::int64_t {
        const double length = cell.Lengths[axis];
        const double x = direct ? limit / length + 1.0 : length / limit + 1.0;
        if (!(x <= double(m))) return m;  // NaN too
        return x < -1.0 ? -1 : std::lround(x);
    };
    const std::int64_t bf = bound(f), bg = bound(g);
    // Directions of a thousand and more, with limits to match, would take
    // minutes; they are refused rather than searched.
    constexpr std::int64_t largest_index = 3000;
    if (bf > largest_index || bg > largest_index) {
        Set_Cell_Error(
            " Basis_From_Direction: the direction and the limit need indices beyond 3000");
        return;
    }
    Vec3<int> v1{}, v2{};
    float s1 = 100000.0f, s2 = 100000.0f;
    bool have1 = false, have2 = false;
    for (std::int64_t i = bf; i >= -bf; --i)
        for (std::int64_t j = bg; j >= -bg; --j) {
            if (i == 0 && j == 0) continue;
            // The third index follows from the other two. For direction (1, 1, 1), k is 0, and i =
            // 1, j = 0 gives num = -1 and v = (-1, 1, 0). Pairs that do not divide exactly have no
            // integer solution and are skipped.
            const std::int64_t num = -(i * q[f] + j * q[g]);
            if (num % q[k] != 0) continue;
            Vec3<int> v;
            v[f] = static_cast<int>(i);
            v[g] = static_cast<int>(j);
            v[k] = static_cast<int>(num / q[k]);
            float s = 0.0f;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) s += float(v[a]) * metric(a, b) * float(v[b]);
            if (!(s >= 1.0e-20f && s <= l2)) continue;
            const bool parallel = core::Parallel_Vectors_Int(v, v1, 3);
            // A shorter vector takes first place. The old one moves to second place only if the
            // two are not parallel, otherwise v2 would become a multiple of v1. Strict comparisons
            // leave the earlier vector in place on a tie, so the descending loops decide between
            // equal lengths.
            if (s < s1) {
                if (!parallel) {
                    if (have1) {
                        v2 = v1;
                        s2 = s1;
                        have2 = true;
                    }
                    have1 = true;
                }
                v1 = v;
                s1 = s;
            } else if (s < s2 && !parallel) {
                v2 = v;
                s2 = s;
                have2 = true;
            }
        }
    // Failing to find a pair sets no error text here, so callers must test ok. The basis is still
    // written below, with zeros for a vector that was not found.
    ok = have1 && have2;
    // Picks one of v and -v: the sign is flipped for two or more negative elements, or for a lone
    // negative element. So (-1, -1, 1) becomes (1, 1, -1) and (-1, 0, 0) becomes (1, 0, 0), while
    // (-1, 2, 0) stays.
    const auto canonical = [](Vec3<int>& v) {
        int negative = 0, zero = 0;
        for (int x : v) {
            negative += x < 0;
            zero += x == 0;
        }
        if (negative >= 2 || (negative == 1 && zero == 2))
            for (int& x : v) x = -x;
    };
    canonical(v1);
    canonical(v2);
    zone.Basis_1 = v1;
    zone.Basis_2 = v2;
}

}  // namespace kestrel::crystal
