// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide records and the console report.
#include "builders.hpp"
#include "input.hpp"
#include "state.hpp"

#include <cstdio>
#include <utility>

namespace kestrel::spotscope {

Viewed_Crystal& The_Crystal() {
    static Viewed_Crystal crystal;
    return crystal;
}
ED_Plane_Set& The_Planes() {
    static ED_Plane_Set planes;
    return planes;
}
std::vector<Measured_Reflection>& The_Measured() {
    static std::vector<Measured_Reflection> rows;
    return rows;
}
std::vector<Angle_Row>& The_Angle_Rows() {
    static std::vector<Angle_Row> rows;
    return rows;
}
Spot_Table& The_Spots() {
    static Spot_Table spots;
    return spots;
}
Plane_Nodes& The_Nodes() {
    static Plane_Nodes nodes;
    return nodes;
}
Cell_Axes& The_Cell_Axes() {
    static Cell_Axes axes;
    return axes;
}
View_State& The_View() {
    static View_State view;
    return view;
}

std::vector<std::string>& Console_Report() {
    static std::vector<std::string> lines;
    return lines;
}

void Console_Line(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    Console_Report().push_back(line);
}

namespace {

// Colours as the toolkit takes them: red + 256 green + 65536 blue.
constexpr int rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

}  // namespace

const std::array<int, 20>& Intensity_Colour_Table() {
    // Classes 1 to 20, weakest first; the plane view uses 1 to 18.
    static constexpr std::array<int, 20> table{
        rgb(0, 255, 0),    rgb(0, 0, 251),     rgb(23, 23, 255),  rgb(62, 62, 255),  rgb(31, 131, 184),
        rgb(78, 176, 214), rgb(128, 128, 255), rgb(3, 222, 222),  rgb(103, 254, 213), rgb(10, 245, 169),
        rgb(10, 245, 128), rgb(16, 248, 33),   rgb(135, 222, 18), rgb(199, 247, 53), rgb(234, 234, 0),
        rgb(255, 255, 0),  rgb(255, 62, 62),   rgb(255, 60, 60),  rgb(255, 0, 0),    rgb(223, 0, 0)};
    return table;
}

const std::array<int, 10>& Resolution_Circle_Colour_Table() {
    static constexpr std::array<int, 10> table{
        rgb(0, 0, 255),   rgb(0, 128, 255), rgb(0, 255, 255), rgb(128, 255, 128), rgb(0, 255, 64),
        rgb(255, 128, 0), rgb(255, 0, 0),   rgb(255, 255, 0), rgb(0, 0, 0),       rgb(255, 255, 255)};
    return table;
}

const std::array<std::array<int, 3>, Max_Cells>& Cell_Axis_Colour_Table() {
    // a*, b*, c* of cells 1 to 3.
    static constexpr std::array<std::array<int, 3>, Max_Cells> table{{
        {rgb(0, 0, 255), rgb(255, 0, 0), rgb(0, 255, 0)},
        {rgb(255, 255, 0), rgb(0, 255, 255), rgb(255, 0, 255)},
        {rgb(0, 0, 191), rgb(0, 0, 251), rgb(3, 222, 222)},
    }};
    return table;
}

void Reset_Viewed_State() {
    // The view: every field to its start value except those the user set
    // for the session (the user plane and zone axis, the grid ranges), the
    // last fitted limits and caption, and the spot window's handle.
    View_State& v = The_View();
    View_State fresh;
    fresh.user_axes = v.user_axes;
    fresh.zone_axis = v.zone_axis;
    fresh.plot_limits = v.plot_limits;
    fresh.cell_grid_range = v.cell_grid_range;
    fresh.caption = v.caption;
    fresh.spot_window = v.spot_window;
    fresh.intensity_colours = Intensity_Colour_Table();
    for (std::size_t i = 0; i < fresh.resolution_circles.size(); ++i)
        fresh.resolution_circles[i] = Resolution_Circle{Resolution_Circle_Colour_Table()[i], -1.0f};
    fresh.cell_axis_colours = Cell_Axis_Colour_Table();
    v = std::move(fresh);

    // The crystal: what the file said is forgotten; the cells and the space
    // group stay (the dialogs may still show them), as does the plane set
    // with the cell-search settings.
    Viewed_Crystal& c = The_Crystal();
    c.title.clear();
    c.laue.clear();
    c.radiation.clear();
    c.radiation_code.clear();
    c.cell_count = 0;
    c.atoms = crystal::Atom_List{};
    c.reflections = crystal::Reflection_List{};
    c.enabling_count = 0;
    c.geometry_code = Geometry_None;
    c.wavelength = 0.0f;
    c.detector_distance = 0.0f;
    c.d_min = 1.0f;
    c.d_max = 50.0f;
    c.limits.fill(0.0f);
    c.hkl_file.clear();
    c.ref_file.clear();
    c.eld_file.clear();
    c.read_failed = false;
    c.planes_present = false;
    c.angle_rows_present = false;

    The_Measured() = {};
    The_Angle_Rows() = {};
    The_Spots() = Spot_Table{};
    The_Nodes() = Plane_Nodes{};
    The_Cell_Axes() = Cell_Axes{};
    The_Builder_Results() = Builder_Results{};
}

}  // namespace kestrel::spotscope
