// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/diffr_geometry.hpp"

#include "kestrel/core/maths.hpp"

#include <cmath>

namespace kestrel::instrument {

using core::Cosd_sp;
using core::Sind_sp;

// Carries scattering vectors between the frames of a diffractometer and converts them to and from
// setting angles, in degrees. The longer conversions chain the short ones: detector angles give
// the laboratory vector z4, undoing omega gives z3, and undoing chi and phi gives z1 in the
// phi-axis frame. Results go out through reference parameters, with an integer code where a
// routine reports failure, 0 meaning success. The conversions work on their arguments alone; the
// shared state object is created on the first call.
Diffr_Geometry_State& diffr_geometry_state() noexcept {
    static Diffr_Geometry_State state;
    return state;
}

float Reduce_Angle_180(float angle) noexcept {
    if (!std::isfinite(angle)) return angle;  // the loops would never end
    // A huge angle would take millions of steps; fmod is exact and lands on
    // the same representative as repeated steps of 360.
    if (std::fabs(angle) > 3600.0f) angle = std::fmod(angle, 360.0f);
    while (angle > 180.0f) angle -= 360.0f;
    while (angle < -180.0f) angle += 360.0f;
    return angle;
}

// Wraps in one step, without a loop: 190 gives trunc(370 / 360) = 1 and so -170. The ends change
// sign, unlike in Reduce_Angle_180: 180 becomes -180 and -180 becomes 180.
float Angle_Wrap(float angle) noexcept {
    const float sgn = angle < 0.0f ? -1.0f : 1.0f;
    return angle - 360.0f * std::trunc((angle + 180.0f * sgn) / 360.0f);
}

// Turns about z; at 90 the x axis goes to -y. setting_matrix uses it for omega as well as for phi.
void Phi_Matrix(float angle, Mat3<float>& m) noexcept {
    const float c = Cosd_sp(angle), s = Sind_sp(angle);
    m = Mat3<float>::from_rows({{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}});
}

void Chi_Matrix(float angle, Mat3<float>& m) noexcept {
    const float c = Cosd_sp(angle), s = Sind_sp(angle);
    m = Mat3<float>::from_rows({{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}});
}

// The sine has the opposite sign to Phi_Matrix: at 90 the y axis goes to +z. Psi_From_Angles reads
// psi back from elements (1, 1) and (1, 2), so the two have to agree.
void Psi_Matrix(float angle, Mat3<float>& m) noexcept {
    const float c = Cosd_sp(angle), s = Sind_sp(angle);
    m = Mat3<float>::from_rows({{1.0f, 0.0f, 0.0f}, {0.0f, c, -s}, {0.0f, s, c}});
}

void Z3_From_Z1(const Vec3<float>& v, float chi, float phi, Vec3<float>& w) noexcept {
    const float cp = Cosd_sp(phi), sp = Sind_sp(phi);
    const float cc = Cosd_sp(chi), sc = Sind_sp(chi);
    const float ux = cp * v[0] + sp * v[1];
    const float uy = -sp * v[0] + cp * v[1];
    const float uz = v[2];
    w = {cc * ux + sc * uz, uy, -sc * ux + cc * uz};
}

// Inverse of Z3_From_Z1: chi is undone first, then phi.
void Rotate_Chi_Phi(const Vec3<float>& v, float chi, float phi, Vec3<float>& w) noexcept {
    const float cp = Cosd_sp(phi), sp = Sind_sp(phi);
    const float cc = Cosd_sp(chi), sc = Sind_sp(chi);
    const float ux = cc * v[0] - sc * v[2];
    const float uy = v[1];
    const float uz = sc * v[0] + cc * v[2];
    w = {cp * ux - sp * uy, sp * ux + cp * uy, uz};
}

void Z3_From_Z4(const Vec3<float>& v, float omega, Vec3<float>& w) noexcept {
    const float c = Cosd_sp(omega), s = Sind_sp(omega);
    w = {c * v[0] - s * v[1], s * v[0] + c * v[1], v[2]};
}

void Z4_From_Z3(const Vec3<float>& v, float omega, Vec3<float>& w) noexcept {
    const float c = Cosd_sp(omega), s = Sind_sp(omega);
    w = {c * v[0] + s * v[1], -s * v[0] + c * v[1], v[2]};
}

Z4_To_Z1_Rotation Make_Z4_To_Z1_Rotation(float omega, float chi, float phi) noexcept {
    return {Cosd_sp(omega), Sind_sp(omega), Cosd_sp(chi), Sind_sp(chi), Cosd_sp(phi), Sind_sp(phi)};
}

void Z1_From_Z4(const Vec3<float>& v, float omega, float chi, float phi, Vec3<float>& w) noexcept {
    Z1_From_Z4(v, Make_Z4_To_Z1_Rotation(omega, chi, phi), w);
}

void Z4_From_Z1(const Vec3<float>& v, float omega, float chi, float phi, Vec3<float>& w) noexcept {
    Vec3<float> z3;
    Z3_From_Z1(v, chi, phi, z3);
    Z4_From_Z3(z3, omega, w);
}

// Diffracted unit vector minus the incident beam (0, 1, 0), over lambda, which must not be zero.
// For lambda 1, gamma 90 and nu 0 it gives (1, -1, 0), whose length 1.414 is 2 sin(45).
void Z4_From_Gamma_Nu(float lambda, float gamma, float nu, Vec3<float>& z4) noexcept {
    const float cn = Cosd_sp(nu);
    z4 = {Sind_sp(gamma) * cn / lambda, (Cosd_sp(gamma) * cn - 1.0f) / lambda,
          Sind_sp(nu) / lambda};
}

void Z3_From_Gamma_Omega_Nu(float lambda, float gamma, float omega, float nu,
                            Vec3<float>& z3) noexcept {
    Vec3<float> z4;
    Z4_From_Gamma_Nu(lambda, gamma, nu, z4);
    Z3_From_Z4(z4, omega, z3);
}

void Z1_From_Gamma_Omega_Chi_Phi(float lambda, float gamma, float omega, float chi, float phi,
                                 Vec3<float>& z1) noexcept {
    const Vec3<float> z4{Sind_sp(gamma) / lambda, (Cosd_sp(gamma) - 1.0f) / lambda, 0.0f};
    Vec3<float> z3;
    Z3_From_Z4(z4, omega, z3);
    Rotate_Chi_Phi(z3, chi, phi, z1);
}

// Takes chi and phi before gamma and omega, unlike Z1_From_Gamma_Omega_Chi_Phi; as the angles are
// plain floats, a swapped call still compiles.
void Z1_From_Gamma_Omega_Nu_Chi_Phi(float lambda, float chi, float phi, float gamma,
                                    float omega, float nu, Vec3<float>& z1) noexcept {
    Vec3<float> z3;
    Z3_From_Gamma_Omega_Nu(lambda, gamma, omega, nu, z3);
    Rotate_Chi_Phi(z3, chi, phi, z1);
}

// At omega = theta, z1 has the direction given by chi and phi alone. For lambda 1, two_theta 60,
// omega 30, chi 0 and phi 0, dstar is 1 and z1 is (1, 0, 0).
void Z1_From_Four_Circle(float lambda, float two_theta, float omega, float chi, float phi,
                         Vec3<float>& z1) noexcept {
    const float theta = 0.5f * two_theta;
    const float dstar = 2.0f * Sind_sp(theta) / lambda;
    const float cc = Cosd_sp(chi), sc = Sind_sp(chi);
    const float cw = Cosd_sp(omega - theta), sw = Sind_sp(omega - theta);
    const float cp = Cosd_sp(phi), sp = Sind_sp(phi);
    z1 = {dstar * (cc * cw * cp - sw * sp), dstar * (cc * cw * sp + sw * cp), dstar * (cw * sc)};
}

namespace {

float squared_length(const Vec3<float>& v) noexcept {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

// Divides v by its length when its square is above 0 (code 0); else code -1.
void normalise(Vec3<float>& v, int& code) noexcept {
    const float s = squared_length(v);
    if (!(s > 0.0f)) {
        code = -1;
        return;
    }
    const float len = std::sqrt(s);
    for (float& x : v) x /= len;
    code = 0;
}

}  // namespace

void Normalize_Vector3(Vec3<float>& v, int& code) noexcept { normalise(v, code); }

// The columns of t become a right-handed set: a, the part of b at right angles to a, and their
// cross product. From a = (2, 0, 0) and b = (1, 1, 0) come (1, 0, 0), (0, 1, 0) and (0, 0, 1).
// Both inputs are changed in place, while t is written on success alone.
void Orthonormal_Frame(Vec3<float>& a, Vec3<float>& b, Mat3<float>& t, int& code) noexcept {
    normalise(a, code);
    Vec3<float> c = core::Cross_Product_Real(a, b);
    normalise(c, code);
    b = core::Cross_Product_Real(c, a);
    normalise(b, code);
    // Checking the last code is enough: a zero input or a zero cross product makes c zero, and
    // then b as well.
    if (code != 0) return;
    for (int i = 0; i < 3; ++i) {
        t(i, 0) = a[static_cast<std::size_t>(i)];
        t(i, 1) = b[static_cast<std::size_t>(i)];
        t(i, 2) = c[static_cast<std::size_t>(i)];
    }
}

void Chi_Phi_From_Vector(const Vec3<float>& v, float& chi, float& phi) noexcept {
    if (v[0] == 0.0f && v[1] == 0.0f) {
        phi = 0.0f;
        chi = v[2] < 0.0f ? -90.0f : 90.0f;
        return;
    }
    phi = core::Atan2d_sp(v[1], v[0]);
    chi = core::Atan2d_sp(v[2], std::sqrt(v[0] * v[0] + v[1] * v[1]));
}

void D_Theta_From_Vector(float lambda, const Vec3<float>& v, float& d, float& theta,
                         int& code) noexcept {
    const float len = std::sqrt(squared_length(v));
    if (!(len > 1.0e-4f)) {
        code = 1;
        d = 0.0f;
        theta = 0.0f;
        return;
    }
    d = 1.0f / len;
    const float s = lambda * 0.5f * len;
    if (std::fabs(s) <= 1.0f) {
        code = 0;
        theta = core::Asind_sp(s);
    } else {
        // The spacing d stays valid here; just the angle is out of reach, as with length 2.5 and
        // lambda 1, where s is 1.25.
        code = 2;
        theta = 0.0f;
    }
}

// Gives an upper triangular matrix that mixes reciprocal and direct values, so the reciprocal part
// of the cell must already match its lengths and angles. With right angles it reduces to the
// reciprocal lengths on the diagonal.
void B_Matrix_From_Cell(const crystal::Crystal_Cell& cell, Mat3<float>& b) noexcept {
    const Vec3<float>& r = cell.Recip_Lengths;
    const Vec3<float>& ra = cell.Recip_Angles;
    b = Mat3<float>{};
    b(0, 0) = r[0];
    b(0, 1) = r[1] * Cosd_sp(ra[2]);
    b(0, 2) = r[2] * Cosd_sp(ra[1]);
    b(1, 1) = r[1] * Sind_sp(ra[2]);
    b(1, 2) = -r[2] * Sind_sp(ra[1]) * Cosd_sp(cell.Angles[0]);
    b(2, 2) = 1.0f / cell.Lengths[2];
}

}  // namespace kestrel::instrument
