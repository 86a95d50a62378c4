// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/molecule_zmatrix.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/geometry.hpp"

#include <cmath>
#include <limits>
#include <string>

namespace kestrel::crystal {

namespace {

using core::Acosd_sp;
using core::Cosd_sp;
using core::Cross_Product_Real;
using core::Sind_sp;

float dot(const Vec3<float>& a, const Vec3<float>& b) noexcept {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
float norm(const Vec3<float>& a) noexcept { return std::sqrt(dot(a, a)); }
Vec3<float> sub(const Vec3<float>& a, const Vec3<float>& b) noexcept {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3<float> scaled(const Vec3<float>& a, float s) noexcept { return {a[0] * s, a[1] * s, a[2] * s}; }

// The angle at vertex v between p and q, 0 to 180 degrees.
float vertex_angle(const Vec3<float>& v, const Vec3<float>& p, const Vec3<float>& q) noexcept {
    const Vec3<float> a = sub(p, v), b = sub(q, v);
    return Acosd_sp(dot(a, b) / (norm(a) * norm(b)));
}

bool finite(const Mat3<float>& m) noexcept {
    for (float x : m.e)
        if (!std::isfinite(x)) return false;
    return true;
}

// Into (-180, 180]; the matrix of the angles is unchanged.
float principal_degrees(float a) noexcept {
    if (a > 180.0f) return a - 360.0f;
    if (a <= -180.0f) return a + 360.0f;
    return a;
}

// Whether every link of atoms 4 to n is an atom number or 0: those are the
// links that the conversions read positions through. Sets the message with
// the first offending atom's label.
bool links_in_range(const Molecule& mol, std::string_view message) {
    for (std::size_t i = 3; i < mol.Conn.size(); ++i)
        for (int link : mol.Conn[i])
            if (link < 0 || link > mol.N_Atoms) {
                Set_Molecule_Error(std::string(message) + mol.Labels[i]);
                return false;
            }
    return true;
}

}  // namespace

void Place_Zmatrix_Atom(const Vec3<float>& zmat, Vec3<float>& x, const Vec3<float>& p1,
                        const Vec3<float>& p2, const Vec3<float>& p3) noexcept {
    const float d = zmat[0];
    const float ca = Cosd_sp(zmat[1]);
    const float sa = std::sqrt(std::fabs(1.0f - ca * ca));
    const float ct = Cosd_sp(zmat[2]);
    const Vec3<float> v = sub(p2, p1);
    const Vec3<float> u = scaled(v, 1.0f / norm(v));
    const Vec3<float> n = Cross_Product_Real(v, sub(p3, p2));
    const Vec3<float> nh = scaled(n, 1.0f / norm(n));
    const Vec3<float> m = Cross_Product_Real(nh, u);
    // q = sA |sin T| = sqrt|(1 - cA^2) - cT^2 sA^2|, taken from the sine: the
    // root of the difference loses half the digits near T = 0 and 180 (a
    // planar ring would pucker by 3e-4 A). With the sign of T itself, a
    // torsion above 180 places like its complement to 360.
    const float q = sa * std::fabs(Sind_sp(zmat[2]));
    const float sigma = zmat[2] < 0.0f ? -1.0f : 1.0f;
    const float along = d * ca, in_plane = d * sa * ct, out_of_plane = d * q * sigma;
    for (int k = 0; k < 3; ++k) x[k] = p1[k] + along * u[k] + in_plane * m[k] + out_of_plane * nh[k];
}

void Measure_Zmatrix_Atom(Vec3<float>& zmat, const Vec3<float>& x, const Vec3<float>& p1,
                          const Vec3<float>& p2, const Vec3<float>& p3) noexcept {
    const Vec3<float> a = sub(x, p1), b = sub(p2, p1);
    const float d = norm(a);
    const float angle = Acosd_sp(dot(a, b) / d / norm(b));
    float torsion = Torsion_Angle(x, p1, p2, p3);
    if (std::fabs(torsion + 180.0f) <= 0.001f) torsion = 180.0f;
    zmat = {d, angle, torsion};
}

void Zmatrix_to_Cartesian(Molecule& mol, Molecule* out) {
    static constexpr Conversion_Frame frame{
        'Z', 'C', "Error in Zmatrix_to_Cartesian: the input molecule is not a Z-matrix",
        "Error in Zmatrix_to_Cartesian: Not atoms are defined",
        "Error in ZMatrix to Cartesian: The optional variable was not dimensioned!"};
    auto checks = [](Molecule& m) {
        return links_in_range(
            m, "Error in Zmatrix_to_Cartesian: reference atom out of range for atom: ");
    };
    run_conversion(mol, out, frame, checks, [](Molecule& work, const Molecule&) {
        const std::size_t n = work.Coords.size();
        auto& c = work.Coords;
        auto& links = work.Conn;
        c[0] = {0.0f, 0.0f, 0.0f};
        links[0] = {0, 0, 0};
        if (n >= 2) {
            c[1] = {c[1][0], 0.0f, 0.0f};
            links[1] = {1, 0, 0};
        }
        if (n >= 3) {
            const float d = c[2][0], angle = c[2][1];
            if (links[2][0] == 1) {
                c[2] = {d * Cosd_sp(angle), d * Sind_sp(angle), 0.0f};
                links[2] = {1, 2, 0};
            } else {
                const float b = 180.0f - angle;
                c[2] = {c[1][0] + d * Cosd_sp(b), d * Sind_sp(b), 0.0f};
                links[2] = {2, 1, 0};
            }
        }
        for (std::size_t i = 3; i < n; ++i) {
            const auto [n1, n2, n3] = links[i];
            if (n1 == 0 || n2 == 0 || n3 == 0) continue;  // kept, read as x, y, z
            Vec3<float> x;
            Place_Zmatrix_Atom(c[i], x, c[static_cast<std::size_t>(n1 - 1)],
                               c[static_cast<std::size_t>(n2 - 1)],
                               c[static_cast<std::size_t>(n3 - 1)]);
            c[i] = x;
        }
        return Conversion_Outcome::Converted;
    });
}

void Cartesian_to_Zmatrix(Molecule& mol, Molecule* out, const Crystal_Cell* cell,
                          std::optional<float> dmin, std::optional<float> dmax) {
    static constexpr Conversion_Frame frame{
        'C', 'Z', "Error in Cartesian_to_Zmatrix: the input molecule is not in Cartesian coordinates",
        "Error in Cartesian_to_Zmatrix: Not atoms are defined",
        "Error in Cartesian_to_Zmatrix: The optional variable was not dimensioned!"};
    static constexpr std::string_view link_message =
        "Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: ";
    auto checks = [dmin, dmax](Molecule& m) {
        if (m.N_Atoms < 3) {
            Set_Molecule_Error("Error in Cartesian_to_Zmatrix: You need at least three atoms");
            return false;
        }
        if (!m.Connect_Set) {
            // A flag set before the call counts as a failure here: the caller
            // clears the error state when it wants to read this call's outcome.
            Connectivity(m, dmin, dmax);
            if (Molecule_Error()) {
                Set_Molecule_Error("Error in Cartesian_to_Zmatrix: the connectivity is wrong");
                return false;
            }
            m.Connect_Set = true;
        }
        return true;
    };
    run_conversion(mol, out, frame, checks, [cell](Molecule& work, const Molecule& mol) {
        const auto& x = mol.Coords;
        const std::size_t n = x.size();
        work.Coords[0] = {0.0f, 0.0f, 0.0f};
        work.Conn[0] = {0, 0, 0};
        work.Coords[1] = {norm(sub(x[1], x[0])), 0.0f, 0.0f};
        work.Conn[1] = {1, 0, 0};
        if (mol.Conn[2][0] == 1) {
            work.Coords[2] = {norm(sub(x[2], x[0])), vertex_angle(x[0], x[2], x[1]), 0.0f};
            work.Conn[2] = {1, 2, 0};
        } else {
            work.Coords[2] = {norm(sub(x[2], x[1])), vertex_angle(x[1], x[2], x[0]), 0.0f};
            work.Conn[2] = {2, 1, 0};
        }

        if (mol.Placed) {
            const Mat3<float> before = Molecule_Rotation(mol);
            // Axes of the Z-matrix frame in the old one: a point z of the new
            // frame lies at X1 + R z.
            const Vec3<float> x_axis = scaled(sub(x[1], x[0]), 1.0f / norm(sub(x[1], x[0])));
            const Vec3<float> w = Cross_Product_Real(x_axis, sub(x[2], x[0]));
            const Vec3<float> z_axis = scaled(w, 1.0f / norm(w));
            const Vec3<float> y_axis = Cross_Product_Real(z_axis, x_axis);
            Mat3<float> r;
            for (int k = 0; k < 3; ++k) r(k, 0) = x_axis[k], r(k, 1) = y_axis[k], r(k, 2) = z_axis[k];
            if (!finite(r)) {
                Set_Molecule_Error(
                    "Error in Cartesian_to_Zmatrix: atoms 1, 2 and 3 coincide or lie on one line,"
                    " the molecule has no frame");
                return Conversion_Outcome::Failed;
            }
            const Mat3<float> rotation = core::matrix_product(before, r);
            // Get_PhiTheChi leaves the angles as they were when it refuses the
            // matrix; the NaNs show that.
            constexpr float unset = std::numeric_limits<float>::quiet_NaN();
            float phi = unset, theta = unset, chi = unset;
            Get_PhiTheChi(rotation, phi, theta, chi, "D");
            if (!std::isfinite(phi) || !std::isfinite(theta) || !std::isfinite(chi)) {
                Set_Molecule_Error(
                    "Error in Cartesian_to_Zmatrix: the orientation matrix of the molecule is not"
                    " orthogonal");
                return Conversion_Outcome::Failed;
            }
            work.Rot_Matrix = rotation;
            work.Matrix_Set = true;
            // Set_Euler_Matrix reads "E" angles as Rz(alp + 90) Ry(bet) Rz(gam - 90).
            if (!mol.Angles_Type.empty() && mol.Angles_Type[0] == 'E')
                work.Angles = {principal_degrees(phi - 90.0f), theta, principal_degrees(chi + 90.0f)};
            else
                work.Angles = {phi, theta, chi};
            if (cell) {
                // Atom 1 becomes the origin: the centre moves by its old place,
                // so that every atom keeps its fractional position.
                const Vec3<float> shift =
                    core::matrix_vector(cell->Orth_Cr_cel, core::matrix_vector(before, x[0]));
                for (int k = 0; k < 3; ++k) work.Centre[k] = mol.Centre[k] + shift[k];
            } else if (dot(x[0], x[0]) > 1.0e-5f) {
                Set_Molecule_Error(
                    "Error in Cartesian_to_Zmatrix: First atom not at the origin => a cell has to be"
                    " provided");
                return Conversion_Outcome::Failed;
            }
        }

        for (std::size_t i = 3; i < n; ++i) {
            const auto [n1, n2, n3] = mol.Conn[i];
            const auto s1 = link_slot(mol, n1), s2 = link_slot(mol, n2), s3 = link_slot(mol, n3);
            if (!s1 || !s2 || !s3) {
                Set_Molecule_Error(std::string(link_message) + mol.Labels[i]);
                return Conversion_Outcome::Failed;
            }
            Measure_Zmatrix_Atom(work.Coords[i], x[i], x[*s1], x[*s2], x[*s3]);
        }
        return Conversion_Outcome::Converted;
    });
}

}  // namespace kestrel::crystal
