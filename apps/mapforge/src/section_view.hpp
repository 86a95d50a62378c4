// SPDX-License-Identifier: GPL-3.0-or-later
// Mapforge's plot state: the section axis and layers and the oblique-cell
// flags that the map box sets. The plot module extends this record with its
// kind, switches, plane, levels, angles and pictures; it lives for the whole
// run, one instance per process.
#pragma once

#include <array>

namespace kestrel::mapforge {

struct Section_View {
    // Per section axis (index axis - 1): 1 sections across c (xy planes),
    // 2 across a (yz planes), 3 across b (zx planes). Set when the angle
    // between the two in-plane axes differs from 90 degrees.
    std::array<bool, 3> Oblique_Cell{};
    int Section_Axis = 1;              // 1, 2 or 3 as above
    std::array<int, 3> Layer{1, 1, 1};  // current layer (1-based grid plane) per axis
    // The plain section grid the plot sets for the current axis: first
    // fractional coordinate and step, horizontal then vertical.
    std::array<float, 2> Grid_Min{};
    std::array<float, 2> Grid_Step{};
};

Section_View& The_Section_View();

}  // namespace kestrel::mapforge
