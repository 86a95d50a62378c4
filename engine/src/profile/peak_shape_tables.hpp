// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in table of the Pearson VII normalisation: Gamma(m)/Gamma(m - 1/2)
// and its derivative at m = 0.60, 0.62, ..., 1.62 (generated data).
#pragma once

#include <array>

namespace kestrel::engine::detail {

struct Gamma_Ratio_Row {
    float R, dR;
};

extern const std::array<Gamma_Ratio_Row, 52> Gamma_Ratio_Table;

}  // namespace kestrel::engine::detail
