// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter's current x-space: the scattering-variable word, the X and Y
// legends of the main plot and the check marks and availability of the
// "&X space" menu. Depends on plot/plot_state and the gui layer's menus.
#pragma once

#include <optional>
#include <string_view>

namespace kestrel::tracewell {

// One row of the x-space table: the word (compared with case), the legends
// (Latin-1 bytes: 181 micro, 197 angstrom), the item checked and the items
// enabled (0 ends the list).
struct Axis_Legend_Row {
    const char* word;
    const char* x_legend;
    const char* y_legend;
    int checked;
    int enabled[4];
};
inline constexpr int Axis_Legend_Row_Count = 12;
const Axis_Legend_Row (&Axis_Legend_Table())[Axis_Legend_Row_Count];

// Makes word (its first 20 characters, trailing blanks ignored) the x-space,
// resets the x-space menu and, for a word of the table, sets the legends and
// the row's menu changes; a word outside the table leaves the legends as
// they were. mode (only its presence counts; the profile-file openers pass
// "PRF") makes the "Distance" Y legend "G(R) x 1000". x_legend, when given,
// replaces the row's X legend (trailing blanks removed, up to 30 characters).
void Set_Axis_Legends(std::string_view word, std::optional<std::string_view> mode = std::nullopt,
                      std::optional<std::string_view> x_legend = std::nullopt);

}  // namespace kestrel::tracewell
