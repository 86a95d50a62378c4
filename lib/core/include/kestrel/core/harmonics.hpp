// SPDX-License-Identifier: GPL-3.0-or-later
// The harmonics module: associated Legendre functions, real spherical and cubic
// harmonics, density-normalised harmonics, the Slater-Bessel radial integral,
// spherical Bessel functions and the cubic harmonics each cubic point group
// allows, with the module's error pair. Depends on error_state and views; the
// point-group report is written through units and format.
//
// Real spherical harmonic y(l, m, p), 0 <= m <= l: p > 0 the cosine form
// N P_l^m(cos theta) cos(m phi), p <= 0 the sine form N P_l^m(cos theta)
// sin(m phi), orthonormal on the unit sphere; P_l^m carries the (-1)^m phase.
// Directions are polar angles in degrees (theta from z, phi from x) or
// 3-vectors. No routine allocates; out-of-range degrees and orders give 0.
#pragma once

#include "kestrel/core/error_state.hpp"
#include "kestrel/core/views.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::core {

// ---------------------------------------------------------------------------
// Module state

struct Harmonics_State {
    Module_Error_State error;
};

// The one instance of the program.
Harmonics_State& harmonics_state() noexcept;

inline bool Harmonics_Error_Flag() noexcept { return harmonics_state().error.flag; }
inline const std::string& Harmonics_Error_Message() noexcept {
    return harmonics_state().error.message;
}
inline void Clear_Harmonics_Error() noexcept { harmonics_state().error.clear(); }

// ---------------------------------------------------------------------------
// Spherical harmonics

// P_l^m(x) by the upward recurrence in single precision; 0 when m < 0, m > l
// or x is outside [-1, 1] (NaN included).
float Legendre_Plm(int l, int m, float x) noexcept;

// y(l, m, p) at polar angles in degrees. The sine form with m = 0 is 0.
float Spherical_Harmonic_Angles(int l, int m, int p, float theta, float phi) noexcept;

// y(l, m, p) of the direction of u. u is normalised unless |u|^2 is within
// 2e-5 of 1; a vector with |u|^2 <= 1e-5 gives 0. y(0, 0, p) is
// 0.28209478 = 1/sqrt(4 pi) for every p and every u.
float Spherical_Harmonic_Vector(int l, int m, int p, const std::array<float, 3>& u) noexcept;

// ---------------------------------------------------------------------------
// Cubic harmonics K(l, j): fixed combinations of y(l, m, p) adapted to the
// cubic point groups, for l = 0, 3, 4, 6..10, 12, 14, 16, 18, 20. Where a
// degree has two functions j = 1 selects the first and any other j the second;
// where it has one, j is ignored. Other degrees give 0.

struct Cubic_Harmonic_Term {
    int m;    // order
    int p;    // form: +1 cosine, -1 sine
    float c;  // coefficient
};

struct Cubic_Harmonic_Row {
    int l;
    int j;        // 1 or 2; 0 where the degree has one function
    int n_terms;  // terms used of the six
    Cubic_Harmonic_Term terms[6];
};

inline constexpr int cubic_harmonic_row_count = 20;
extern const Cubic_Harmonic_Row cubic_harmonic_rows[cubic_harmonic_row_count];

// The row of K(l, j), or nullptr when none exists.
const Cubic_Harmonic_Row* find_cubic_harmonic(int l, int j) noexcept;

// K(l, j) of the direction of u (y by Spherical_Harmonic_Vector), l up to 20.
float Cubic_Harmonic_Unit_Vec(int l, int j, const std::array<float, 3>& u) noexcept;

// K(l, j) at polar angles in degrees, l up to 10 (0 above).
float Cubic_Harmonic_Angles(int l, int j, float theta, float phi) noexcept;

// ---------------------------------------------------------------------------
// Density-normalised harmonics

// D(l, m, p) = (2 - delta(l, 0)) / (integral of |y(l, m, p)| over the sphere),
// indexed [form: 0 cosine (p > 0), 1 sine (p <= 0)][m][l], l, m = 0..10;
// 0 for m > l and for the sine form with m = 0.
extern const double density_normalisation_table[2][11][11];

// D(l, m, p) y(l, m, p) of the direction of u: every function with l > 0
// integrates in absolute value to 2, the l = 0 one to 1. 0 when l > 10,
// m > 10, m > l (or l, m < 0).
float Spherical_Harmonic_Density(int l, int m, int p, const std::array<float, 3>& u) noexcept;

// ---------------------------------------------------------------------------
// Radial integrals and spherical Bessel functions

// The integral of r^(n+2) exp(-zeta r) j_l(s r) over r from 0 to infinity, by
// the closed forms for l = n + 1, n and upward recurrence in n (evaluated in
// double, rounded to single). 0 when n < -1, l < 0 or l > n + 1. Where the
// integral diverges (zeta <= 0) the result is whatever the recurrence gives,
// possibly infinite or NaN.
float Slater_Bessel_Integral(int n, int l, float zeta, float s) noexcept;
// The same integral with double arguments and result (no rounding to single).
double Slater_Bessel_Integral_D(int n, int l, double zeta, double s) noexcept;

// Spherical Bessel functions j_k(x) and derivatives j_k'(x) for k = 0..nm into
// sj[k], dj[k], by backward recurrence from a start order. nm is n unless the
// functions above order nm have fallen below about 1e-200, in which case only
// orders 0..nm are stored. sj and dj hold orders 0..n (n + 1 elements); when
// either is shorter, the orders that fit are computed and stored, nm is cut
// to them and the module's error is set to "Dimension of SJ or DJ exceeded in
// Spherical_Bessel_J" (the pair is not cleared on entry). n < 0 stores nothing
// (nm = n). NaN or infinite x gives NaN.
void Spherical_Bessel_J(int n, double x, int& nm, VecView<double> sj, VecView<double> dj);

// 0.5 log10(6.28 n) - n log10(1.36 x / n): the decimal exponent of the fall of
// j_n(x) below its envelope.
double Bessel_Start_Envelope(int n, double x) noexcept;

// The order at which the magnitude of j_n(x) has fallen to about 10^(-mp).
// Orders stay within about +-2^30 (2^30 + 15) for huge or non-finite x.
int Bessel_Start_Order_Magnitude(double x, int mp) noexcept;

// The start order that gives every order up to n about mp significant digits
// (10 orders of margin included).
int Bessel_Start_Order_Precision(double x, int n, int mp) noexcept;

// ---------------------------------------------------------------------------
// Cubic point groups

// The (l, j) pairs of the cubic harmonics allowed by a cubic point group
// ("23", "m3", "432", "-43m" or "m3m", blank-padded equality): lj(0, k) = l,
// lj(1, k) = j for k = 0..count-1 (columns 0-based). With a unit >= 1 two
// report lines and the list of pairs are written to it. Clears the error pair
// on entry; another group sets " Wrong cubic point group passed to
// subroutine: pikout_lj_cubic " and leaves lj and count unchanged. When lj has
// fewer than 2 rows or fewer columns than pairs, the pairs that fit are stored,
// count is their number and the error is " Dimension of LJ exceeded in
// pikout_lj_cubic ".
void pikout_lj_cubic(std::string_view group, MatView<int> lj, int& count,
                     std::optional<int> unit = std::nullopt);

}  // namespace kestrel::core
