// SPDX-License-Identifier: GPL-3.0-or-later
// Presentation graphics of the GUI layer, drawn by the layer's own code over
// gr: a plot frame inside the drawing area, its data range (plot units),
// data sets drawn as markers or lines with their style, the frame's border,
// axes with tick marks and numbers, axis captions and a title. Everything is
// drawn on the selected gr target as tagged primitives ("pg_data",
// "pg_frame", "pg_tick", "pg_label", "pg_caption", "pg_title"), whose user
// units are plot units (data, ticks) or graphics units of the area (text).
// Depends on gui gr.
#pragma once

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
};
// Draws the set inside the frame (points outside the data range are clipped
// by the frame in the drawing; the display list keeps them all).
void Pg_Plot(const Pg_Data_Set& set);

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

// Axes: the x axis along y = x_axis_y (plot units), the y axis along the
// frame's left side; each with tick marks and numbers.
void Pg_Axes(double x_axis_y);
// Axis captions: 'X' below the x axis, 'Y' left of the y axis (text drawn
// as given, turned for the y axis in the drawing).
void Pg_Caption(char axis, std::string_view text);
// The title line above the frame.
void Pg_Title(std::string_view text);

}  // namespace kestrel::gui
