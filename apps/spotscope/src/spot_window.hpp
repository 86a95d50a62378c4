// SPDX-License-Identifier: GPL-3.0-or-later
// The spot window: the intensity around one node as a contour map of the
// gridded measured reflections, or as a surface while dragging.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kestrel/gui/pg.hpp"
#include "state.hpp"

namespace kestrel::spotscope {

// Opens the spot window (or reuses the open one) and draws the measured
// intensity round node hkl: kind absent or 0 the contour map of ten levels,
// 1 the surface seen from The_View().spot_elevation and spot_azimuth.
void Show_Reflection_Window(const Vec3<int>& hkl, std::optional<int> kind = std::nullopt);

// Grid size and most points the window takes.
inline constexpr int Spot_Grid_Size = 50;
inline constexpr int Spot_Point_Capacity = 1000;
inline constexpr int Spot_Contour_Levels = 10;

// The points taken round a node: the measured reflections, in their stored
// order, within 0.05 of the node's layer along the viewing direction
// (1 a*, 2 b*, 3 c*) and within 0.5 of the node along the other two
// indices, edges included; (x, y) are those two indices in their order
// (k, l for direction 1; h, l for 2; h, k for 3). Another direction takes
// none. At most Spot_Point_Capacity points, the first ones.
struct Spot_Points {
    std::vector<double> x, y, intensity;
};
Spot_Points Collect_Spot_Points(const Vec3<int>& hkl, int view_direction,
                                const std::vector<Measured_Reflection>& measured);

// "HKL " and the three indices, each left-adjusted, two blanks between.
std::string Spot_Window_Title(const Vec3<int>& hkl);

// What the window last drew (the module's work arrays), for the mouse
// handling and the tests.
struct Spot_Window_Data {
    int pane = 0;                     // the drawing pane of the window (0: not open)
    std::string title;                // the title the node asks for
    Vec3<int> hkl{};
    int kind = 0;                     // 0 contour map, 1 surface
    Spot_Points points;
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0, i_min = 0, i_max = 0;  // data units
    double search_width = 0, search_height = 0;
    gui::Pg_Grid grid;                // 50 x 50, empty when no point was taken
    std::vector<double> levels;       // of the contour map
};
const Spot_Window_Data& The_Spot_Window();

// The drawing pane of the spot window while it is open (0 otherwise).
int Spot_Window_Pane();

}  // namespace kestrel::spotscope
