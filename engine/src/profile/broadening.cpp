// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/profile/broadening.hpp"

#include <cmath>
#include <cstdlib>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/services.hpp"

namespace kestrel::engine {
namespace {

using core::Mat3;
using core::Vec3;

constexpr float Deg_To_Rad = 0.017453292f;

float item(const Microstructure_Input& in, int s) noexcept { return in.Par ? in.Par[s - 1] : 0.0f; }

void clear(Micro_Derivs* d) noexcept {
    if (d) d->fill(0.0f);
}

// A term left undefined by the reflection's geometry (a zero length in a
// denominator) is no broadening at all.
float finite_or_zero(float v, Micro_Derivs* d) noexcept {
    if (std::isfinite(v)) {
        if (!d) return v;
        bool ok = true;
        for (float x : *d) ok = ok && std::isfinite(x);
        if (ok) return v;
    }
    clear(d);
    return 0.0f;
}


// The three components of a direction the reader keeps with its squared
// reciprocal length.
Vec3<float> components(const Profile_Direction& d) noexcept { return {d[0], d[1], d[2]}; }

// cos^2 of the angle between the reflection and a direction of the phase
// (0 for a direction of no length).
float cos2_to_direction(const Profile_Direction& d, const Vec3<float>& h, float Q, const Mat3<float>& g) noexcept {
    const float hu = metric_dot(g, h, components(d));
    const float uu = d[3];
    if (!(uu > 0.0f) || !(Q > 0.0f)) return 0.0f;
    return std::fmin(hu * hu / (Q * uu), 1.0f);
}

// Direction cosines of the reciprocal vector in the cell's orthonormal frame.
Vec3<float> cosines(const Microstructure_Input& in, const Vec3<float>& h, float Q) {
    const Vec3<float> c = crystal::Vector_To_Cartesian("r", h, *in.Cell);
    const float r = std::sqrt(Q);
    return {c[0] / r, c[1] / r, c[2] / r};
}

bool valid_laue(int i) noexcept { return i == -2 || (i >= 1 && i <= 14); }

// The quartic monomials of a Laue-class index, in parameter order; the count.
int quartic_monomials(int laue, float h, float k, float l, std::array<float, 15>& m) noexcept {
    const float h2 = h * h, k2 = k * k, l2 = l * l;
    switch (laue) {
    case 1:
        m = {h2 * h2, k2 * k2, l2 * l2, h2 * k2, h2 * l2, k2 * l2, h2 * k * l, h * k2 * l, h * k * l2,
             h2 * h * k, h2 * h * l, h * k2 * k, h * l2 * l, k * l2 * l, k2 * k * l};
        return 15;
    case 2:
        m = {h2 * h2, k2 * k2, l2 * l2, h2 * k2, h2 * l2, k2 * l2, h * k2 * l, h2 * h * l, h * l2 * l};
        return 9;
    case -2:
        m = {h2 * h2, k2 * k2, l2 * l2, h2 * k2, h2 * l2, k2 * l2, h * k * l2, h2 * h * k, h * k2 * k};
        return 9;
    case 3: m = {h2 * h2, k2 * k2, l2 * l2, h2 * k2, h2 * l2, k2 * l2}; return 6;
    case 4:
    case 5: m = {h2 * h2 + k2 * k2, l2 * l2, h2 * k2, (h2 + k2) * l2}; return 4;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: {
        const float hex = h2 * h2 + 2.0f * h2 * h * k + 3.0f * h2 * k2 + 2.0f * h * k2 * k + k2 * k2;
        m[0] = hex;
        m[1] = l2 * l2;
        m[2] = (h2 + h * k + k2) * l2;
        if (laue >= 8) return 3;
        // The form invariant under the threefold axis of the trigonal
        // classes in hexagonal axes, (h k l) -> (k, -h-k, l): the cubic
        // terms h^3 l and k^3 l enter as a pair.
        m[3] = h2 * k * l - h * k2 * l + (h2 * h * l - k2 * k * l) / 1.5f;
        return 4;
    }
    case 13:
    case 14: m = {h2 * h2 + k2 * k2 + l2 * l2, h2 * k2 + h2 * l2 + k2 * l2}; return 2;
    default: return 0;
    }
}

// The second-order shift monomials of a Laue-class index.
int quadratic_monomials(int laue, float h, float k, float l, std::array<float, 6>& m) noexcept {
    const float h2 = h * h, k2 = k * k, l2 = l * l;
    switch (laue) {
    case 1: m = {h2, k2, l2, k * l, h * l, h * k}; return 6;
    case 2: m = {h2, k2, l2, h * l}; return 4;
    case -2: m = {h2, k2, l2, h * k}; return 4;
    case 3: m = {h2, k2, l2}; return 3;
    case 4:
    case 5: m = {h2 + k2, l2}; return 2;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: m = {h2 + h * k + k2, l2}; return 2;
    // The cubic classes admit only h^2 + k^2 + l^2 as a second-order form.
    case 13:
    case 14: m = {h2 + k2 + l2}; return 1;
    default: return 0;
    }
}

float strain_scale(const Microstructure_Input& in) noexcept {
    switch (in.Uni) {
    case 0: return 0.00018203743f;
    case 1: return 2.5e-9f * in.Dtt1 * in.Dtt1;
    case 2: return 1.0e-8f * in.Dtt1;
    default: return 0.0f;
    }
}

float size_scale(const Microstructure_Input& in) noexcept {
    switch (in.Uni) {
    case 0: return 0.036475625f * in.Lambda;
    case 1: return 0.00063661975f * in.Dtt1;
    case 2: return 0.00063661975f * in.Glb2;
    default: return 0.0f;
    }
}

// Cell-parameter-distribution strain: S = f Var(Q) / Q^2.
float cell_distribution_strain(const Microstructure_Input& in, const Vec3<float>& hv, float Q, float f,
                               Micro_Derivs* d) {
    const float h = hv[0], k = hv[1], l = hv[2];
    const auto& L = in.Cell->Lengths;
    const float a = L[0], b = L[1], c = L[2];
    const float fq = f / (Q * Q);
    if (in.Laue >= 6 && in.Laue <= 12) {
        const float m = h * h + h * k + k * k;
        const float ja = -8.0f * m / (3.0f * a * a * a), jc = -2.0f * l * l / (c * c * c);
        const float sa = item(in, 18), sc = item(in, 19), ang = item(in, 20);
        const float rho = std::cos(ang * Deg_To_Rad);
        const float var = (sa * ja) * (sa * ja) + 2.0f * rho * sa * sc * ja * jc + (sc * jc) * (sc * jc);
        if (d) {
            (*d)[0] = fq * (2.0f * sa * ja * ja + 2.0f * rho * sc * ja * jc);
            (*d)[1] = fq * (2.0f * sc * jc * jc + 2.0f * rho * sa * ja * jc);
            (*d)[2] = fq * 2.0f * sa * sc * ja * jc * (-std::sin(ang * Deg_To_Rad)) * Deg_To_Rad;
        }
        return fq * var;
    }
    // Monoclinic form, b unique: Q = (h^2/a^2 + l^2/c^2 - 2hl cos(beta)/(ac)) / sin^2(beta) + k^2/b^2.
    const float beta = in.Cell->Angles[1] * Deg_To_Rad;
    const float sb = std::sin(beta), cb = std::cos(beta), s2 = sb * sb;
    const float A = h * h / (a * a) + l * l / (c * c), B = 2.0f * h * l / (a * c);
    std::array<float, 4> J{};
    J[0] = (-2.0f * h * h / (a * a * a) + 2.0f * h * l * cb / (a * a * c)) / s2;
    J[1] = -2.0f * k * k / (b * b * b);
    J[2] = (-2.0f * l * l / (c * c * c) + 2.0f * h * l * cb / (a * c * c)) / s2;
    J[3] = (B * s2 - 2.0f * (A - B * cb) * cb) / (s2 * sb) * Deg_To_Rad;
    std::array<float, 4> sg{item(in, 18), item(in, 19), item(in, 20), item(in, 21)};
    // Pairs (a,b) (a,c) (a,beta) (b,c) (b,beta) (c,beta): items 22..27.
    constexpr int pi[6] = {0, 0, 0, 1, 1, 2}, pj[6] = {1, 2, 3, 2, 3, 3};
    float var = 0.0f;
    for (int i = 0; i < 4; ++i) var += (sg[i] * J[i]) * (sg[i] * J[i]);
    std::array<float, 6> rho{};
    for (int p = 0; p < 6; ++p) {
        rho[p] = std::cos(item(in, 22 + p) * Deg_To_Rad);
        var += 2.0f * rho[p] * sg[pi[p]] * sg[pj[p]] * J[pi[p]] * J[pj[p]];
    }
    if (d) {
        for (int i = 0; i < 4; ++i) (*d)[i] = 2.0f * sg[i] * J[i] * J[i];
        for (int p = 0; p < 6; ++p) {
            const int i = pi[p], j = pj[p];
            (*d)[i] += 2.0f * rho[p] * sg[j] * J[i] * J[j];
            (*d)[j] += 2.0f * rho[p] * sg[i] * J[i] * J[j];
            (*d)[4 + p] = 2.0f * sg[i] * sg[j] * J[i] * J[j] * (-std::sin(item(in, 22 + p) * Deg_To_Rad)) * Deg_To_Rad;
        }
        for (int i = 0; i < 10; ++i) (*d)[i] *= fq;
    }
    return fq * var;
}

float numbered_strain(const Microstructure_Input& in, const Vec3<float>& hv, float Q, const Mat3<float>& g,
                      float f, Micro_Derivs* d) {
    const float h = hv[0], k = hv[1], l = hv[2];
    const auto& L = in.Cell->Lengths;
    const float a = L[0], b = L[1], c = L[2];
    const float gam = in.Cell->Angles[2] * Deg_To_Rad;
    const float e = item(in, 18), e1 = item(in, 18), e2 = item(in, 19), e3 = item(in, 20);
    auto one_param = [&](float w) {
        if (d) (*d)[0] = 2.0f * f * w * (e * w);
        return f * (e * w) * (e * w);
    };
    const float h2 = h * h, k2 = k * k, l2 = l * l, Q2 = Q * Q;
    switch (in.Strain_Model) {
    case 1: return one_param(2.0f * std::fabs(h2 - k2) / (a * a * Q));
    case 2: return one_param(2.0f * h2 / (a * a * Q));
    case 3: {
        const float x = (h + k) / (a * std::cos(gam / 2.0f));
        return one_param(x * x / (2.0f * Q));
    }
    case 4: {
        const float x = (h + k) / (a * std::cos(gam / 2.0f)), y = (h - k) / (b * std::sin(gam / 2.0f));
        const float x4 = x * x * x * x, y4 = y * y * y * y;
        if (d) {
            (*d)[0] = f * 2.0f * e1 * x4 / (16.0f * Q2);
            (*d)[1] = f * 2.0f * e2 * y4 / (16.0f * Q2);
        }
        return f * (e1 * e1 * x4 + e2 * e2 * y4) / (16.0f * Q2);
    }
    case 5: {
        const float X2 = h2 / (a * a), Y2 = k2 / (b * b);
        const float sx = e1, sy = e2, rho = e3, s = 4.0f * f / Q2;
        if (d) {
            (*d)[0] = s * (2.0f * sx * X2 * X2 + 2.0f * rho * sy * X2 * Y2);
            (*d)[1] = s * (2.0f * sy * Y2 * Y2 + 2.0f * rho * sx * X2 * Y2);
            (*d)[2] = s * 2.0f * sx * sy * X2 * Y2;
        }
        return s * (sx * sx * X2 * X2 + sy * sy * Y2 * Y2 + 2.0f * rho * sx * sy * X2 * Y2);
    }
    case 6: {
        const float X2 = h2 / (a * a), Y2 = k2 / (b * b), Z2 = l2 / (c * c);
        const float sx = e1, sy = e2, sz = e3, s = 4.0f * f / Q2;
        if (d) {
            (*d)[0] = s * (2.0f * sx * X2 * X2 - 2.0f * sy * X2 * Y2 + 2.0f * sz * X2 * Z2);
            (*d)[1] = s * (2.0f * sy * Y2 * Y2 - 2.0f * sx * X2 * Y2);
            (*d)[2] = s * (2.0f * sz * Z2 * Z2 + 2.0f * sx * X2 * Z2);
        }
        return s * (sx * sx * X2 * X2 + sy * sy * Y2 * Y2 + sz * sz * Z2 * Z2 - 2.0f * sx * sy * X2 * Y2 +
                    2.0f * sx * sz * X2 * Z2);
    }
    case 7: {
        // The axial microstrain direction.
        const Profile_Direction& u = in.Settings->Axial_Strain_Vector;
        const float uu = u[3];
        const float hu = metric_dot(g, hv, components(u));
        return one_param(hu * hu / (Q * uu));
    }
    case 8: {
        const float m2 = h2 + h * k + k2;
        const float Sa = e1, Sc = e2, C = e3, s = f / Q2;
        if (d) {
            (*d)[0] = s * (2.0f * Sa * m2 * m2 + 2.0f * Sc * C * m2 * l2);
            (*d)[1] = s * (2.0f * Sc * l2 * l2 + 2.0f * Sa * C * m2 * l2);
            (*d)[2] = s * 2.0f * Sa * Sc * m2 * l2;
        }
        return s * (Sa * Sa * m2 * m2 + Sc * Sc * l2 * l2 + 2.0f * Sa * Sc * C * m2 * l2);
    }
    case 9: {
        const float N = h2 + k2 + l2, N2 = N * N;
        const std::array<float, 4> t{1.0f, l2 * l2 / N2, (h2 * k2 + k2 * l2) / N2, h2 * k2 / N2};
        float S = 0.0f;
        for (int i = 0; i < 4; ++i) {
            S += item(in, 18 + i) * t[i];
            if (d) (*d)[i] = t[i];
        }
        return S;
    }
    case 10: {
        const float Sa = item(in, 18), Sb = item(in, 19), Sc = item(in, 20), Cab = item(in, 21),
                    Cac = item(in, 22), Cbc = item(in, 23), s = f / Q2;
        const float H4 = h2 * h2, K4 = k2 * k2, L4 = l2 * l2, HK = h2 * k2, HL = h2 * l2, KL = k2 * l2;
        if (d) {
            (*d)[0] = s * (2.0f * Sa * H4 + 2.0f * Sb * Cab * HK + 2.0f * Sc * Cac * HL);
            (*d)[1] = s * (2.0f * Sb * K4 + 2.0f * Sa * Cab * HK + 2.0f * Sc * Cbc * KL);
            (*d)[2] = s * (2.0f * Sc * L4 + 2.0f * Sa * Cac * HL + 2.0f * Sb * Cbc * KL);
            (*d)[3] = s * 2.0f * Sa * Sb * HK;
            (*d)[4] = s * 2.0f * Sa * Sc * HL;
            (*d)[5] = s * 2.0f * Sb * Sc * KL;
        }
        return s * (Sa * Sa * H4 + Sb * Sb * K4 + Sc * Sc * L4 + 2.0f * Sa * Sb * Cab * HK +
                    2.0f * Sa * Sc * Cac * HL + 2.0f * Sb * Sc * Cbc * KL);
    }
    case 11: {
        const float Sa = item(in, 18), Sb = item(in, 19), Sc = item(in, 20), Sd = item(in, 21),
                    Cab = item(in, 22), Cac = item(in, 23), Cbc = item(in, 24), Ccd = item(in, 25), s = f / Q2;
        const float H4 = h2 * h2, K4 = k2 * k2, L4 = l2 * l2, HK = h2 * k2, HL = h2 * l2, KL = k2 * l2,
                    X = h * k * l2;
        if (d) {
            (*d)[0] = s * (2.0f * Sa * H4 + 2.0f * Sb * Cab * HK + 2.0f * Sc * Cac * HL);
            (*d)[1] = s * (2.0f * Sb * K4 + 2.0f * Sa * Cab * HK + 2.0f * Sc * Cbc * KL);
            (*d)[2] = s * (2.0f * Sc * L4 + 2.0f * Sa * Cac * HL + 2.0f * Sb * Cbc * KL + 2.0f * Sd * Ccd * X);
            (*d)[3] = s * (2.0f * Sd * HK + 2.0f * Sc * Ccd * X);
            (*d)[4] = s * 2.0f * Sa * Sb * HK;
            (*d)[5] = s * 2.0f * Sa * Sc * HL;
            (*d)[6] = s * 2.0f * Sb * Sc * KL;
            (*d)[7] = s * 2.0f * Sc * Sd * X;
        }
        return s * (Sa * Sa * H4 + Sb * Sb * K4 + Sc * Sc * L4 + Sd * Sd * HK + 2.0f * Sa * Sb * Cab * HK +
                    2.0f * Sa * Sc * Cac * HL + 2.0f * Sb * Sc * Cbc * KL + 2.0f * Sc * Sd * Ccd * X);
    }
    default: return 0.0f;
    }
}

int sign_of(int v) noexcept { return (v > 0) - (v < 0); }

// v - r divisible by n; a modulus of 0 divides nothing.
bool divisible(int v, int r, int n) noexcept { return n != 0 && (v - r) % n == 0; }

int nint(float x) noexcept { return static_cast<int>(std::lround(x)); }

float size_rules(const Microstructure_Input& in, const Vec3<float>& hv, const std::array<int, 3>& hi, float H,
                 Micro_Derivs* d) {
    // Condition i as the reader keeps it: the sign pattern (its three
    // integers) and n1..n5 of n1.h + n2.k + n3.l = n.n4 + n5, so n1..n3 are
    // the coefficients, n4 the modulus and n5 the residue (whole numbers
    // given as reals, taken to the nearest integer).
    const auto& s = *in.Settings;
    const int declared = std::min(std::abs(in.Size_Model), Max_Size_Conditions);
    int zero = 0;
    for (int i = 0; i < declared; ++i) {
        const auto& c = s.Selective_Size_Terms[i];
        if (c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f) ++zero;
    }
    const int tested = declared - zero;
    const std::array<int, 3> signs{sign_of(hi[0]), 2 * sign_of(hi[1]), 3 * sign_of(hi[2])};
    for (int i = 0; i < tested; ++i) {
        const auto& t = s.Selective_Size_Hkl[i];
        if (!(t == std::array<int, 3>{} || t == signs)) continue;
        const auto& c = s.Selective_Size_Terms[i];
        const int v = nint(c[0] * hv[0] + c[1] * hv[1] + c[2] * hv[2]);
        const int r = nint(c[4]), n = nint(c[3]);
        if ((r == n && v == 0) || divisible(v, r, n)) {
            if (d) (*d)[i] = H;
            return H * item(in, 51 + i);
        }
    }
    return 0.0f;
}

// The size rules of models 2..14 and -14 on the integer indices.
bool size_rule_selects(int model, const std::array<int, 3>& i, int satellite) noexcept {
    const int h = i[0], k = i[1], l = i[2];
    auto odd = [](int v) { return v % 2 != 0; };
    switch (model) {
    case 2: return h == 0 && k == 0 && l != 0;
    case 3: return h == 0 && k != 0 && l == 0;
    case 4: return h != 0 && k == 0 && l == 0;
    case 5: return h != 0 && k != 0 && l == 0;
    case 6: return h != 0 && k == 0 && l != 0;
    case 7: return h == 0 && k != 0 && l != 0;
    case 8: return satellite != 0;
    case 9: return odd(h) && odd(k);
    case 10: return !odd(h + l) && k == 0;
    case 11: return h != k;
    case 12: return odd(h);
    case 13: return !odd(h) && odd(k);
    case 14: return (odd(h) || odd(k)) && odd(l);
    case -14: {
        const int n_odd = odd(h) + odd(k) + odd(l);
        return n_odd != 0 && n_odd != 3;
    }
    default: return false;
    }
}

}  // namespace

int Laue_Harmonics(int laue, float x, float y, float z, std::array<float, 9>& Y) noexcept {
    auto P2 = [](float t) { return (3.0f * t * t - 1.0f) / 2.0f; };
    auto P4 = [](float t) { const float t2 = t * t; return (35.0f * t2 * t2 - 30.0f * t2 + 3.0f) / 8.0f; };
    auto P6 = [](float t) {
        const float t2 = t * t;
        return (231.0f * t2 * t2 * t2 - 315.0f * t2 * t2 + 105.0f * t2 - 5.0f) / 16.0f;
    };
    const float x2 = x * x, y2 = y * y, z2 = z * z;
    const float C2 = x2 - y2, S2 = 2.0f * x * y;
    const float C4 = C2 * C2 - S2 * S2, S4 = 2.0f * C2 * S2;
    const float C3 = x * (x2 - 3.0f * y2), S3 = y * (3.0f * x2 - y2);
    const float C6 = (x2 - y2) * (x2 * x2 - 14.0f * x2 * y2 + y2 * y2);
    const float S6 = 2.0f * x * y * (3.0f * (x2 * x2 + y2 * y2) - 10.0f * x2 * y2);
    const float A21 = 2.0f * x * z, B21 = 2.0f * y * z;
    const float A42 = 0.77778f * C2 * (7.0f * z2 - 1.0f), B42 = 0.77778f * S2 * (7.0f * z2 - 1.0f);
    const float A43 = 3.0792f * C3 * z, B43 = 3.0792f * S3 * z;
    const float B63 = 1.41685f * S3 * (11.0f * z2 - 3.0f) * z;
    const float A64 = 0.81675f * C4 * (11.0f * z2 - 1.0f), B64 = 0.81675f * S4 * (11.0f * z2 - 1.0f);
    switch (laue) {
    case 1: Y = {1.0f, P2(z), A21, B21, C2, S2}; return 6;
    case 2: {
        const float C2b = z2 - x2, S2b = 2.0f * x * z;
        const float C4b = C2b * C2b - S2b * S2b, S4b = 2.0f * C2b * S2b;
        Y = {1.0f, P2(y), C2b, S2b, P4(y), 0.77778f * C2b * (7.0f * y2 - 1.0f),
             0.77778f * S2b * (7.0f * y2 - 1.0f), C4b, S4b};
        return 9;
    }
    case -2: Y = {1.0f, P2(z), C2, S2, P4(z), A42, B42, C4, S4}; return 9;
    case 3: Y = {1.0f, P2(z), C2, P4(z), A42, C4}; return 6;
    case 4: Y = {1.0f, P2(z), P4(z), C4, S4, P6(z), A64, B64}; return 8;
    case 5: Y = {1.0f, P2(z), P4(z), C4, P6(z), A64}; return 6;
    case 6:
    case 8: Y = {1.0f, P2(z), P4(z), A43, B43}; return 5;
    // In the frame x // a* the mirrors of -3m1 (and of -3m in hexagonal axes)
    // keep the cos(3 phi) terms and those of -31m the sin(3 phi) terms.
    case 7:
    case 9: {
        const float A63 = 1.41685f * C3 * (11.0f * z2 - 3.0f) * z;
        Y = {1.0f, P2(z), P4(z), A43, P6(z), A63, C6};
        return 7;
    }
    case 10: Y = {1.0f, P2(z), P4(z), B43, P6(z), B63, C6}; return 7;
    case 11: Y = {1.0f, P2(z), P4(z), P6(z), C6, S6}; return 6;
    case 12: Y = {1.0f, P2(z), P4(z), P6(z), C6}; return 5;
    case 13:
    case 14: {
        const float q4 = x2 * x2 + y2 * y2 + z2 * z2;
        const float q6 = x2 * x2 * x2 + y2 * y2 * y2 + z2 * z2 * z2;
        const float q8 = x2 * x2 * x2 * x2 + y2 * y2 * y2 * y2 + z2 * z2 * z2 * z2;
        const float K41 = 2.5f * q4 - 1.5f;
        const float K61 = 21.65625f * q6 + 8.4375f - 29.53125f * q4;
        const float K62 = 10.392304f * ((x2 * x2 - z2 * z2) * y2 + (z2 * z2 - y2 * y2) * x2 +
                                        (y2 * y2 - x2 * x2) * z2);
        const float K81 = (97.5f * q8 - 17.5f - 182.0f * q6 + 105.0f * q4) / 3.0f;
        if (laue == 13) {
            Y = {1.0f, K41, K61, K62, K81};
            return 5;
        }
        Y = {1.0f, K41, K61, K81};
        return 4;
    }
    default: return 0;
    }
}

Microstructure_Input Microstructure_Input_Of(const Engine_Job& job, int pattern, int phase, int wavelength) {
    const auto& st = job.state;
    const auto& pc = st.r.pattern[pattern];
    const auto& ph = st.r.phase[phase];
    Microstructure_Input in;
    in.Uni = pc.Uni;
    in.Lambda = wavelength == 2 ? pc.Lambda2 : pc.Lambda1;
    in.Dtt1 = pc.Dtt1_Total;
    in.Glb2 = st.r.pattern_params[pattern].Glb_Value[1];
    in.MaxREFLX = job.dims.MaxREFLX;
    in.Str = ph.Str;
    in.Strain_Model = ph.Strain_Model;
    in.Size_Model = ph.Size_Model;
    in.ModS = ph.ModS;
    in.Laue = ph.Laue;
    in.Cell = &st.kept.structure[phase].Cell;
    in.Par = st.r.phase_params[pattern].get().Par_Value[phase].data();
    in.Settings = &st.r.profile[phase];
    return in;
}

float STRAIN(const Microstructure_Input& in, const Micro_Reflection& r, const Vec3<float>& hv, float Q,
             const Mat3<float>& g, Micro_Derivs* d) {
    if (r.Number > in.MaxREFLX) Stop_Warning_Box("  Too many reflections passed to STRAIN!", 1);
    clear(d);
    if (!(Q > 0.0f)) return 0.0f;
    const float f = strain_scale(in);
    float S = 0.0f;
    if (in.Str == 1 && valid_laue(in.Strain_Model)) {
        std::array<float, 15> m{};
        const int n = quartic_monomials(in.Strain_Model, hv[0], hv[1], hv[2], m);
        const float fq = f / (Q * Q);
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) {
            sum += item(in, 18 + i) * m[i];
            if (d) (*d)[i] = fq * m[i];
        }
        S = f * sum / (Q * Q);
    } else if (in.Str == 4) {
        std::array<float, 9> Y{};
        const Vec3<float> u = cosines(in, hv, Q);
        const int n = valid_laue(in.Strain_Model) ? Laue_Harmonics(in.Strain_Model, u[0], u[1], u[2], Y) : 0;
        float T = 0.0f;
        for (int i = 0; i < n; ++i) T += item(in, 18 + i) * Y[i];
        if (d)
            for (int i = 0; i < n; ++i) (*d)[i] = 2.0f * f * T * Y[i];
        S = f * T * T;
    } else if (in.Str == 0) {
        S = numbered_strain(in, hv, Q, g, f, d);
    } else {
        S = cell_distribution_strain(in, hv, Q, f, d);
    }
    return finite_or_zero(S, d);
}

float Size_Broadening(const Microstructure_Input& in, const Micro_Reflection& r, const Vec3<float>& hv, float Q,
                      const Mat3<float>& g, Micro_Derivs* d) {
    clear(d);
    if (!(Q > 0.0f)) return 0.0f;
    const float H = size_scale(in);
    const std::array<int, 3> hi{nint(hv[0]), nint(hv[1]), nint(hv[2])};
    const float h = hv[0], k = hv[1], l = hv[2];
    const int model = in.Size_Model;
    float L = 0.0f;
    if (in.Str == 2 || in.Str == 3 || model == 30) {
        const std::array<float, 6> t{h * h, k * k, l * l, 2.0f * k * l, 2.0f * h * l, 2.0f * h * k};
        float sum = 0.0f;
        for (int i = 0; i < 6; ++i) {
            sum += item(in, 51 + i) * t[i];
            if (d) (*d)[i] = H * t[i] / Q;
        }
        L = H / Q * sum;
    } else if (model == 0) {
        L = 0.0f;
    } else if (model == 1 || model == -1) {
        const float c2 = cos2_to_direction(in.Settings->Platelet_Vector, hv, Q, g);
        const float w = model == 1 ? std::sqrt(c2) : std::sqrt(std::fmax(1.0f - c2, 0.0f));
        if (d) (*d)[0] = H * w;
        L = H * item(in, 51) * w;
    } else if ((model >= 2 && model <= 14) || model == -14) {
        if (size_rule_selects(model, hi, r.Satellite)) {
            if (d) (*d)[0] = H;
            L = H * item(in, 51);
        }
    } else if (model >= 15 && model <= 22) {
        constexpr int list_of[8] = {2, 7, 13, 3, 11, 6, 4, 1};  // models 15..22
        Vec3<float> u;
        const float rq = std::sqrt(Q);
        if (model == 19 || model == 20)
            u = {std::sqrt(g(0, 0)) * (h + k / 2.0f) / rq, std::sqrt(g(1, 1)) * 0.8660254f * k / rq,
                 std::sqrt(g(2, 2)) * l / rq};
        else if (model == 21)
            u = {std::sqrt(g(0, 0)) * h / rq, std::sqrt(g(1, 1)) * k / rq, std::sqrt(g(2, 2)) * l / rq};
        else
            u = cosines(in, hv, Q);
        std::array<float, 9> Y{};
        const int n = Laue_Harmonics(list_of[model - 15], u[0], u[1], u[2], Y);
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) {
            sum += item(in, 51 + i) * Y[i];
            if (d) (*d)[i] = H * Y[i];
        }
        L = H * sum;
    } else if (model >= -9 && model <= -2) {
        L = size_rules(in, hv, hi, H, d);
    } else {
        // -10..-13 and every model outside the list: isotropic.
        if (d) (*d)[0] = H;
        L = H * item(in, 51);
    }
    return finite_or_zero(L, d);
}

float Reflection_Peak_Shift(const Microstructure_Input& in, const Micro_Reflection& r, const Vec3<float>& hv,
                            float a, float b, const Mat3<float>& g, Micro_Derivs* d) {
    clear(d);
    const int mods = in.ModS;
    if (mods == 0) return 0.0f;
    float R = 0.0f;
    switch (in.Uni) {
    case 0: R = 0.02f * a / b; break;
    case 1: R = -0.01f * a * in.Dtt1 / b; break;
    case 2: R = 0.005f * in.Glb2 / a; break;
    default: R = 0.0f;
    }
    const float h = hv[0], k = hv[1], l = hv[2];
    const float Q = metric_dot(g, hv, hv);
    float P = 0.0f;
    if (mods == 1 || mods == -1) {
        const float c2 = Q > 0.0f ? cos2_to_direction(in.Settings->Shift_Axis_Vector, hv, Q, g) : 0.0f;
        const float w = mods == 1 ? std::sqrt(c2) : std::sqrt(std::fmax(1.0f - c2, 0.0f));
        if (d) (*d)[0] = w;
        P = item(in, 38) * w;
    } else if (mods == 2) {
        const float s2 = in.Lambda * in.Lambda * Q / 4.0f;
        // No shift where the reflection has no Bragg angle (sin^2 >= 1).
        const float t = s2 < 1.0f ? std::sqrt(s2 / (1.0f - s2)) : 0.0f;
        if (d) (*d)[0] = t * r.Fhasen;
        P = item(in, 38) * t * r.Fhasen;
    } else if ((mods >= 101 && mods <= 114) || mods == -102) {
        const int laue = mods == -102 ? -2 : mods - 100;
        std::array<float, 6> m2{};
        std::array<float, 15> m4{};
        const int n2 = quadratic_monomials(laue, h, k, l, m2);
        const int n4 = quartic_monomials(laue, h, k, l, m4);
        float sum = 0.0f;
        for (int i = 0; i < n2; ++i) {
            sum += item(in, 64 + i) * m2[i];
            if (d) (*d)[i] = R * m2[i];
        }
        for (int i = 0; i < n4; ++i) {
            sum += item(in, 70 + i) * m4[i];
            if (d) (*d)[6 + i] = R * m4[i];
        }
        P = R * sum;
    } else if (mods >= -10 && mods <= -2) {
        // Condition i as the reader keeps it: n1..n5 of
        // n1.h + n2.k + n3.l = n4.n + n5, n4 the modulus and n5 the residue.
        const auto& s = *in.Settings;
        const int declared = std::min(-mods, Max_Shift_Conditions);
        int zero = 0;
        for (int i = 0; i < declared; ++i) {
            const auto& c = s.Shift_Conditions[i];
            if (c[0] == 0 && c[1] == 0 && c[2] == 0) ++zero;
        }
        const int tested = declared - zero;
        for (int i = 0; i < tested; ++i) {
            const auto& c = s.Shift_Conditions[i];
            const int v = nint(static_cast<float>(c[0]) * h + static_cast<float>(c[1]) * k +
                               static_cast<float>(c[2]) * l);
            const int rr = c[4], n = c[3];
            bool selected = false;
            if (v == 0) {
                if (rr != n) break;  // a zero form ends the search
                selected = true;
            } else {
                selected = divisible(v, rr, n);
            }
            if (selected) {
                if (d) (*d)[i] = R;
                P = R * item(in, 64 + i);  // rule i + 1 owns item 63 + (i + 1)
                break;
            }
        }
    }
    return finite_or_zero(P, d);
}

float Layer_Width_Term(int axis, const crystal::Crystal_Cell& cell, const core::Vec3<float>& hkl, float Q) {
    if (axis < 1 || axis > 3 || !(Q > 0.0f)) return 0.0f;
    const int a = axis - 1;
    if (std::lround(hkl[(a + 1) % 3]) == 0 && std::lround(hkl[(a + 2) % 3]) == 0) return 0.0f;
    const float rc = cell.Recip_Lengths[static_cast<std::size_t>(a)];
    return hkl[a] * rc * rc / std::sqrt(Q);
}

}  // namespace kestrel::engine
