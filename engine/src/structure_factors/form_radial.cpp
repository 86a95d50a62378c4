// SPDX-License-Identifier: GPL-3.0-or-later
// Radial integrals <j_L>(Q) of the hydrogen-like and Slater densities, with
// their derivatives by the charge or exponent. Factorials are formed in
// double: (n + l)! passes the 32-bit range at n + l = 13.
#include <algorithm>
#include <cmath>

#include "kestrel/core/harmonics.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"

namespace kestrel::engine {

namespace {

constexpr double Bohr_Radius = 0.52917725;

// Gives 1 for 0 and 1; a negative argument is taken by its magnitude.
double factorial(int n) {
    double f = 1.0;
    for (int k = 2; k <= std::abs(n); ++k) f *= k;
    return f;
}

}  // namespace

// Expands the squared Laguerre polynomial of the radial function into powers of r and sums one
// Slater-type integral per power. J[i] receives the order L = 2i and dJ[i] its derivative by Zeff.
// Both are cleared first, so a refused call leaves zeros.
void Hydrogen_Radial_Function(int n, int l, int Lmax, double Zeff, double Q, std::span<double> J,
                              std::span<double> dJ) {
    const double w = 2.0 * Zeff / n / Bohr_Radius;
    std::fill(J.begin(), J.end(), 0.0);
    std::fill(dJ.begin(), dJ.end(), 0.0);
    if (l >= n) {
        Stop_Warning_Box(" Invalid n in hydrogen-like radial function", 1);
        return;
    }
    // Written as a negated test so that a NaN is refused too.
    if (!(w > 0.0)) {
        Stop_Warning_Box("Zeff smaller or equal zero in hydrogen-like radial function", 1);
        return;
    }
    // The degree of the Laguerre polynomial; its square has the powers 0 to 2k. For n = 3, l = 0,
    // k = 2 and K runs from 0 to 4.
    const int k = n - l - 1;
    const int orders = std::min<int>(Lmax / 2 + 1, static_cast<int>(std::min(J.size(), dJ.size())));
    for (int K = 0; K <= 2 * k; ++K) {
        // The products of the Laguerre coefficients of powers j and K - j
        // without their common numerator (n + l)!.
        double c = 0.0;
        // The bounds keep both j and K - j within 0 to k: for k = 2 and K = 3, j is 1 or 2.
        for (int j = std::max(0, K - k); j <= std::min(K, k); ++j)
            c += 1.0 / (factorial(K - j) * factorial(j) * factorial(K - j + 2 * l + 1) * factorial(j + 2 * l + 1) *
                        factorial(k - K + j) * factorial(k - j));
        // The signs of the two coefficients multiply to (-1)^K, the same for every j.
        if (K % 2 == 1) c = -c;
        const int M = K + 2 * l;
        for (int i = 0; i < orders; ++i) {
            const int L = 2 * i;
            const double s0 = core::Slater_Bessel_Integral_D(M, L, w, Q);
            const double s1 = core::Slater_Bessel_Integral_D(M + 1, L, w, Q);
            J[static_cast<std::size_t>(i)] += c * std::pow(w, M + 3) * s0;
            // Product rule in w: differentiating exp(-w r) brings down -r, hence the integral of
            // the next power, s1, with a minus sign.
            dJ[static_cast<std::size_t>(i)] += c * ((M + 3) * std::pow(w, M + 2) * s0 - std::pow(w, M + 3) * s1);
        }
    }
    // Normalises <j_0> to 1 at Q = 0. For n = 1, l = 0 the sum there is w^3 * 2 / w^3 = 2, and F =
    // 1/2.
    const double F = factorial(n + l) * factorial(n - l - 1) / (2.0 * n);
    for (int i = 0; i < orders; ++i) {
        J[static_cast<std::size_t>(i)] *= F;
        // The sum holds the derivative by w; dw/dZeff = 2 / (n Bohr_Radius) turns it into one by
        // Zeff.
        dJ[static_cast<std::size_t>(i)] *= 2.0 * F / (n * Bohr_Radius);
    }
}

// The density is r^(2n) exp(-2 zeta r), a single power, so one integral per even order is enough.
// An exponent that is not positive leaves zeros without a message.
void Slater_Radial_Integrals(int n, int Lmax, double zeta, double Q, std::span<double> J, std::span<double> dJ) {
    std::fill(J.begin(), J.end(), 0.0);
    std::fill(dJ.begin(), dJ.end(), 0.0);
    if (Lmax / 2 < 0 || !(zeta > 0.0)) return;
    // The inverse of the integral of r^(2n+2) exp(-2 zeta r): for n = 2 it is (2 zeta)^7 / 6!.
    const double N = std::pow(2.0 * zeta, 2 * n + 3) / factorial(2 * n + 2);
    const int orders = std::min<int>(Lmax / 2 + 1, static_cast<int>(std::min(J.size(), dJ.size())));
    for (int i = 0; i < orders; ++i) {
        const int L = 2 * i;
        const double j = N * core::Slater_Bessel_Integral_D(2 * n, L, 2.0 * zeta, Q);
        J[static_cast<std::size_t>(i)] = j;
        // N grows as zeta^(2n+3), which gives the first term; the exponential gives the second,
        // with one more power of r.
        dJ[static_cast<std::size_t>(i)] =
            j * (2 * n + 3) / zeta - 2.0 * N * core::Slater_Bessel_Integral_D(2 * n + 1, L, 2.0 * zeta, Q);
    }
}

}  // namespace kestrel::engine
