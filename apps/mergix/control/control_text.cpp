// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "mergix_control.hpp"

namespace kestrel::mergix::control_detail {

// Only the space character counts as blank, so a tab stays in front. The result is a view into
// text, and an all-blank line gives an empty one.
std::string_view drop_leading_blanks(std::string_view text) noexcept {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// Columns count from 1: in "KVEC 0 0 1" column 6 starts at the first 0. A line too short gives an
// empty view.
std::string_view from_column(std::string_view text, std::size_t col) noexcept {
    return col - 1 < text.size() ? text.substr(col - 1) : std::string_view{};
}

std::string upper_key(std::string_view text, std::size_t n) {
    return core::Upper_Case(core::fixed(text.substr(0, std::min(n, text.size())), n));
}

int read_reals(std::string_view text, std::span<float> values) {
    // Seeded with the caller's values, so an item the read leaves untouched keeps its former
    // value.
    std::vector<float> read(values.begin(), values.end());
    std::vector<core::Fmt_Target> targets;
    targets.reserve(read.size());
    // The targets point into read, which must not be resized from here on.
    for (float& v : read) targets.emplace_back(&v);
    int status = core::list_read(text, targets);
    // A "NaN" or "Inf" reads without complaint; no setting can use one, so it
    // is a fault at its place and what follows it is not taken.
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (!std::isfinite(read[i])) {
            if (status == 0) status = core::fmt_status_value;
            break;
        }
        // Copied even when status is nonzero; Read_Mergix_Lines counts on keeping such partial
        // values. "1 NaN 3" sets only values[0].
        values[i] = read[i];
    }
    return status;
}

int read_integer(std::string_view text, int& value) {
    const core::Fmt_Target target[] = {&value};
    return core::list_read(text, target);
}

// Row by row: v[5] becomes m(1, 2). rows_of is the inverse.
Mat3<float> matrix_from_rows(const std::array<float, 9>& v) noexcept {
    Mat3<float> m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = v[static_cast<std::size_t>(3 * i + j)];
    return m;
}

std::array<float, 9> rows_of(const Mat3<float>& m) noexcept {
    std::array<float, 9> v{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[static_cast<std::size_t>(3 * i + j)] = m(i, j);
    return v;
}

}  // namespace kestrel::mergix::control_detail
