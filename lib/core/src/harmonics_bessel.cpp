// SPDX-License-Identifier: GPL-3.0-or-later
// The Slater-Bessel radial integral and spherical Bessel functions by backward
// recurrence with their start orders.
#include "kestrel/core/harmonics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrel::core {

namespace {

// Orders are kept within +-2^30 so that the few additions made to them never
// overflow, whatever the argument.
constexpr int order_limit = 1 << 30;

// Truncation to an order, as an integer assignment does, with NaN mapped to
// fallback and the range clamped.
int to_order(double v, int fallback) noexcept {
    if (std::isnan(v)) return fallback;
    if (v >= order_limit) return order_limit;
    if (v <= -order_limit) return -order_limit;
    return static_cast<int>(v);
}

// Beyond this argument, with every wanted order below it, upward recurrence
// (stable there) replaces the backward one, whose start order grows like the
// argument and would make the call take time without bound.
constexpr double upward_argument = 1.0e6;

// Secant search for the order k at which E(k, a) reaches target, from k0.
int secant_order(double a, int k0, double target) noexcept {
    int k1 = k0 + 5;
    double f0 = Bessel_Start_Envelope(k0, a) - target;
    double f1 = Bessel_Start_Envelope(k1, a) - target;
    int k2 = k1;
    for (int step = 0; step < 20; ++step) {
        const double q = f1 == 0.0 ? 0.0 : 1.0 - f0 / f1;
        if (q == 0.0 || std::isnan(q)) break;  // on the target, or no slope
        k2 = to_order(k1 - (k1 - k0) / q, k1);
        if (k2 == k1) break;
        k0 = k1;
        f0 = f1;
        k1 = k2;
        f1 = Bessel_Start_Envelope(k2, a) - target;
    }
    return k2;
}

}  // namespace

double Slater_Bessel_Integral_D(int n, int l, double zeta, double s) noexcept {
    if (n < -1 || l < 0 || l > static_cast<long long>(n) + 1) return 0.0;
    const double z = zeta;
    const double sd = s;
    const double f = z * z + sd * sd;
    // l! (2s/f)^l as one product, so that neither factor overflows alone.
    const double q = 2.0 * sd / f;
    double lead = 1.0;
    for (long long k = 1; k <= l; ++k) {
        lead *= static_cast<double>(k) * q;
        if (lead == 0.0 || !std::isfinite(lead)) break;
    }
    double t1 = lead / f;  // T_(l+1)
    if (l == static_cast<long long>(n) + 1) return t1;
    double t2 = 2.0 * (l + 1.0) * lead * z / (f * f);  // T_(l+2)
    if (l == n) return t2;
    const double dl = l;
    for (long long big_n = static_cast<long long>(l) + 2; big_n < static_cast<long long>(n) + 2;
         ++big_n) {
        const double dn = static_cast<double>(big_n);
        const double t3 = (2.0 * z * dn * t2 - (dn + dl) * (dn - dl - 1.0) * t1) / f;
        t1 = t2;
        t2 = t3;
        // Once both values vanish, or one is no longer finite, so is the result.
        if ((t1 == 0.0 && t2 == 0.0) || !std::isfinite(t2)) break;
    }
    return t2;
}

float Slater_Bessel_Integral(int n, int l, float zeta, float s) noexcept {
    return static_cast<float>(Slater_Bessel_Integral_D(n, l, zeta, s));
}

double Bessel_Start_Envelope(int n, double x) noexcept {
    if (n == 0) return -std::numeric_limits<double>::infinity();  // the limit n -> 0
    const double dn = n;
    return 0.5 * std::log10(6.28 * dn) - dn * std::log10(1.36 * x / dn);
}

int Bessel_Start_Order_Magnitude(double x, int mp) noexcept {
    const double a = std::fabs(x);
    const int k0 = to_order(1.1 * a, 0) + 1;
    return secant_order(a, k0, static_cast<double>(mp));
}

int Bessel_Start_Order_Precision(double x, int n, int mp) noexcept {
    const double a = std::fabs(x);
    const double half = 0.5 * mp;
    const int nn = std::clamp(n, -order_limit, order_limit);
    const double en = Bessel_Start_Envelope(nn, a);
    double target;
    int k0;
    if (en <= half) {
        target = mp;
        k0 = to_order(1.1 * a, 0) + 1;
    } else {
        target = half + en;
        k0 = nn;
    }
    return secant_order(a, k0, target) + 10;
}

void Spherical_Bessel_J(int n, double x, int& nm, VecView<double> sj, VecView<double> dj) {
    nm = n;
    if (n < 0) return;
    const std::ptrdiff_t room = std::min(sj.size(), dj.size()) - 1;
    int top = n;  // highest order wanted that fits the arrays
    if (room < n) {
        harmonics_state().error.set("Dimension of SJ or DJ exceeded in Spherical_Bessel_J");
        top = static_cast<int>(room);
        nm = top;
        if (top < 0) return;
    }
    if (!std::isfinite(x)) {
        for (int k = 0; k <= top; ++k) sj[k] = dj[k] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    if (std::fabs(x) <= 1.0e-30) {
        for (int k = 0; k <= top; ++k) sj[k] = dj[k] = 0.0;
        sj[0] = 1.0;
        if (top >= 1) dj[1] = 1.0 / 3.0;
        return;
    }
    const double s0 = std::sin(x) / x;
    // j_1 = (j_0 - cos x)/x loses about log10(1/x^2) digits to cancellation;
    // below 0.05 its series is exact to rounding.
    double s1;
    if (std::fabs(x) < 0.05) {
        const double x2 = x * x;
        s1 = x / 3.0 * (1.0 - x2 / 10.0 * (1.0 - x2 / 28.0 * (1.0 - x2 / 54.0)));
    } else {
        s1 = (s0 - std::cos(x)) / x;
    }
    sj[0] = s0;
    if (top >= 1) sj[1] = s1;
    if (top >= 2) {
        if (std::fabs(x) > upward_argument && top < std::fabs(x)) {
            for (int k = 2; k <= top; ++k) sj[k] = (2.0 * k - 1.0) / x * sj[k - 1] - sj[k - 2];
        } else {
            const int m = Bessel_Start_Order_Magnitude(x, 200);
            int start;
            if (m < top) {
                nm = m;
                start = m;
            } else {
                start = Bessel_Start_Order_Precision(x, top, 15);
            }
            if (nm < 1) nm = 1;  // orders 0 and 1 are known already
            if (start < nm) start = nm;
            double f2 = 0.0, f1 = 1.0e-100, f = 0.0, at0 = 0.0, at1 = 0.0;
            for (int k = start; k >= 0; --k) {
                f = (2.0 * k + 3.0) * f1 / x - f2;
                if (k <= nm) sj[k] = f;
                if (k == 1) at1 = f;
                if (k == 0) at0 = f;
                f2 = f1;
                f1 = f;
            }
            const double cs = std::fabs(s0) > std::fabs(s1) ? s0 / at0 : s1 / at1;
            for (int k = 0; k <= nm; ++k) sj[k] *= cs;
        }
    }
    // j_0' = -j_1: the same as (cos x - j_0)/x without its cancellation at small x.
    dj[0] = nm >= 1 ? -sj[1] : -s1;
    for (int k = 1; k <= nm; ++k) dj[k] = sj[k - 1] - (k + 1.0) * sj[k] / x;
}

}  // namespace kestrel::core
