// SPDX-License-Identifier: GPL-3.0-or-later
// The reciprocal-metric coefficients of a phase's cell.
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/engine/job/profile_tables.hpp"

namespace kestrel::engine {

// Builds a crystal cell from six cell values and returns its reciprocal metric, with off-diagonals
// doubled because a symmetric quadratic form counts each twice; on a cell error it returns false
// and leaves terms untouched.
bool Reciprocal_Metric_Coefficients(const std::array<float, 6>& cell, std::array<float, 6>& terms) {
    crystal::Crystal_Cell c;
    crystal::Build_Crystal_Cell({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]}, c);
    if (crystal::Cell_Error()) return false;
    const auto& g = c.GR;
    terms = {g(0, 0), g(1, 1), g(2, 2), 2.0f * g(1, 2), 2.0f * g(0, 2), 2.0f * g(0, 1)};
    return true;
}

}  // namespace kestrel::engine
