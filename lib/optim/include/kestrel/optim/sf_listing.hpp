// SPDX-License-Identifier: GPL-3.0-or-later
// The structure-factor listing of a reflection list and the four-Gaussian
// form factor of a coefficient set. Depends on lib/crystal's reflection
// records and lib/core's format layer and units.
#pragma once

#include "kestrel/crystal/reflection_list.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::optim {

// The listing as records (replaced): the title by mode ("NUC"/"nuc"
// neutrons, "ELE"/"ele" electrons, other words X-rays; two empty lines
// before it when mode is given), the column header, then one 123-column line
// per reflection: 3I4, I5, 6F14.5 (s, d = 0.5/s, |Fc|, phase, A, B),
// F14.3 (|Fc|^2), I8 (running number).
void Structure_Factor_List_Records(const crystal::Reflection_List& reflex,
                                   std::optional<std::string_view> mode,
                                   std::vector<std::string>& records);
// The same written to an output unit.
void Write_Structure_Factor_List(int unit, const crystal::Reflection_List& reflex,
                                 std::optional<std::string_view> mode = std::nullopt);

// sum a[i] exp(-b[i] s^2) + c, s = sin(theta)/lambda.
float Coefficient_Form_Factor(float s, const float a[4], const float b[4], float c) noexcept;

}  // namespace kestrel::optim
