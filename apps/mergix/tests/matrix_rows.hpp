// SPDX-License-Identifier: GPL-3.0-or-later
// Test support of the mergix tests: a 3x3 matrix from nine values given row
// after row, as the control file writes them (M11 M12 M13 M21 ...).
#pragma once

#include <array>
#include <cstddef>

#include "kestrel/core/math3d.hpp"

namespace kestrel::mergix::test {

inline core::Mat3<float> rows(const std::array<float, 9>& v) {
    core::Mat3<float> m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = v[static_cast<std::size_t>(3 * i + j)];
    return m;
}

}  // namespace kestrel::mergix::test
