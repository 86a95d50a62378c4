// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/rational.hpp"

#include <numeric>  // for std::gcd

namespace kestrel::core {

namespace {
// Exact fractions on 64-bit integers, where a result that does not fit is reported and never
// wrapped. The bool functions do the arithmetic and pass their result through normalise, and the
// operators wrap them, turning failure into the marker 0/0.
constexpr std::int64_t int64_min = INT64_MIN;
constexpr Rational invalid{0, 0};
}  // namespace

// Brings q to lowest terms with a positive denominator, so 6/-4 becomes -3/2 and any zero 0/1. On
// failure q keeps its old value.
bool normalise(Rational& q) noexcept {
    if (q.den == 0) return false;
    Rational r = q;
    if (r.den < 0) {
        // The lowest 64-bit value has no positive counterpart, so negating it would overflow.
        if (r.num == int64_min || r.den == int64_min) return false;
        r.num = -r.num;
        r.den = -r.den;
    }
    if (r.num == 0) {
        q = Rational{0, 1};
        return true;
    }
    if (r.num == int64_min) return false;  // no magnitude for the gcd
    const std::int64_t g = std::gcd(r.num, r.den);
    q = Rational{r.num / g, r.den / g};
    return true;
}

Rational make_rational(std::int64_t n, std::int64_t d) noexcept {
    Rational q{n, d};
    return normalise(q) ? q : invalid;
}

bool rational_mul(const Rational& a, const Rational& b, Rational& out) noexcept {
    if (!is_valid(a) || !is_valid(b)) return false;
    // Cross-cancel first so that exact products of small values never overflow.
    const std::int64_t g1 = a.num == 0 ? 1 : std::gcd(a.num, b.den);
    const std::int64_t g2 = b.num == 0 ? 1 : std::gcd(b.num, a.den);
    Rational r;
    if (__builtin_mul_overflow(a.num / g1, b.num / g2, &r.num)) return false;
    if (__builtin_mul_overflow(a.den / g2, b.den / g1, &r.den)) return false;
    if (!normalise(r)) return false;
    // Written only on success and after both operands were read, so out may be a or b.
    out = r;
    return true;
}

namespace {
bool add_or_sub(const Rational& a, const Rational& b, bool subtract, Rational& out) noexcept {
    if (!is_valid(a) || !is_valid(b)) return false;
    // Uses the least common denominator: 1/6 + 1/4 has g = 2, giving (2 + 3) / 12. An intermediate
    // overflow fails even where the reduced sum would fit.
    const std::int64_t g = std::gcd(a.den, b.den);
    std::int64_t x = 0, y = 0, n = 0, d = 0;
    if (__builtin_mul_overflow(a.num, b.den / g, &x)) return false;
    if (__builtin_mul_overflow(b.num, a.den / g, &y)) return false;
    if (subtract ? __builtin_sub_overflow(x, y, &n) : __builtin_add_overflow(x, y, &n)) return false;
    if (__builtin_mul_overflow(a.den / g, b.den, &d)) return false;
    Rational r{n, d};
    if (!normalise(r)) return false;
    out = r;
    return true;
}
}  // namespace

bool rational_add(const Rational& a, const Rational& b, Rational& out) noexcept {
    return add_or_sub(a, b, false, out);
}
bool rational_sub(const Rational& a, const Rational& b, Rational& out) noexcept {
    return add_or_sub(a, b, true, out);
}

bool rational_div(const Rational& a, const Rational& b, Rational& out) noexcept {
    // b.num becomes a denominator, so it can be neither zero nor the lowest value, which normalise
    // could not negate.
    if (!is_valid(b) || b.num == 0 || b.num == int64_min) return false;
    return rational_mul(a, Rational{b.den, b.num}, out);
}

Rational operator+(const Rational& a, const Rational& b) noexcept {
    Rational r;
    return rational_add(a, b, r) ? r : invalid;
}
Rational operator-(const Rational& a, const Rational& b) noexcept {
    Rational r;
    return rational_sub(a, b, r) ? r : invalid;
}
Rational operator*(const Rational& a, const Rational& b) noexcept {
    Rational r;
    return rational_mul(a, b, r) ? r : invalid;
}
Rational operator/(const Rational& a, const Rational& b) noexcept {
    Rational r;
    return rational_div(a, b, r) ? r : invalid;
}
Rational operator-(const Rational& a) noexcept {
    // Changing the sign keeps lowest terms, so no normalise is needed.
    if (!is_valid(a) || a.num == int64_min) return invalid;
    return Rational{-a.num, a.den};
}

}  // namespace kestrel::core
