// SPDX-License-Identifier: GPL-3.0-or-later
// Internal: the special Wyckoff orbits of a group being built, expanded
// exactly from the Wyckoff table's representatives. Depends on the
// space-group record and the space-group tables.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <cstdint>
#include <cstring>  // for std::memset
#include <span>
#include <string>

namespace kestrel::symmetry {

// The 40-character text of the position with coefficients m and constants v
// (constants reduced to the cell), left-adjusted.
using Position_Text_Writer = const std::string& (*)(const core::Mat3<int>& m,
                                                    const core::Vec3<float>& v);

// Every position text made 40 characters c; one that has the length already
// is written in place (most of a record's texts are positions).
inline void fill_position_texts(std::span<std::string> texts, char c) {
#pragma GCC unroll 4
    for (std::string& t : texts) {
        if (t.size() == 40)
            std::memset(t.data(), c, 40);
        else
            t.assign(40, c);
    }
}

// Fills Orbit_Count and Orbits of a group whose operators, centrings and
// upper-case HM_Symbol are set, from the first row of the Wyckoff table with
// the symbol's first 12 characters (nothing when there is none). Orbit k
// holds the row's text k, then each image under the operators before the
// first centring block that is a new position: two images are the same when
// their coefficients are equal and their constants agree modulo 1, directly
// or after a centring vector is added (within 0.0002 per component; exactly
// in 24ths where the translations are multiples of 1/24). Multiplicity is
// Centring_Count times the positions. Reading a triplet leaves its error
// message but not the flag; a 49th position stops the orbit with
// " More than 48 positions in the Wyckoff orbit " and the text.
// The orbits of a row are kept with the row's texts, the representative
// operators, the centrings, the writer and the maths tolerance they came
// from; a build with all of these the same gets the kept positions and error
// state (the same bytes a new expansion writes).
// previous is the record's orbit mark before the build: positions it shows
// blank already are not written again. The mark of each orbit filled is set.
void fill_wyckoff_orbits(Space_Group_Data& group, Position_Text_Writer write,
                         const std::array<std::int8_t, Max_Wyckoff_Orbits>& previous);

// Forgets every kept expansion (the next build of each row expands again).
void clear_wyckoff_orbit_memos() noexcept;

}  // namespace kestrel::symmetry
