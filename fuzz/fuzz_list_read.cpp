// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of list-directed input and the numeric field readers.
// Input: line 1 the kinds of the targets, one letter each (i int, l long
// long, f float, d double, s text of 8 characters, w text of 32; others are
// ignored; at most 32); the rest is the text read into them, and is also
// handed (its first 256 characters) to the integer and real field readers.
#include "harness.hpp"
#include "kestrel/core/format.hpp"

#include <array>
#include <climits>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace core = kestrel::core;
    constexpr std::size_t max_targets = 32;
    std::string_view input = kestrel::fuzz::as_text(data, size, 8192);
    const std::string_view kinds = kestrel::fuzz::take_line(input);

    std::array<int, max_targets> ints{};
    std::array<long long, max_targets> longs{};
    std::array<float, max_targets> floats{};
    std::array<double, max_targets> doubles{};
    std::array<std::string, max_targets> texts;
    std::vector<core::Fmt_Target> targets;
    for (std::size_t i = 0; i < kinds.size() && targets.size() < max_targets; ++i) {
        const std::size_t k = targets.size();
        switch (kinds[i]) {
        case 'i': targets.emplace_back(&ints[k]); break;
        case 'l': targets.emplace_back(&longs[k]); break;
        case 'f': targets.emplace_back(&floats[k]); break;
        case 'd': targets.emplace_back(&doubles[k]); break;
        case 's': texts[k].assign(8, ' '); targets.emplace_back(&texts[k]); break;
        case 'w': texts[k].assign(32, ' '); targets.emplace_back(&texts[k]); break;
        default: break;
        }
    }
    (void)core::list_read(input, targets);

    const std::string_view field = input.substr(0, 256);
    long long n = 0;
    (void)core::fmt_detail::read_int(field, INT_MIN, INT_MAX, n);
    (void)core::fmt_detail::read_int(field, -99, 999, n);
    (void)core::fmt_detail::read_int(field, LLONG_MIN, LLONG_MAX, n);
    for (int d : {-1, 0, 3})
        for (int k : {0, 2, -3}) {
            double x = 0;
            float y = 0;
            (void)core::fmt_detail::read_real(field, d, k, x);
            (void)core::fmt_detail::read_real(field, d, k, y);
        }
    return 0;
}
