// SPDX-License-Identifier: GPL-3.0-or-later
// The shapes of the marker symbols of Gr_Markers, the same on the screen and
// in every hard copy: 221 circle, 222 square, 223 triangle (point up), 224
// diamond, 225 filled circle, 226 filled square, 227 filled triangle (the
// plotter's line styles "circle" and "custom1" to "custom6"); any other
// symbol a small plus sign. Depends on nothing else.
#pragma once

#include <utility>
#include <vector>

namespace kestrel::gui {

enum class Gr_Marker_Shape { Plus, Circle, Square, Triangle, Diamond };
struct Gr_Marker_Look {
    Gr_Marker_Shape shape = Gr_Marker_Shape::Plus;
    bool filled = false;
};
Gr_Marker_Look Gr_Marker_Look_Of(int symbol) noexcept;

// The corners of a square, triangle or diamond marker of size pixels across
// centred on (x, y), in order around it, in the units of x and y with y up
// (a circle or plus: none; their size is the diameter or the arms' span).
std::vector<std::pair<double, double>> Gr_Marker_Corners(Gr_Marker_Shape shape, double x, double y, double size);

}  // namespace kestrel::gui
