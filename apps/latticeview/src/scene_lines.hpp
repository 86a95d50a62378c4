// SPDX-License-Identifier: GPL-3.0-or-later
// The line layer the scene reader and its magnetic block share: a line of a
// scene file with its upper-case copy, the value part after a keyword found
// anywhere in it, and the free-form read of a few reals from a value part.
#pragma once

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"

namespace kestrel::latticeview {

// The working width of a value part.
inline constexpr std::size_t Scene_Value_Width = 132;

// One line of the file, left-adjusted, and its upper-case copy in which the
// keywords are searched.
struct Scene_Line {
    std::string text, upper;

    explicit Scene_Line(std::string_view raw)
        : text(core::trim_right(core::adjustl(raw))), upper(core::Upper_Case(text)) {}

    bool has(std::string_view key) const { return upper.find(key) != std::string::npos; }
    char first() const { return text.empty() ? ' ' : text[0]; }
    bool comment() const { return first() == '!' || first() == '#'; }

    // The value part of the first occurrence of key: the line as read from
    // the character after the keyword's last letter, cut to width.
    std::string value(std::string_view key, std::size_t width = Scene_Value_Width) const {
        const std::size_t at = upper.find(key);
        if (at == std::string::npos) return {};
        return text.substr(at + key.size(), width);
    }
    // The same, left-adjusted, without trailing blanks.
    std::string left_value(std::string_view key, std::size_t width) const {
        return std::string(core::trim(value(key, text.size())).substr(0, width));
    }
};

// Reads exactly out.size() reals in free form from the start of text; out is
// changed only when every one of them read and is finite. A null value
// (",,"), a "/" that ends the read early or a text such as "NaN" or "Inf"
// counts as not read.
inline bool read_reals(std::string_view text, std::span<double> out) {
    std::array<double, 8> v;
    v.fill(std::numeric_limits<double>::quiet_NaN());
    std::vector<core::Fmt_Target> targets;
    for (std::size_t k = 0; k < out.size(); ++k) targets.emplace_back(&v[k]);
    if (core::list_read(text, targets) != 0 || !core::targets_finite(targets)) return false;
    std::copy_n(v.begin(), out.size(), out.begin());
    return true;
}

// Whether every value fits a field of width w with d decimals of the scene
// file's writer (a wider one would be written as asterisks).
inline bool fit_fields(std::span<const double> v, int w, int d) {
    for (double x : v)
        if (!core::fits_field(x, core::Number_Field::F(w, d))) return false;
    return true;
}

}  // namespace kestrel::latticeview
