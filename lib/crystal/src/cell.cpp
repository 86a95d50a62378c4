// SPDX-License-Identifier: GPL-3.0-or-later
// The cell record: metrics, frames, volumes and their sigmas, the report and
// the binary record.
#include "kestrel/crystal/cell.hpp"

#include "kestrel/core/binary_io.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>

namespace kestrel::crystal {

namespace {

using core::Cosd_sp;
using core::Sind_sp;

// Pi / 180; the cell stores its angles in degrees.
constexpr double deg_to_rad = 0.017453292519943295;
const char* const bad_cell = " Bad cell parameters ";

// Either case of the letter selects the frame with x along a. Whatever else is given means the
// frame with z along c.
bool is_frame_a(char letter) noexcept { return letter == 'A' || letter == 'a'; }

// An empty name gives a blank, which is neither A nor C.
char frame_letter(std::string_view frame) noexcept { return frame.empty() ? ' ' : frame[0]; }

// Element (i, j) is the scalar product of axes i and j. The cosine for a pair of axes is that of
// the angle with the remaining index: lengths 3 and 4 with a third angle of 60 degrees give g(0,
// 1) = 3 * 4 * 0.5 = 6. It serves direct and reciprocal parameters alike.
Mat3<float> metric(const Vec3<float>& l, const Vec3<float>& cosines) noexcept {
    Mat3<float> g;
    g(0, 0) = l[0] * l[0];
    g(1, 1) = l[1] * l[1];
    g(2, 2) = l[2] * l[2];
    g(0, 1) = g(1, 0) = l[0] * l[1] * cosines[2];
    g(0, 2) = g(2, 0) = l[0] * l[2] * cosines[1];
    g(1, 2) = g(2, 1) = l[1] * l[2] * cosines[0];
    return g;
}

Vec3<float> cosines_of(const Vec3<float>& angles) noexcept {
    return {Cosd_sp(angles[0]), Cosd_sp(angles[1]), Cosd_sp(angles[2])};
}

// Cosines and sines of the three angles, taken once per build: as reals
// (Cosd_sp, Sind_sp) and in double. The Gram determinant is always taken in
// double. An ordinary cell takes its volume and its reciprocal and
// Cartesian metrics from the reals, as it always has; a very acute cell (a
// Gram determinant below Acute_Gram: the primitive rhombohedral cell
// 118.47 118.47 118.47 1.487 1.487 1.487 has 3.4e-7) from the doubles,
// since there they are differences of numbers near 1 that single precision
// cannot resolve. The results are stored as reals.
struct Trig {
    Vec3<float> fc, fs;
    Vec3<double> c, s;
    bool acute = false;
};

// Below this Gram determinant single precision loses more than five digits
// of the volume; above it the real formulas are kept unchanged.
constexpr double Acute_Gram = 1.0e-2;

// The Gram determinant 1 - c1^2 - c2^2 - c3^2 + 2 c1 c2 c3, (V / abc)^2.
double gram_of(const Trig& t) noexcept {
    const double c1 = t.c[0], c2 = t.c[1], c3 = t.c[2];
    return 1.0 - c1 * c1 - c2 * c2 - c3 * c3 + 2.0 * c1 * c2 * c3;
}

Trig trig_of(const Vec3<float>& angles) noexcept {
    Trig t;
    for (int i = 0; i < 3; ++i) {
        t.fc[i] = Cosd_sp(angles[i]);
        t.fs[i] = Sind_sp(angles[i]);
        const double r = static_cast<double>(angles[i]) * deg_to_rad;
        t.c[i] = std::cos(r);
        t.s[i] = std::sin(r);
    }
    // The absolute value also sends slightly negative determinants, from angles that barely fail
    // to close a cell, to the double formulas. Three right angles give 1 and stay with the reals.
    t.acute = std::fabs(gram_of(t)) < Acute_Gram;
    return t;
}

float acosd_of(double x) noexcept { return static_cast<float>(core::Acosd_dp(x)); }

// Steps shared by the builder and Reciprocal_Cell_Params: volume, reciprocal
// lengths and angles from the parameters as given.
void reciprocal_of(const Vec3<float>& l, const Trig& t, Vec3<float>& rl, Vec3<float>& ra,
                   float& volume, float& recip_volume) noexcept {
    // The lengths are plain reciprocals without a factor of 2 pi. For 4 5 6 with right angles the
    // volume is 120 and the first reciprocal length 5 * 6 * 1 / 120 = 0.25.
    if (!t.acute) {
        const float c1 = t.fc[0], c2 = t.fc[1], c3 = t.fc[2];
        const float s1 = t.fs[0], s2 = t.fs[1], s3 = t.fs[2];
        // The absolute value keeps the root real for angles that close no cell, so a finite volume
        // proves nothing about the parameters; Build_Crystal_Cell checks them separately with
        // spans_a_cell.
        volume = l[0] * l[1] * l[2] *
                 std::sqrt(std::fabs(1.0f - c1 * c1 - c2 * c2 - c3 * c3 + 2.0f * c1 * c2 * c3));
        recip_volume = 1.0f / volume;
        rl[0] = l[1] * l[2] * s1 / volume;
        rl[1] = l[2] * l[0] * s2 / volume;
        rl[2] = l[0] * l[1] * s3 / volume;
        ra[0] = core::Acosd_sp((c2 * c3 - c1) / (s2 * s3));
        ra[1] = core::Acosd_sp((c1 * c3 - c2) / (s1 * s3));
        ra[2] = core::Acosd_sp((c1 * c2 - c3) / (s1 * s2));
        return;
    }
    const double c1 = t.c[0], c2 = t.c[1], c3 = t.c[2];
    const double s1 = t.s[0], s2 = t.s[1], s3 = t.s[2];
    const double a = l[0], b = l[1], c = l[2];
    // The same formulas as above, but in double throughout; each result is rounded to a real only
    // when it is stored.
    const double v = a * b * c * std::sqrt(std::fabs(gram_of(t)));
    volume = static_cast<float>(v);
    recip_volume = static_cast<float>(1.0 / v);
    rl[0] = static_cast<float>(b * c * s1 / v);
    rl[1] = static_cast<float>(c * a * s2 / v);
    rl[2] = static_cast<float>(a * b * s3 / v);
    ra[0] = acosd_of((c2 * c3 - c1) / (s2 * s3));
    ra[1] = acosd_of((c1 * c3 - c2) / (s1 * s3));
    ra[2] = acosd_of((c1 * c2 - c3) / (s1 * s2));
}

// sqrt(1 - x^2), 0 where rounding or impossible angles put |x| beyond 1, so
// that such angles give a singular matrix and not NaNs.
template <class T>
T sine_of_cosine(T x) noexcept {
    const T s = T(1) - x * x;
    return s > T(0) ? std::sqrt(s) : T(0);
}

// The crystal-to-Cartesian matrix in the x // a frame or the z // c frame,
// from the cosines and sines given (reals or doubles).
template <class T>
void orth_matrix_of(const Vec3<float>& lengths, const Vec3<T>& cs, const Vec3<T>& sn, bool frame_a,
                    Mat3<float>& m) noexcept {
    const T a = lengths[0], b = lengths[1], c = lengths[2];
    const T c1 = cs[0], c2 = cs[1], c3 = cs[2];
    const T s1 = sn[0], s2 = sn[1], s3 = sn[2];
    // The matrix is cleared first because each branch sets only its own triangle. The columns are
    // the axes a, b and c in Cartesian components.
    m = Mat3<float>{};
    if (frame_a) {
        // Cosine of the reciprocal angle alpha*. Here a lies along x and b in the xy plane, which
        // gives an upper triangular matrix.
        const T cas = (c2 * c3 - c1) / (s2 * s3);
        const T sas = sine_of_cosine(cas);
        m(0, 0) = static_cast<float>(a);
        m(0, 1) = static_cast<float>(b * c3);
        m(0, 2) = static_cast<float>(c * c2);
        m(1, 1) = static_cast<float>(b * s3);
        m(1, 2) = static_cast<float>(-c * s2 * cas);
        m(2, 2) = static_cast<float>(c * s2 * sas);
    } else {
        // Cosine of the reciprocal angle gamma*. Here c lies along z and b in the yz plane, which
        // gives a lower triangular matrix. Right angles reduce both frames to the lengths on the
        // diagonal, within rounding.
        const T cgs = (c1 * c2 - c3) / (s1 * s2);
        const T sgs = sine_of_cosine(cgs);
        m(0, 0) = static_cast<float>(a * s2 * sgs);
        m(1, 0) = static_cast<float>(-a * s2 * cgs);
        m(1, 1) = static_cast<float>(b * s1);
        m(2, 0) = static_cast<float>(a * c2);
        m(2, 1) = static_cast<float>(b * c1);
        m(2, 2) = static_cast<float>(c);
    }
}

// Uses the same precision as reciprocal_of for the same angles, so that matrix and volume of a
// cell agree.
void orth_matrix(const Vec3<float>& lengths, const Trig& t, bool frame_a, Mat3<float>& m) noexcept {
    if (t.acute)
        orth_matrix_of(lengths, t.c, t.s, frame_a, m);
    else
        orth_matrix_of(lengths, t.fc, t.fs, frame_a, m);
}

// A scalar with its derivative along one parameter, for the exact
// derivatives of the Cartesian matrix.
struct Dual {
    // Value and derivative. Both start at 0, so a constant made from a value alone has derivative
    // 0.
    double v = 0, d = 0;
};
Dual operator-(Dual x, Dual y) { return {x.v - y.v, x.d - y.d}; }
Dual operator-(Dual x) { return {-x.v, -x.d}; }
// Product rule. With x = {3, 1}, x * x gives {9, 6}: the square of 3 and its slope 2 * 3.
Dual operator*(Dual x, Dual y) { return {x.v * y.v, x.d * y.v + x.v * y.d}; }
Dual operator/(Dual x, Dual y) { return {x.v / y.v, (x.d * y.v - x.v * y.d) / (y.v * y.v)}; }
Dual cos(Dual x) { return {std::cos(x.v), -std::sin(x.v) * x.d}; }
Dual sin(Dual x) { return {std::sin(x.v), std::cos(x.v) * x.d}; }
Dual sqrt(Dual x) {
    const double r = std::sqrt(x.v);
    // At a value of 0 the slope of the root is unbounded; 0 is returned instead, so that no
    // division by zero enters the matrix.
    return {r, r > 0 ? x.d / (2 * r) : 0.0};
}

// The crystal-to-Cartesian matrix as rows, angles in radians.
template <class T>
std::array<std::array<T, 3>, 3> orth_rows(const std::array<T, 6>& p, bool frame_a) {
    // The same matrix as in orth_matrix_of, written so that it also runs on Dual. A change to the
    // formulas or the frames there has to be made here as well, or the derivatives no longer
    // belong to Cr_Orth_cel.
    const T a = p[0], b = p[1], c = p[2];
    // The calls to cos, sin and sqrt are left unqualified so that the overloads for Dual are found
    // through the argument type.
    const T c1 = cos(p[3]), c2 = cos(p[4]), c3 = cos(p[5]);
    const T s1 = sin(p[3]), s2 = sin(p[4]), s3 = sin(p[5]);
    const T zero{}, one{1.0};
    if (frame_a) {
        const T cas = (c2 * c3 - c1) / (s2 * s3);
        const T sas = sqrt(one - cas * cas);
        return {{{a, b * c3, c * c2}, {zero, b * s3, -(c * s2 * cas)}, {zero, zero, c * s2 * sas}}};
    }
    const T cgs = (c1 * c2 - c3) / (s1 * s2);
    const T sgs = sqrt(one - cgs * cgs);
    return {{{a * s2 * sgs, zero, zero}, {-(a * s2 * cgs), b * s1, zero}, {a * c2, b * c1, c}}};
}

// Smallest Gram determinant (V / abc)^2 taken as a cell. Its five terms are
// at most 1 each, so in double the rounding of the sum is a few 1e-16: a set
// of angles that closes flat (120 120 120, 60 60 120) leaves that noise, a
// real cell however acute (1.487 degrees three times gives 3.4e-7; every
// angle set above about 0.07 degrees passes) stands well above it.
constexpr double min_gram = 1.0e-12;

// Whether the parameters describe a real cell: finite positive lengths,
// angles strictly between 0 and 180 degrees (after the 0 -> 90 rule; a
// negative angle or one of 180 or more is no cell angle: gamma = 190 gave a
// volume and a negative c*) and a Gram determinant above min_gram. The volume
// formula takes the absolute value of that determinant and the matrix
// inversion only notices an exactly flat cell, so a negative length (a = -5
// gives the volume -5) or angles that close no cell (alpha > beta + gamma)
// would otherwise build a record of wrong metrics without an error.
bool spans_a_cell(const Vec3<float>& lengths, const Vec3<float>& angles, const Trig& t) noexcept {
    // The comparisons are negated so that a NaN fails them too; the upper bound on the angle and
    // isfinite on the length deal with infinities.
    for (int i = 0; i < 3; ++i)
        if (!(lengths[i] > 0.0f) || !std::isfinite(lengths[i]) || !(angles[i] > 0.0f) ||
            !(angles[i] < 180.0f))
            return false;
    const double gram = gram_of(t);
    // Taken in double so that a volume outside the range of a real can be recognised: three
    // lengths of 1e13 with right angles give 1e39, above the largest real of about 3.4e38.
    const double volume = static_cast<double>(lengths[0]) * lengths[1] * lengths[2] * std::sqrt(std::fabs(gram));
    const auto real_max = static_cast<double>(std::numeric_limits<float>::max());
    // The volume must also stay above the smallest normal real after rounding, because its
    // reciprocal and the reciprocal lengths are found by dividing by it.
    return gram > min_gram && volume > 0.0 && volume < real_max &&
           static_cast<float>(volume) > std::numeric_limits<float>::min();
}

}  // namespace

// Without a frame, z lies along c. The angles are used as given: the rule that turns 0 into 90
// degrees belongs to Build_Crystal_Cell, and no error is set for parameters that form no cell.
void Set_Orthogonal_Matrix_Frame(const Vec3<float>& lengths, const Vec3<float>& angles,
                                 Mat3<float>& m, std::optional<std::string_view> frame) {
    orth_matrix(lengths, trig_of(angles), frame && is_frame_a(frame_letter(*frame)), m);
}

void Set_Orthogonal_Matrix(const Vec3<float>& lengths, const Vec3<float>& angles,
                           Mat3<float>& matrix) {
    Set_Orthogonal_Matrix_Frame(lengths, angles, matrix, std::nullopt);
}

// Works from the single precision cosines for every cell, acute or not, as Build_Crystal_Cell does
// for GD.
Mat3<float> Metric_Tensor_From_Params(const Vec3<float>& lengths, const Vec3<float>& angles) {
    return metric(lengths, cosines_of(angles));
}

// Calculates from the parameters as given, without the 0 to 90 rule and without a check that they
// span a cell. Callers that need the check should go through Build_Crystal_Cell.
void Reciprocal_Cell_Params(const Vec3<float>& lengths, const Vec3<float>& angles,
                            Vec3<float>& recip_lengths, Vec3<float>& recip_angles,
                            float& volume, float& recip_volume) {
    reciprocal_of(lengths, trig_of(angles), recip_lengths, recip_angles, volume, recip_volume);
}

// Fills the record in stages and reports failure through the cell error, which is cleared on
// entry. After a failure the record is not restored: parameters, volume, reciprocal cell and
// Cr_Orth_cel are already new, while the matrices not yet reached keep their former values. The
// error must be checked before the cell is used.
void Build_Crystal_Cell(const Vec3<float>& lengths, const Vec3<float>& angles,
                        Crystal_Cell& cell, std::optional<std::string_view> frame,
                        const std::optional<Vec3<float>>& lengths_sigma,
                        const std::optional<Vec3<float>>& angles_sigma) {
    Clear_Cell_Error();
    // Sigmas count only as a pair. If either set is missing, both are stored as zero.
    if (lengths_sigma && angles_sigma) {
        cell.Lengths_Sigma = *lengths_sigma;
        cell.Angles_Sigma = *angles_sigma;
    } else {
        cell.Lengths_Sigma = {};
        cell.Angles_Sigma = {};
    }
    cell.Lengths = lengths;
    // An angle given as 0 (below 1e-5) stands for 90; a negative one is kept so
    // that the check below refuses it.
    for (int i = 0; i < 3; ++i)
        cell.Angles[i] = angles[i] >= 0.0f && angles[i] < 1.0e-5f ? 90.0f : angles[i];
    // From here on the angles stored in the cell are used, not the argument, so that the 0 to 90
    // rule applies to all derived values.
    const Trig t = trig_of(cell.Angles);
    reciprocal_of(cell.Lengths, t, cell.Recip_Lengths, cell.Recip_Angles, cell.Cell_Volume,
                  cell.Recip_Volume);
    // A missing frame is recorded as C, the z along c frame; a given one is stored by its first
    // letter exactly as written.
    cell.Cart_Frame = frame ? frame_letter(*frame) : 'C';
    orth_matrix(cell.Lengths, t, frame && is_frame_a(cell.Cart_Frame), cell.Cr_Orth_cel);
    Mat3<float> inverse;
    int ifail = 0;
    core::Invert_Matrix_Checked(cell.Cr_Orth_cel, inverse, ifail);
    // Two checks are needed: the inversion finds a singular matrix, while spans_a_cell finds
    // parameters that give an invertible matrix without describing a cell.
    if (ifail != 0 || !spans_a_cell(cell.Lengths, cell.Angles, t)) {
        Set_Cell_Error(bad_cell);
        return;
    }
    cell.Orth_Cr_cel = inverse;
    cell.GD = metric(cell.Lengths, cosines_of(cell.Angles));
    // The reciprocal metric has the same form as the direct one, with the reciprocal lengths and
    // angles in place of the direct.
    cell.GR = metric(cell.Recip_Lengths, cosines_of(cell.Recip_Angles));

    if (cell.Cart_Frame == 'C') {
        // The columns of Cr_Orth_cel are the direct axes, so the transposed inverse has the
        // reciprocal axes as its columns, in the same Cartesian frame. Its own inverse is then
        // simply the transposed Cr_Orth_cel, and no second inversion is needed.
        cell.BL_M = core::transposed(cell.Orth_Cr_cel);
        cell.BL_Minv = core::transposed(cell.Cr_Orth_cel);
        return;
    }
    const Vec3<float>& rl = cell.Recip_Lengths;
    const Vec3<float>& ra = cell.Recip_Angles;
    // Otherwise the Busing-Levy matrix is built explicitly: x along a*, y in the plane of a* and
    // b*, z along c. The last diagonal element is therefore 1 / c.
    Mat3<float> bl;
    bl(0, 0) = rl[0];
    bl(0, 1) = rl[1] * Cosd_sp(ra[2]);
    bl(0, 2) = rl[2] * Cosd_sp(ra[1]);
    bl(1, 1) = rl[1] * Sind_sp(ra[2]);
    bl(1, 2) = -rl[2] * Sind_sp(ra[1]) * Cosd_sp(cell.Angles[0]);
    bl(2, 2) = 1.0f / cell.Lengths[2];
    cell.BL_M = bl;
    // The variable inverse is used again; Orth_Cr_cel has its copy already.
    core::Invert_Matrix_Checked(bl, inverse, ifail);
    if (ifail != 0) {
        Set_Cell_Error(bad_cell);
        // BL_M is already replaced at this point, while BL_Minv still holds its former value.
        return;
    }
    cell.BL_Minv = inverse;
}

// Propagates the sigmas as independent errors: each of the six terms is a partial derivative of
// the volume times its sigma, and they are added in quadrature. A cube of edge 10 with length
// sigmas of 0.01 has three terms of 1, so the volume is 1000 and its sigma about 1.732.
void Volume_And_Sigma(const Vec3<float>& l, const Vec3<float>& angles, const Vec3<float>& ls,
                      const Vec3<float>& as, float& volume, float& volume_sigma) {
    const float c1 = Cosd_sp(angles[0]), c2 = Cosd_sp(angles[1]), c3 = Cosd_sp(angles[2]);
    const float s1 = Sind_sp(angles[0]), s2 = Sind_sp(angles[1]), s3 = Sind_sp(angles[2]);
    // The root is taken without an absolute value, and the angle terms below divide by it, so the
    // angles must belong to a real cell.
    const float root = std::sqrt(1.0f - c1 * c1 - c2 * c2 - c3 * c3 + 2.0f * c1 * c2 * c3);
    const float abc = l[0] * l[1] * l[2];
    volume = abc * root;
    const float length_sum = std::fabs(ls[0]) + std::fabs(ls[1]) + std::fabs(ls[2]);
    const float angle_sum = std::fabs(as[0]) + std::fabs(as[1]) + std::fabs(as[2]);
    // With negligible sigmas the result is set to exactly 0, and the divisions by the root are not
    // reached.
    if (length_sum < 1.0e-5f && angle_sum < 1.0e-5f) {
        volume_sigma = 0.0f;
        return;
    }
    // Angle sigmas come in degrees, while the derivatives of the cosines hold for radians.
    const float r = static_cast<float>(deg_to_rad);
    const float t[6] = {ls[0] * l[1] * l[2] * root,
                        ls[1] * l[0] * l[2] * root,
                        ls[2] * l[0] * l[1] * root,
                        (c1 - c2 * c3) * as[0] * r * abc * s1 / root,
                        (c2 - c1 * c3) * as[1] * r * abc * s2 / root,
                        (c3 - c1 * c2) * as[2] * r * abc * s3 / root};
    float sum = 0.0f;
    for (float x : t) sum += x * x;
    volume_sigma = std::sqrt(sum);
}

// The same propagation as in Volume_And_Sigma, but in relative terms and scaled by the stored
// volume, so the cell must be built first. The cube of edge 10 with sigmas of 0.01 gives h = 3 *
// 0.001^2 = 3e-6, and 1000 * sqrt(h) is again about 1.732.
float Cell_Volume_Sigma(const Crystal_Cell& cell) {
    const Vec3<float>& l = cell.Lengths;
    const Vec3<float>& ls = cell.Lengths_Sigma;
    const Vec3<float>& as = cell.Angles_Sigma;
    const float length_sum = std::fabs(ls[0]) + std::fabs(ls[1]) + std::fabs(ls[2]);
    const float angle_sum = std::fabs(as[0]) + std::fabs(as[1]) + std::fabs(as[2]);
    if (length_sum < 1.0e-5f && angle_sum < 1.0e-5f) return 0.0f;
    float h = 0.0f;
    for (int i = 0; i < 3; ++i) h += (ls[i] / l[i]) * (ls[i] / l[i]);
    // The angle part is skipped when its sigmas are negligible, which also avoids dividing by the
    // determinant. At three right angles the differences of cosines are 0, so angle sigmas add
    // nothing there to first order.
    if (angle_sum > 1.0e-5f) {
        const float c1 = Cosd_sp(cell.Angles[0]), c2 = Cosd_sp(cell.Angles[1]),
                    c3 = Cosd_sp(cell.Angles[2]);
        const float s1 = Sind_sp(cell.Angles[0]), s2 = Sind_sp(cell.Angles[1]),
                    s3 = Sind_sp(cell.Angles[2]);
        const float d = 1.0f - c1 * c1 - c2 * c2 - c3 * c3 + 2.0f * c1 * c2 * c3;
        const float r = static_cast<float>(deg_to_rad);
        const float sa = as[0] * r, sb = as[1] * r, sg = as[2] * r;
        // dV/dalpha = V s1 (c1 - c2 c3) / D, and so on: the relative terms
        // are divided by D squared.
        const float d2 = d * d;
        h += sa * sa * s1 * s1 * (c1 - c2 * c3) * (c1 - c2 * c3) / d2 +
             sb * sb * s2 * s2 * (c2 - c1 * c3) * (c2 - c1 * c3) / d2 +
             sg * sg * s3 * s3 * (c3 - c1 * c2) * (c3 - c1 * c2) / d2;
    }
    return cell.Cell_Volume * std::sqrt(h);
}

// Gives the derivative of the crystal-to-Cartesian matrix along each parameter: entries 0 to 2
// belong to the lengths, 3 to 5 to the angles. The angle derivatives are per radian, not per
// degree. The frame comes from the argument and not from cell.Cart_Frame, so it must be chosen to
// match the cell.
void Cart_Matrix_Derivatives(const Crystal_Cell& cell, std::array<Mat3<float>, 6>& derivatives,
                             std::optional<std::string_view> frame) {
    const bool frame_a = frame && is_frame_a(frame_letter(*frame));
    for (int p = 0; p < 6; ++p) {
        std::array<Dual, 6> x;
        for (int i = 0; i < 3; ++i) {
            x[i].v = cell.Lengths[i];
            x[i + 3].v = cell.Angles[i] * deg_to_rad;
        }
        // Only the parameter of this pass varies. For an orthogonal cell and p = 0 the result has
        // 1 at (0, 0) and zeros elsewhere, within rounding.
        x[p].d = 1.0;
        const auto rows = orth_rows(x, frame_a);
        Mat3<float>& d = derivatives[p];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) d(i, j) = static_cast<float>(rows[i][j].d);
    }
}

// The mode tells what the components of v refer to and which frame results. Trailing blanks are
// dropped first, so a blank-padded mode is understood; the letters must then be all upper or all
// lower case.
Vec3<float> Vector_To_Cartesian(std::string_view mode, const Vec3<float>& v,
                                const Crystal_Cell& cell) {
    while (!mode.empty() && mode.back() == ' ') mode.remove_suffix(1);
    
    if (mode == "D" || mode == "d") return core::matrix_vector(cell.Cr_Orth_cel, v);
    // Components on the reciprocal axes are first turned into components on the direct axes by the
    // reciprocal metric, since Cr_Orth_cel expects those.
    if (mode == "R" || mode == "r")
        return core::matrix_vector(cell.Cr_Orth_cel, core::matrix_vector(cell.GR, v));
    if (mode == "BL" || mode == "bl") return core::matrix_vector(cell.BL_M, v);
    // The opposite step: the direct metric gives the reciprocal components that BL_M expects.
    if (mode == "BLD" || mode == "bld")
        return core::matrix_vector(cell.BL_M, core::matrix_vector(cell.GD, v));
    // An unknown mode gives the zero vector and sets no error.
    return {};
}

Vec3<float> Unit_Vector_To_Cartesian(std::string_view mode, const Vec3<float>& v,
                                     const Crystal_Cell& cell) {
    Vec3<float> u = Vector_To_Cartesian(mode, v, cell);
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // A zero vector, which also stands for an unknown mode, is returned unchanged and not divided
    // by its length.
    if (length > 0.0f)
        for (float& x : u) x /= length;
    return u;
}

// Builds the rotation about a unit axis with the Rodrigues formula, the angle in degrees. With a
// cell the axis is given in direct crystal components and converted first; with a null pointer it
// is already Cartesian. In both cases the matrix acts on Cartesian vectors.
Mat3<float> Rotation_Matrix_Axis(const Vec3<float>& axis, float angle, const Crystal_Cell* cell) {
    Vec3<float> u = cell ? core::matrix_vector(cell->Cr_Orth_cel, axis) : axis;
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // An axis shorter than the smallest normal real has no usable direction, so z takes its place.
    if (length < 1.1754944e-38f)
        u = {0.0f, 0.0f, 1.0f};
    else
        for (float& x : u) x /= length;
    const float c = Cosd_sp(angle), s = Sind_sp(angle), t = 1.0f - c;
    Mat3<float> r;
    for (int i = 0; i < 3; ++i) r(i, i) = c + t * u[i] * u[i];
    // The sine terms have opposite signs on either side of the diagonal, which fixes the sense of
    // rotation. For the axis z and 90 degrees r(0, 1) is -1 and r(1, 0) is 1, so x turns into y.
    r(0, 1) = u[0] * u[1] * t - u[2] * s;
    r(1, 0) = u[0] * u[1] * t + u[2] * s;
    r(0, 2) = u[0] * u[2] * t + u[1] * s;
    r(2, 0) = u[0] * u[2] * t - u[1] * s;
    r(1, 2) = u[1] * u[2] * t - u[0] * s;
    r(2, 1) = u[1] * u[2] * t + u[0] * s;
    return r;
}

// ---------------------------------------------------------------------------
// Report

namespace {

void put_fixed_run(std::string& line, const Vec3<float>& v, int w, int d) {
    for (float x : v) core::put_fixed(line, x, w, d);
}

Vec3<float> row_of(const Mat3<float>& m, int i) { return {m(i, 0), m(i, 1), m(i, 2)}; }

// Sets two matrices side by side, row by row, with their own numbers of decimals, since direct and
// reciprocal quantities differ in size.
void two_matrices(std::vector<std::string>& out, const Mat3<float>& left, int dl,
                  const Mat3<float>& right, int dr) {
    for (int i = 0; i < 3; ++i) {
        std::string line;
        put_fixed_run(line, row_of(left, i), 12, dl);
        line += "      ";
        put_fixed_run(line, row_of(right, i), 12, dr);
        out.push_back(std::move(line));
    }
}

void labelled_triple(std::vector<std::string>& out, const char* const (&labels)[3],
                     const Vec3<float>& v, int d) {
    std::string line;
    for (int i = 0; i < 3; ++i) {
        line += labels[i];
        core::put_fixed(line, v[i], 12, d);
    }
    out.push_back(std::move(line));
}

}  // namespace

// Replaces the contents of out with the whole report. It only formats what the cell holds and
// calculates nothing anew, so a cell whose build failed is printed with whatever values it was
// left with.
void Crystal_Cell_Records(const Crystal_Cell& cell, std::vector<std::string>& out) {
    out.clear();
    auto text = [&](std::string_view s) { out.emplace_back(s); };
    auto blank = [&] { out.emplace_back(); };
    auto labelled = [&](std::string_view label, float x, int d) {
        std::string line(label);
        core::put_fixed(line, x, 12, d);
        out.push_back(std::move(line));
    };
    blank();
    text("        Metric information:");
    text("        -------------------");
    blank();
    text(" => Direct cell parameters:");
    blank();
    labelled_triple(out, {"         a = ", "      b = ", "      c = "}, cell.Lengths, 4);
    labelled_triple(out, {"     alpha = ", "   beta = ", "  gamma = "}, cell.Angles, 3);
    labelled("                        Direct Cell Volume = ", cell.Cell_Volume, 4);
    blank();
    text(" => Reciprocal cell parameters:");
    blank();
    labelled_triple(out, {"         a*= ", "      b*= ", "      c*= "}, cell.Recip_Lengths, 6);
    labelled_triple(out, {"     alpha*= ", "   beta*= ", "  gamma*= "}, cell.Recip_Angles, 3);
    labelled("                    Reciprocal Cell Volume = ", cell.Recip_Volume, 8);
    blank();
    text(" => Direct and Reciprocal Metric Tensors:");
    blank();
    text("                   GD                                       GR");
    two_matrices(out, cell.GD, 4, cell.GR, 6);
    blank();
    // The text follows the same rule as the matrices: A in either case means x along a, and every
    // other letter is described as z along c.
    text(is_frame_a(cell.Cart_Frame)
             ? " =>  Cartesian frame: x // a; y is in the ab-plane; z is x ^ y   "
             : " =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z   ");
    blank();
    text("     Crystal_to_Orthonormal_Matrix              Orthonormal_to_Crystal Matrix");
    text("              Cr_Orth_cel                               Orth_Cr_cel  ");
    two_matrices(out, cell.Cr_Orth_cel, 4, cell.Orth_Cr_cel, 6);
    blank();
    text("     Busing-Levy B-matrix: Hc=B.H            Inverse of the Busing-Levy B-matrix");
    text("                BL_M                                      BL_Minv  ");
    two_matrices(out, cell.BL_M, 6, cell.BL_Minv, 4);
}

// Without a unit the report goes to standard output. The first failed write ends it.
void Print_Crystal_Cell(const Crystal_Cell& cell, std::optional<int> unit) {
    std::vector<std::string> records;
    Crystal_Cell_Records(cell, records);
    const int u = unit.value_or(core::Stdout_Unit);
    for (const std::string& r : records)
        if (core::unit_write_record(u, r) != 0) return;
}

// ---------------------------------------------------------------------------
// Binary record

namespace {

// The overloads for vectors and matrices end here, so a record is a plain run of four-byte
// little-endian reals whatever the machine's own byte order.
void put_le(std::string& buf, float x) { core::put_le_f32(buf, x); }

void put_le(std::string& buf, const Vec3<float>& v) {
    for (float x : v) put_le(buf, x);
}

void put_le(std::string& buf, const Mat3<float>& m) {
    // Elements go out in the storage order of the matrix; Le_Reader fills them in that same order.
    for (float x : m.e) put_le(buf, x);
}

// Reads little-endian reals one by one; stops at the first short read.
struct Le_Reader {
    std::istream& in;
    bool ok = true;
    // Counts bytes received, including those of an incomplete last real, for the error message.
    // Data of 10 bytes give two reals and 2 bytes left over, so the count is 10.
    std::size_t bytes = 0;

    void get(float& x) {
        // After a short read all further calls do nothing, so the caller can ask for the whole
        // record and test ok once at the end. Fields not reached keep their former values.
        if (!ok) return;
        unsigned char b[4];
        in.read(reinterpret_cast<char*>(b), 4);
        if (in.gcount() != 4) {
            bytes += static_cast<std::size_t>(in.gcount());
            ok = false;
            return;
        }
        bytes += 4;
        x = core::get_le_f32(b);
    }
    void get(Vec3<float>& v) {
        for (float& x : v) get(x);
    }
    void get(Mat3<float>& m) {
        for (float& x : m.e) get(x);
    }
};

// What is wrong with a record read whole, or nullptr.
const char* record_fault(const Crystal_Cell& c) {
    auto finite3 = [](const Vec3<float>& v) {
        return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
    };
    auto finite9 = [](const Mat3<float>& m) {
        for (float x : m.e)
            if (!std::isfinite(x)) return false;
        return true;
    };
    // This comes first so that the comparisons below deal with finite numbers only; a NaN would
    // pass a test of the form |difference| > limit.
    if (!finite3(c.Lengths) || !finite3(c.Angles) || !finite3(c.Lengths_Sigma) ||
        !finite3(c.Angles_Sigma) || !finite3(c.Recip_Lengths) || !finite3(c.Recip_Angles) ||
        !finite9(c.GD) || !finite9(c.GR) || !finite9(c.Cr_Orth_cel) || !finite9(c.Orth_Cr_cel) ||
        !finite9(c.BL_M) || !finite9(c.BL_Minv) || !std::isfinite(c.Cell_Volume) ||
        !std::isfinite(c.Recip_Volume))
        return "a value is not a finite number";
    if (!(c.Lengths[0] > 0 && c.Lengths[1] > 0 && c.Lengths[2] > 0)) return "a length is not positive";
    if (!(c.Cell_Volume > 0)) return "the volume is not positive";
    // The tolerance is relative: for a length of 10 the diagonal element is about 100 and may
    // differ from the square by about 0.01.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(c.GD(i, i) - c.Lengths[i] * c.Lengths[i]) > 1.0e-4f * c.GD(i, i))
            return "the metric tensor does not match the cell lengths";
    if (std::fabs(c.Cell_Volume * c.Recip_Volume - 1.0f) > 1.0e-4f)
        return "the reciprocal volume does not match the volume";
    // The frame byte must lie between blank and tilde, which also rejects byte values above 127
    // whether char is signed or not.
    if (c.Cart_Frame < ' ' || c.Cart_Frame > '~') return "the frame letter is not a printable character";
    return nullptr;
}

}  // namespace

// The order of the fields is the file format and must stay the same as in Read_Bin_Crystal_Cell.
// Six vectors, six matrices and two volumes make 18 + 54 + 2 = 74 reals, or 296 bytes, and the
// frame letter brings the record to 297.
bool Write_Bin_Crystal_Cell(const Crystal_Cell& c, std::ostream& out) {
    std::string buf;
    buf.reserve(Crystal_Cell_Binary_Size);
    put_le(buf, c.Lengths);
    put_le(buf, c.Angles);
    put_le(buf, c.Lengths_Sigma);
    put_le(buf, c.Angles_Sigma);
    put_le(buf, c.Recip_Lengths);
    put_le(buf, c.Recip_Angles);
    put_le(buf, c.GD);
    put_le(buf, c.GR);
    put_le(buf, c.Cr_Orth_cel);
    put_le(buf, c.Orth_Cr_cel);
    put_le(buf, c.BL_M);
    put_le(buf, c.BL_Minv);
    put_le(buf, c.Cell_Volume);
    put_le(buf, c.Recip_Volume);
    buf.push_back(c.Cart_Frame);
    // The record is assembled in memory and passed on in a single write; the result reports the
    // state of the stream afterwards.
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    return static_cast<bool>(out);
}

// Reads directly into c, so a short or faulty record leaves it partly or wholly overwritten; it
// may be used only when ok is true. Both kinds of failure set the cell error, and success does not
// clear an earlier one.
void Read_Bin_Crystal_Cell(Crystal_Cell& c, std::istream& in, bool& ok) {
    Le_Reader r{in};
    r.get(c.Lengths);
    r.get(c.Angles);
    r.get(c.Lengths_Sigma);
    r.get(c.Angles_Sigma);
    r.get(c.Recip_Lengths);
    r.get(c.Recip_Angles);
    r.get(c.GD);
    r.get(c.GR);
    r.get(c.Cr_Orth_cel);
    r.get(c.Orth_Cr_cel);
    r.get(c.BL_M);
    r.get(c.BL_Minv);
    r.get(c.Cell_Volume);
    r.get(c.Recip_Volume);
    if (r.ok) {
        char frame = 0;
        // An unformatted read is needed here: the frame letter may be a blank, which the >>
        // operator would skip.
        if (in.get(frame)) {
            c.Cart_Frame = frame;
            ++r.bytes;
        } else {
            r.ok = false;
        }
    }
    if (!r.ok) {
        ok = false;
        Set_Cell_Error(" Binary cell record: end of data after " + std::to_string(r.bytes) +
                       " of 297 bytes");
        return;
    }
    // The values are checked only when the record is complete, since otherwise fields from before
    // the call would be judged along with the new ones.
    if (const char* fault = record_fault(c)) {
        ok = false;
        Set_Cell_Error(std::string(" Binary cell record: ") + fault);
        return;
    }
    ok = true;
}

}  // namespace kestrel::crystal
