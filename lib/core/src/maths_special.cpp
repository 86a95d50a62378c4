// SPDX-License-Identifier: GPL-3.0-or-later
// Degree trigonometry, Bessel functions of the first kind, the error function
// and the integer functions. The single-precision forms keep a fixed order of
// single and double steps, so their results are reproducible to the bit.
#include "kestrel/core/maths.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>  // for std::swap

namespace kestrel::core {

namespace {

constexpr double to_rad = Deg_To_Rad;
constexpr double to_deg = Rad_To_Deg;

// Horner's rule from the highest power down; c[0] is the constant term.
template <std::size_t N>
constexpr double horner(const double (&c)[N], double y) noexcept {
    // The descending loop starts below the leading term, so N = 1 returns c[0] untouched. For c =
    // {1, 2, 3} and y = 2, r goes 3, 8, 17, which is 1 + 2*2 + 3*4.
    double r = c[N - 1];
    for (std::size_t k = N - 1; k-- > 0;) r = r * y + c[k];
    return r;
}

// Each table lists its lowest power first, as horner expects. The N and D pairs form ratios in x*x
// for |x| < 8; the P and Q pairs are series in (8/|x|)^2 for larger arguments.
constexpr double N0[] = {57568490574.0, -13362590354.0, 651619640.7,
                         -11214424.18,  77392.33017,    -184.9052456};
constexpr double D0[] = {57568490411.0, 1029532985.0, 9494680.718,
                         59272.64853,   267.8532712,  1.0};
constexpr double P0[] = {1.0, -0.001098628627, 2.734510407e-05, -2.073370639e-06,
                         2.093887211e-07};
constexpr double Q0[] = {-0.01562499995, 0.0001430488765, -6.911147651e-06, 7.621095161e-07,
                         -9.34945152e-08};
constexpr double N1[] = {72362614232.0, -7895059235.0, 242396853.1,
                         -2972611.439,  15704.4826,    -30.16036606};
constexpr double D1[] = {144725228442.0, 2300535178.0, 18583304.74,
                         99447.43394,    376.9991397,  1.0};
constexpr double P1[] = {1.0, 0.00183105, -3.516396496e-05, 2.457520174e-06, -2.40337019e-07};
constexpr double Q1[] = {0.04687499995, -0.0002002690873, 8.449199096e-06, -8.8228987e-07,
                         1.05787412e-07};

// Erf_sp uses three ratios: EN/ED in x*x up to 0.5, EN2/ED2 in |x| up to 4, and EP3/EQ3 in 1/(x*x)
// beyond that.
constexpr double EN[] = {1.128379167095513, 0.0479137145607681, 0.0323076579225834,
                         -0.00133733772997339, 7.7105849500132e-05};
constexpr double ED[] = {1.0, 0.375795757275549, 0.0538971687740286, 0.00301048631703895};
constexpr double EN2[] = {300.459261020162, 451.918953711873, 339.320816734344,
                          152.98928504694,  43.1622272220567, 7.21175825088309,
                          0.564195517478974, -1.36864857382717e-07};
constexpr double ED2[] = {300.459260956983, 790.950925327898, 931.35409485061,
                          638.980264465631, 277.585444743988, 77.0001529352295,
                          12.7827273196294, 1.0};
constexpr double EP3[] = {0.282094791773523, 4.6580782871847, 21.3688200555087,
                          26.2370141675169, 2.10144126479064};
constexpr double EQ3[] = {1.0, 18.0124575948747, 99.0191814623914, 187.11481179959,
                          94.153775055546};

// The asymptotic form for |x| >= 8: sqrt(2/(pi ax)) (c P(y) - z s Q(y)).
template <std::size_t NP, std::size_t NQ>
float bessel_asymptotic(float ax, float phase, const double (&P)[NP],
                        const double (&Q)[NQ]) noexcept {
    // The caller guarantees ax >= 8, so z and y stay within 0..1. The sign of x is the caller's
    // concern.
    const float z = 8.0f / ax;
    const float y = z * z;
    const float xx = ax - phase;
    const float s = std::sin(xx);
    const float c = std::cos(xx);
    const float zs = z * s;
    const double bracket = static_cast<double>(c) * horner(P, y) - static_cast<double>(zs) * horner(Q, y);
    const float amp = std::sqrt(0.63661975f / ax);
    return static_cast<float>(static_cast<double>(amp) * bracket);
}

// Order n is 64-bit so that the magnitude of the smallest int fits. The recurrences need n >= 2
// and run on |x|; the sign is put back at the end.
float jn_nonnegative(std::int64_t n, float x) noexcept {
    if (n == 0) return Bessel_J0(x);
    if (n == 1) return Bessel_J1(x);
    const float ax = std::fabs(x);
    // Jn(0) is 0 for n >= 2, and leaving here keeps the next line from dividing by zero.
    if (ax == 0.0f) return 0.0f;
    const float tox = 2.0f / ax;
    float value;
    // Above the order, the upward recurrence J(j+1) = (2j/ax) J(j) - J(j-1) is stable. At or below
    // it, rounding errors would grow, so the other branch recurs downward.
    if (ax > static_cast<float>(n)) {
        float bjm = Bessel_J0(ax);
        float bj = Bessel_J1(ax);
        for (std::int64_t j = 1; j < n; ++j) {
            const float bjp = (tox * bj) * static_cast<float>(j) - bjm;
            bjm = bj;
            bj = bjp;
        }
        value = bj;
    } else {
        const std::int64_t root = static_cast<std::int64_t>(std::sqrt(static_cast<float>(40 * n)));
        // The downward start must be even and well above n, because the parity flag jsum relies on
        // it. For n = 5, root is 14 and m is 2 * (19 / 2) = 18.
        const std::int64_t m = 2 * ((n + root) / 2);
        // The downward values start from an arbitrary 1 and are right only up to a common factor,
        // which the division by sum removes.
        float ans = 0.0f, sum = 0.0f, bjp = 0.0f, bj = 1.0f;
        bool jsum = false;
        for (std::int64_t j = m; j >= 1; --j) {
            const float bjm = (tox * bj) * static_cast<float>(j) - bjp;
            bjp = bj;
            bj = bjm;
            // Scaling all four values together keeps the ratio ans/sum unchanged. It must come
            // before the sum and ans updates, so that they take bj and bjp in the current scale.
            if (std::fabs(bj) > 1.0e10f) {
                bj *= 1.0e-10f;
                bjp *= 1.0e-10f;
                ans *= 1.0e-10f;
                sum *= 1.0e-10f;
            }
            // After step j, bj stands for order j - 1. With m even, the flag therefore picks the
            // even orders m - 2, ..., 2, 0.
            if (jsum) sum += bj;
            jsum = !jsum;
            // bjp now holds the unnormalised value of order j, so this captures order n; later
            // rescalings still reach it through ans.
            if (j == n) ans = bjp;
        }
        // Uses the identity 1 = J0 + 2 (J2 + J4 + ...). bj ends as order 0, which the doubling
        // counted twice, so one copy is taken off.
        sum = 2.0f * sum - bj;
        value = ans / sum;
        // For tiny ax, 2/ax or the recurrence overflows single and the ratio
        // is NaN. There Jn is its leading series term (ax/2)^n / n! to far
        // better than single precision (the next term is smaller by
        // (ax/2)^2/(n+1)).
        if (!std::isfinite(value)) {
            // Working with logarithms keeps the power and the factorial from underflowing or
            // overflowing separately; only the final result may underflow to 0.
            const double lead = static_cast<double>(n) * std::log(0.5 * static_cast<double>(ax)) -
                                std::lgamma(static_cast<double>(n) + 1.0);
            value = static_cast<float>(std::exp(lead));
        }
    }
    // Jn(-x) = (-1)^n Jn(x), so only odd orders change sign.
    return (x < 0.0f && (n & 1) != 0) ? -value : value;
}

constexpr int int_max = std::numeric_limits<int>::max();

// Clamps the upper end only, so v must not be below the int range. Callers pass non-negative
// values; 2^31, the magnitude of the smallest int, becomes int_max.
inline int saturate(std::int64_t v) noexcept {
    return v > int_max ? int_max : static_cast<int>(v);
}

}  // namespace

double Cosd_dp(double x) noexcept { return std::cos(x * to_rad); }
double Sind_dp(double x) noexcept { return std::sin(x * to_rad); }
double Tand_dp(double x) noexcept { return std::tan(x * to_rad); }
// The argument is widened before scaling, so the product and the cosine are in double and only the
// result is rounded to single.
float Cosd_sp(float x) noexcept { return static_cast<float>(std::cos(static_cast<double>(x) * to_rad)); }
float Sind_sp(float x) noexcept { return static_cast<float>(std::sin(static_cast<double>(x) * to_rad)); }
float Tand_sp(float x) noexcept { return static_cast<float>(std::tan(static_cast<double>(x) * to_rad)); }

double Acosd_dp(double x) noexcept {
    // Arguments just outside [-1, 1], typically from rounding, get the end value instead of NaN. A
    // NaN fails the comparison and passes through acos.
    if (std::fabs(x) > 1.0) return x > 0.0 ? 0.0 : 180.0;
    return std::acos(x) * to_deg;
}
double Asind_dp(double x) noexcept {
    if (std::fabs(x) > 1.0) return x > 0.0 ? 90.0 : -90.0;
    return std::asin(x) * to_deg;
}
double Atand_dp(double x) noexcept { return std::atan(x) * to_deg; }
double Atan2d_dp(double y, double x) noexcept { return std::atan2(y, x) * to_deg; }

float Acosd_sp(float x) noexcept {
    if (std::fabs(x) > 1.0f) return x > 0.0f ? 0.0f : 180.0f;
    // Unlike the forward functions, the arc cosine itself is taken in single; only the scaling to
    // degrees is in double.
    return static_cast<float>(static_cast<double>(std::acos(x)) * to_deg);
}
float Asind_sp(float x) noexcept {
    if (std::fabs(x) > 1.0f) return x > 0.0f ? 90.0f : -90.0f;
    return static_cast<float>(static_cast<double>(std::asin(x)) * to_deg);
}
float Atand_sp(float x) noexcept {
    return static_cast<float>(static_cast<double>(std::atan(x)) * to_deg);
}
float Atan2d_sp(float y, float x) noexcept {
    return static_cast<float>(static_cast<double>(std::atan2(y, x)) * to_deg);
}

float Bessel_J0(float x) noexcept {
    const float ax = std::fabs(x);
    if (ax < 1.0e-5f) return 1.0f;
    if (ax < 8.0f) {
        const float y = x * x;
        // y is squared in single, while both polynomials and their quotient are evaluated in
        // double.
        return static_cast<float>(horner(N0, y) / horner(D0, y));
    }
    if (!(ax >= 8.0f)) return x;  // NaN
    return bessel_asymptotic(ax, 0.7853982f, P0, Q0);
}

float Bessel_J1(float x) noexcept {
    const float ax = std::fabs(x);
    if (ax < 1.0e-5f) return 0.0f;
    if (ax < 8.0f) {
        const float y = x * x;
        return static_cast<float>(static_cast<double>(x) * horner(N1, y) / horner(D1, y));
    }
    if (!(ax >= 8.0f)) return x;  // NaN
    const float r = bessel_asymptotic(ax, 2.3561945f, P1, Q1);
    // J1 is odd, and the asymptotic form saw only |x|.
    return x < 0.0f ? -r : r;
}

float Bessel_Jn(int n, float x) noexcept {
    // Inside jn_nonnegative a NaN would fail ax > n and run the whole downward loop first.
    if (std::isnan(x)) return x;
    if (n >= 0) return jn_nonnegative(n, x);
    // Widening before negating keeps the smallest int from overflowing. Since J(-m) = (-1)^m J(m),
    // order -3 gives -J3(x).
    const std::int64_t m = -static_cast<std::int64_t>(n);
    const float r = jn_nonnegative(m, x);
    return (m & 1) != 0 ? -r : r;
}

float Erf_sp(float x) noexcept {
    const float a = std::fabs(x);
    // Near zero erf is computed directly, since 1 - erfc would cancel leading digits. The factor x
    // supplies the sign.
    if (a <= 0.5f) {
        const float y = x * x;
        const float num = static_cast<float>(horner(EN, y));
        const float den = static_cast<float>(horner(ED, y));
        return x * (num / den);
    }
    float erfc;
    if (a <= 4.0f) {
        const float e = std::exp(-(x * x));
        const float num = static_cast<float>(horner(EN2, a));
        const float den = static_cast<float>(horner(ED2, a));
        erfc = (e * num) / den;
    } else if (a < 5.8f) {
        const float z = x * x;
        const float w = 1.0f / z;
        const float e = std::exp(-z);
        const float p = static_cast<float>(horner(EP3, w));
        const float q = static_cast<float>(horner(EQ3, w));
        const float r = p / (z * q);
        erfc = e * ((0.5641896f - r) / a);
    } else if (a >= 5.8f) {
        // Here exp(-x*x) is already below 3e-15, so 1 - erfc rounds to 1 in single; infinities end
        // here too.
        erfc = 0.0f;
    } else {
        return x;  // NaN
    }
    const float r = 1.0f - erfc;
    return x < 0.0f ? -r : r;
}

int Factorial(int n) noexcept {
    // The magnitude is used, so -4 gives 24 like 4; 0 and 1 skip the loop and give 1.
    const std::int64_t m = std::llabs(static_cast<std::int64_t>(n));
    if (m >= 13) return int_max;  // 13! = 6227020800 does not fit
    int f = 1;
    for (int k = 2; k <= m; ++k) f *= k;
    return f;
}

int Greatest_Common_Divisor(int a, int b) noexcept {
    std::int64_t p = std::llabs(static_cast<std::int64_t>(a));
    std::int64_t q = std::llabs(static_cast<std::int64_t>(b));
    if (p < q) std::swap(p, q);
    // Euclid's remainders: 18 and 12 give 6, then 0, leaving p = 6. With one argument zero the
    // other's magnitude is returned, and two zeros give 0.
    while (q != 0) {
        const std::int64_t r = p % q;
        p = q;
        q = r;
    }
    return saturate(p);
}

int Least_Common_Multiple(int a, int b) noexcept {
    std::int64_t p = std::llabs(static_cast<std::int64_t>(a));
    std::int64_t q = std::llabs(static_cast<std::int64_t>(b));
    if (p < q) std::swap(p, q);
    // With q = 1 the answer is p. A zero argument also yields the other magnitude, so 5 and 0 give
    // 5.
    if (q < 2) return saturate(p);
    // Trial division up to sqrt(p) + 1 collects the common and the separate
    // prime factors; what remains of p and q is 1 or a prime above the bound.
    // The product stays below |a|*|b| < 2^62, so int64 never overflows.
    std::int64_t result = 1;
    // Taken from p before it is reduced. The added 1 covers truncation and the rounding of the
    // single-precision root.
    const std::int64_t bound = static_cast<std::int64_t>(std::sqrt(static_cast<float>(p))) + 1;
    for (std::int64_t i = 2; i <= bound; ++i) {
        // Each pass takes one factor i from whichever numbers have it but multiplies it in once.
        // For 18 and 12, two passes with 2 and two with 3 give 36.
        while (p % i == 0 || q % i == 0) {
            result *= i;
            if (p % i == 0) p /= i;
            if (q % i == 0) q /= i;
        }
    }
    result *= p;
    // Equal remainders are a shared prime, or 1, and count once: 14 and 7 both end at 7, giving 2
    // * 7 = 14.
    if (q != p) result *= q;
    return saturate(result);
}

}  // namespace kestrel::core
