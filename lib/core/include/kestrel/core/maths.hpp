// SPDX-License-Identifier: GPL-3.0-or-later
// The maths module: its state (tolerance, error pair, prime table), tolerance
// and exact comparison tests, degree trigonometry, special and integer
// functions, sorting, swaps and traces. Depends on error_state and views only.
//
// Positions are 0-based throughout: Max_Index_*/Min_Index_* and Bisect_Locate_*
// return 0-based positions, SORT/SORT_Int write a 0-based permutation, and
// Counting_Sort_Index takes and writes 0-based entries. Counts stay counts.
#pragma once

#include "kestrel/core/error_state.hpp"
#include "kestrel/core/views.hpp"

#include <array>
#include <cmath>
#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::core {

// ---------------------------------------------------------------------------
// Module state

struct Math_State {
    // Tolerance of the zero, equality, co-linearity and integrality tests,
    // read at call time. 1e-5 as a single (9.99999975e-06).
    float Math_Epsilon = 1.0e-5f;
    // Shared by the module's fallible routines (index sorts, eigen-solvers,
    // singular value decomposition, linear-dependence tests).
    Module_Error_State error;
};

// The one instance of the program.
Math_State& maths_state() noexcept;

inline float Math_Epsilon() noexcept { return maths_state().Math_Epsilon; }
inline void Set_Math_Epsilon(float eps) noexcept { maths_state().Math_Epsilon = eps; }
inline void Reset_Math_Epsilon() noexcept { maths_state().Math_Epsilon = 1.0e-5f; }

inline bool Math_Error_Flag() noexcept { return maths_state().error.flag; }
inline const std::string& Math_Error_Message() noexcept { return maths_state().error.message; }
// Sets the flag and the message (cut at 150 characters).
inline void Set_Math_Error(std::string_view message) { maths_state().error.set(message); }
inline void Clear_Math_Error() noexcept { maths_state().error.clear(); }

// Degree conversions of the whole library, as doubles: pi/180 and 180/pi.
inline constexpr double Deg_To_Rad = 0.017453292519943295;
inline constexpr double Rad_To_Deg = 57.29577951308232;

// The first 1000 primes, 2, 3, 5, ..., 7919 (First_Primes[0] == 2).
extern const std::array<int, 1000> First_Primes;

// ---------------------------------------------------------------------------
// Tests under Math_Epsilon. A deviation equal to the tolerance passes, and so
// does a NaN deviation.

//
// Where a test takes a count n, it works on the leading n components (the
// leading n x n block) and is true for n <= 0; a count beyond an operand's
// extent gives false (those components cannot be compared).

bool Is_Zero(float x) noexcept;
// The modulus is formed in double from the two parts.
bool Is_Zero_Cmplx(std::complex<float> z) noexcept;
bool Vectors_Match_Eps(VecView<const float> a, VecView<const float> b, int n) noexcept;
bool Equal_Matrix_Real(MatView<const float> a, MatView<const float> b, int n) noexcept;

// Co-linearity: a == r*b for one ratio r (anti-parallel counts as parallel),
// found from the first component of each that counts as non-zero; false when
// those first positions differ. Two vectors with no non-zero component (both
// null within eps) are parallel.
bool Parallel_Vectors_Int(VecView<const int> a, VecView<const int> b, int n) noexcept;
bool Parallel_Vectors_Real(VecView<const float> a, VecView<const float> b, int n) noexcept;
bool Parallel_Vectors_Cmplx(VecView<const std::complex<float>> a,
                            VecView<const std::complex<float>> b, int n) noexcept;

// abs(NINT(x) - x) <= eps, NINT rounding halves away from zero. A finite x of
// magnitude >= 2^23 is integral by construction (true); a NaN passes (true);
// an infinity is not integral (false). The All_ forms are true when empty.
bool Is_Integral_Value(float x) noexcept;
bool All_Integral_Vector(VecView<const float> v) noexcept;
bool All_Integral_Matrix(MatView<const float> m) noexcept;

// Is_Integral_Value and All_Integral_Vector with the tolerance given, for hot
// loops that read Math_Epsilon once: the same results, inline. Below 2^22 the
// nearest integer comes from adding and removing 1.5 * 2^23 (ties go to even,
// where the deviation is 0.5 either way, and x - r is exact in both forms).
// integral_within_near is the fast form alone, for loops that know
// |x| < 2^22 or x NaN (it vectorises).
inline bool integral_within_near(float x, float eps) noexcept {
    constexpr float shifter = 12582912.0f;  // 1.5 * 2^23
    const float r = (x + shifter) - shifter;
    return !(std::fabs(x - r) > eps);
}
inline bool integral_within(float x, float eps) noexcept {
    constexpr float exact_below = 4194304.0f;  // 2^22
    if (std::fabs(x) < exact_below) return integral_within_near(x, eps);
    if (std::isinf(x)) return false;
    return !(std::fabs(std::round(x) - x) > eps);  // NaN passes
}
inline bool all_integral_within(const float* v, std::size_t n, float eps) noexcept {
    for (std::size_t i = 0; i < n; ++i)
        if (!integral_within(v[i], eps)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Exact tests (same count rules as above).

bool Equal_Vector_Int(VecView<const int> a, VecView<const int> b, int n) noexcept;
bool Equal_Matrix_Int(MatView<const int> a, MatView<const int> b, int n) noexcept;
// limits(0, i) <= v(i) <= limits(1, i) for i < n; limits is 2 x n. A NaN
// component fails.
bool Within_Limits_I(int n, MatView<const int> limits, VecView<const int> v) noexcept;
bool Within_Limits_R(int n, MatView<const float> limits, VecView<const float> v) noexcept;
bool Within_Limits_dp(int n, MatView<const double> limits, VecView<const double> v) noexcept;

// False when a prime of First_Primes up to the limit (default: the largest
// |v(i)|) divides every component; false for a null or empty vector, true when
// the largest |v(i)| is 1.
bool Is_Coprime_Vector(VecView<const int> v, std::optional<int> limit = std::nullopt) noexcept;

// ---------------------------------------------------------------------------
// Other utilities

// w = v divided by the primes common to all components, *factor = their
// product. A largest |v(i)| of 7919 or more leaves v unreduced (factor 1).
// A w shorter than v receives its leading part and sets the error pair
// (" Dimension of W exceeded in Reduce_Common_Factors"): the classical
// routine never touches the pair, this one reports the misuse in place of
// writing past w, and sets it in no other case.
void Reduce_Common_Factors(VecView<const int> v, VecView<int> w, int* factor = nullptr);

// 0-based position of the largest / smallest element; the first of equal
// extremes wins; 0 for an empty array.
int Max_Index_I(VecView<const int> a) noexcept;
int Max_Index_R(VecView<const float> a) noexcept;
int Min_Index_I(VecView<const int> a) noexcept;
int Min_Index_R(VecView<const float> a) noexcept;

// For a[0..n-1] ascending: the 0-based i with a[i] < x <= a[i+1]; 0 when
// x <= a[0], n-1 when x >= a[n-1]; -1 when n < 1 (n is cut to the extent).
int Bisect_Locate_I(VecView<const int> a, int n, int x) noexcept;
int Bisect_Locate_R(VecView<const float> a, int n, float x) noexcept;
int Bisect_Locate_I_Full(VecView<const int> a, int x) noexcept;
int Bisect_Locate_R_Full(VecView<const float> a, float x) noexcept;

// Each component becomes (x + 10) - AINT(x + 10) in single precision.
std::vector<float> Reduce_To_Unit_Cell(VecView<const float> x);

// The same reduction of one component, in [0, 1) for every c above -10;
// the form the symmetry routines use on their operators and positions.
inline float reduce_to_cell(float c) noexcept {
    const float s = c + 10.0f;  // rounded to single: tiny offsets vanish
    return s - std::trunc(s);
}
// A 3-vector reduced without allocating (hot loops over operators).
inline std::array<float, 3> reduce_to_cell(const std::array<float, 3>& v) noexcept {
    return {reduce_to_cell(v[0]), reduce_to_cell(v[1]), reduce_to_cell(v[2])};
}
inline std::array<float, 3> Reduce_To_Unit_Cell(const std::array<float, 3>& v) noexcept {
    return reduce_to_cell(v);
}

// sqrt(x.G.x) and x.G.y in single precision. G must be size(x) x size(x) (and
// size(y) == size(x)); otherwise the result is 1.1754944e-38.
float Metric_Length_Int(VecView<const int> x, MatView<const float> G) noexcept;
float Metric_Length(VecView<const float> x, MatView<const float> G) noexcept;
float Metric_Dot_Int(VecView<const int> x, VecView<const int> y, MatView<const float> G) noexcept;
float Metric_Dot(VecView<const float> x, VecView<const float> y, MatView<const float> G) noexcept;

// n x n copies holding A(i,j) for i >= j (lower) or i <= j (upper) within
// min(rows, cols, n), zero elsewhere; empty for n <= 0.
Matrix<int> Lower_Triangle_Copy_I(MatView<const int> A, int n);
Matrix<float> Lower_Triangle_Copy_R(MatView<const float> A, int n);
Matrix<int> Upper_Triangle_Copy_I(MatView<const int> A, int n);
Matrix<float> Upper_Triangle_Copy_R(MatView<const float> A, int n);

// sqrt(sum x(i)^2) over the leading n components (cut to the extent) without
// overflow or underflow in the squares; 0 for n <= 0.
float Safe_Euclid_Length(int n, VecView<const float> x) noexcept;

// Angle of the point (x, y) in (-pi, pi]; in degrees when a mode is given
// (whatever it holds). 0 when both |x| and |y| are below 1e-5.
void Atan2_Safe_dp(double y, double x, double& angle,
                   std::optional<std::string_view> mode = std::nullopt) noexcept;
void Atan2_Safe_sp(float y, float x, float& angle,
                   std::optional<std::string_view> mode = std::nullopt) noexcept;

// ---------------------------------------------------------------------------
// Degree trigonometry. The single forms evaluate in double and round; the
// inverse cosine and sine give the limit angle for |x| > 1.

double Cosd_dp(double x) noexcept;
double Sind_dp(double x) noexcept;
double Tand_dp(double x) noexcept;
float Cosd_sp(float x) noexcept;
float Sind_sp(float x) noexcept;
float Tand_sp(float x) noexcept;
double Acosd_dp(double x) noexcept;
double Asind_dp(double x) noexcept;
double Atand_dp(double x) noexcept;
double Atan2d_dp(double y, double x) noexcept;
float Acosd_sp(float x) noexcept;
float Asind_sp(float x) noexcept;
float Atand_sp(float x) noexcept;
float Atan2d_sp(float y, float x) noexcept;

// ---------------------------------------------------------------------------
// Special and integer functions

// Bessel functions of the first kind by rational and asymptotic polynomial
// approximations (absolute accuracy about 2e-7). A negative order uses
// J(-n, x) = (-1)^n J(n, x). Where the downward recurrence overflows single
// (|x| below about 1e-9), Jn is the leading series term (|x|/2)^n / n!.
float Bessel_J0(float x) noexcept;
float Bessel_J1(float x) noexcept;
float Bessel_Jn(int n, float x) noexcept;
float Erf_sp(float x) noexcept;

// |n|!; saturates at std::numeric_limits<int>::max() for |n| >= 13.
int Factorial(int n) noexcept;
// gcd(|a|, |b|); gcd(a, 0) = |a|, gcd(0, 0) = 0. Saturates at INT_MAX for the
// one unrepresentable result 2^31 (gcd(INT_MIN, 0), gcd(INT_MIN, INT_MIN)).
int Greatest_Common_Divisor(int a, int b) noexcept;
// lcm(|a|, |b|), with the given rule that a smaller argument of 0 or 1 gives
// the larger (lcm(0, 5) = 5); saturates at INT_MAX.
int Least_Common_Multiple(int a, int b) noexcept;

// ---------------------------------------------------------------------------
// Sorting

// index[0..n-1] receives a 0-based permutation with
// values[index[0]] <= values[index[1]] <= ...; the values are not moved.
// Clears the error pair first. n <= 0 writes nothing. An n beyond the extent
// of values or index writes nothing and sets " N exceeds the dimension of the
// value or index vector in SORT"; an exhausted work stack sets
// " NSTACK too small in SORT" (index then holds a partly ordered permutation).
void SORT(VecView<const float> values, int n, VecView<int> index);
void SORT_Int(VecView<const int> values, int n, VecView<int> index);

// Strings are ordered by their characters as unsigned bytes, a shorter one
// compared as if blank-padded.
void Sort_Text_List(VecView<std::string> list);
// One partition step around the first element; marker is the 0-based start of
// the second section: no element of list[0..marker-1] is greater than any of
// list[marker..]. marker = 0 for an empty list.
void Partition_Text_List(VecView<std::string> list, int& marker);

// index_out[0..n-1] = index_in[0..n-1] (0-based positions into keys) stably
// ordered by keys[index_in[i]]. An n beyond index_in or an entry outside keys
// writes nothing and sets " Index list out of range in Counting_Sort_Index";
// an index_out shorter than n receives its leading part and sets
// " Dimension of INDEX_OUT exceeded in Counting_Sort_Index".
void Counting_Sort_Index(VecView<const int> keys, int n, VecView<const int> index_in,
                         VecView<int> index_out);

// ---------------------------------------------------------------------------
// Swaps (through a temporary, in storage order, over the common extents; the
// masked forms only where the mask is true, over the mask's extents) and traces

void Swap_Complex(std::complex<float>& a, std::complex<float>& b) noexcept;
void Swap_Complex_Matrix(MatView<std::complex<float>> a, MatView<std::complex<float>> b);
void Swap_Complex_Vector(VecView<std::complex<float>> a, VecView<std::complex<float>> b);
void Swap_Pair(int& a, int& b) noexcept;
void Swap_Int_Matrix(MatView<int> a, MatView<int> b);
void Swap_Int_Vector(VecView<int> a, VecView<int> b);
void Swap_Real(float& a, float& b) noexcept;
void Swap_Real_Matrix(MatView<float> a, MatView<float> b);
void Swap_Real_Vector(VecView<float> a, VecView<float> b);
void Swap_Masked(float& a, float& b, bool mask) noexcept;
void Swap_Masked_Matrix(MatView<float> a, MatView<float> b, MatView<const bool> mask);
void Swap_Masked_Vector(VecView<float> a, VecView<float> b, VecView<const bool> mask);

// Sum of a(i, i) for i < min(rows, cols); 0 when empty. The integer trace
// saturates at the limits of int.
float Matrix_Trace_R(MatView<const float> a) noexcept;
int Matrix_Trace_I(MatView<const int> a) noexcept;
std::complex<float> Matrix_Trace_C(MatView<const std::complex<float>> a) noexcept;

}  // namespace kestrel::core

// The module's dense linear algebra, splines and decompositions.
#include "kestrel/core/maths_eigen.hpp"
#include "kestrel/core/maths_lu.hpp"
#include "kestrel/core/maths_spline.hpp"
