// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/normal_beam.hpp"

#include "kestrel/core/maths.hpp"

#include <cmath>

namespace kestrel::instrument {

using core::Acosd_sp;
using core::Asind_sp;
using core::Atan2d_sp;
using core::Cosd_sp;
using core::Sind_sp;

namespace {

// Computes diffractometer angles in degrees from reciprocal-space vectors, converts between
// normal-beam and four-circle settings, and finds the Laue wavelength and detector angles for a
// fixed vector. The vector routines share one geometry: sin(theta) comes from half the wavelength
// times the vector length, sin(nu) from the vertical component, and gamma from what remains. No
// state is kept; results go out through reference parameters, and a non-zero code marks a setting
// that cannot be reached. Range tests are written as negated comparisons so that a NaN also takes
// the failure branch.
float sign_of(float a) noexcept { return a < 0.0f ? -1.0f : 1.0f; }

float length(const Vec3<float>& v) noexcept {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace

void Normal_Beam_Angles_From_Z3(float lambda, const Vec3<float>& z, float& gamma, float& omega,
                                float& nu, int& code) noexcept {
    gamma = omega = nu = 0.0f;
    const float len = length(z);
    const float s = 0.5f * lambda * len;
    if (!(len > 1.0e-4f)) {
        code = 1;
        return;
    }
    if (!(std::fabs(s) <= 1.0f)) {
        code = 2;
        return;
    }
    code = 0;
    const float theta = Asind_sp(s);
    const float x = z[0], y = z[1];
    const float h = std::sqrt(x * x + y * y);
    if (!(h > 1.0e-10f)) {
        code = -1;  // on the rotation axis
        return;
    }
    const float st = Sind_sp(theta);
    // This is the sine of the angle by which the horizontal part of z must point towards -y to
    // diffract. With lambda 1 and z = (1, 0, 0), theta is 30, m is 0.5, nu is 0 and gamma becomes
    // 60.
    const float m = 2.0f * st * st / (lambda * h);
    if (!(m <= 1.0f)) {
        code = -2;
        return;
    }
    // Omega(omega) z must have y = -2 sin^2(theta) / lambda; of the two
    // solutions the one with x > 0 goes with gamma >= 0.
    float w = -Asind_sp(m) - Atan2d_sp(y, -x);
    Vec3<float> v;
    Z4_From_Z3(z, w, v);
    // Turning by twice the angle from the -y axis mirrors v into the other solution, which has the
    // same y and opposite x. At x = 0 the two coincide and the turn is zero.
    if (!(v[0] > 0.0f)) w -= 2.0f * Atan2d_sp(-v[0], -v[1]);
    omega = Angle_Wrap(w);
    // The test m <= 1 already bounds this sine: with a = lambda * h it implies (lambda * z[2])^2
    // <= 2a - a^2, which is at most 1.
    nu = Asind_sp(lambda * z[2]);
    gamma = Acosd_sp(Cosd_sp(2.0f * theta) / Cosd_sp(nu));
}

void Normal_Beam_Angles_From_Z1(float lambda, const Vec3<float>& z1, float chi, float phi,
                                float& gamma, float& omega, float& nu, int& code) noexcept {
    Vec3<float> z3;
    Z3_From_Z1(z1, chi, phi, z3);
    Normal_Beam_Angles_From_Z3(lambda, z3, gamma, omega, nu, code);
}

void Normal_Beam_Angles_From_Hkl(float lambda, const Mat3<float>& ub, const Vec3<float>& h,
                                 int& side, std::array<float, 4>& angles, int& code,
                                 const Vec3<float>* offsets,
                                 std::optional<int> factor) noexcept {
    angles = {};
    code = 0;
    // The default side is written back, so the caller sees 1 after passing 0.
    if (side == 0) side = 1;
    const float j = static_cast<float>(side);
    const float f = factor ? static_cast<float>(*factor) : 1.0f;
    const Vec3<float> z = core::matrix_vector(ub, h);
    const float x = z[0], y = z[1], zz = z[2];
    const float len = length(z);
    if (!(len >= 1.0e-6f)) {
        code = 4;
        return;
    }
    if (!(std::fabs(0.5f * lambda * len) <= 1.0f)) {
        code = 1;
        return;
    }
    const float theta = Asind_sp(0.5f * lambda * len);
    const float sn = zz * f * lambda;  // sin nu
    const float w = x * x + y * y;
    if (!(std::fabs(sn) <= 1.0f) || !(w >= 1.0e-5f)) {
        code = 2;
        return;
    }
    const float cn = std::sqrt(1.0f - sn * sn);
    // A sin nu of exactly 1 or -1 makes the divisor zero; the resulting infinity or NaN is caught
    // by the next test.
    const float c = (1.0f - lambda * lambda * w + (1.0f - sn * sn)) / (2.0f * cn);  // cos gamma
    if (!(std::fabs(c) <= 1.0f)) {
        code = 3;
        return;
    }
    // omega = arg(x + i y) - arg(z4x + i z4y), with lambda z4 horizontal =
    // (j sin|gamma| cos nu, -(1 - cos nu cos gamma)).
    const float sg = std::sqrt(1.0f - c * c);
    const float k = j * cn * sg;
    const float g = 1.0f - cn * c;
    // p and q are the real and imaginary parts of (x + iy) times the conjugate of z4, so one
    // arctangent gives the difference of both arguments. For lambda 1, z = (1, 0, 0) and side 1, p
    // is 0.866 and q is 0.5, hence omega 30 with gamma 60.
    const float p = x * k - y * g;
    const float q = y * k + x * g;
    angles[0] = j * Acosd_sp(c);
    angles[1] = Atan2d_sp(q, p);
    angles[2] = Asind_sp(sn);
    angles[3] = j * theta;
    if (offsets)
        for (std::size_t i = 0; i < 3; ++i) angles[i] += (*offsets)[i];
}

void Four_Circle_To_Normal_Beam(const std::array<float, 4>& four_circle,
                                std::array<float, 3>& normal_beam, int& code) noexcept {
    // The four-circle omega at index 1 is not read.
    const float t = four_circle[0], chi = four_circle[2], phi = four_circle[3];
    float& gamma = normal_beam[0];
    float& omega = normal_beam[1];
    float& nu = normal_beam[2];
    code = 0;
    const float e = 2.0f * Sind_sp(0.5f * t) * Sind_sp(chi);  // lambda z1z = sin nu
    // On code 1 nu is left holding this sine instead of an angle; on code 2 gamma likewise holds
    // its cosine.
    nu = e;
    if (!(std::fabs(e) <= 1.0f)) {
        code = 1;
        return;
    }
    nu = Asind_sp(e);
    const float c = Cosd_sp(t) / Cosd_sp(nu);
    gamma = c;
    if (!(std::fabs(c) <= 1.0f)) {
        code = 2;
        return;
    }
    const float st = sign_of(t);
    gamma = Acosd_sp(c) * st;
    const float s2 = Sind_sp(0.5f * t);
    const float sv = Sind_sp(nu);
    // A vector along the axis makes the root zero, and the infinite or NaN quotient ends in code
    // 3.
    const float q = 2.0f * s2 * s2 / std::sqrt(4.0f * s2 * s2 - sv * sv);
    if (!(std::fabs(q) <= 1.0f)) {
        code = 3;
        return;
    }
    float w = phi - (Acosd_sp(q) - 90.0f) * st;
    // chi beyond +-90 is the setting (180 - chi, phi + 180) of the same vector.
    if (Cosd_sp(chi) < 0.0f) w += 180.0f * st;
    omega = w;
}

void Normal_Beam_To_Four_Circle(const std::array<float, 3>& normal_beam,
                                std::array<float, 4>& four_circle) noexcept {
    const float gamma = normal_beam[0], omega_nb = normal_beam[1], nu = normal_beam[2];
    // The arccosine loses the sign of the scattering angle, so it is taken from gamma.
    const float t = Acosd_sp(Cosd_sp(gamma) * Cosd_sp(nu)) * sign_of(gamma);
    const float s2 = Sind_sp(0.5f * t);
    const float sv = Sind_sp(nu);
    four_circle[0] = t;
    four_circle[1] = 0.5f * t;
    // 2 sin(theta) sin(chi) = sin nu
    four_circle[2] = Asind_sp(sv / (2.0f * s2));
    const float q = 2.0f * s2 * s2 / std::sqrt(4.0f * s2 * s2 - sv * sv);
    four_circle[3] = (Acosd_sp(q) - 90.0f) * sign_of(gamma) + omega_nb;
}

void Laue_Angles_From_Z4(const Vec3<float>& z4, float& lambda, float& gamma, float& nu,
                         int& code) noexcept {
    const float x = z4[0], y = z4[1], zz = z4[2];
    // Equal lengths of k_i and k_f give lambda = -2y / |z4|^2, so only a negative y can diffract.
    // For z4 = (1, -1, 0) lambda is 1 and gamma 90.
    const float k = -2.0f * y;
    const float m = x * x + y * y + zz * zz;
    if (!(k > 0.0f) || !(m > 0.0f)) {
        lambda = gamma = nu = 0.0f;
        code = 1;
        return;
    }
    lambda = k / m;  // |k_f| = |k_i|
    const float w = zz * lambda;
    if (!(std::fabs(w) <= 1.0f)) {
        gamma = nu = 0.0f;
        code = 1;
        return;
    }
    // A beam leaving straight along the axis has no defined gamma; returning here also avoids
    // dividing by a zero cos nu.
    if (std::fabs(w) == 1.0f) {
        nu = 90.0f * sign_of(w);
        gamma = 0.0f;
        return;
    }
    nu = Asind_sp(w);
    const float cn = std::sqrt(1.0f - w * w);
    const float t = x * lambda / cn;
    if (!(std::fabs(t) <= 1.0f)) {
        gamma = nu = 0.0f;
        code = 1;
        return;
    }
    gamma = Atan2d_sp(t, (1.0f + y * lambda) / cn);
}

}  // namespace kestrel::instrument
