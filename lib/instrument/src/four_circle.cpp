// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/four_circle.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::instrument {

namespace {

// Finds the angles that bring a scattering vector into the diffracting position for several
// geometries, and handles psi, the turn about that vector. The psi routines share psi_frames:
// Psi_From_Angles compares the two frames at a given setting, Angles_For_Psi solves the same
// relation the other way, and Angles_About_Direction chains the two. Angles_From_Hkl falls back on
// the shared instrument and orientation records unless wavelength, matrix and geometry are all
// passed. Angles are in degrees, and a non-zero code marks a failure.
float length(const Vec3<float>& v) noexcept { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// phi and the elevation of v; on the phi axis phi = 0 and the elevation +-90.
// A component that is not a number counts as off the axis.
void direction_angles(const Vec3<float>& v, float& elevation, float& phi) noexcept {
    if (!(v[0] == 0.0f && v[1] == 0.0f)) {
        phi = core::Atan2d_sp(v[1], v[0]);
        elevation = core::Atan2d_sp(v[2], std::sqrt(v[0] * v[0] + v[1] * v[1]));
    } else {
        phi = 0.0f;
        elevation = v[2] < 0.0f ? -90.0f : 90.0f;
    }
}

// Code 1 when |z1| is not above 1e-4, 2 when lambda |z1| / 2 is above 1 (or
// not a number), else 0 with theta.
int theta_of(float lambda, const Vec3<float>& z1, float& theta) noexcept {
    const float l = length(z1);
    if (!(l > 1e-4f)) return 1;
    const float s = 0.5f * lambda * l;
    if (!(std::fabs(s) <= 1.0f)) return 2;
    theta = core::Asind_sp(s);
    return 0;
}

// Phi acts first and omega last, the same order as in Z4_From_Z1, so this matrix times z1 equals
// z4.
Mat3<float> setting_matrix(float omega, float chi, float phi) noexcept {
    Mat3<float> o, c, p;
    Phi_Matrix(omega, o);
    Chi_Matrix(chi, c);
    Phi_Matrix(phi, p);
    return core::matrix_product(o, core::matrix_product(c, p));
}

// The frames of the scattering vector in the phi-axis frame (t1) and in the
// laboratory (t2), each with the vector as first axis and its reference in
// the plane of the first two; z4 receives the laboratory vector.
int psi_frames(const Vec3<float>& h, const Vec3<float>& z1, float omega, float chi, float phi,
               const Mat3<float>& ub, Mat3<float>& t1, Mat3<float>& t2, Vec3<float>& z4) noexcept {
    Z4_From_Z1(z1, omega, chi, phi, z4);
    Vec3<float> r1, r2;
    int code = 0;
    Psi_Reference_Vectors(h, ub, r1, r2, code);
    if (code != 0) return code;
    Vec3<float> a = z1;
    Orthonormal_Frame(a, r1, t1, code);
    if (code != 0) return code;
    // Copied because Orthonormal_Frame normalises its inputs in place, and z4 has to reach the
    // caller with its length intact.
    Vec3<float> a4 = z4;
    Orthonormal_Frame(a4, r2, t2, code);
    return code;
}

}  // namespace

void Bisecting_Angles_From_Z1(float lambda, const Vec3<float>& z1, float& two_theta,
                              float& omega, float& chi, float& phi, int& code) noexcept {
    float c = 0, p = 0, theta = 0;
    direction_angles(z1, c, p);
    code = theta_of(lambda, z1, theta);
    if (code != 0) {
        two_theta = omega = chi = phi = 0.0f;
        return;
    }
    chi = c;
    phi = p;
    omega = theta;
    two_theta = 2.0f * theta;
}

void Angles_From_Hkl(const Vec3<float>& h, float& two_theta, float& omega, float& chi,
                     float& phi, int& code, std::optional<float> lambda, const Mat3<float>* ub,
                     std::optional<int> geometry) noexcept {
    float wave = 0, tt_low = 0, tt_high = 180, chi_high = 0;
    Mat3<float> m;
    int geom = 0;
    // The explicit values count as a set of three: if one is missing, wavelength and matrix both
    // come from the current orientation, while a geometry passed alone still wins over the
    // instrument's own.
    if (lambda && ub && geometry) {
        wave = *lambda;
        m = *ub;
        geom = *geometry;
        chi_high = geom == 2 ? 200.0f : 170.0f;
    } else {
        const Sxtal_Orientation& o = Current_Orientation();
        const Diffractometer& d = Current_Instrm();
        wave = o.Wave;
        m = o.UB;
        tt_low = d.Ang_Limits[0][0];
        tt_high = d.Ang_Limits[0][1];
        chi_high = d.Ang_Limits[2][1];
        geom = geometry ? *geometry : d.Geom_Code;
    }
    const Vec3<float> z = core::matrix_vector(m, h);
    const float s = 0.5f * wave * length(z);
    if (!(std::fabs(s) <= 1.0f)) {
        code = 1;
        return;
    }
    code = 0;
    const float theta = core::Asind_sp(s);
    omega = theta;
    two_theta = 2.0f * theta;
    // Outside the limits omega and two_theta are already written while chi and phi keep the
    // caller's values; the failure above leaves the four angles untouched.
    if (!(two_theta >= tt_low && two_theta <= tt_high)) {
        code = 1;
        return;
    }
    const float r = std::sqrt(z[0] * z[0] + z[1] * z[1]);
    switch (geom) {
        case 1:
        case 2: {
            float p = core::Atan2d_sp(z[1], z[0]);
            float c = core::Atan2d_sp(z[2], r);
            // (phi + 180, 180 - chi) points the same way as (phi, chi), with chi beyond 90: the
            // high-chi choice.
            if (geom == 2) {
                p += 180.0f;
                c = 180.0f - c;
            }
            for (float* a : {&p, &c}) {
                if (*a > 180.0f) *a -= 360.0f;
                if (*a < -180.0f) *a += 360.0f;
            }
            // Undoes the folding where the chi circle reaches past 180. With chi_high 200, an
            // elevation of -10 gives 190, folded to -170, which is below -160 and returns to 190;
            // an elevation of -30 gives 210 and stays at -150.
            if (chi_high > 180.0f && c < chi_high - 360.0f && c >= -180.0f) c += 360.0f;
            phi = p;
            chi = c;
            break;
        }
        case 3:
            // Omega Chi(-90) Phi maps z1 onto the bisecting (d*, 0, 0) only
            // with the elevation added: 90 + theta + atan2(z, r).
            chi = -90.0f;
            phi = -core::Atan2d_sp(z[0], z[1]);
            omega = 90.0f + theta + core::Atan2d_sp(z[2], r);
            break;
        case 4:
            // With these angles phi and chi take z to (z[2], -r, 0), and omega then turns it to
            // the angle -theta in the plane, where Z4_From_Gamma_Nu puts the vector for gamma = 2
            // theta and nu = 0.
            chi = 90.0f;
            phi = core::Atan2d_sp(z[0], -z[1]);
            omega = theta + core::Atan2d_sp(-r, z[2]);
            break;
        default:
            break;
    }
}

void Angles_Lifted_Detector(float lambda, const Vec3<float>& z1, float nu, float& chi,
                            float& phi, float& gamma, float& omega, int& code) noexcept {
    float e = 0, p = 0, theta = 0;
    direction_angles(z1, e, p);
    chi = phi = gamma = omega = 0.0f;
    code = theta_of(lambda, z1, theta);
    if (code != 0) return;
    const float cnu = core::Cosd_sp(nu);
    // Near nu = +-90 the division below breaks down. cos(2 theta) = cos(gamma) cos(nu) is then 0,
    // so theta has to be 45, and gamma is set to 90. The elevation term of the general case
    // becomes asin(1 / (2 sin 45)) = 45.
    if (!(std::fabs(cnu) > 1e-4f)) {
        if (theta > 44.99f && theta < 45.01f) {
            phi = p;
            gamma = 90.0f;
            omega = 90.0f;
            chi = Angle_Wrap(e - (nu < 0.0f ? -45.0f : 45.0f));
        } else {
            code = -1;
        }
        return;
    }
    const float c = core::Cosd_sp(2.0f * theta) / cnu;
    // Happens when the detector is lifted beyond 2 theta: for theta 30, nu 60 gives c = 0.5 / 0.5
    // = 1 and gamma 0, while nu 70 gives 1.46 and code -2.
    if (!(std::fabs(c) <= 1.0f)) {
        code = -2;
        return;
    }
    phi = p;
    gamma = core::Acosd_sp(c);
    Vec3<float> z4;
    Z4_From_Gamma_Nu(lambda, gamma, nu, z4);
    omega = core::Atan2d_sp(-z4[1], z4[0]);
    // sin(nu) / (2 sin(theta)) is the sine of the elevation of z4; chi takes z1 from its own
    // elevation e to that one.
    chi = Angle_Wrap(e - core::Asind_sp(core::Sind_sp(nu) / (2.0f * core::Sind_sp(theta))));
}

void Psi_Reference_Vectors(const Vec3<float>& h, const Mat3<float>& ub, Vec3<float>& r1,
                           Vec3<float>& r2, int& code) noexcept {
    if (!(std::fabs(h[0]) + std::fabs(h[1]) + std::fabs(h[2]) >= 1e-4f)) {
        code = -1;
        return;
    }
    code = 0;
    Vec3<float> e{0.0f, 0.0f, 1.0f};
    const Vec3<float> x = core::Cross_Product_Real(h, e);
    // An h along (0, 0, 1) spans no plane with it, so another axis serves: (0, 0, 4) switches to
    // (0, 1, 0), while (1, 0, 0) keeps (0, 0, 1).
    if (std::fabs(x[0]) + std::fabs(x[1]) + std::fabs(x[2]) <= 1e-4f) e = {0.0f, 1.0f, 0.0f};
    r2 = {0.0f, 0.0f, 1.0f};
    r1 = core::matrix_vector(ub, e);
}

void Psi_From_Angles(const Vec3<float>& h, const Vec3<float>& z1, float omega, float chi,
                     float phi, const Mat3<float>& ub, float& psi, int& code) noexcept {
    Mat3<float> t1, t2;
    Vec3<float> z4;
    code = psi_frames(h, z1, omega, chi, phi, ub, t1, t2, z4);
    if (code != 0) return;
    // Between the two frames the setting is a plain turn about the first axis, in the form of
    // Psi_Matrix, so psi follows from its cosine f(1, 1) and negated sine f(1, 2).
    const Mat3<float> f = core::matrix_product(
        core::transposed(t2), core::matrix_product(setting_matrix(omega, chi, phi), t1));
    psi = core::Atan2d_sp(-f(1, 2), f(1, 1));
}

// omega, chi and phi go in as a setting that fixes where the vector lies in the laboratory, and
// come out as the setting with the requested psi. psi is absolute, not added to the present one.
void Angles_For_Psi(const Vec3<float>& h, const Vec3<float>& z1, float psi,
                    const Mat3<float>& ub, float& omega, float& chi, float& phi,
                    int& code) noexcept {
    Mat3<float> t1, t2, rot;
    Vec3<float> z4;
    code = psi_frames(h, z1, omega, chi, phi, ub, t1, t2, z4);
    if (code != 0) return;
    Psi_Matrix(psi, rot);
    const Mat3<float> s = core::matrix_product(t2, core::matrix_product(rot, core::transposed(t1)));
    // Reads the angles back from the product formed in setting_matrix: s(2, 2) is cos(chi), and
    // the last row and column carry sin(chi), taken as positive, so chi lies between 0 and 180.
    if (std::fabs(s(2, 2)) < 1.0f) {
        omega = core::Atan2d_sp(-s(1, 2), s(0, 2));
        chi = core::Atan2d_sp(std::sqrt(s(0, 2) * s(0, 2) + s(1, 2) * s(1, 2)), s(2, 2));
        phi = core::Atan2d_sp(-s(2, 1), -s(2, 0));
    } else {
        // With chi at 0 or 180, omega and phi turn about the same line and just their sum or
        // difference is fixed. omega is therefore chosen from z4 and phi takes the rest; sign
        // covers the difference at 180.
        omega = core::Atan2d_sp(-z4[1], z4[0]) + 90.0f;
        chi = s(2, 2) > 0.0f ? 0.0f : 180.0f;
        const float sign = s(2, 2) < 0.0f ? -1.0f : 1.0f;
        phi = Angle_Wrap((core::Atan2d_sp(s(0, 1), s(1, 1)) - omega) * sign);
    }
}

void Psi_Scan_Settings(const Vec3<float>& z1, float q, float psi_start, float psi_end, int n,
                       core::MatView<const float> limits, std::span<float> psi,
                       std::span<float> omega, std::span<float> chi, std::span<float> phi,
                       std::span<bool> flag, int& code, Mat3<float>* r0) {
    std::fill(psi.begin(), psi.end(), 0.0f);
    std::fill(omega.begin(), omega.end(), 0.0f);
    std::fill(chi.begin(), chi.end(), 0.0f);
    std::fill(phi.begin(), phi.end(), 0.0f);
    std::fill(flag.begin(), flag.end(), false);
    const std::size_t shortest =
        std::min({psi.size(), omega.size(), chi.size(), phi.size(), flag.size()});
    if (n < 1 || static_cast<std::size_t>(n) > shortest || limits.rows() < 2 || limits.cols() < 3) {
        code = -1;
        return;
    }
    code = 0;
    const float step = n > 1 ? (psi_end - psi_start) / static_cast<float>(n - 1) : 0.0f;
    const Vec3<float> axis{0.0f, core::Sind_sp(q), core::Cosd_sp(q)};
    Mat3<float> rot0;
    crystal::Rotation_Between_Vectors(z1, axis, rot0);
    if (r0) *r0 = rot0;
    for (int i = 0; i < n; ++i) {
        const float p = psi_start + static_cast<float>(i) * step;
        const Mat3<float> m = core::matrix_product(crystal::Rotation_Matrix_Axis(axis, p), rot0);
        // Cleared per point, so that an error left by an earlier call is not taken for this one. A
        // failed point keeps its zeros and false flag, and the scan goes on.
        crystal::Clear_Geometry_Error();
        float o = 0, c = 0, f = 0;
        crystal::Get_OmegaChiPhi(m, o, c, f, "D");
        if (crystal::Geometry_Error()) {
            code = 1;
            continue;
        }
        float first[3] = {o, c, f};
        if (core::Within_Limits_R(3, limits, core::VecView<const float>(first))) {
            omega[i] = o;
            chi[i] = c;
            phi[i] = f;
            psi[i] = p;
            flag[i] = true;
            continue;
        }
        // The same orientation reached with chi negated: (30, 40, -100) becomes (-150, -40, 80).
        float other[3] = {Reduce_Angle_180(o + 180.0f), Reduce_Angle_180(-c),
                          Reduce_Angle_180(f + 180.0f)};
        const bool inside = core::Within_Limits_R(3, limits, core::VecView<const float>(other));
        const float* use = inside ? other : first;
        // When neither choice fits, the first angles are still stored but psi stays 0 and flag
        // false, so flag tells whether a point can be used.
        omega[i] = use[0];
        chi[i] = use[1];
        phi[i] = use[2];
        if (inside) {
            psi[i] = p;
            flag[i] = true;
        }
    }
}

void Angles_About_Direction(float lambda, const Vec3<float>& z1, const Mat3<float>& ub,
                            Vec3<float>& d, float& rho, float& chi, float& phi, float& D,
                            float& omega, float& b, int& code) noexcept {
    rho = chi = phi = D = omega = b = 0.0f;
    // d is a direction of the direct lattice, so it goes through the inverse transpose of UB and
    // not through UB as an hkl does.
    Vec3<float> n = core::matrix_vector(core::Invert_Matrix_3x3(core::transposed(ub)), d);
    Normalize_Vector3(n, code);
    if (code != 0) {
        code = -1;
        return;
    }
    float u = n[0] * z1[0] + n[1] * z1[1] + n[2] * z1[2];
    // Both signs of d describe one line. Turning n and d together keeps the projection u from
    // being negative and the caller's d in step with the result.
    if (u < 0.0f) {
        for (int i = 0; i < 3; ++i) {
            n[i] = -n[i];
            d[i] = -d[i];
        }
        u = -u;
    }
    float theta = 0;
    code = theta_of(lambda, z1, theta);
    if (code != 0) return;
    const float p = u * lambda;
    if (!(p <= 1.0f)) {
        code = -1;
        return;
    }
    float dd = core::Asind_sp(p);
    // Above 45, cos(2 theta) is negative; the obtuse angle with the same sine makes cos(dd)
    // negative too, so c stays positive.
    if (theta > 45.0f) dd = 180.0f - dd;
    float bb = 0.0f;
    if (p != 1.0f) {
        const float c = core::Cosd_sp(2.0f * theta) / core::Cosd_sp(dd);
        if (!(std::fabs(c) <= 1.0f)) {
            code = -2;
            return;
        }
        bb = core::Acosd_sp(c);
    }
    float c_ = 0, p_ = 0;
    Chi_Phi_From_Vector(n, c_, p_);
    float om = dd, rho0 = 0;
    Psi_From_Angles(d, n, dd, c_, p_, ub, rho0, code);
    if (code != 0) {
        code = -1;
        return;
    }
    Vec3<float> w, g;
    Z3_From_Z1(z1, c_, p_, w);
    Z3_From_Gamma_Omega_Nu(lambda, dd, dd, bb, g);
    // Adds to the present psi the angle from where z1 now stands about the direction (w) to where
    // it has to stand to diffract at dd and bb (g).
    const float r = Angle_Wrap(rho0 - core::Atan2d_sp(w[2], w[1]) + core::Atan2d_sp(g[2], g[1]));
    Angles_For_Psi(d, n, r, ub, om, c_, p_, code);
    if (code != 0) {
        code = -1;
        return;
    }
    // Written last, so that a failure above leaves the zeros set at the start.
    rho = r;
    chi = c_;
    phi = p_;
    D = dd;
    omega = om;
    b = bb;
}

}  // namespace kestrel::instrument
