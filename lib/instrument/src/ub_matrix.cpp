// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/ub_matrix.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"

#include <cmath>

namespace kestrel::instrument {

using core::Acosd_sp;
using core::Asind_sp;
using core::Cosd_sp;
using core::Sind_sp;

namespace {

float dot(const Vec3<float>& a, const Vec3<float>& b) noexcept {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Lengths and angles of the vectors whose metric is g.
std::array<float, 6> params_of_metric(const Mat3<float>& g) noexcept {
    // The diagonal of a metric holds squared lengths and the rest dot products, so each angle is
    // the arc cosine of a product over two lengths. The order is alpha (b, c), beta (c, a), gamma
    // (a, b). A diagonal of 4, 9, 16 with zeros elsewhere gives 2, 3, 4 and three angles of 90.
    const float a = std::sqrt(g(0, 0)), b = std::sqrt(g(1, 1)), c = std::sqrt(g(2, 2));
    return {a, b, c, Acosd_sp(g(1, 2) / (b * c)), Acosd_sp(g(2, 0) / (c * a)),
            Acosd_sp(g(0, 1) / (a * b))};
}

void cell_params_of_ub(const Mat3<float>& ub, std::array<float, 6>& cell,
                       std::array<float, 6>& recip) noexcept {
    // The rotation part of UB cancels in this product, so the cell does not depend on how the
    // crystal is mounted. What is left is the reciprocal metric, and its inverse is the direct
    // one. There is no factor 2 pi: a UB with 0.1 on the diagonal gives reciprocal lengths 0.1 and
    // cell edges 10.
    const Mat3<float> gstar = core::matrix_product(core::transposed(ub), ub);
    recip = params_of_metric(gstar);
    cell = params_of_metric(core::Invert_Matrix_3x3(gstar));
}

// d* and theta of two lattice vectors and the angle between them.
struct Pair_Metric {
    float d1, d2, theta1, theta2, angle;
};

Pair_Metric pair_metric(float lambda, const Mat3<float>& gr, const Vec3<float>& h1,
                        const Vec3<float>& h2) noexcept {
    Pair_Metric p{};
    // gr is the metric of the reciprocal lattice, so h . (gr h) is d* squared, with no need for
    // Cartesian components.
    const Vec3<float> g1 = core::matrix_vector(gr, h1), g2 = core::matrix_vector(gr, h2);
    p.d1 = std::sqrt(dot(h1, g1));
    p.d2 = std::sqrt(dot(h2, g2));
    // Bragg's law written with d*: sin theta = lambda d* / 2. A wavelength of 1.5 and d* of 0.4
    // give 0.3, a theta of about 17.46 degrees.
    p.theta1 = Asind_sp(0.5f * p.d1 * lambda);
    p.theta2 = Asind_sp(0.5f * p.d2 * lambda);
    p.angle = Acosd_sp(dot(h1, g2) / (p.d1 * p.d2));
    return p;
}

// Omega(omega)^T (d cos theta, -d sin theta, 0): the vector of length d in
// diffraction position at omega, in the phi-axis frame at chi = phi = 0.
Vec3<float> horizontal_vector(float d, float theta, float omega) noexcept {
    const Vec3<float> z4{d * Cosd_sp(theta), -d * Sind_sp(theta), 0.0f};
    Vec3<float> z3;
    Z3_From_Z4(z4, omega, z3);
    return z3;
}

// True when a and b span no plane: |a x b| not above 1e-5 |a| |b| (a zero
// vector or a value that is not a number included). Rounding leaves parallel
// vectors a cross product of noise that an exact zero test would take for a
// plane.
bool span_no_plane(const Vec3<float>& a, const Vec3<float>& b) noexcept {
    const Vec3<float> c = core::Cross_Product_Real(a, b);
    const float eps = 1.0e-5f;
    // Both sides are squares, so no root is taken; the limit corresponds to an angle of about
    // 0.0006 degrees. The negated comparison matters: a comparison with a NaN is false, and the
    // negation turns that into "no plane".
    return !(dot(c, c) > eps * eps * dot(a, a) * dot(b, b));
}

// "%8.3f" of the three components.
std::string fixed_triple(const Vec3<float>& v) {
    std::string s;
    for (float x : v) core::put_fixed(s, x, 8, 3);
    return s;
}

}  // namespace

// Besides filling out, which is cleared first, this stores the axis angles in the shared
// diffractometer geometry state, so a call has an effect beyond the returned lines.
void Cell_From_UB_Records(const Mat3<float>& ub, std::vector<std::string>& out) {
    out.clear();
    std::array<float, 6> cell{}, recip{};
    cell_params_of_ub(ub, cell, recip);
    const Mat3<float> ubinv = core::Invert_Matrix_3x3(ub);

    auto numbers = [](std::string& line, const float* x, int n, int w, int d) {
        for (int i = 0; i < n; ++i) core::put_fixed(line, x[i], w, d);
    };
    // The decimals d apply to the three lengths only, 8 for the small reciprocal ones against 5
    // for the direct ones; the angles keep 4.
    auto params_line = [&](std::string_view label, const std::array<float, 6>& p, int d) {
        std::string line(label);
        numbers(line, p.data(), 3, 12, d);
        line += "    ";
        numbers(line, p.data() + 3, 3, 9, 4);
        out.push_back(std::move(line));
    };
    out.emplace_back();
    out.emplace_back(" => Parameters deduced from the UB matrix ");
    params_line(" => Direct     cell dimensions: ", cell, 5);
    params_line(" => Reciprocal cell dimensions: ", recip, 8);
    out.emplace_back();
    out.emplace_back(" =>  Inverse of UB-Matrix ");
    out.emplace_back();
    out.emplace_back("             X(PH=0,CH=0)  Y(PH=90,CH=0)    Z(CHI=90)");
    const char* const row_labels[3] = {"          H", "          K", "          L"};
    // The inverse takes a vector in the diffractometer frame back to indices, hence rows H, K, L
    // and columns X, Y, Z.
    for (int i = 0; i < 3; ++i) {
        std::string line(row_labels[i]);
        for (int j = 0; j < 3; ++j) core::put_fixed(line, ubinv(i, j), 14, 8);
        out.push_back(std::move(line));
    }

    // Angles between the reciprocal axes (columns of UB) and the X, Y, Z axes.
    Mat3<float>& table = diffr_geometry_state().UB_Axis_Angles;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // Column i of UB is reciprocal axis i, so a component over the axis length is a
            // direction cosine. A column (0.06, 0.08, 0) has length 0.1 and cosines 0.6, 0.8, 0:
            // angles of about 53.13, 36.87 and 90 degrees.
            const float x = ub(j, i) / recip[static_cast<std::size_t>(i)];
            if (x > 1.0f) {
                std::string line(" Error x >1.0! Values of x,ub,acal: ");
                core::put_exp(line, x, 12, 4);
                core::put_exp(line, ub(j, i), 12, 4);
                core::put_exp(line, cell[static_cast<std::size_t>(j)], 12, 4);
                out.push_back(std::move(line));
            } else {
                table(j, i) = Acosd_sp(x);
            }
        }
    out.emplace_back();
    out.emplace_back("    With all diffractometer angles set to 0, the angles between the ");
    out.emplace_back("    reciprocal (A*,B*,C*) and diffractometer (X,Y,Z) axes are ...");
    const char* const axis_labels[3] = {"    (A*-X  B*-X  C*-X)  (", "    (A*-Y  B*-Y  C*-Y)  (",
                                        "    (A*-Z  B*-Z  C*-Z)  ("};
    for (int j = 0; j < 3; ++j) {
        std::string line(axis_labels[j]);
        for (int i = 0; i < 3; ++i) core::put_fixed(line, table(j, i), 12, 4);
        line += ")";
        out.push_back(std::move(line));
    }
}

// cell and recip may be null when not wanted, and both are delivered before any output. Without a
// unit the records are not built, so the shared axis angles stay as they were. Writing stops at
// the first record that fails, without telling the caller.
void Cell_From_UB(const Mat3<float>& ub, std::optional<int> unit, std::array<float, 6>* cell,
                  std::array<float, 6>* recip) {
    std::array<float, 6> c{}, r{};
    cell_params_of_ub(ub, c, r);
    if (cell) *cell = c;
    if (recip) *recip = r;
    if (!unit) return;
    std::vector<std::string> records;
    Cell_From_UB_Records(ub, records);
    for (const std::string& line : records)
        if (core::unit_write_record(*unit, line) != 0) return;
}

// Builds one orthonormal frame from the reflections in the crystal's Cartesian axes and one from
// the measured vectors; the rotation between the two frames is U, and ub is U times b.
void UB_From_Vector_Pairs(const Mat3<float>& b, const Vec3<float>& h1, const Vec3<float>& h2,
                          const Vec3<float>& u1, const Vec3<float>& u2, Mat3<float>& ub,
                          int& code) noexcept {
    Vec3<float> c1 = core::matrix_vector(b, h1), c2 = core::matrix_vector(b, h2);
    Mat3<float> tc, tp;
    // Stays -1 when either pair spans no plane, which skips both frame calls and leads to the
    // failure branch. It can be 0 at the end only if both frames were made.
    code = -1;
    if (!span_no_plane(c1, c2) && !span_no_plane(u1, u2)) Orthonormal_Frame(c1, c2, tc, code);
    if (code == 0) {
        Vec3<float> p1 = u1, p2 = u2;
        Orthonormal_Frame(p1, p2, tp, code);
    }
    if (code != 0) {
        // A failure gives a zero matrix, so the caller's earlier values are not mistaken for a
        // result.
        ub = Mat3<float>{};
        return;
    }
    // The transpose of an orthonormal frame is its inverse, so tp tc^T turns crystal directions
    // into measured ones. The lengths of u1 and u2 do not enter; the scale comes from b.
    ub = core::matrix_product(core::matrix_product(tp, core::transposed(tc)), b);
}

void UB_From_Two_Reflections(float lambda, const crystal::Crystal_Cell& cell,
                             const Vec3<float>& h1, const Vec3<float>& h2, float omega,
                             Mat3<float>& ub, bool& ok, std::string& message) {
    ok = true;
    message.clear();
    // On this return ub keeps the caller's values, while a failure in UB_From_Vector_Pairs sets it
    // to zero.
    if (core::Parallel_Vectors_Real(h1, h2, 3)) {
        ok = false;
        message = "The two provided reflections are co-linear, no UB-matrix can be calculated";
        return;
    }
    const Pair_Metric p = pair_metric(lambda, cell.GR, h1, h2);
    const Vec3<float> u2 = horizontal_vector(p.d2, p.theta2, omega);
    // The given omega is that of h2; the one of h1 is derived. horizontal_vector turns each vector
    // by its own -theta, and the theta terms here cancel that difference, leaving p.angle between
    // the two. With omega 20, thetas 10 and 15 and an angle of 90, h1 is placed at 20 + 10 - 15 +
    // 90 = 105.
    const Vec3<float> u1 =
        horizontal_vector(p.d1, p.theta1, omega + p.theta1 - p.theta2 + p.angle);
    int code = 0;
    UB_From_Vector_Pairs(cell.BL_M, h1, h2, u1, u2, ub, code);
    if (code != 0) {
        ok = false;
        message = "Error in the calculation of UB-matrix ";
    }
}

void UB_From_Reflection_And_Axis(float lambda, const crystal::Crystal_Cell& cell,
                                 crystal::Zone_Plane& plane, const Vec3<float>& h, float omega,
                                 Mat3<float>& ub, bool& ok, std::string& message) {
    ok = true;
    message.clear();
    // A copy, because the call to Basis_From_Direction takes plane itself along with this
    // direction.
    const Vec3<int> direction = plane.Zone_Axis;
    const Vec3<float> u{static_cast<float>(direction[0]), static_cast<float>(direction[1]),
                        static_cast<float>(direction[2])};
    // The zone law: h lies in the plane when its product with the zone axis is zero, here within
    // 0.01 for indices that are not whole. For axis (0, 0, 1), (1, 2, 0) passes and (1, 2, 0.5)
    // does not. Written as a negated <= so that a NaN is refused too.
    if (!(std::fabs(dot(u, h)) <= 0.01f)) {
        ok = false;
        message = "The given reflection: " + fixed_triple(h) + " is not perpendicular to: " +
                  fixed_triple(u);
        return;
    }
    // Must succeed before Basis_1 and Basis_2 are used below to find a second vector of the plane.
    crystal::Basis_From_Direction(1.0f, direction, cell, plane, ok);
    if (!ok) {
        message = "Error in the calculation of reflection plane ";
        return;
    }
    auto as_real = [](const Vec3<int>& v) {
        return Vec3<float>{static_cast<float>(v[0]), static_cast<float>(v[1]),
                           static_cast<float>(v[2])};
    };
    // The second vector is computed, not measured; it only has to lie in the plane and not be
    // parallel to h. When h runs along Basis_1, Basis_2 serves instead.
    Vec3<float> h2 = as_real(plane.Basis_1);
    if (core::Parallel_Vectors_Real(h, h2, 3)) h2 = as_real(plane.Basis_2);
    const Pair_Metric p = pair_metric(lambda, cell.GR, h, h2);
    // Here omega belongs to the first vector, the reverse of UB_From_Two_Reflections, so the theta
    // terms below swap signs. With omega 20, thetas 10 and 15 and an angle of 90, h2 is placed at
    // 20 - 10 + 15 + 90 = 115.
    const Vec3<float> u1 = horizontal_vector(p.d1, p.theta1, omega);
    const Vec3<float> u2 =
        horizontal_vector(p.d2, p.theta2, omega - p.theta1 + p.theta2 + p.angle);
    int code = 0;
    UB_From_Vector_Pairs(cell.BL_M, h, h2, u1, u2, ub, code);
    if (code != 0) {
        ok = false;
        message = "Error in the calculation of UB-matrix ";
    }
}

// code is written only on failure, so the caller must set it to 0 beforehand to recognise success:
// -1 for a cell without volume, 1 for a 1/d^2 that is not positive, 2 for a reflection out of
// reach at this wavelength.
void D_Theta_From_Cell(float lambda, const Vec3<float>& h, const std::array<float, 6>& cell,
                       float& d, float& theta, int& code) noexcept {
    const float x = h[0] / cell[0], y = h[1] / cell[1], z = h[2] / cell[2];
    const float ca = Cosd_sp(cell[3]), cb = Cosd_sp(cell[4]), cg = Cosd_sp(cell[5]);
    // The squared cell volume for unit edges: 1 for three right angles, 0 when the axes lie in one
    // plane. It divides the sum below, hence the test.
    const float r = 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
    if (r == 0.0f) {
        code = -1;
        d = 0.0f;
        theta = 0.0f;
        return;
    }
    // q is 1/d^2 for a general triclinic cell. With right angles and edges of 5, (1, 0, 0) gives
    // 0.04 and so d = 5; a wavelength of 2 then gives sin theta = 0.2, about 11.54 degrees.
    const float q = (x * x * (1.0f - ca * ca) + y * y * (1.0f - cb * cb) +
                     z * z * (1.0f - cg * cg) + 2.0f * x * y * (ca * cb - cg) +
                     2.0f * y * z * (cb * cg - ca) + 2.0f * x * z * (ca * cg - cb)) /
                    r;
    // Reached for h = (0, 0, 0), and for a NaN because of the negation. In this case d carries q
    // itself, not a spacing.
    if (!(q > 0.0f)) {
        d = q;
        code = 1;
        theta = 0.0f;
        return;
    }
    d = 1.0f / std::sqrt(q);
    const float t = lambda / (2.0f * d);
    if (std::fabs(t) <= 1.0f) {
        theta = Asind_sp(t);
    } else {
        // d stays valid here and only theta is zeroed: d = 5 with a wavelength of 12 would need a
        // sine of 1.2.
        code = 2;
        theta = 0.0f;
    }
}

}  // namespace kestrel::instrument
