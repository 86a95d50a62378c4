// SPDX-License-Identifier: GPL-3.0-or-later
// Tolerance and exact tests, co-primality, index searches, cell reduction,
// metric products, triangle copies, the safe length and the safe arc tangent.
#include "kestrel/core/maths.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace kestrel::core {

namespace {

// Deviation tests are written as !(dev > eps) so that a NaN deviation passes.
inline bool within_eps(float dev, float eps) noexcept { return !(dev > eps); }
inline bool within_eps(double dev, double eps) noexcept { return !(dev > eps); }

// |NINT(x) - x| in single. std::round rounds halves away from zero like NINT;
// for |x| >= 2^23 the float is already integral and the deviation is 0, so no
// conversion to a 32-bit integer (undefined beyond its range) is needed.
inline float integral_deviation(float x) noexcept { return std::fabs(std::round(x) - x); }

// Squares of single values stay in range in double, so large parts do not overflow and tiny ones
// do not vanish.
inline double modulus(std::complex<float> z) noexcept {
    const double re = z.real(), im = z.imag();
    return std::sqrt(re * re + im * im);
}

// The usable count of a counted test: -1 when the operands are too short.
template <class A, class B>
inline std::ptrdiff_t vec_count(const A& a, const B& b, int n) noexcept {
    // n is positive here, since the callers return for n <= 0 first. Longer operands are accepted
    // and their first n elements are used; callers turn -1 into false.
    if (n > a.size() || n > b.size()) return -1;
    return n;
}
template <class A, class B>
inline std::ptrdiff_t mat_count(const A& a, const B& b, int n) noexcept {
    // Both operands must hold a leading n by n block; further rows and columns are ignored.
    if (n > a.rows() || n > a.cols() || n > b.rows() || n > b.cols()) return -1;
    return n;
}

// Returned by metric_dot and metric_length when the dimensions do not agree.
constexpr float smallest_normal = std::numeric_limits<float>::min();  // 1.1754944e-38

}  // namespace

// A value equal to the tolerance still counts as zero, and so does NaN.
bool Is_Zero(float x) noexcept { return within_eps(std::fabs(x), Math_Epsilon()); }

// The tolerance applies to the modulus, not to each part: with a tolerance of 0.001, 0.0008 +
// 0.0008i has modulus 0.00113 and is not zero.
bool Is_Zero_Cmplx(std::complex<float> z) noexcept {
    return within_eps(modulus(z), static_cast<double>(Math_Epsilon()));
}

// n <= 0 matches without a look at the operands, while operands shorter than n do not match. The
// tolerance is absolute. Two infinities of the same sign differ by NaN and therefore match; an
// infinity and a finite value do not.
bool Vectors_Match_Eps(VecView<const float> a, VecView<const float> b, int n) noexcept {
    if (n <= 0) return true;
    const std::ptrdiff_t c = vec_count(a, b, n);
    if (c < 0) return false;
    const float eps = Math_Epsilon();
    for (std::ptrdiff_t i = 0; i < c; ++i)
        if (!within_eps(std::fabs(a[i] - b[i]), eps)) return false;
    return true;
}

bool Equal_Matrix_Real(MatView<const float> a, MatView<const float> b, int n) noexcept {
    if (n <= 0) return true;
    const std::ptrdiff_t c = mat_count(a, b, n);
    if (c < 0) return false;
    const float eps = Math_Epsilon();
    for (std::ptrdiff_t j = 0; j < c; ++j)
        for (std::ptrdiff_t i = 0; i < c; ++i)
            if (!within_eps(std::fabs(a(i, j) - b(i, j)), eps)) return false;
    return true;
}

// Finds the first nonzero element of each vector, takes their ratio r and checks a = r b element
// by element. r may be negative, so opposite directions count as parallel. (0, 2, 4) and (0, 1, 2)
// give r = 2 and deviations of 0.
bool Parallel_Vectors_Int(VecView<const int> a, VecView<const int> b, int n) noexcept {
    if (n <= 0) return true;
    const std::ptrdiff_t c = vec_count(a, b, n);
    if (c < 0) return false;
    std::ptrdiff_t ka = -1, kb = -1;
    for (std::ptrdiff_t i = 0; i < c && ka < 0; ++i)
        if (a[i] != 0) ka = i;
    for (std::ptrdiff_t i = 0; i < c && kb < 0; ++i)
        if (b[i] != 0) kb = i;
    // Parallel vectors have their first nonzero element in the same place. A null vector against a
    // non-null one also ends here, as -1 differs from a valid position.
    if (ka != kb) return false;
    if (ka < 0) return true;  // both null
    const float r = static_cast<float>(a[ka]) / static_cast<float>(b[kb]);
    const float eps = Math_Epsilon();
    for (std::ptrdiff_t i = 0; i < c; ++i) {
        const float dev = std::fabs(static_cast<float>(a[i]) - r * static_cast<float>(b[i]));
        if (!within_eps(dev, eps)) return false;
    }
    return true;
}

// Same scheme as the integer test, but an element counts as nonzero only above the tolerance. That
// keeps noise in a leading element from being used as the divisor.
bool Parallel_Vectors_Real(VecView<const float> a, VecView<const float> b, int n) noexcept {
    if (n <= 0) return true;
    const std::ptrdiff_t c = vec_count(a, b, n);
    if (c < 0) return false;
    const float eps = Math_Epsilon();
    std::ptrdiff_t ka = -1, kb = -1;
    for (std::ptrdiff_t i = 0; i < c && ka < 0; ++i)
        if (std::fabs(a[i]) > eps) ka = i;
    for (std::ptrdiff_t i = 0; i < c && kb < 0; ++i)
        if (std::fabs(b[i]) > eps) kb = i;
    if (ka != kb) return false;
    if (ka < 0) return true;
    const float r = a[ka] / b[kb];
    for (std::ptrdiff_t i = 0; i < c; ++i)
        if (!within_eps(std::fabs(a[i] - r * b[i]), eps)) return false;
    return true;
}

bool Parallel_Vectors_Cmplx(VecView<const std::complex<float>> a,
                            VecView<const std::complex<float>> b, int n) noexcept {
    if (n <= 0) return true;
    const std::ptrdiff_t c = vec_count(a, b, n);
    if (c < 0) return false;
    const double eps = Math_Epsilon();
    std::ptrdiff_t ka = -1, kb = -1;
    for (std::ptrdiff_t i = 0; i < c && ka < 0; ++i)
        if (modulus(a[i]) > eps) ka = i;
    for (std::ptrdiff_t i = 0; i < c && kb < 0; ++i)
        if (modulus(b[i]) > eps) kb = i;
    if (ka != kb) return false;
    if (ka < 0) return true;
    // The ratio is complex, so vectors that differ by a phase are parallel: (i, 2i) and (1, 2)
    // give r = i. The quotient is formed in double and rounded to single before the comparison.
    const std::complex<double> rd =
        std::complex<double>(a[ka]) / std::complex<double>(b[kb]);
    const std::complex<float> r(static_cast<float>(rd.real()), static_cast<float>(rd.imag()));
    for (std::ptrdiff_t i = 0; i < c; ++i) {
        const std::complex<float> d = a[i] - r * b[i];
        if (!within_eps(modulus(d), eps)) return false;
    }
    return true;
}

bool Is_Integral_Value(float x) noexcept {
    // For an infinity the deviation is inf - inf, a NaN, which within_eps lets through; it has to
    // be refused beforehand. A NaN argument does pass.
    if (std::isinf(x)) return false;
    return within_eps(integral_deviation(x), Math_Epsilon());
}

// An empty vector passes.
bool All_Integral_Vector(VecView<const float> v) noexcept {
    const float eps = Math_Epsilon();
    for (std::ptrdiff_t i = 0; i < v.size(); ++i)
        if (!integral_within(v[i], eps)) return false;
    return true;
}

// Goes through Is_Integral_Value for each element, so an infinity fails and a NaN passes. A matrix
// without elements passes.
bool All_Integral_Matrix(MatView<const float> m) noexcept {
    for (std::ptrdiff_t j = 0; j < m.cols(); ++j)
        for (std::ptrdiff_t i = 0; i < m.rows(); ++i)
            if (!Is_Integral_Value(m(i, j))) return false;
    return true;
}

bool Equal_Vector_Int(VecView<const int> a, VecView<const int> b, int n) noexcept {
    if (n <= 0) return true;
    const std::ptrdiff_t c = vec_count(a, b, n);
    if (c < 0) return false;
    for (std::ptrdiff_t i = 0; i < c; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool Equal_Matrix_Int(MatView<const int> a, MatView<const int> b, int n) noexcept {
    if (n <= 0) return true;
    const std::ptrdiff_t c = mat_count(a, b, n);
    if (c < 0) return false;
    for (std::ptrdiff_t j = 0; j < c; ++j)
        for (std::ptrdiff_t i = 0; i < c; ++i)
            if (a(i, j) != b(i, j)) return false;
    return true;
}

namespace {

// Row 0 of limits holds the lower bounds and row 1 the upper ones, with column i belonging to
// v[i]. Both bounds are inclusive. n <= 0 is accepted at once; limits or v too small for n give
// false.
template <class T>
bool within_limits(int n, MatView<const T> limits, VecView<const T> v) noexcept {
    if (n <= 0) return true;
    if (limits.rows() < 2 || n > limits.cols() || n > v.size()) return false;
    for (std::ptrdiff_t i = 0; i < n; ++i)
        if (!(limits(0, i) <= v[i] && v[i] <= limits(1, i))) return false;  // NaN fails
    return true;
}

// Largest |v(i)| without the overflow of abs(INT_MIN).
std::int64_t largest_magnitude(VecView<const int> v) noexcept {
    std::int64_t m = 0;
    for (std::ptrdiff_t i = 0; i < v.size(); ++i) {
        const std::int64_t t = std::llabs(static_cast<std::int64_t>(v[i]));
        if (t > m) m = t;
    }
    return m;
}

}  // namespace

bool Within_Limits_I(int n, MatView<const int> limits, VecView<const int> v) noexcept {
    return within_limits(n, limits, v);
}
bool Within_Limits_R(int n, MatView<const float> limits, VecView<const float> v) noexcept {
    return within_limits(n, limits, v);
}
bool Within_Limits_dp(int n, MatView<const double> limits, VecView<const double> v) noexcept {
    return within_limits(n, limits, v);
}

// Looks for a prime that divides every component. A zero is divisible by each prime, so (0, 4) is
// not coprime, while (0, 1) returns at once because its largest magnitude is 1.
bool Is_Coprime_Vector(VecView<const int> v, std::optional<int> limit) noexcept {
    const std::int64_t m = largest_magnitude(v);
    if (m == 1) return true;
    if (m == 0) return false;  // also the empty vector
    // limit replaces the largest magnitude as the bound on the primes tried. When the bound lies
    // beyond the last entry of First_Primes, K stays at the full table.
    const std::int64_t L = limit ? *limit : m;
    std::size_t K = First_Primes.size();
    if (L <= First_Primes.back()) {
        // Relies on First_Primes being in ascending order. The test on back() above ensures that
        // the scan stops inside the table. For (6, 10, 15) the bound is 15, so the primes 2 to 17
        // are tried; none divides all three and the result is true.
        K = 0;
        while (First_Primes[K] < L) ++K;
        ++K;  // count of primes through the first one >= L
    }
    for (std::size_t k = 0; k < K; ++k) {
        const int p = First_Primes[k];
        bool divides_all = true;
        for (std::ptrdiff_t i = 0; i < v.size() && divides_all; ++i) divides_all = v[i] % p == 0;
        if (divides_all) return false;
    }
    return true;
}

// Collects the common factor in f and divides at the end, leaving v untouched until then. For (12,
// -18, 30): 2 divides once, then 3 divides (6, -9, 15) once, so f = 6 and w becomes (2, -3, 5).
void Reduce_Common_Factors(VecView<const int> v, VecView<int> w, int* factor) {
    int f = 1;
    const std::int64_t m = largest_magnitude(v);
    // m > 1 also guarantees a nonzero component. With all components zero, each division test
    // would succeed and the inner loop would not end. Outside this range f stays 1 and w receives
    // v unchanged.
    if (m > 1 && m < First_Primes.back()) {
        // Components are below 7919 in magnitude here, so nothing overflows.
        for (std::size_t k = 0; k < First_Primes.size() && First_Primes[k] <= m; ++k) {
            const int p = First_Primes[k];
            // The same prime is tried again until it fails, so repeated factors are found: (4, 8)
            // takes 2 twice and gives f = 4. v[i] / f is exact, because f has divided every
            // component so far.
            for (;;) {
                bool divides_all = true;
                for (std::ptrdiff_t i = 0; i < v.size() && divides_all; ++i)
                    divides_all = (v[i] / f) % p == 0;
                if (!divides_all) break;
                f *= p;
            }
        }
    }
    const std::ptrdiff_t c = w.size() < v.size() ? w.size() : v.size();
    // When w is shorter than v, the part that fits is still written and the error is set
    // afterwards. factor may be null if the caller does not need it.
    for (std::ptrdiff_t i = 0; i < c; ++i) w[i] = v[i] / f;
    if (factor) *factor = f;
    if (w.size() < v.size()) Set_Math_Error(" Dimension of W exceeded in Reduce_Common_Factors");
}

namespace {

// start has to be the worst value of the type, so that a real element can replace it. The
// comparisons passed in are strict, so the first of several equal extremes wins, and a NaN is not
// chosen. An empty view gives 0, just like an extreme in first place, so callers must check the
// size themselves.
template <class T, class Better>
int extreme_index(VecView<const T> a, T start, Better better) noexcept {
    int pos = 0;
    T best = start;
    for (std::ptrdiff_t i = 0; i < a.size(); ++i) {
        if (better(a[i], best)) {
            best = a[i];
            pos = static_cast<int>(i);
        }
    }
    return pos;
}

// 1-based bisection of the given routine, returned 0-based.
template <class T>
int bisect(VecView<const T> a, std::ptrdiff_t n, T x) noexcept {
    // a must be ascending over its first n elements. An n beyond the view is cut down to its size,
    // and no elements at all give -1.
    if (n > a.size()) n = a.size();
    if (n < 1) return -1;
    if (x <= a[0]) return 0;
    if (x >= a[n - 1]) return static_cast<int>(n - 1);
    // Between the ends the result is the last position whose element is below x, so an exact hit
    // inside the table gives the position before it. For {1, 3, 5, 7}, x = 4 gives 1 and x = 3
    // gives 0, whereas x = 7 is caught above and gives 3. The two sentinels, 0 and n + 1, are not
    // used as subscripts.
    std::ptrdiff_t lo = 0, hi = n + 1;
    while (hi - lo > 1) {
        const std::ptrdiff_t mid = lo + (hi - lo) / 2;  // 1..n
        if (a[mid - 1] >= x)
            hi = mid;
        else
            lo = mid;
    }
    // lo >= 1 here because x > a[0]; with a NaN x it runs to n.
    return static_cast<int>(lo - 1);
}

}  // namespace

int Max_Index_I(VecView<const int> a) noexcept {
    return extreme_index(a, std::numeric_limits<int>::min(), [](int p, int q) { return p > q; });
}
int Max_Index_R(VecView<const float> a) noexcept {
    return extreme_index(a, -std::numeric_limits<float>::infinity(),
                         [](float p, float q) { return p > q; });
}
int Min_Index_I(VecView<const int> a) noexcept {
    return extreme_index(a, std::numeric_limits<int>::max(), [](int p, int q) { return p < q; });
}
int Min_Index_R(VecView<const float> a) noexcept {
    return extreme_index(a, std::numeric_limits<float>::infinity(),
                         [](float p, float q) { return p < q; });
}

int Bisect_Locate_I(VecView<const int> a, int n, int x) noexcept { return bisect(a, n, x); }
int Bisect_Locate_R(VecView<const float> a, int n, float x) noexcept { return bisect(a, n, x); }
int Bisect_Locate_I_Full(VecView<const int> a, int x) noexcept { return bisect(a, a.size(), x); }
int Bisect_Locate_R_Full(VecView<const float> a, float x) noexcept {
    return bisect(a, a.size(), x);
}

std::vector<float> Reduce_To_Unit_Cell(VecView<const float> x) {
    // x is left alone, and the result has the same length, so an empty view gives an empty vector.
    std::vector<float> r(static_cast<std::size_t>(x.size()));
    for (std::ptrdiff_t i = 0; i < x.size(); ++i) r[static_cast<std::size_t>(i)] = reduce_to_cell(x[i]);
    return r;
}

namespace {

// x.G.y with v = G.y accumulated column by column in single: each v(i) is the
// sum over j in increasing order, so it can be formed row by row without a
// work vector.
template <class X>
float metric_dot(VecView<const X> x, VecView<const X> y, MatView<const float> G) noexcept {
    const std::ptrdiff_t n = x.size();
    // x, y and both sides of G must agree in size. The marker is a small positive number, not
    // zero, so a mismatch differs from the 0 that orthogonal vectors give.
    if (y.size() != n || G.rows() != n || G.cols() != n) return smallest_normal;
    float sum = 0.0f;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        float vi = 0.0f;
        for (std::ptrdiff_t j = 0; j < n; ++j) vi += G(i, j) * static_cast<float>(y[j]);
        sum += static_cast<float>(x[i]) * vi;
    }
    return sum;
}

template <class X>
float metric_length(VecView<const X> x, MatView<const float> G) noexcept {
    const float d = metric_dot(x, x, G);
    // metric_dot has already returned the marker for a mismatch, but its square root would be
    // about 1.1e-19; testing again returns the marker itself. A negative product, possible when G
    // is not positive definite, gives NaN.
    if (x.size() != G.rows() || x.size() != G.cols()) return smallest_normal;
    return std::sqrt(d);
}

// Both triangles include the diagonal. The result is n by n even when A is smaller; entries
// outside A or outside the chosen triangle keep the value that the Matrix constructor gives them.
template <class T>
Matrix<T> triangle_copy(MatView<const T> A, int n, bool lower) {
    if (n <= 0) return Matrix<T>();
    Matrix<T> r(n, n);
    std::ptrdiff_t c = n;
    if (A.rows() < c) c = A.rows();
    if (A.cols() < c) c = A.cols();
    for (std::ptrdiff_t j = 0; j < c; ++j)
        for (std::ptrdiff_t i = 0; i < c; ++i)
            if (lower ? i >= j : i <= j) r(i, j) = A(i, j);
    return r;
}

}  // namespace

float Metric_Length_Int(VecView<const int> x, MatView<const float> G) noexcept {
    return metric_length(x, G);
}
float Metric_Length(VecView<const float> x, MatView<const float> G) noexcept {
    return metric_length(x, G);
}
float Metric_Dot_Int(VecView<const int> x, VecView<const int> y, MatView<const float> G) noexcept {
    return metric_dot(x, y, G);
}
float Metric_Dot(VecView<const float> x, VecView<const float> y, MatView<const float> G) noexcept {
    return metric_dot(x, y, G);
}

Matrix<int> Lower_Triangle_Copy_I(MatView<const int> A, int n) { return triangle_copy(A, n, true); }
Matrix<float> Lower_Triangle_Copy_R(MatView<const float> A, int n) {
    return triangle_copy(A, n, true);
}
Matrix<int> Upper_Triangle_Copy_I(MatView<const int> A, int n) { return triangle_copy(A, n, false); }
Matrix<float> Upper_Triangle_Copy_R(MatView<const float> A, int n) {
    return triangle_copy(A, n, false);
}

// Three separately scaled sums of squares: large components relative to their
// running maximum, intermediate ones unscaled, small ones relative to theirs.
float Safe_Euclid_Length(int n, VecView<const float> x) noexcept {
    // An n larger than the view is cut down to its size, and no elements give a length of 0.
    std::ptrdiff_t c = n;
    if (c > x.size()) c = x.size();
    if (c <= 0) return 0.0f;
    const float rdwarf = 3.834e-20f;
    const float rgiant = 1.304e19f;
    // Dividing by the count keeps the unscaled sum in range: c squares below (rgiant / c)^2 add up
    // to at most rgiant^2 / c, about 1.7e38 for c = 1, which single can still hold.
    const float agiant = rgiant / static_cast<float>(c);
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, x1max = 0.0f, x3max = 0.0f;
    for (std::ptrdiff_t i = 0; i < c; ++i) {
        const float t = std::fabs(x[i]);
        if (t > rdwarf && t < agiant) {
            s2 += t * t;
        } else if (t > rdwarf) {
            if (t > x1max) {
                // The large components add up to x1max^2 * s1. A new maximum rescales the old sum
                // to itself and adds 1 for its own term. For (3e19, 4e19): s1 = 1, then q = 0.75
                // and s1 = 1.5625, so the length is 4e19 * 1.25 = 5e19, although the plain squares
                // would overflow.
                const float q = x1max / t;
                s1 = 1.0f + s1 * (q * q);
                x1max = t;
            } else {
                const float q = t / x1max;
                s1 += q * q;
            }
        } else {
            if (t > x3max) {
                const float q = x3max / t;
                s3 = 1.0f + s3 * (q * q);
                x3max = t;
            } else if (t != 0.0f) {
                // Zeros must not get this far: before a small nonzero component has been seen
                // x3max is 0, and the quotient would be 0 / 0.
                const float q = t / x3max;
                s3 += q * q;
            }
        }
    }
    // With large components present the small ones are too small to matter. s2 is divided by x1max
    // twice, because x1max squared could overflow.
    if (s1 != 0.0f) return x1max * std::sqrt(s1 + (s2 / x1max) / x1max);
    if (s2 != 0.0f) {
        // Both forms compute s2 + x3max^2 * s3. The larger of s2 and x3max is taken out as the
        // factor, which keeps the inner quotient at 1 or below.
        if (s2 >= x3max) return std::sqrt(s2 * (1.0f + (x3max / s2) * (x3max * s3)));
        return std::sqrt(x3max * ((s2 / x3max) + (x3max * s3)));
    }
    return x3max * std::sqrt(s3);
}

// mode works by its presence: any text, even an empty one, gives degrees, and its content is not
// read. The quadrant is restored from the signs after working with absolute values. For y = -1, x
// = -1: t = pi/4, theta = 3 pi/4, angle = -3 pi/4, or -135 degrees.
void Atan2_Safe_dp(double y, double x, double& angle, std::optional<std::string_view> mode) noexcept {
    const double tiny = static_cast<double>(1.0e-5f);
    double theta;
    // An x below the threshold counts as zero, so the angle is a right angle with the sign of y,
    // or 0 when y is below it too. The division by |x| is thereby avoided.
    if (std::fabs(x) < tiny) {
        if (std::fabs(y) < tiny) {
            angle = 0.0;
            return;
        }
        theta = 1.5707963267948966;
    } else {
        // The smaller magnitude is divided by the larger, so the argument of atan stays within 0
        // to 1; the other half of the quadrant comes from the complement to pi/2.
        double t;
        if (std::fabs(x) > std::fabs(y))
            t = std::atan(std::fabs(y) / std::fabs(x));
        else
            t = 1.5707963267948966 - std::atan(std::fabs(x) / std::fabs(y));
        theta = x < 0.0 ? 3.141592653589793 - t : t;
    }
    // y = 0 with a negative x gives +pi, also for a negative zero, since -0.0 < 0.0 is false.
    angle = y < 0.0 ? -theta : theta;
    if (mode) angle *= Rad_To_Deg;
}

// Same case split as Atan2_Safe_dp. The quotients and arc tangents are single, while the
// complements to pi/2 and pi are taken in double.
void Atan2_Safe_sp(float y, float x, float& angle, std::optional<std::string_view> mode) noexcept {
    const float tiny = 1.0e-5f;
    double theta;
    if (std::fabs(x) < tiny) {
        if (std::fabs(y) < tiny) {
            angle = 0.0f;
            return;
        }
        theta = 1.5707964f;
    } else {
        double t;
        if (std::fabs(x) > std::fabs(y))
            t = std::atan(std::fabs(y) / std::fabs(x));  // single arc tangent
        else
            t = 1.5707963267948966 - static_cast<double>(std::atan(std::fabs(x) / std::fabs(y)));
        theta = x < 0.0f ? 3.141592653589793 - t : t;
    }
    // The angle is rounded to single before the conversion to degrees, which is then done in
    // double and rounded once more. Merging the two steps could change the last digit of the
    // result.
    angle = static_cast<float>(y < 0.0f ? -theta : theta);
    if (mode) angle = static_cast<float>(static_cast<double>(angle) * Rad_To_Deg);
}

}  // namespace kestrel::core
