// SPDX-License-Identifier: GPL-3.0-or-later
// The OpenGL 3-D model of a series of patterns, without its window: the
// view state and its input rules (drag, wheel, animation tick, scaling),
// the scene built from the intensity grid (the surface, the two axis rods
// with their labels, the six materials), its hand-over to the GUI layer's
// gl slice, the smoothing of the grid, the ".w3d" model file, the axis
// arrow, the pictures of the light and view panels, and the print with its
// version stamp. Depends on plot/intensity_grid, plot/overlays,
// profile_ops/smoothing and gui (gl, gr, hardcopy).
//
// The ".w3d" layout (text, one item per line, numbers blank separated,
// reals written %.6f):
//   W3D model 1
//   vertices N            then N lines: x y z
//   materials M           then M lines: number ar ag ab dr dg db sr sg sb shininess
//                         (ambient, diffuse, specular colours 0..255; shininess %.1f)
//   facets F              then F lines: material count v1 .. vcount (1-based)
//   texts T               then T lines: material x y z width height depth text
//   solids S              the number of solids of revolution that made vertices
//   end
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "plot/intensity_grid.hpp"

namespace kestrel::tracewell {

struct Model3D_State {
    int render = 4;  // 0..5, the order of the "Render Method" menu
    double light_elevation = 45, light_rotation = 0, light_distance = 12;
    double observer_elevation = 22.5, observer_rotation = -45, observer_distance = 20;
    double scale_x = 1, scale_y = 1, scale_z = 1;
    int animation_step = 4;  // degrees per tick; the sign is the direction
    bool dragging = false;
    double drag_x = 0, drag_y = 0;
    gui::Gl_Point light, observer;  // from the angles and distances
};

// The colours kept for the program's life.
struct Model3D_Colours {
    gui::Colour material{160, 50, 192};
    gui::Colour edges{0, 0, 0};
};
Model3D_Colours& Model3D_Kept_Colours();

// The state at each opening of the model, positions computed.
Model3D_State Model3D_Start_State();
// Recomputes the light and observer positions from their angles.
void Model3D_Update_Positions(Model3D_State& s);

// Input rules. Pointer positions are in the window's graphics units.
void Model3D_Press(Model3D_State& s, double x, double y);
void Model3D_Release(Model3D_State& s);
// A move while dragging turns the observer (180 degrees per window width or
// height); false (nothing changed) when not dragging.
bool Model3D_Drag(Model3D_State& s, double x, double y, double width, double height);
// The wheel: away (button code 4) moves the observer out by 1 (at most 30),
// towards (code 5) in by 1 (at least 2).
void Model3D_Wheel(Model3D_State& s, bool away);
// One animation tick: the observer rotation advances by the step.
void Model3D_Tick(Model3D_State& s);
// Speeds set a positive step (+5, +2, +1); the directions set its sign.
void Model3D_Set_Speed(Model3D_State& s, int step);
void Model3D_Set_Clockwise(Model3D_State& s, bool clockwise);
// Takes the three factors only when each lies within 0.2 .. 5.0; false
// (nothing changed) otherwise.
bool Model3D_Set_Scale(Model3D_State& s, double sx, double sy, double sz);
inline constexpr const char* Model3D_Scale_Refused = "Invalid value. Try again.";

// A solid of revolution placed in the model: its profile turned about its
// own y axis, then rotated by degrees about axis and moved to at.
struct Model3D_Rod {
    std::vector<std::pair<double, double>> profile;
    char axis = 'Z';
    double degrees = 0;
    gui::Gl_Point at;
};
// A flat text lying in the model's floor (rotated -90 degrees about x) at at.
struct Model3D_Label {
    std::string text;
    gui::Gl_Point at;
    gui::Gl_Point size;
};
struct Model3D_Scene {
    std::vector<gui::Gl_Point> vertices;        // vertex (i, j) is number (j-1) n_x + i
    std::vector<std::vector<int>> facets;       // four vertex numbers each, material 1
    std::vector<std::pair<int, gui::Gl_Material>> materials;  // 1..6
    std::vector<Model3D_Rod> rods;              // the abscissa rod, then the pattern rod
    std::vector<Model3D_Label> labels;          // abscissa labels and title, then the pattern ones
    int max_vertices = 0, max_facets = 0;
};

// The rod's 20 profile points (radius, position) for length L.
std::vector<std::pair<double, double>> Model3D_Rod_Profile(double length);
// A label value as F20.1, left-adjusted.
std::string Model3D_Label_Text(double value);
// The scene of the grid. A grid of equal intensities lies flat at the
// lowest height.
Model3D_Scene Build_Model3D_Scene(const Intensity_Grid& grid, const Model3D_State& s, const Model3D_Colours& colours,
                                  const std::string& x_legend, int profile_count);
// Hands the scene to the selected gl view (a new scene there), material 6
// for the rods and texts.
void Load_Model3D_Scene(const Model3D_Scene& scene, const Model3D_Colours& colours);
// Sets the light, observer and render method of the selected view and draws.
void Redraw_Model3D(const Model3D_State& s, const Model3D_Colours& colours);

// An axis arrow added to the selected gl view at the model transformation
// in force: a shaft and a head, solids of revolution of 12 steps about the
// model's y axis (the profiles below, (radius, height)).
std::vector<std::pair<double, double>> Model3D_Arrow_Shaft();
std::vector<std::pair<double, double>> Model3D_Arrow_Head();
void Model3D_Axis_Arrow();

// The picture of the light and view panels: 300 x 100 units, a top view
// (left half, the model's box at (75, 50), +X to the right, +Z down) and a
// side view (right half, the box at (225, 50), +Y up) with the light or the
// observer marked on a circle of radius 40 by its rotation and elevation.
inline constexpr int Model3D_Panel_Width = 300, Model3D_Panel_Height = 100;
struct Model3D_Panel_Marks {
    double top_x, top_y;    // (75 + 40 sin R, 50 - 40 cos R)
    double side_x, side_y;  // (225 + 40 cos E, 50 + 40 sin E)
};
Model3D_Panel_Marks Model3D_Panel_Mark_Places(double elevation, double rotation);
// Draws the picture on the selected target over its whole surface (cleared
// first, so that its display list holds this picture only), in user
// units 0..300 x 0..100: light (true) on RGB(100, 162, 80) with a disc of
// RGB(220, 220, 220), the observer on RGB(194, 162, 156) with a disc of
// RGB(255, 50, 50); the boxes in the material colour, outlined in blue.
void Draw_Model3D_Panel(bool light, double elevation, double rotation, gui::Colour material);

// The print of a scene ("Print...(low quality)"): the view's background,
// then the facets projected through the observer (the view's vertical field
// of view, width / height the page's aspect), farthest first, each filled
// with its material's diffuse colour shaded by the light (a quarter ambient,
// three quarters by the angle to the light) and the surface's facets
// outlined in the edge colour. Graphics units 0..1, y up.
std::vector<gui::Gr_Primitive> Model3D_Print_Primitives(const gui::Gl_Scene& scene, int width, int height);
// Writes it as a PostScript page of width x height points through a
// hard-copy page of an off-screen bitmap, with the version stamp
// (Draw_Version_Stamp) in its lower right corner; the file is replaced
// only when complete. False with error naming the file. No drawing target
// is selected afterwards.
bool Print_Model3D_PostScript(const std::string& path, const gui::Gl_Scene& scene, int width, int height,
                              std::string& error);
// The same in any hard-copy format; the printer takes path as its output
// file when it is not blank (the system's printer otherwise).
bool Print_Model3D(gui::Hardcopy_Format format, const std::string& path, const gui::Gl_Scene& scene, int width,
                   int height, std::string& error);

// Smooths the grid's intensities in place: each pattern's row, then each
// abscissa's column, with the 5-point quadratic filter.
void LowPass_Filter_Model3D(Intensity_Grid& grid);

// The W3D file name of a chosen name: the text after its file name's last
// '.' replaced by "w3d", or ".w3d" appended when the file name has no '.'
// (a '.' of a directory does not count).
std::string Model3D_W3d_Name(const std::string& name);
// The scene as ".w3d" text (layout above).
std::string Model3D_W3d_Text(const gui::Gl_Scene& scene);
// Writes it through a replacement file; false with error naming the file.
bool Save_Model3D_W3d(const std::string& path, const gui::Gl_Scene& scene, std::string& error);

}  // namespace kestrel::tracewell
