// SPDX-License-Identifier: GPL-3.0-or-later
// Writing and reading the symmetry codes of atoms.
#include "kestrel/symmetry/symmetry_codes.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace kestrel::symmetry {

namespace {

// Label characters read; a longer label is cut.
constexpr std::size_t label_field = 20;

// The coded digit of a translation component: its nearest integer plus 5.
// Values that cannot be coded come back as -1, which the one-character
// field shows as "*".
long long coded_digit(float c) noexcept {
    if (!std::isfinite(c) || std::fabs(c) > 1.0e6f) return -1;
    return static_cast<long long>(std::round(static_cast<double>(c))) + 5;
}

// A decimal integer filling the whole field apart from blanks around it;
// with_sign allows one leading "+" or "-". Empty when the field holds
// anything else or the value leaves the int32 range.
std::optional<int> read_integer(std::string_view field, bool with_sign) noexcept {
    std::string_view s = core::trim(field);
    bool negative = false;
    if (with_sign && !s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
        if (value > static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

void Sym_Code_Text(int n, const core::Vec3<float>& t, std::string& code) {
    core::assign_fixed(code, "");
    if (n < 1) return;
    std::string number;
    core::put_int(number, n, 3);
    std::string text = "_" + std::string(core::trim(number));
    const long long a = coded_digit(t[0]), b = coded_digit(t[1]), c = coded_digit(t[2]);
    if (a == 5 && b == 5 && c == 5) {
        // Operator 1 without translation is the atom itself: no code.
        if (text == "_1") text.clear();
        core::assign_fixed(code, text);
        return;
    }
    text.push_back('.');
    core::put_int(text, a, 1);
    core::put_int(text, b, 1);
    core::put_int(text, c, 1);
    core::assign_fixed(code, text);
}

void Sym_Code_From_Label(std::string_view label, int& n, core::Vec3<float>& t) {
    Clear_Symmetry_Error();
    n = 1;
    t = core::Vec3<float>{};
    if (core::is_blank(label)) return;

    const std::size_t first = label.find_first_not_of(' ');
    const std::string s = core::fixed(label.substr(first), label_field);
    const std::size_t end = core::len_trim(s);
    const std::size_t underscore = s.find('_');
    const std::size_t point = s.find('.');
    const std::size_t number_begin = underscore == std::string::npos ? 0 : underscore + 1;
    const std::size_t number_end = point == std::string::npos ? end : point;

    const std::string_view shown = core::trim(s);
    std::optional<int> number;
    if (number_end >= number_begin)
        number = read_integer(std::string_view(s).substr(number_begin, number_end - number_begin),
                              true);
    if (!number) {
        Set_Symmetry_Error(" Operator number of the symmetry code is not an integer: " +
                           std::string(shown));
        return;
    }
    if (point == std::string::npos) {
        n = *number;
        return;
    }
    const std::optional<int> k =
        read_integer(std::string_view(s).substr(point + 1, end - (point + 1)), false);
    if (!k) {
        Set_Symmetry_Error(" Translation of the symmetry code is not an integer: " +
                           std::string(shown));
        return;
    }
    n = *number;
    t = {static_cast<float>(*k / 100 - 5), static_cast<float>((*k % 100) / 10 - 5),
         static_cast<float>(*k % 10 - 5)};
}

}  // namespace kestrel::symmetry
