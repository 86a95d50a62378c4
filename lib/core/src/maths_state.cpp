// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/maths.hpp"

namespace kestrel::core {

Math_State& maths_state() noexcept {
    // Built on the first call; every caller then shares this one object, across threads too.
    static Math_State state;
    return state;
}

namespace {

// Trial division is cheap enough at compile time for 1000 primes.
constexpr std::array<int, 1000> make_first_primes() {
    std::array<int, 1000> p{};
    std::size_t count = 0;
    for (int c = 2; count < p.size(); ++c) {
        bool prime = true;
        // Divisors up to the square root suffice, and they are already in p because c ascends. For
        // 53 the loop tries 2, 3, 5 and 7, then stops at 11 since 121 > 53.
        for (std::size_t k = 0; k < count && p[k] * p[k] <= c; ++k) {
            if (c % p[k] == 0) {
                prime = false;
                break;
            }
        }
        if (prime) p[count++] = c;
    }
    return p;
}

}  // namespace

constexpr std::array<int, 1000> first_primes_table = make_first_primes();
static_assert(first_primes_table[0] == 2 && first_primes_table[999] == 7919);

const std::array<int, 1000> First_Primes = first_primes_table;

}  // namespace kestrel::core
