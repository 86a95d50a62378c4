// SPDX-License-Identifier: GPL-3.0-or-later
// Spotscope's records: everything the program knows about the crystal it
// shows (Viewed_Crystal), the measured electron-diffraction planes and the
// cell-search settings (ED_Plane_Set), the rows of the measurement files,
// the display tables that the builders rebuild on every change of view
// (Spot_Table, Plane_Reflections with their coordinates, the cell axes) and
// the view settings (View_State). One instance of each lives for the whole
// run, reached through the accessors below; a load replaces the contents.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::spotscope {

using core::Mat3;
using core::Vec3;

// Geometry codes of Viewed_Crystal::geometry_code.
inline constexpr int Geometry_None = -1;         // the crystal from its cell alone
inline constexpr int Geometry_Bisecting = 0;     // bisecting four-circle
inline constexpr int Geometry_4C_Point = 1;      // "4C+0D"
inline constexpr int Geometry_4C_Area = 2;       // "4C+2D"
inline constexpr int Geometry_NB_Point = 3;      // "NB+0D"
inline constexpr int Geometry_NB_Area = 4;       // "NB+2D"
inline constexpr int Geometry_ED_Planes = 5;     // electron-diffraction planes

inline constexpr int Max_Cells = 3;
inline constexpr int Max_ED_Planes = 40;

struct Viewed_Crystal {
    std::string input_file;          // 150 characters at most
    std::string title;               // 80
    int cell_count = 0;              // 0 to 3
    std::array<crystal::Crystal_Cell, Max_Cells> cells{};  // cells[0] is cell 1
    symmetry::Space_Group_Data space_group{};
    crystal::Atom_List atoms{};
    std::string laue;                // 5
    std::string radiation;           // 10, lower case
    std::string radiation_code;      // "XRA", "ELE", "NUC" or blank
    float wavelength = 1.54056f;
    float d_min = 1.0f;
    float d_max = 50.0f;
    // x_min, y_min, z_min, x_max, y_max, z_max in reciprocal angstroms
    std::array<float, 6> limits{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    crystal::Reflection_List reflections{};
    // The number the shell reads to enable the intensity commands: the
    // builders of the plane and angle spots set it to the size of the spot
    // table, the reflection list's own count (reflections.Num_Refs) is never
    // changed by them, so a walk over the list never passes what it holds.
    int enabling_count = 0;
    int geometry_code = Geometry_None;
    float detector_distance = 0.0f;
    std::string hkl_file;            // HKLFIL, then ANGFIL (the same field)
    std::string ref_file;            // REFFIL
    std::string eld_file;            // ELDFIL
    bool read_failed = false;
    bool planes_present = false;
    bool angle_rows_present = false;
};

struct ED_Plane {
    float u1 = 0.0f;                 // modulus of the first basis vector
    float u2 = 0.0f;                 // modulus of the second
    float angle = 0.0f;              // between u1 and u2, degrees
    float reference_angle = 0.0f;    // rotation about the view's x axis, degrees
    std::array<Vec3<int>, 2> hkl{};  // indices of u1 and u2 found by the cell search
    char centring = 'P';
    bool use = true;
    int row_10 = 0;                  // Spot_Table row (1-based) of node (1,0), 0 when none
    int row_01 = 0;                  // Spot_Table row of node (0,1)
};

struct ED_Plane_Set {
    int count = 0;                   // 0 to 40
    std::array<ED_Plane, Max_ED_Planes> planes{};
    std::array<std::string, Max_ED_Planes> titles{};  // 80 characters each
    float camera_constant = 1.0f;
    float angular_tolerance = 0.5f;
    float reciprocal_length_tolerance = 0.002f;
    int max_unindexed = 0;
};

// One REFFIL row: h, k, l as reals, three reals kept zero, the intensity.
struct Measured_Reflection {
    std::array<float, 3> h{};
    std::array<float, 3> zero{};
    float intensity = 0.0f;
};

// One ANGFIL row.
struct Angle_Row {
    float gamma = 0.0f, nu = 0.0f, omega = 0.0f, chi = 0.0f, phi = 0.0f;
    float detector_x = 0.0f, detector_y = 0.0f;
    Vec3<float> z{};                 // scattering vector, by the angle-row builder
};

// The points of the lattice view: N rows of x, y, z, value, spacing.
struct Spot_Table {
    std::vector<std::array<float, 5>> rows;   // N = rows.size()
    std::vector<bool> visible;                // Spot_Visible
    std::vector<Vec3<float>> vectors;         // Spot_Vectors, for the cell search
    int count = 0;                            // Spot_Count (N_refobs)
};

// The lattice nodes of the current view with their view-frame coordinates.
struct Plane_Nodes {
    crystal::Reflection_List list{};          // Plane_Reflections: h k l, s = d (plane) or 1/d (3-D)
    std::vector<Vec3<float>> coordinates;     // Plane_Coordinates, same order
};

// Per cell: the view-frame end points of the origin and of a*, b*, c*.
using Cell_Frame = std::array<Vec3<float>, 4>;

struct Cell_Axes {
    std::array<Cell_Frame, Max_Cells> axes{};      // as built
    std::array<Cell_Frame, Max_Cells> turned{};    // the copy the mouse turns
};

// One resolution circle: colour (RGB number) and d-spacing in angstroms.
struct Resolution_Circle {
    int colour = 0;
    float d = -1.0f;
};

struct View_State {
    int view_direction = 0;                        // 0 none, 1 a*, 2 b*, 3 c*, 4 user plane
    std::array<Vec3<float>, 2> plane_axes{};
    std::array<Vec3<int>, 2> user_axes{};          // not reset
    Vec3<int> zone_axis{};                         // not reset
    Vec3<int> layer{};
    std::array<std::array<int, 2>, 3> layer_range{};
    int intensity_mode = 0;                        // 0 I_obs, 1 I_calc, 2 I_obs - I_calc
    float scale = 1.0f;
    std::array<float, 4> plot_limits{};            // not reset
    std::array<float, 2> pan{};
    float spot_size = 0.0f;
    bool show_2d = false;
    bool show_3d = false;
    bool show_cell_grid = false;
    bool show_observed = false;
    bool show_absences = false;
    bool show_resolution_circles = false;
    int grid_colour = 255;
    int point_colour = 16777215;
    int absence_colour = 16711935;
    std::array<int, 20> intensity_colours{};
    int resolution_circle_count = 0;
    std::array<Resolution_Circle, 10> resolution_circles{};
    std::array<Cell_Frame, Max_Cells> cell_frames{};
    std::array<std::array<int, 3>, Max_Cells> cell_axis_colours{};
    std::array<bool, Max_Cells> cell_grid_shown{};
    std::array<std::array<std::array<int, 2>, 3>, Max_Cells> cell_grid_range{};  // not reset
    float zoom_factor = 1.0f;
    std::array<bool, 4> mouse_tool{};              // rotate x/y, rotate z, translate, zoom
    Mat3<float> orientation = Mat3<float>::identity();
    float spot_elevation = 22.5f;
    float spot_azimuth = 0.0f;
    std::string caption;                           // not reset
    int spot_window = -1;                          // not reset
};

// The records (one instance each for the whole run).
Viewed_Crystal& The_Crystal();
ED_Plane_Set& The_Planes();
std::vector<Measured_Reflection>& The_Measured();
std::vector<Angle_Row>& The_Angle_Rows();
Spot_Table& The_Spots();
Plane_Nodes& The_Nodes();
Cell_Axes& The_Cell_Axes();
View_State& The_View();

// Colour tables of the view (RGB numbers red + 256 green + 65536 blue).
const std::array<int, 20>& Intensity_Colour_Table();
const std::array<int, 10>& Resolution_Circle_Colour_Table();
const std::array<std::array<int, 3>, Max_Cells>& Cell_Axis_Colour_Table();

// Forgets the loaded crystal and restores every default of the views: the
// lists and tables released, the title, Laue and radiation texts blank,
// counts 0, flags false, geometry code -1, d_min 1, d_max 50, the
// wavelength, detector distance and limits 0, the cell axes cleared; the
// cells, space group and ED_Plane_Set kept; View_State to its reset values.
void Reset_Viewed_State();

}  // namespace kestrel::spotscope
