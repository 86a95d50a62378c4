// SPDX-License-Identifier: GPL-3.0-or-later
// Exact rational numbers over 64-bit integers, kept in lowest terms with a
// positive denominator, for the exact linear algebra of symmetry operators.
// Every operation detects overflow instead of wrapping. Depends on nothing.
#pragma once

#include <cstdint>

namespace kestrel::core {

// den 0 marks a number that could not be represented (an overflow or a
// division by zero); the operators pass it on, so a chain of them can be
// checked once at its end.
struct Rational {
    std::int64_t num = 0;
    std::int64_t den = 1;
    friend constexpr bool operator==(const Rational&, const Rational&) = default;
};

constexpr bool is_valid(const Rational& q) noexcept { return q.den != 0; }

// Lowest terms, positive denominator; false (q unchanged) when that
// overflows or den is 0.
bool normalise(Rational& q) noexcept;
// n / d normalised; den 0 when it cannot be.
Rational make_rational(std::int64_t n, std::int64_t d) noexcept;

// out = a op b, normalised; false on overflow, division by zero or an
// invalid operand (out then unchanged).
bool rational_add(const Rational& a, const Rational& b, Rational& out) noexcept;
bool rational_sub(const Rational& a, const Rational& b, Rational& out) noexcept;
bool rational_mul(const Rational& a, const Rational& b, Rational& out) noexcept;
bool rational_div(const Rational& a, const Rational& b, Rational& out) noexcept;

// The same as values; an operation that fails gives den 0.
Rational operator+(const Rational& a, const Rational& b) noexcept;
Rational operator-(const Rational& a, const Rational& b) noexcept;
Rational operator*(const Rational& a, const Rational& b) noexcept;
Rational operator/(const Rational& a, const Rational& b) noexcept;
Rational operator-(const Rational& a) noexcept;

}  // namespace kestrel::core
