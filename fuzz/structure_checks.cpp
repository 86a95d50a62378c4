// SPDX-License-Identifier: GPL-3.0-or-later
#include "structure_checks.hpp"

#include "harness.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::fuzz {

void check_structure_read(std::string_view reader, bool failed, const crystal::Crystal_Cell& cell,
                          const symmetry::Space_Group_Data& group, const crystal::Atom_List& atoms) {
    if (invariant_mode() == Invariant_Mode::off || failed) return;
    // Written as !(v > 0) so that NaN, for which v > 0 is false, is reported too; isfinite then
    // catches infinity.
    for (float v : cell.Lengths)
        if (!(v > 0.0f) || !std::isfinite(v))
            return invariant_violated(reader, "success with a cell length that is not positive");
    if (!(cell.Cell_Volume > 0.0f) || !std::isfinite(cell.Cell_Volume))
        return invariant_violated(reader, "success with a cell of no positive volume");
    // More operators than the multiplicity are accepted here, whereas check_built_group wants the
    // two equal.
    if (group.General_Multiplicity < 1 ||
        static_cast<int>(group.Operators.size()) < group.General_Multiplicity)
        return invariant_violated(reader, "success with a group that was not built");
    // The clamp keeps the loop inside the array whatever Num_Atoms says; a negative count or an
    // empty list leaves no atom to check.
    const int n = std::clamp(atoms.Num_Atoms, 0, static_cast<int>(atoms.Atoms.size()));
    for (int k = 0; k < n; ++k) {
        const int m = atoms.Atoms[static_cast<std::size_t>(k)].Mult;
        // In a group of order 8, an atom of 4 passes; 0 or 9 is reported.
        if (m < 1 || m > group.General_Multiplicity)
            return invariant_violated(reader, "success with an atom of multiplicity outside 1..order");
    }
}

}  // namespace kestrel::fuzz
