// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the set-up listing blocks of phase_listing_b_*.cpp.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine::setup_b {

// A fixed-length text field: cut to w characters or blank-padded to them.
inline std::string fixed_width(std::string_view s, std::size_t w) {
    std::string r(s.substr(0, std::min(s.size(), w)));
    r.resize(w, ' ');
    return r;
}

// The atoms of phase (1-based) in the shared atom table: the 0-based index
// of its first atom and its count, both kept inside the table.
inline std::pair<int, int> phase_atoms(const Engine_State& s, int phase) {
    const int size = static_cast<int>(s.r.atoms.size());
    int first = 0;
    for (int q = 1; q < phase; ++q) first += std::max(0, s.r.phase[static_cast<std::size_t>(q - 1)].Nat);
    first = std::min(first, size);
    const int nat = std::clamp(s.r.phase[static_cast<std::size_t>(phase - 1)].Nat, 0, size - first);
    return {first, nat};
}

}  // namespace kestrel::engine::setup_b
