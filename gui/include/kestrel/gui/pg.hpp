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

}  // namespace kestrel::gui
