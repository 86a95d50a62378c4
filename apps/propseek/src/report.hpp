// SPDX-License-Identifier: GPL-3.0-or-later
// Propseek's output lines: the screen and the listing units of a run.
#pragma once

#include <string_view>

#include "kestrel/core/units.hpp"
#include "propseek.hpp"

namespace kestrel::propseek {

inline constexpr std::string_view Attribution_Line = "   Kestrel suite: propagation vectors from satellite positions";

inline void screen(const Propseek_State& st, std::string_view line) { core::unit_write_record(st.screen_unit, line); }
inline void listing(const Propseek_State& st, std::string_view line) {
    if (st.listing_unit >= 0) core::unit_write_record(st.listing_unit, line);
}

}  // namespace kestrel::propseek
