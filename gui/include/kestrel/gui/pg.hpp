// SPDX-License-Identifier: GPL-3.0-or-later
// Presentation graphics of the GUI layer, drawn by the layer's own code over
// gr: a plot frame inside the drawing area, its data range (plot units),
// data sets drawn as markers or lines with their style, error bars, the
// frame's border, axes and scales with tick marks and numbers in a chosen
// format, axis captions and legends at coded positions, a title, and keys
// (a box with each data set's line and marker sample and its name).
// Everything is drawn on the selected gr target as tagged primitives
// ("pg_data", "pg_error_bar", "pg_frame", "pg_axis", "pg_tick", "pg_label",
// "pg_caption", "pg_legend", "pg_title", "pg_key", "pg_key_line",
// "pg_key_marker", "pg_key_text"), whose user units are plot units (data,
// error bars, ticks) or graphics units of the area (text, keys). Texts take
// the current colour and font (WGrTextFont).
// Also contour maps of a grid with explicit levels (lines "pg_contour",
// filled bands "pg_band", by cells or as polygons bounded by the level
// curves, a colour key "pg_key"/"pg_key_text") and the three
// three-dimensional plots, the stack of lines ("pg_3d_line"), the surface
// ("pg_surface") and the contour lines at their levels ("pg_3d_contour"), projected by our own code into the frame with their box
// ("pg_3d_axis"), ticks, numbers and labels; both draw scattered points
// once Pg_Grid_Scattered has put them on a regular grid.
// And the generic plots: XY sets with markers and error bars ("pg_data",
// "pg_marker", "pg_error_bar"), histogram bars ("pg_bar"), the polar frame
// and markers ("pg_polar_grid") and pies ("pg_sector", "pg_sector_text").
// Depends on gui gr.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/gr.hpp"

namespace kestrel::gui {

// The plot frame as fractions of the drawing area (lower left, upper right).
void Pg_Frame(double x1, double y1, double x2, double y2);
// The data range of the frame in plot units.
void Pg_Data_Range(double x_min, double x_max, double y_min, double y_max);

// Plot units to graphics units of the target, and back.
void Pg_To_Graphics(double x, double y, double& gx, double& gy);
void Pg_From_Graphics(double gx, double gy, double& x, double& y);

// One data set: drawn as markers (plot kind 7) or as a line through the
// points (plot kind 6) in its colour.
inline constexpr int Pg_Line_Plot = 6, Pg_Marker_Plot = 7;
struct Pg_Data_Set {
    int kind = Pg_Line_Plot;
    Colour colour{};
    int marker = 14;
    int marker_size = 5;
    int line_width = 1;
    std::vector<double> x, y;
    int line_type = Gr_Solid_Line;  // of a line plot (Gr_Line_Type)
};
// Draws the set inside the frame (points outside the data range are clipped
// by the frame in the drawing; the display list keeps them all).
void Pg_Plot(const Pg_Data_Set& set);

// Error bars in the current colour: a vertical bar at each x[i] from
// y_low[i] to y_high[i] (plot units), with a stroke of cap pixels across
// each end (0: none). Clipped by the frame in the drawing, as data sets are.
void Pg_Error_Bars(const std::vector<double>& x, const std::vector<double>& y_low,
                   const std::vector<double>& y_high, int cap = 5);

// One entry of a key: the data set's name and its samples. A line sample is
// drawn when line_type is 0 or more (a negative type: none), a marker
// sample when marker is not 0.
struct Pg_Key_Entry {
    std::string name;
    Colour line_colour{};
    int line_type = Gr_Solid_Line;
    int line_width = 1;
    Colour marker_colour{};
    int marker = 0;
    int marker_size = 5;
};

// A key: one row per entry, a sample 0.04 of the area's width long, then the
// name in the current colour and font; the rows and a box round them (in
// the current colour). (x, y) is in the target's current user units (as for
// Gr_Text): the left end of the first row's sample at the middle of that
// row; each further row lies row_step user units lower. No entries: nothing.
void Pg_Key(double x, double y, double row_step, const std::vector<Pg_Key_Entry>& entries);

// A line and a rectangle in plot units (fill as Gr_Fill_Style), in the
// current colour.
void Pg_Line(double x1, double y1, double x2, double y2);
void Pg_Rectangle(double x1, double y1, double x2, double y2, int fill);

// The frame's border in the current colour.
void Pg_Border();

// Tick positions for a range: multiples of a step of 1, 2 or 5 times a power
// of ten inside [lo, hi] (limits included within 1e-9 of the step), the step
// chosen as the smallest giving at most max_ticks ticks. Empty for an
// empty or non-finite range.
std::vector<double> Pg_Ticks(double lo, double hi, int max_ticks = 8);
// The tick step Pg_Ticks uses.
double Pg_Tick_Step(double lo, double hi, int max_ticks = 8);
// A tick number as labelled: fixed with as many decimals as the step needs.
std::string Pg_Tick_Label(double value, double step);

// Number formats of a scale: Automatic as Pg_Tick_Label; Fixed with the
// given decimals ("12.50"); Exponent with the given decimals of the mantissa
// ("1.25E+01"); Integer, rounded ("13").
enum class Pg_Number_Format { Automatic, Fixed, Exponent, Integer };
// A tick number in a format (decimals 0..10; others clamped).
std::string Pg_Number_Text(double value, double step, Pg_Number_Format format, int decimals = 0);
// The number format of the 'X' or 'Y' scale (Automatic until set; kept
// across plots; an axis other than X or Y is ignored).
void Pg_Scale_Format(char axis, Pg_Number_Format format, int decimals = 0);

// Axes: the x axis along y = x_axis_y (plot units), the y axis along the
// frame's left side; each with tick marks and numbers.
void Pg_Axes(double x_axis_y);

// Scales: the X scale along the frame's bottom, the Y scale along its left
// side, with 1-2-5 ticks inside the frame and numbers outside in the
// scale's format, in the current colour and font. options: 'T' draws the
// tick marks, 'N' the numbers, in any order and case ("TN" and "NT" both
// draw both); other letters are ignored.
void Pg_X_Scale(std::string_view options);
void Pg_Y_Scale(std::string_view options);
// Axis captions: 'X' below the x axis, 'Y' left of the y axis (text drawn
// as given, turned for the y axis in the drawing).
void Pg_Caption(char axis, std::string_view text);
// The title line above the frame.
void Pg_Title(std::string_view text);

// Axis legends (axis titles) and the title at coded positions:
// Pg_X_Legend below the X scale's numbers and Pg_Title above the frame, with
// position 'L' (from the frame's left), 'C' (centred on it), 'R' (ending at
// its right) or 'N' (nothing drawn); Pg_Y_Legend left of the Y scale's
// numbers with a two-letter code: first 'T' top, 'C' centre, 'B' bottom of
// the frame's height, then 'V' characters upright one below the other, 'R'
// turned to read downwards (-90 degrees), '9' turned to read upwards (+90);
// "--" draws nothing. Another code draws nothing.
void Pg_X_Legend(std::string_view text, char position);
void Pg_Y_Legend(std::string_view text, std::string_view position);
void Pg_Title(std::string_view text, char position);

// ---- Contour maps -------------------------------------------------------------

// A grid of values z[i + nx j] at (x[i], y[j]), i < nx, j < ny, with x and y
// increasing, drawn in the frame in plot units (set the data range to the
// grid's), with explicit levels (increasing):
// - lines (filled false): the contour lines of each level as the caller
//   found them (lines[k] the segments of levels[k], from a contouring
//   routine such as lib/instrument's Contour_Level_Segments: the layer does
//   no contouring of its own), one primitive of segments per level
//   ("pg_contour") in colours[k] (the last colour for levels beyond the
//   list), line_width pixels wide;
// - filled bands (filled true): band k (0-based) holds the values above
//   levels[k - 1] up to levels[k]; band 0 everything up to levels[0], the
//   last band everything above the level before it. The map is filled by
//   cells ("pg_band", solid rectangles in colours[k] of the cell's band,
//   runs of equal cells along x drawn as one rectangle); a cell takes the
//   value at its centre, bilinear between the grid points. With
//   granularity 0 the cells are the grid's own (at most one cell per pixel
//   of the frame, the grid's cells merged evenly beyond that); with a
//   granularity g > 0 the map is granulated: each side of the frame holds
//   ceil(1000 / g) cells (never more than the grid's), so a larger g gives
//   coarser grains.
// Grids of fewer than two points either way, or sizes that do not match,
// draw nothing.
// The segments of one contour level, end points (x1, y1)-(x2, y2).
struct Pg_Level_Lines {
    std::vector<double> x1, y1, x2, y2;
};
struct Pg_Contour_Map {
    std::vector<double> x, y;
    std::vector<float> z;
    std::vector<double> levels;
    std::vector<Pg_Level_Lines> lines;  // of a line map, one per level
    std::vector<Colour> colours;
    bool filled = false;
    int line_width = 1;
    int granularity = 0;
    // The line type (Gr_Line_Type) of each level's lines, in Pg_Contour and
    // Pg_3D_Contour (missing entries: solid).
    std::vector<int> line_types = {};
    // Band polygons (Pg_Contour_Fill): each grid cell cut into n by n
    // sub-cells (values bilinear between the cell's corners) before it is
    // split into triangles; 1 or less: the grid's own cells.
    int subdivisions = 1;
};
void Pg_Contour(const Pg_Contour_Map& map);

// The areas between consecutive levels as polygons bounded by the level
// curves, band k taking the same values as in the filled map above
// (Pg_Contour_Band: band 0 up to levels[0], band k above levels[k - 1] up
// to levels[k], the last band everything above the level before it; so a
// map's n levels bound n - 1 curves, and a caller wanting every level to
// bound a band gives one more level at or above the grid's largest value,
// with its colour). Each (sub-)cell whose four corners lie in one band is
// part of a rectangle (runs of such cells along x taken as one); any other
// is split into triangles, the value linear over each: a grid cell into
// four about its centre (the mean of its corners, as the bilinear surface
// has there, so that a saddle is parted as that surface parts it), a
// sub-cell into two along its diagonal from (x0, y0); and each
// triangle is cut at the levels into its bands' convex pieces, whose edges
// on the level curves join those of the neighbouring cells (on the grid's
// own cells they are the lines lib/instrument's Contour_Level_Segments
// traces on the same four triangles). A cell with a
// value that is not finite is left out. One list of polygons per band (as
// many bands as levels; empty for a grid that draws nothing), in plot units.
struct Pg_Band_Polygons {
    std::vector<std::vector<double>> x, y;  // polygon p: x[p][i], y[p][i]
};
std::vector<Pg_Band_Polygons> Pg_Contour_Band_Polygons(const Pg_Contour_Map& map);

// Draws the band polygons in the frame: each a solid polygon ("pg_band")
// in colours[k] of its band (the last colour beyond the list), clipped by
// the frame. The level lines are the caller's to draw over them (Pg_Contour
// with filled false).
void Pg_Contour_Fill(const Pg_Contour_Map& map);

// The band (0-based) of a value among increasing levels, as the filled map
// takes it: the first level at or above the value, the last band beyond.
int Pg_Contour_Band(const std::vector<double>& levels, double value);

// ---- Scattered points on a regular grid ---------------------------------------

// The value of a node that no point is near.
inline constexpr double Pg_Empty_Node = -100000.0;

// A regular grid as the contour map and the surface take it: z[i + nx j] at
// (x[i], y[j]), x and y increasing.
struct Pg_Grid {
    std::vector<double> x, y;
    std::vector<float> z;
};

// Converts scattered points (x[p], y[p], z[p]) to a regular grid of nx by
// ny nodes over x_min..x_max and y_min..y_max (plot units; both ends are
// nodes, evenly spaced between): a point is near node (x[i], y[j]) when it
// lies inside the rectangle of width search_width and height search_height
// centred on the node, edges included (|x - x[i]| <= search_width / 2 and
// |y - y[j]| <= search_height / 2). Each node takes the mean z of the points
// near it, and empty (Pg_Empty_Node by default) when none is. A point may be
// near several nodes, and one whose x, y or z is not finite is never near
// any. A range given high to low is swapped; a range of one value is laid
// over that value plus and minus half the search extent (plus and minus 0.5
// when that extent is not positive), so the positions always increase; a
// node count of 1 puts the one node at the middle of the range. Fewer than one node either way, point
// lists of unequal lengths, or a non-finite range give an empty grid
// (nothing is drawn from it). Drawn by Pg_Contour (the levels' lines from a
// contouring routine such as lib/instrument's Contour_Level_Segments over
// the grid) and Pg_3D_Surface, which take x, y, z as they stand.
Pg_Grid Pg_Grid_Scattered(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                          int nx, int ny, double x_min, double x_max, double y_min, double y_max,
                          double search_width, double search_height, double empty = Pg_Empty_Node);

// A colour key: one row per label, a filled box of colours[k] ("pg_key",
// with its outline in the current colour), then the label in the current
// colour and font ("pg_key_text"). (x, y) is the left end of the first row's
// box at the middle of that row, in the target's current user units; each
// further row lies row_step user units lower.
void Pg_Colour_Key(double x, double y, double row_step, const std::vector<std::string>& labels,
                   const std::vector<Colour>& colours);

// ---- Three-dimensional plots ---------------------------------------------------

// The view angles as the plots take them: a rotation of 360 degrees or more,
// or of -360 or less, counts as 0, and a negative one is increased by 360
// (so 0 <= rotation < 360); the elevation is limited to 0..45 degrees.
double Pg_3D_Rotation(double degrees);
double Pg_3D_Elevation(double degrees);

// The view of the box: rotation about the vertical axis and elevation above
// the floor, normalised as above. Rotation 0, elevation 0 looks along the
// first axis, which runs away from the viewer: the second axis then runs
// across and the third upwards.
void Pg_3D_View(double rotation, double elevation);
// The ranges of the three axes (plot units) and the box's proportions along
// them (relative lengths; the box is drawn as large as the frame holds in
// every view).
void Pg_3D_Range(double x1, double x2, double y1, double y2, double z1, double z2);
void Pg_3D_Proportions(double px, double py, double pz);

// A point of the box in graphics units of the target (orthographic
// projection into the frame), and its distance from the viewer along the
// line of sight (larger: farther; the box's centre at 0).
void Pg_3D_Project(double x, double y, double z, double& gx, double& gy);
double Pg_3D_Depth(double x, double y, double z);

// The box: its twelve edges ("pg_3d_axis"), then for each axis whose
// options hold 'T' tick marks ("pg_tick") and 'N' numbers ("pg_label"; 1-2-5
// steps, at most 5 of them), in the current colour and font: the first axis
// along the floor's edge at the second axis's end, the second along the
// floor's edge at the first axis's start, the third up the edge where both
// start. Ticks point outward from the box; the numbers are centred beyond
// them, as far out as their text needs in the view, each axis's turned by
// its angle (degrees counter-clockwise).
void Pg_3D_Axes(std::string_view first, std::string_view second, std::string_view third,
                std::array<double, 3> number_angles = {0, 0, 0});
// The style of one axis of the box: tick positions of the caller's (plot
// units; those outside the axis's range, beyond a millionth of it, are
// dropped; empty: the 1-2-5 steps) numbered with as many decimals as their
// smallest spacing needs, and a colour of the axis's tick marks and numbers
// (without one: the current colour).
struct Pg_3D_Axis_Style {
    std::vector<double> ticks = {};
    bool coloured = false;
    Colour colour{};
};
// The box as above with a style per axis; Pg_3D_Label then places its
// label beyond these numbers (until the next Pg_3D_Axes).
void Pg_3D_Axes(std::string_view first, std::string_view second, std::string_view third,
                std::array<double, 3> number_angles, const std::array<Pg_3D_Axis_Style, 3>& styles);
// An axis label ("pg_caption") centred beside axis 1, 2 or 3 beyond its
// numbers (in the current font, as Pg_3D_Axes would place them); a position
// code holding 'V' turns the text to read upwards; for axis 3 a code holding
// 'T' (without 'V') puts it above the axis's top.
void Pg_3D_Label(int axis, std::string_view text, std::string_view position = "C");

// One data set of the stack: the polyline through (x[k], y[k], z[k]) in a
// colour ("pg_3d_line").
void Pg_3D_Line(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                Colour colour);

// The 3-D contour view of a grid (a contour map's x, y, z, levels, lines,
// colours, line types and width): the lines of level k, as the caller's
// contouring found them in the plane (lines[k], plot units of the box's
// first and second axes), drawn where they lie on the surface z = f(x, y),
// at the height levels[k] of the box's third axis, projected by the view
// (Pg_3D_View, Pg_3D_Range) into the frame: one primitive of segments per
// level ("pg_3d_contour", colours[k], the level's line type) in level
// order; no line is hidden. The box and its axes are Pg_3D_Axes's. A
// level's segments whose counts do not match draw nothing.
void Pg_3D_Contour(const Pg_Contour_Map& map);

// Style bits of a surface (a kit's style word is their sum):
inline constexpr int Pg_Surface_Lattice = 1;      // the lattice lines of the facets, in the lattice colour
inline constexpr int Pg_Surface_Wire = 4;         // facets not filled: a see-through wire frame
inline constexpr int Pg_Surface_Height = 16;      // facets filled by height, zmin colour to zmax colour
inline constexpr int Pg_Surface_Shaded = 32;      // facets filled with the three greys by their slope
inline constexpr int Pg_Surface_Hidden = 512;     // facets filled in the background: hidden lines removed
inline constexpr int Pg_Surface_Base = 2048;      // walls from the surface's edges down to the floor
// So 2065 is a height-coloured surface with lattice and walls, 513 a lattice
// with hidden lines removed, 33 a grey-shaded one, 17 a height-coloured one,
// 5 a wire frame. Without a fill bit the facets are filled by height.

// A surface over a grid z[i + nx j] at (x[i], y[j]) of the box's first and
// second axes: one polygon per facet ("pg_surface"; the lattice as each
// facet's outline right after it), drawn far to near (painter's order) so
// that nearer facets cover farther ones. A grid of more than max_facets
// cells along an axis is drawn in blocks of cells, each facet taking the
// block's corner values that are largest, so that peaks stay in view.
// Heights take zmin_colour at the box's lowest z and zmax_colour at its
// highest, linearly between; greys[0..2] are the shades of the facets
// turned from, across and towards the viewer.
struct Pg_Surface {
    std::vector<double> x, y;
    std::vector<float> z;
    int style = Pg_Surface_Lattice | Pg_Surface_Height;
    Colour zmin_colour{}, zmax_colour{255, 255, 255}, lattice{}, background{255, 255, 255};
    std::array<Colour, 3> greys{Colour{128, 128, 128}, Colour{160, 160, 160}, Colour{192, 192, 192}};
    int max_facets = 150;
    // Colour bands of a height-filled surface (empty: the ramp from
    // zmin_colour to zmax_colour): the box's z range cut into bands.size()
    // equal bands from the lowest, a facet filled with the band of its mean
    // height (below the range the first, above it the last).
    std::vector<Colour> bands;
};
void Pg_3D_Surface(const Pg_Surface& surface);

// ---- Generic plots: polylines, scatter sets, histograms, polar plots, pies -----

// One set of an XY plot in the frame (plot units): a polyline through the
// points in file order (line true; "pg_data" in line_colour, line_type and
// line_width), markers at the points (marker not 0; "pg_marker" in
// marker_colour) and, when e holds one value per point, error bars from
// y - e/2 to y + e/2 ("pg_error_bar" in line_colour; e is the bar's full
// length). Clipped by the frame in the drawing. So a polyline set is
// line true, marker 0; a scatter set line false with a marker.
struct Pg_XY_Set {
    std::vector<double> x, y, e;
    bool line = true;
    Colour line_colour{};
    int line_type = Gr_Solid_Line;
    int line_width = 1;
    int marker = 0;
    Colour marker_colour{};
    int marker_size = 5;
    int cap = 4;  // error-bar caps, pixels
};
void Pg_XY(const Pg_XY_Set& set);

// Histogram bars of one set among set_count sets: the range x_min..x_max
// (plot units) is divided into y.size() equal slices; slice i holds one bar
// per set side by side, this set's the set_index-th (0-based) of set_count
// equal parts of the slice, from 0 to y[i] ("pg_bar", a rectangle in
// colour with the fill of Gr_Fill_Style, then its outline in the current
// colour). Clipped by the frame. No values, or a set_index outside
// 0..set_count-1: nothing.
void Pg_Histogram(const std::vector<double>& y, double x_min, double x_max, Colour colour, int fill = Gr_Solid,
                  int set_index = 0, int set_count = 1);

// A polar plot's frame: the frame becomes the largest square (in pixels of
// the target) centred in it, and the data range -r_max..r_max both ways, so
// that circles stay round. Drawn in the current colour and font: the outer
// circle ("pg_frame"); with 'T' in options the grid, circles at the 1-2-5
// ticks of 0..r_max and radial lines every 30 degrees ("pg_polar_grid", in
// grid_line_type); with 'N' the radius numbers along the 0-degree line and
// the angles (0, 30, ... 330) beyond the circle ("pg_label"). r_max of 0 or
// less, or not finite, is taken as 1.
void Pg_Polar_Frame(double r_max, std::string_view options = "NT", int grid_line_type = Gr_Dotted);
// Markers at radius r[i] and angle theta[i] (degrees counter-clockwise from
// the 0-degree line) in the polar frame, at (r cos theta, r sin theta) in
// plot units ("pg_data", in colour); no joining line. Clipped by the frame.
void Pg_Polar_Markers(const std::vector<double>& r, const std::vector<double>& theta, Colour colour, int marker,
                      int marker_size = 5);

// One sector of a pie: its value, fill colour and label (empty: none).
struct Pg_Pie_Sector {
    double value = 0;
    Colour colour{};
    std::string label;
};
// A pie in the largest circle (in pixels) centred in the frame: the data
// range becomes -1..1 both ways in that square and the circle has radius 1.
// Each sector's angle is its share of the sum of the positive values; the
// first starts at start_degrees (counter-clockwise from the x axis) and the
// sectors follow clockwise. A sector is one solid polygon in its colour
// ("pg_sector": the centre, then its arc in steps of at most 2 degrees),
// with its outline in the current colour; its label ("pg_sector_text", in
// the current colour and font) beyond the circle at the middle of its arc,
// left-justified on the right half and right-justified on the left half.
// A value of 0 or less gives no sector; no positive value: nothing drawn.
void Pg_Pie(const std::vector<Pg_Pie_Sector>& sectors, double start_degrees = 90.0);

}  // namespace kestrel::gui
