// SPDX-License-Identifier: GPL-3.0-or-later
// Presentation graphics over gr: the frame and data range of a plot, data
// sets, axes with ticks and numbers, captions and the title, all drawn as
// tagged gr primitives by our own code.
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <limits>

#include "kestrel/gui/pg.hpp"

namespace kestrel::gui {

namespace {

// Draws plots by turning data in plot units into tagged gr calls made under a temporary area and
// units. Flat plots share one stored frame, held as fractions of the current gr area, and one data
// range; the box plots keep a view, range and proportions of their own and project into that same
// frame. Frame and ranges must therefore be set before the calls that draw with them. Contour and
// surface calls first reduce their grids to polygons or segments, then draw through the same
// wrappers. Colour is put back after drawing, while line width, line type and fill style return to
// 1, solid and outline.
struct Pg_State {
    double fx1 = 0, fy1 = 0, fx2 = 1, fy2 = 1;  // frame, fractions of the area
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    Pg_Number_Format x_format = Pg_Number_Format::Automatic, y_format = Pg_Number_Format::Automatic;
    int x_decimals = 0, y_decimals = 0;
};

// Holds the one state for the whole program, built at first use. It is not tied to a target or an
// area, so a frame or range set for one plot stays in force for the next until it is replaced.
Pg_State& ps() {
    static Pg_State s;
    return s;
}

// The frame in graphics units of the target.
void frame_graphics(double& x1, double& y1, double& x2, double& y2) {
    double a1, b1, a2, b2;
    Gr_Current_Area(a1, b1, a2, b2);
    // The fractions are taken of whatever area is current: an area from 0.2 to 0.8 with fx1 = 0.5
    // gives x1 = 0.2 + 0.5 * 0.6 = 0.5. Inside in_frame the current area is already the frame, so
    // a call from there would yield a frame within the frame. Conversions built on this belong
    // outside in_frame or inside in_graphics.
    const auto& s = ps();
    x1 = a1 + s.fx1 * (a2 - a1);
    x2 = a1 + s.fx2 * (a2 - a1);
    y1 = b1 + s.fy1 * (b2 - b1);
    y2 = b1 + s.fy2 * (b2 - b1);
}

// Runs draw with the area set to the frame and its units to the data range
// (clipped when clip), then restores the caller's area, units and clipping.
template <class F>
void in_frame(bool clip, const char* tag, F draw) {
    // The draw code runs with plot units as its user units, so it passes data values straight to
    // gr. It must not call Pg_To_Graphics or to_area, which measure from the current area, and
    // that area is the frame for the duration.
    double a1, b1, a2, b2, u1, v1, u2, v2;
    Gr_Current_Area(a1, b1, a2, b2);
    Gr_Current_Units(u1, v1, u2, v2);
    double x1, y1, x2, y2;
    // Worked out before the area changes, because the frame is a fraction of the caller's area.
    frame_graphics(x1, y1, x2, y2);
    const auto& s = ps();
    // The area comes first and the units second, since setting an area resets the units to 0..1.
    // The same order is needed on the way out, or the caller's units would be lost.
    IGrArea(x1, y1, x2, y2);
    IGrUnits(s.xmin, s.ymin, s.xmax, s.ymax);
    Gr_Clip(clip);
    Gr_Tag(tag);
    draw();
    // The tag ends empty and clipping ends off whatever they were on entry, so a nested call would
    // strip the tag and clipping from the rest of the outer draw.
    Gr_Tag("");
    Gr_Clip(false);
    IGrArea(a1, b1, a2, b2);
    IGrUnits(u1, v1, u2, v2);
}

// Runs draw in graphics units of the area (0..1 across the target area's
// user units reset), for text placed relative to the frame.
template <class F>
void in_graphics(const char* tag, F draw) {
    double u1, v1, u2, v2;
    Gr_Current_Units(u1, v1, u2, v2);
    double a1, b1, a2, b2;
    Gr_Current_Area(a1, b1, a2, b2);
    // Setting the same area again is done for its side effect on the units. The area itself does
    // not move, so Pg_To_Graphics, to_area and the box projection still give right answers inside
    // draw, unlike in in_frame.
    IGrArea(a1, b1, a2, b2);  // units 0..1 of the area
    Gr_Tag(tag);
    draw();
    Gr_Tag("");
    IGrUnits(u1, v1, u2, v2);
}

// A graphics point of the target to 0..1 of the area.
void to_area(double gx, double gy, double& x, double& y) {
    double a1, b1, a2, b2;
    Gr_Current_Area(a1, b1, a2, b2);
    // The inverse of the area mapping: in an area from 0.2 to 0.8 the graphics point 0.5 becomes
    // 0.3 / 0.6 = 0.5. An area without width or height gives 0 instead of a division by zero.
    // Points outside the area give values below 0 or above 1, which texts beside the frame make
    // use of.
    x = a2 > a1 ? (gx - a1) / (a2 - a1) : 0.0;
    y = b2 > b1 ? (gy - b1) / (b2 - b1) : 0.0;
}

// The frame's corners in 0..1 of the area.
void frame_area(double& x1, double& y1, double& x2, double& y2) {
    double g1, h1, g2, h2;
    frame_graphics(g1, h1, g2, h2);
    to_area(g1, h1, x1, y1);
    to_area(g2, h2, x2, y2);
}

// Finds an option letter in either case. The letter asked for must be given in upper case, since
// the options are folded and c is not. Letters nobody asks for are ignored.
bool has_option(std::string_view options, char c) {
    for (char o : options)
        if (std::toupper(static_cast<unsigned char>(o)) == c) return true;
    return false;
}

// Applies the number format stored for the axis. The axis letter must be an upper case X to mean
// the X scale; whatever else is passed takes the Y format.
std::string number_for(char axis, double value, double step) {
    const auto& s = ps();
    return axis == 'X' ? Pg_Number_Text(value, step, s.x_format, s.x_decimals)
                       : Pg_Number_Text(value, step, s.y_format, s.y_decimals);
}

// Tick marks of the X scale along y = at_y and of the Y scale along x = at_x
// (plot units): 1.5 % and 1 % of the frame's other side, inside the frame.
void x_ticks(double at_y) {
    const auto& s = ps();
    // The length is a share of the Y range because the line is drawn in plot units: a Y range of
    // 0..200 gives ticks 3 units high, which looks the same as 0.015 units on a range of 0..1.
    const double tx = 0.015 * (s.ymax - s.ymin);
    for (double x : Pg_Ticks(s.xmin, s.xmax)) Gr_Line(x, at_y, x, at_y + tx);
}
void y_ticks(double at_x) {
    const auto& s = ps();
    const double ty = 0.01 * (s.xmax - s.xmin);
    // Pg_Ticks returns nothing for a range that does not ascend, and then no mark is drawn.
    for (double y : Pg_Ticks(s.ymin, s.ymax)) Gr_Line(at_x, y, at_x + ty, y);
}
// Numbers of the scales, in 0..1 of the area: below the X ticks, left of the Y ticks.
void x_numbers(double at_y) {
    const auto& s = ps();
    // Pg_Ticks uses this same step inside, as both calls leave the tick limit at its default. The
    // numbers therefore get the decimals that suit the spacing of the marks.
    const double step = Pg_Tick_Step(s.xmin, s.xmax);
    for (double x : Pg_Ticks(s.xmin, s.xmax)) {
        double gx, gy, ax, ay;
        // Goes from plot units to graphics and on to the area, as the caller has area units in
        // force here. The offset of 0.05 that follows is a share of the area, so it does not
        // depend on the data range.
        Pg_To_Graphics(x, at_y, gx, gy);
        to_area(gx, gy, ax, ay);
        Gr_Text(ax, ay - 0.05, number_for('X', x, step), 'C');
    }
}
void y_numbers(double at_x) {
    const auto& s = ps();
    const double step = Pg_Tick_Step(s.ymin, s.ymax);
    for (double y : Pg_Ticks(s.ymin, s.ymax)) {
        double gx, gy, ax, ay;
        Pg_To_Graphics(at_x, y, gx, gy);
        to_area(gx, gy, ax, ay);
        // Right-justified just left of the axis, so that numbers of different lengths end at the
        // same x. The small drop brings the text's middle nearer to the tick.
        Gr_Text(ax - 0.01, ay - 0.01, number_for('Y', y, step), 'R');
    }
}

// The x of a legend or title along the frame for position L, C or R, and
// its justification.
bool along_frame(char position, double x1, double x2, double& x, char& justify) {
    // On an unknown letter x and justify are left unset, so a caller has to stop when this returns
    // false.
    switch (std::toupper(static_cast<unsigned char>(position))) {
        case 'L': x = x1, justify = 'L'; return true;
        case 'C': x = (x1 + x2) / 2, justify = 'C'; return true;
        case 'R': x = x2, justify = 'R'; return true;
        default: return false;
    }
}

}  // namespace

void Pg_Frame(double x1, double y1, double x2, double y2) {
    // The corners may come in either order. They are sorted here, and the rest of the code relies
    // on fx1 <= fx2 and fy1 <= fy2. The values are fractions of the area and are not limited to
    // 0..1.
    auto& s = ps();
    s.fx1 = std::min(x1, x2);
    s.fx2 = std::max(x1, x2);
    s.fy1 = std::min(y1, y2);
    s.fy2 = std::max(y1, y2);
}

void Pg_Data_Range(double x_min, double x_max, double y_min, double y_max) {
    // Each axis is judged by itself, so a refused X range does not stop a good Y range from being
    // stored. A descending range is accepted and mirrors the axis in the conversions.
    auto& s = ps();
    // An empty range would divide by zero in every conversion: it keeps
    // the previous one.
    if (x_max != x_min && std::isfinite(x_min) && std::isfinite(x_max)) {
        s.xmin = x_min;
        s.xmax = x_max;
    }
    if (y_max != y_min && std::isfinite(y_min) && std::isfinite(y_max)) {
        s.ymin = y_min;
        s.ymax = y_max;
    }
}

// Maps a plot-unit point linearly onto the frame. With a range of 0..10 and a frame from 0.1 to
// 0.9, x = 5 gives 0.1 + 0.5 * 0.8 = 0.5. Points beyond the range are extrapolated past the frame,
// not clamped. The divisor is not zero because Pg_Data_Range keeps empty ranges out.
void Pg_To_Graphics(double x, double y, double& gx, double& gy) {
    const auto& s = ps();
    double x1, y1, x2, y2;
    frame_graphics(x1, y1, x2, y2);
    gx = x1 + (x - s.xmin) / (s.xmax - s.xmin) * (x2 - x1);
    gy = y1 + (y - s.ymin) / (s.ymax - s.ymin) * (y2 - y1);
}

// Undoes Pg_To_Graphics, for the same current area. A frame without width or height has no
// inverse, and the lower end of the range is returned for that axis.
void Pg_From_Graphics(double gx, double gy, double& x, double& y) {
    const auto& s = ps();
    double x1, y1, x2, y2;
    frame_graphics(x1, y1, x2, y2);
    x = x2 > x1 ? s.xmin + (gx - x1) / (x2 - x1) * (s.xmax - s.xmin) : s.xmin;
    y = y2 > y1 ? s.ymin + (gy - y1) / (y2 - y1) * (s.ymax - s.ymin) : s.ymin;
}

// Draws one data set either as markers or as a line, not both; Pg_XY is the call that can combine
// them.
void Pg_Plot(const Pg_Data_Set& set) {
    const Colour keep = Gr_Current_Colour();
    IGrColourN(set.colour.red, set.colour.green, set.colour.blue);
    in_frame(true, "pg_data", [&] {
        if (set.kind == Pg_Marker_Plot) {
            Gr_Markers(set.x, set.y, set.marker, set.marker_size);
        } else {
            Gr_Line_Width(set.line_width);
            Gr_Line_Type(set.line_type);
            Gr_Polyline(set.x, set.y);
            // Line type and width are global to gr, so they are reset here to keep this set's look
            // from reaching axes or sets drawn later.
            Gr_Line_Type(Gr_Solid_Line);
            Gr_Line_Width(1);
        }
    });
    IGrColourN(keep.red, keep.green, keep.blue);
}

// Draws one vertical segment for each x, from y_low to y_high, in the colour now current. The
// three vectors are read in parallel by Gr_Segments.
void Pg_Error_Bars(const std::vector<double>& x, const std::vector<double>& y_low,
                   const std::vector<double>& y_high, int cap) {
    in_frame(true, "pg_error_bar", [&] { Gr_Segments(x, y_low, x, y_high, cap); });
}

void Pg_Key(double x, double y, double row_step, const std::vector<Pg_Key_Entry>& entries) {
    if (entries.empty()) return;
    double gx, gy, ax, ay, gx2, gy2, ax2, ay2;
    // The position is in the caller's user units, so both conversions must be done before
    // in_graphics replaces those units with 0..1.
    Gr_User_To_Graphics(x, y, gx, gy);
    to_area(gx, gy, ax, ay);
    // A second point one row lower turns row_step into area units. Taking a difference of two
    // converted points removes the offset of the units and leaves the scale.
    Gr_User_To_Graphics(x, y - row_step, gx2, gy2);
    to_area(gx2, gy2, ax2, ay2);
    const double step = ay - ay2;  // rows downwards, in 0..1 of the area
    int font = 0, style = 0;
    double cw = 0, ch = 0;
    Gr_Current_Font(font, style, cw, ch);
    constexpr double sample = 0.04, gap = 0.01, pad = 0.01;
    std::size_t longest = 0;
    for (const auto& e : entries) longest = std::max(longest, e.name.size());
    // The box is sized from the longest name times the character width. The length counts bytes,
    // so it is an estimate of the drawn width and not a measurement.
    const double width = sample + gap + static_cast<double>(longest) * cw;
    // Rows are counted from zero: with three entries, ay = 0.9 and step = 0.05, the rows lie at
    // 0.9, 0.85 and 0.8, and the box reaches half a character plus the padding beyond the first
    // and last. The early return for an empty list keeps this subtraction from wrapping round.
    const double n = static_cast<double>(entries.size() - 1);
    const double top = ay + ch / 2 + pad, bottom = ay - n * step - ch / 2 - pad;
    const Colour keep = Gr_Current_Colour();
    in_graphics("pg_key", [&] { IGrRectangle(ax - pad, bottom, ax + width + pad, top); });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        const double yi = ay - static_cast<double>(i) * step;
        // A negative line type means the entry has no line sample, and a marker of 0 below means
        // it has no marker. An entry may have both, and the marker then sits in the middle of the
        // sample.
        if (e.line_type >= 0) {
            IGrColourN(e.line_colour.red, e.line_colour.green, e.line_colour.blue);
            in_graphics("pg_key_line", [&] {
                Gr_Line_Width(e.line_width);
                Gr_Line_Type(e.line_type);
                Gr_Line(ax, yi, ax + sample, yi);
                Gr_Line_Type(Gr_Solid_Line);
                Gr_Line_Width(1);
            });
        }
        if (e.marker != 0) {
            IGrColourN(e.marker_colour.red, e.marker_colour.green, e.marker_colour.blue);
            in_graphics("pg_key_marker", [&] { Gr_Markers({ax + sample / 2}, {yi}, e.marker, e.marker_size); });
        }
        // Back to the caller's colour before the name, so the texts match each other whatever the
        // samples look like. After the last row this also serves as the final restore.
        IGrColourN(keep.red, keep.green, keep.blue);
        // The baseline a third of the character height below the row's middle.
        in_graphics("pg_key_text", [&] { Gr_Text(ax + sample + gap, yi - ch / 3, e.name, 'L'); });
    }
}

void Pg_Line(double x1, double y1, double x2, double y2) {
    // The end points are in plot units and may lie outside the range; clipping cuts the line at
    // the frame.
    in_frame(true, "pg_line", [&] { Gr_Line(x1, y1, x2, y2); });
}

void Pg_Rectangle(double x1, double y1, double x2, double y2, int fill) {
    in_frame(true, "pg_rectangle", [&] {
        Gr_Fill_Style(fill);
        IGrRectangle(x1, y1, x2, y2);
        // Outline is the fill style the other calls count on, so a filled rectangle must not leave
        // its own style behind.
        Gr_Fill_Style(Gr_Outline);
    });
}

void Pg_Border() {
    const auto& s = ps();
    // Drawn unclipped because the lines lie exactly on the edge of the frame, where clipping could
    // take part of their width.
    in_frame(false, "pg_frame", [&] { IGrRectangle(s.xmin, s.ymin, s.xmax, s.ymax); });
}

// Returns the smallest step of the form 1, 2 or 5 times a power of ten that puts at most max_ticks
// multiples into lo..hi, both ends counted. For 0..10 and 5 ticks, step 1 gives 11 and step 2
// gives 6, so 5 is chosen with the ticks 0, 5 and 10. A range that is empty, descending or not
// finite gives 0, which Pg_Ticks takes as no ticks.
double Pg_Tick_Step(double lo, double hi, int max_ticks) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return 0.0;
    // Below two ticks the search could not settle on a useful spacing, so smaller requests are
    // raised.
    max_ticks = std::max(max_ticks, 2);
    // Starts at the power of ten at or below the ideal spacing, so no smaller step has to be
    // tried. For 0..10 and 5 ticks the ideal is 2 and p starts at 1.
    double p = std::pow(10.0, std::floor(std::log10((hi - lo) / max_ticks)));
    for (int guard = 0; guard < 40; ++guard, p *= 10.0) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double step = m * p;
            // The slack, a billionth of a step, keeps an end that is a multiple of the step
            // counted when division lands it just beside a whole number, as 0.3 / 0.1 does.
            const double eps = 1e-9 * step;
            const double count = std::floor((hi + eps) / step) - std::ceil((lo - eps) / step) + 1;
            if (count <= max_ticks) return step;
        }
    }
    // Reached when none of the 40 decades gave a fitting step; the whole range then serves as one
    // step.
    return hi - lo;
}

// Returns the multiples of the step within lo..hi in ascending order. The ticks are tied to zero
// and not to lo, so 3..17 with a step of 5 gives 5, 10 and 15.
std::vector<double> Pg_Ticks(double lo, double hi, int max_ticks) {
    std::vector<double> t;
    const double step = Pg_Tick_Step(lo, hi, max_ticks);
    if (step <= 0) return t;
    // The same slack as in Pg_Tick_Step, so the number of ticks made here agrees with the number
    // counted there.
    const double eps = 1e-9 * step;
    const long long k1 = static_cast<long long>(std::ceil((lo - eps) / step));
    const long long k2 = static_cast<long long>(std::floor((hi + eps) / step));
    for (long long k = k1; k <= k2; ++k) {
        // Each tick is a product and not a running sum, so rounding errors do not pile up along
        // the axis.
        double v = static_cast<double>(k) * step;
        if (std::abs(v) < eps) v = 0.0;
        t.push_back(v);
    }
    return t;
}

std::string Pg_Number_Text(double value, double step, Pg_Number_Format format, int decimals) {
    // Limits the precision to 0..10 decimals whatever the caller passes. The automatic format does
    // not use it, as it takes its decimals from the step.
    decimals = std::clamp(decimals, 0, 10);
    char buf[64];
    switch (format) {
        case Pg_Number_Format::Automatic: return Pg_Tick_Label(value, step);
        case Pg_Number_Format::Fixed: std::snprintf(buf, sizeof buf, "%.*f", decimals, value); break;
        case Pg_Number_Format::Exponent: std::snprintf(buf, sizeof buf, "%.*E", decimals, value); break;
        case Pg_Number_Format::Integer: std::snprintf(buf, sizeof buf, "%.0f", std::round(value)); break;
    }
    // Looking at the part before the exponent keeps digits of the exponent from counting as digits
    // of the value. For example -0.004 with two decimals prints as -0.00 and is returned as 0.00,
    // while -0.04 keeps its sign.
    std::string s = buf;
    // A value that rounds to zero is written without its sign.
    const std::string mantissa = s.substr(0, s.find_first_of("eE"));
    if (s[0] == '-' && mantissa.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
    return s;
}

// Stores the format that the numbers of one axis will use from the next scale call on; numbers
// already drawn do not change. Other axis letters are ignored.
void Pg_Scale_Format(char axis, Pg_Number_Format format, int decimals) {
    auto& s = ps();
    decimals = std::clamp(decimals, 0, 10);
    if (axis == 'X' || axis == 'x') s.x_format = format, s.x_decimals = decimals;
    else if (axis == 'Y' || axis == 'y') s.y_format = format, s.y_decimals = decimals;
}

std::string Pg_Tick_Label(double value, double step) {
    int decimals = 0;
    // Takes as many decimals as the step needs: 0.5 gives -log10 = 0.301 and so 1, and 0.02 gives
    // 1.699 and so 2. The small subtraction stops a step of 0.001, whose logarithm may come out a
    // hair above 3, from getting a fourth decimal. Steps of 1 and more get none.
    if (step > 0 && step < 1) decimals = std::min(10, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    // Drops the sign from a value that prints as zero but keeps its decimals, so that -0.00
    // becomes 0.00 and lines up with its neighbours.
    if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) s = decimals ? s.substr(s[0] == '-') : "0";
    return s;
}

// Draws both axes with ticks and numbers, the X axis at the height x_axis_y in plot units and the
// Y axis at the left end of the range. The ticks and numbers of X follow x_axis_y, so an axis
// through zero carries them inside the plot.
void Pg_Axes(double x_axis_y) {
    const auto& s = ps();
    // Lines and ticks go through in_frame because they are in plot units. The numbers need
    // in_graphics, since they are placed by shares of the area and converted from the caller's
    // area.
    in_frame(false, "pg_axis", [&] {
        Gr_Line(s.xmin, x_axis_y, s.xmax, x_axis_y);
        Gr_Line(s.xmin, s.ymin, s.xmin, s.ymax);
    });
    in_frame(false, "pg_tick", [&] {
        x_ticks(x_axis_y);
        y_ticks(s.xmin);
    });
    in_graphics("pg_label", [&] {
        x_numbers(x_axis_y);
        y_numbers(s.xmin);
    });
}

// T asks for tick marks and N for numbers, in either case and any order. Unlike Pg_Axes, this puts
// them at the bottom edge of the frame and draws no axis line.
void Pg_X_Scale(std::string_view options) {
    const auto& s = ps();
    if (has_option(options, 'T')) in_frame(false, "pg_tick", [&] { x_ticks(s.ymin); });
    if (has_option(options, 'N')) in_graphics("pg_label", [&] { x_numbers(s.ymin); });
}

// The counterpart for the left edge of the frame, with the same letters.
void Pg_Y_Scale(std::string_view options) {
    const auto& s = ps();
    if (has_option(options, 'T')) in_frame(false, "pg_tick", [&] { y_ticks(s.xmin); });
    if (has_option(options, 'N')) in_graphics("pg_label", [&] { y_numbers(s.xmin); });
}

void Pg_X_Legend(std::string_view text, char position) {
    double x1, y1, x2, y2, x;
    char justify;
    frame_area(x1, y1, x2, y2);
    // An unknown position draws nothing, and x and justify must not be read in that case.
    if (!along_frame(position, x1, x2, x, justify)) return;
    // Placed 0.11 of the area below the frame, which clears the numbers that x_numbers puts 0.05
    // below the axis.
    in_graphics("pg_legend", [&] { Gr_Text(x, y1 - 0.11, text, justify); });
}

void Pg_Y_Legend(std::string_view text, std::string_view position) {
    // The position takes exactly two letters: the place along the frame (T, C or B), then the way
    // the text turns (V, R or 9). Other input draws nothing.
    if (position.size() != 2) return;
    const char where = static_cast<char>(std::toupper(static_cast<unsigned char>(position[0])));
    const char turn = static_cast<char>(std::toupper(static_cast<unsigned char>(position[1])));
    if ((where != 'T' && where != 'C' && where != 'B') || (turn != 'V' && turn != 'R' && turn != '9')) return;
    double x1, y1, x2, y2;
    frame_area(x1, y1, x2, y2);
    const double y = where == 'T' ? y2 : where == 'B' ? y1 : (y1 + y2) / 2;
    // Reading downwards (upright stacked, or turned -90) a top legend starts
    // at the top; reading upwards (+90) it ends there.
    const bool upwards = turn == '9';
    // The justification depends on place and reading direction together. TR reads downwards from
    // the top and so starts there (L); T9 reads upwards and has to end there (R). For B the two
    // swap, and C is centred both ways.
    const char justify = where == 'C' ? 'C' : (where == 'T') != upwards ? 'L' : 'R';
    in_graphics("pg_legend", [&] {
        Gr_Text_Orientation(upwards ? 90.0 : -90.0, turn == 'V');
        // Kept at least 0.01 inside the left edge of the area, so a frame close to the edge does
        // not push the text out.
        Gr_Text(std::max(0.01, x1 - 0.1), y, text, justify);
        // The orientation holds for later texts too, so it is set back to level before leaving.
        Gr_Text_Orientation(0.0);
    });
}

void Pg_Title(std::string_view text, char position) {
    double x1, y1, x2, y2, x;
    char justify;
    frame_area(x1, y1, x2, y2);
    if (!along_frame(position, x1, x2, x, justify)) return;
    in_graphics("pg_title", [&] { Gr_Text(x, y2 + 0.05, text, justify); });
}

// Names an axis at its far end: the X caption ends at the right corner below the numbers, and the
// Y caption starts left of the frame just above its top. Letters other than X are treated as Y.
void Pg_Caption(char axis, std::string_view text) {
    const auto& s = ps();
    in_graphics("pg_caption", [&] {
        double gx, gy, ax, ay;
        if (axis == 'X' || axis == 'x') {
            Pg_To_Graphics(s.xmax, s.ymin, gx, gy);
            to_area(gx, gy, ax, ay);
            Gr_Text(ax, ay - 0.11, text, 'R');
        } else {
            Pg_To_Graphics(s.xmin, s.ymax, gx, gy);
            to_area(gx, gy, ax, ay);
            // Not allowed to start left of the area, which a narrow left margin would otherwise
            // cause.
            Gr_Text(std::max(0.0, ax - 0.14), ay + 0.02, text, 'L');
        }
    });
}

// The short form sets the title at the right end of the frame.
void Pg_Title(std::string_view text) { Pg_Title(text, 'R'); }

// ---- Contour maps ---------------------------------------------------------------

namespace {

// The edges of the cells along one axis: the grid's own points when it has
// no more than `cells` cells, else `cells` even steps from its first to its
// last point.
std::vector<double> cell_edges(const std::vector<double>& g, int cells) {
    const int n = static_cast<int>(g.size());
    // Finer cells than the grid's own are not made here. With 11 points there are 10 cells, so 10
    // or more requested cells return the grid itself, while 4 cells over 0..10 give the edges 0,
    // 2.5, 5, 7.5 and 10. In the second case the edges need not fall on grid points.
    if (cells >= n - 1) return g;
    std::vector<double> e(static_cast<std::size_t>(cells) + 1);
    for (int k = 0; k <= cells; ++k)
        e[static_cast<std::size_t>(k)] = g.front() + (g.back() - g.front()) * static_cast<double>(k) / cells;
    return e;
}

// The cell of a grid axis holding v (0..n-2) and the fraction along it.
void locate(const std::vector<double>& g, double v, std::size_t& i, double& t) {
    // Needs an ascending axis of at least two points. The cell found starts at the last point not
    // above v. A value on the last point would give a cell past the end, so it is moved back to
    // the last cell, where t becomes 1.
    const auto it = std::upper_bound(g.begin(), g.end(), v);
    const std::ptrdiff_t k = std::clamp<std::ptrdiff_t>(it - g.begin() - 1, 0, static_cast<std::ptrdiff_t>(g.size()) - 2);
    i = static_cast<std::size_t>(k);
    const double w = g[i + 1] - g[i];
    // Clamping makes values outside the grid take the value at its edge instead of extrapolating.
    // Two equal grid points give t = 0 and no division by zero.
    t = w > 0 ? std::clamp((v - g[i]) / w, 0.0, 1.0) : 0.0;
}

}  // namespace

// Returns the index of the first level not below value, so a value equal to a level belongs to the
// band under it. With levels 10, 20 and 30, the value 10 gives 0, 10.5 gives 1 and 35 gives 2,
// because values above the last level join the last band. The levels must ascend for the search to
// work.
int Pg_Contour_Band(const std::vector<double>& levels, double value) {
    if (levels.empty()) return 0;
    const auto it = std::lower_bound(levels.begin(), levels.end(), value);
    return static_cast<int>(std::min<std::ptrdiff_t>(it - levels.begin(), static_cast<std::ptrdiff_t>(levels.size()) - 1));
}

namespace {

// The n node positions of one axis of a scattered-data grid (false when
// none can be laid).
bool grid_axis(int n, double lo, double hi, double extent, std::vector<double>& at) {
    if (n < 1 || !std::isfinite(lo) || !std::isfinite(hi)) return false;
    if (hi < lo) std::swap(lo, hi);
    // When all the data share one coordinate the axis would have no length, so it is spread over
    // the search window around that value, or over one unit if the window is of no use. This also
    // keeps the step used by near_nodes above zero.
    if (hi == lo) {
        const double half = extent > 0 && std::isfinite(extent) ? extent / 2 : 0.5;
        lo -= half;
        hi += half;
    }
    at.resize(static_cast<std::size_t>(n));
    // One node has no spacing to compute, so it goes to the middle and the division by n - 1 is
    // avoided.
    if (n == 1) {
        at[0] = (lo + hi) / 2;
        return true;
    }
    const double step = (hi - lo) / (n - 1);
    for (int i = 0; i < n; ++i) at[static_cast<std::size_t>(i)] = lo + i * step;
    // Sets the last node to hi itself, as lo + i * step may miss it by a rounding error.
    at.back() = hi;
    return true;
}

// The nodes of one axis whose half-extent window holds v: a first and last
// index (last < first when none). The index range is found from the
// spacing, widened by one either way, and each candidate tested exactly.
void near_nodes(const std::vector<double>& at, double v, double half, std::size_t& first, std::size_t& last) {
    // Starts as an empty result, first above last, so each early return below reports no nodes.
    // Callers have to test first <= last before looping.
    first = 1;
    last = 0;
    const std::size_t n = at.size();
    // Written as a negation so that a NaN window is turned away along with a negative one. A
    // window of 0 is allowed and finds nodes that lie exactly on v.
    if (!(half >= 0)) return;
    std::size_t a = 0, b = n - 1;
    if (n > 1 && std::isfinite(half)) {
        // For nodes 0, 2.5, 5, 7.5 and 10 with v = 4 and half = 2, the estimate runs from
        // floor(0.8) - 1 = -1 to ceil(2.4) + 1 = 4. It is cut to 0..4, and the exact tests then
        // trim it to nodes 1 and 2, at 2.5 and 5.
        const double step = (at.back() - at.front()) / static_cast<double>(n - 1);
        const double lo = std::floor((v - half - at.front()) / step) - 1;
        const double hi = std::ceil((v + half - at.front()) / step) + 1;
        // Checked while still in floating point: a negative or huge number could not be turned
        // into an index.
        if (hi < 0 || lo > static_cast<double>(n - 1)) return;
        a = static_cast<std::size_t>(std::max(lo, 0.0));
        b = static_cast<std::size_t>(std::min(hi, static_cast<double>(n - 1)));
    }
    while (a <= b && !(std::abs(v - at[a]) <= half)) ++a;
    while (b > a && !(std::abs(v - at[b]) <= half)) --b;
    if (a > b || !(std::abs(v - at[a]) <= half)) return;
    first = a;
    last = b;
}

}  // namespace

// Grids scattered points by a moving average: each node gets the mean z of the points within a
// window of search_width by search_height centred on it. Windows may overlap, so one point can
// count for several nodes. Nodes without points get the value empty.
Pg_Grid Pg_Grid_Scattered(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                          int nx, int ny, double x_min, double x_max, double y_min, double y_max,
                          double search_width, double search_height, double empty) {
    Pg_Grid g;
    if (x.size() != y.size() || x.size() != z.size() || !grid_axis(nx, x_min, x_max, search_width, g.x) ||
        !grid_axis(ny, y_min, y_max, search_height, g.y)) {
        // One axis may have been laid before the other failed, so both are cleared and the caller
        // sees an empty grid, not half of one.
        g.x.clear();
        g.y.clear();
        return g;
    }
    const std::size_t mx = g.x.size(), my = g.y.size();
    std::vector<double> sum(mx * my, 0.0);
    std::vector<int> count(mx * my, 0);
    const double hx = search_width / 2, hy = search_height / 2;
    // Loops over points and not nodes: each point is added to the few nodes near it, which is much
    // cheaper than testing each node against each point. Points with a value that is not finite
    // are passed over, as one of them would spoil the mean of its nodes.
    for (std::size_t p = 0; p < x.size(); ++p) {
        if (!std::isfinite(x[p]) || !std::isfinite(y[p]) || !std::isfinite(z[p])) continue;
        std::size_t i1, i2, j1, j2;
        near_nodes(g.x, x[p], hx, i1, i2);
        near_nodes(g.y, y[p], hy, j1, j2);
        for (std::size_t j = j1; j <= j2 && j1 <= j2; ++j)
            for (std::size_t i = i1; i <= i2 && i1 <= i2; ++i) {
                // Values are stored row by row with x running fastest, the layout that the contour
                // calls also read.
                sum[i + mx * j] += z[p];
                ++count[i + mx * j];
            }
    }
    g.z.resize(mx * my);
    for (std::size_t k = 0; k < mx * my; ++k)
        g.z[k] = static_cast<float>(count[k] > 0 ? sum[k] / count[k] : empty);
    return g;
}

// Draws a contour map either as its ready-made level lines or as filled bands sampled on a raster
// of small cells. The grid sizes and the lists of levels and colours are checked first, and an
// inconsistent map draws nothing.
void Pg_Contour(const Pg_Contour_Map& m) {
    const std::size_t nx = m.x.size(), ny = m.y.size();
    if (nx < 2 || ny < 2 || m.z.size() != nx * ny || m.levels.empty() || m.colours.empty()) return;
    const Colour keep = Gr_Current_Colour();
    // With fewer colours than levels, the last colour serves for the remaining ones. This needs a
    // colour list that is not empty, which the check above ensures.
    const auto colour_of = [&](std::size_t k) { return m.colours[std::min(k, m.colours.size() - 1)]; };
    if (!m.filled) {
        const auto& segments = m.lines;
        for (std::size_t k = 0; k < segments.size(); ++k) {
            const auto& s = segments[k];
            if (s.x1.empty()) continue;
            const Colour c = colour_of(k);
            IGrColourN(c.red, c.green, c.blue);
            in_frame(true, "pg_contour", [&] {
                Gr_Line_Width(m.line_width);
                // Levels without a line type of their own are drawn solid.
                Gr_Line_Type(k < m.line_types.size() ? m.line_types[k] : Gr_Solid_Line);
                Gr_Segments(s.x1, s.y1, s.x2, s.y2);
                Gr_Line_Type(Gr_Solid_Line);
                Gr_Line_Width(1);
            });
        }
        IGrColourN(keep.red, keep.green, keep.blue);
        return;
    }
    // The cells: at most one per pixel of the frame, or the grains.
    double fx1, fy1, fx2, fy2;
    frame_graphics(fx1, fy1, fx2, fy2);
    // Finer cells than pixels would not show. The minimum of 1 keeps a very small frame from
    // producing no cells.
    int cx = std::max(1, static_cast<int>(std::lround((fx2 - fx1) * Gr_Width())));
    int cy = std::max(1, static_cast<int>(std::lround((fy2 - fy1) * Gr_Height())));
    // A granularity of 5 gives 1000 / 5 = 200 cells each way, and larger values give coarser
    // cells. cell_edges still falls back to the grid's own cells when those are fewer.
    if (m.granularity > 0) cx = cy = static_cast<int>(std::ceil(1000.0 / m.granularity));
    const std::vector<double> ex = cell_edges(m.x, cx), ey = cell_edges(m.y, cy);
    // Interpolates between the four corners of the cell that holds the point. The weights add up
    // to 1, so the result stays within the corner values.
    const auto value = [&](double x, double y) {
        std::size_t i, j;
        double t, u;
        locate(m.x, x, i, t);
        locate(m.y, y, j, u);
        const auto z = [&](std::size_t a, std::size_t b) { return static_cast<double>(m.z[a + nx * b]); };
        return (1 - t) * (1 - u) * z(i, j) + t * (1 - u) * z(i + 1, j) + (1 - t) * u * z(i, j + 1) +
               t * u * z(i + 1, j + 1);
    };
    in_frame(true, "pg_band", [&] {
        Gr_Fill_Style(Gr_Solid);
        std::vector<int> band(ex.size() - 1);
        for (std::size_t r = 0; r + 1 < ey.size(); ++r) {
            // Each cell takes the band of the value at its centre, so band borders follow cell
            // edges in steps. Pg_Contour_Band_Polygons cuts along the levels instead.
            const double yc = (ey[r] + ey[r + 1]) / 2;
            for (std::size_t c = 0; c + 1 < ex.size(); ++c)
                band[c] = Pg_Contour_Band(m.levels, value((ex[c] + ex[c + 1]) / 2, yc));
            // Neighbouring cells of one band in a row become one rectangle. Bands 0 0 1 1 1 give
            // two rectangles, not five, which shortens the output and leaves no seams between the
            // cells of a run.
            for (std::size_t c = 0; c < band.size();) {
                std::size_t e = c + 1;
                while (e < band.size() && band[e] == band[c]) ++e;
                const Colour col = colour_of(static_cast<std::size_t>(band[c]));
                IGrColourN(col.red, col.green, col.blue);
                IGrRectangle(ex[c], ey[r], ex[e], ey[r + 1]);
                c = e;
            }
        }
        Gr_Fill_Style(Gr_Outline);
    });
    IGrColourN(keep.red, keep.green, keep.blue);
}

namespace {

// A point of a band piece: its position and the value there.
struct Band_Point {
    double x, y, v;
};
using Band_Piece = std::vector<Band_Point>;

// Cuts a convex piece, its value linear over it, to where the value is at
// least bound (above) or at most bound; the cut points lie on the level.
void cut_at(Band_Piece& piece, double bound, bool above) {
    // The result is built in a separate piece because the loop still reads the old corners. A
    // straight cut crosses a convex outline at most twice, which is where the two extra places
    // come from.
    Band_Piece out;
    out.reserve(piece.size() + 2);
    const std::size_t n = piece.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Band_Point& a = piece[i];
        const Band_Point& b = piece[(i + 1) % n];
        // Corners exactly on the bound count as inside for both directions, so two neighbouring
        // bands share the cut line without a gap.
        const bool in_a = above ? a.v >= bound : a.v <= bound;
        const bool in_b = above ? b.v >= bound : b.v <= bound;
        if (in_a) out.push_back(a);
        if (in_a != in_b) {
            // The end points lie on different sides of the bound here, so b.v - a.v is not zero.
            // From a value of 5 to one of 15 with a bound of 10, t is 0.5 and the cut falls
            // halfway. The new point gets the bound itself as its value, so later cuts see no
            // rounding error there.
            const double t = (bound - a.v) / (b.v - a.v);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), bound});
        }
    }
    piece.swap(out);
}

// The shoelace sum over the outline, signed by its direction; callers take the absolute value.
// Pieces with fewer than three points give 0.
double piece_area(const Band_Piece& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Band_Point& u = p[i];
        const Band_Point& w = p[(i + 1) % p.size()];
        a += u.x * w.y - w.x * u.y;
    }
    return a / 2;
}

// Collects polygons for each band. It holds references to the levels and the output, so both must
// outlive it, and the output needs one entry per level before the first add.
class Band_Builder {
public:
    Band_Builder(const std::vector<double>& levels, std::vector<Pg_Band_Polygons>& out) : levels_(levels), out_(out) {}

    int band(double v) const { return Pg_Contour_Band(levels_, v); }

    // Appends one polygon to band k, splitting its points into the separate x and y lists that
    // Gr_Polygon takes.
    void add(int k, const Band_Piece& p) {
        auto& b = out_[static_cast<std::size_t>(k)];
        std::vector<double> x(p.size()), y(p.size());
        for (std::size_t i = 0; i < p.size(); ++i) x[i] = p[i].x, y[i] = p[i].y;
        b.x.push_back(std::move(x));
        b.y.push_back(std::move(y));
    }

    void rectangle(int k, double x0, double y0, double x1, double y1) {
        // The values are set to 0 because add copies positions only.
        add(k, {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
    }

    // A triangle cut into the pieces of the bands its values span; pieces
    // without area (a corner on a level) are dropped.
    void triangle(const Band_Point& a, const Band_Point& b, const Band_Point& c) {
        // The lowest and highest corner bound the bands involved, as the value is linear over the
        // triangle. If both fall in one band, the triangle is added uncut.
        const int lo = band(std::min({a.v, b.v, c.v})), hi = band(std::max({a.v, b.v, c.v}));
        if (lo == hi) {
            add(lo, {a, b, c});
            return;
        }
        const double whole = std::abs(piece_area({a, b, c}));
        const int last = static_cast<int>(levels_.size()) - 1;
        for (int k = lo; k <= hi; ++k) {
            Band_Piece p{a, b, c};
            // Band k runs from levels[k - 1] to levels[k]. The first has no lower cut and the last
            // no upper one, matching Pg_Contour_Band. With levels 10, 20 and 30, corners of 5, 15
            // and 25 give three pieces: up to 10, from 10 to 20, and from 20 up.
            if (k > 0) cut_at(p, levels_[static_cast<std::size_t>(k - 1)], true);
            if (k < last && p.size() >= 3) cut_at(p, levels_[static_cast<std::size_t>(k)], false);
            // Measured against the whole triangle, so the test works alike for large and tiny plot
            // units.
            if (p.size() >= 3 && std::abs(piece_area(p)) > 1e-12 * whole) add(k, p);
        }
    }

    // A cell of corners (x0, y0)..(x1, y1) with values v00 (at x0, y0),
    // v10, v01, v11: a grid cell in four triangles about its centre, which
    // takes the bilinear value there and so parts a saddle as the bilinear
    // surface does; a sub-cell, nearly flat, in two along its diagonal.
    void cell(double x0, double y0, double x1, double y1, double v00, double v10, double v01, double v11,
              bool sub) {
        const Band_Point p00{x0, y0, v00}, p10{x1, y0, v10}, p11{x1, y1, v11}, p01{x0, y1, v01};
        if (sub) {
            triangle(p00, p10, p11);
            triangle(p11, p01, p00);
            return;
        }
        // The mean of the four corners is the bilinear value at the centre. With corners 0, 10, 10
        // and 0 around a saddle it is 5, whereas a cut along one diagonal would put 0 or 10 there,
        // depending on the diagonal.
        const Band_Point m{(x0 + x1) / 2, (y0 + y1) / 2, (v00 + v10 + v01 + v11) / 4};
        triangle(p00, p10, m);
        triangle(p10, p11, m);
        triangle(p11, p01, m);
        triangle(p01, p00, m);
    }

private:
    const std::vector<double>& levels_;
    std::vector<Pg_Band_Polygons>& out_;
};

// Runs of cells of one band along a row, each drawn as one rectangle.
struct Band_Run {
    Band_Builder& builder;
    double y0, y1;
    int band = -1;
    double x0 = 0, x1 = 0;

    void extend(int k, double a, double b) {
        // The exact comparison works because neighbouring cells compute their common edge by the
        // same expression or read it from the same grid point. A skipped cell leaves a gap and so
        // starts a new run.
        if (band == k && x1 == a) {
            x1 = b;
            return;
        }
        flush();
        band = k, x0 = a, x1 = b;
    }
    void flush() {
        if (band >= 0) builder.rectangle(band, x0, y0, x1, y1);
        band = -1;
    }
};

}  // namespace

// Turns the map into polygons per band with edges along the levels. Cells within one band become
// merged rectangles, and the others are split into sub-cells and, where needed, cut triangles. The
// result has one entry per level, some possibly empty, or no entries at all if the map is
// inconsistent.
std::vector<Pg_Band_Polygons> Pg_Contour_Band_Polygons(const Pg_Contour_Map& m) {
    const std::size_t nx = m.x.size(), ny = m.y.size();
    if (nx < 2 || ny < 2 || m.z.size() != nx * ny || m.levels.empty()) return {};
    std::vector<Pg_Band_Polygons> out(m.levels.size());
    Band_Builder builder(m.levels, out);
    const int n = std::max(1, m.subdivisions);
    const auto z = [&](std::size_t i, std::size_t j) { return static_cast<double>(m.z[i + nx * j]); };
    for (std::size_t j = 0; j + 1 < ny; ++j) {
        const double ya = m.y[j], yb = m.y[j + 1];
        // Whole cells of one band first, full height.
        Band_Run run{builder, ya, yb};
        std::vector<std::size_t> mixed;
        for (std::size_t i = 0; i + 1 < nx; ++i) {
            const double v[4] = {z(i, j), z(i + 1, j), z(i, j + 1), z(i + 1, j + 1)};
            // A cell with a corner that is not finite is left out, which makes a hole in the fill.
            // The run is closed first so that no rectangle spans the hole.
            if (!std::all_of(v, v + 4, [](double a) { return std::isfinite(a); })) {
                run.flush();
                continue;
            }
            const int k = builder.band(v[0]);
            // Interpolated values lie between the corner values, so four corners in one band put
            // the whole cell in that band.
            if (builder.band(v[1]) == k && builder.band(v[2]) == k && builder.band(v[3]) == k) {
                run.extend(k, m.x[i], m.x[i + 1]);
            } else {
                run.flush();
                // Set aside until the row's rectangles are written, so within a row the cut pieces
                // of a band come after its whole cells.
                mixed.push_back(i);
            }
        }
        run.flush();
        // The other cells by sub-cells, values bilinear between the corners.
        for (std::size_t i : mixed) {
            const double xa = m.x[i], xb = m.x[i + 1];
            const double v00 = z(i, j), v10 = z(i + 1, j), v01 = z(i, j + 1), v11 = z(i + 1, j + 1);
            const auto at = [&](int q, int r) {
                const double s = static_cast<double>(q) / n, t = static_cast<double>(r) / n;
                // Weights for the position within the cell: at s = t = 0.5 each corner counts a
                // quarter. At the ends the weights are exactly 0 and 1, so neighbouring cells
                // agree on their corners.
                return (1 - s) * (1 - t) * v00 + s * (1 - t) * v10 + (1 - s) * t * v01 + s * t * v11;
            };
            // The last edge is the grid point itself and not a computed one, so pieces meet the
            // next cell without a hairline.
            const auto X = [&](int q) { return q == n ? xb : xa + (xb - xa) * q / n; };
            const auto Y = [&](int r) { return r == n ? yb : ya + (yb - ya) * r / n; };
            for (int r = 0; r < n; ++r) {
                Band_Run sub{builder, Y(r), Y(r + 1)};
                for (int q = 0; q < n; ++q) {
                    const double a = at(q, r), b = at(q + 1, r), c = at(q, r + 1), d = at(q + 1, r + 1);
                    const int k = builder.band(a);
                    if (builder.band(b) == k && builder.band(c) == k && builder.band(d) == k) {
                        sub.extend(k, X(q), X(q + 1));
                    } else {
                        sub.flush();
                        // With a single subdivision the cell is a full grid cell and may hold a
                        // saddle, so it gets the four-triangle cut. Smaller sub-cells take the
                        // cheaper diagonal.
                        builder.cell(X(q), Y(r), X(q + 1), Y(r + 1), a, b, c, d, n > 1);
                    }
                }
                sub.flush();
            }
        }
    }
    return out;
}

// Draws the exact polygons band by band, reusing the last colour when there are fewer colours than
// bands. An inconsistent map gives no bands, and nothing is drawn for it.
void Pg_Contour_Fill(const Pg_Contour_Map& m) {
    if (m.colours.empty()) return;
    const std::vector<Pg_Band_Polygons> bands = Pg_Contour_Band_Polygons(m);
    const Colour keep = Gr_Current_Colour();
    in_frame(true, "pg_band", [&] {
        Gr_Fill_Style(Gr_Solid);
        for (std::size_t k = 0; k < bands.size(); ++k) {
            if (bands[k].x.empty()) continue;
            const Colour c = m.colours[std::min(k, m.colours.size() - 1)];
            IGrColourN(c.red, c.green, c.blue);
            for (std::size_t p = 0; p < bands[k].x.size(); ++p) Gr_Polygon(bands[k].x[p], bands[k].y[p]);
        }
        Gr_Fill_Style(Gr_Outline);
    });
    IGrColourN(keep.red, keep.green, keep.blue);
}

void Pg_Colour_Key(double x, double y, double row_step, const std::vector<std::string>& labels,
                   const std::vector<Colour>& colours) {
    if (labels.empty()) return;
    double gx, gy, ax, ay, gx2, gy2, ax2, ay2;
    // Converted in the caller's units, as in Pg_Key, before in_graphics replaces them.
    Gr_User_To_Graphics(x, y, gx, gy);
    to_area(gx, gy, ax, ay);
    Gr_User_To_Graphics(x, y - row_step, gx2, gy2);
    to_area(gx2, gy2, ax2, ay2);
    const double step = ay - ay2;
    int font = 0, style = 0;
    double cw = 0, ch = 0;
    Gr_Current_Font(font, style, cw, ch);
    // The box height is 0.8 of a row, which leaves a gap between rows. The absolute value allows a
    // negative row_step, with which the key grows upwards.
    const double box_w = 2.5 * cw, box_h = 0.8 * std::abs(step), gap = cw;
    const Colour keep = Gr_Current_Colour();
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const double yk = ay - static_cast<double>(k) * step;
        // Without colours the boxes take the current colour; with too few, the last one is
        // repeated.
        const Colour c = colours.empty() ? keep : colours[std::min(k, colours.size() - 1)];
        in_graphics("pg_key", [&] {
            IGrColourN(c.red, c.green, c.blue);
            Gr_Fill_Style(Gr_Solid);
            IGrRectangle(ax, yk - box_h / 2, ax + box_w, yk + box_h / 2);
            Gr_Fill_Style(Gr_Outline);
            // The outline is drawn after the fill and in the caller's colour, so that a pale box
            // still shows against the background.
            IGrColourN(keep.red, keep.green, keep.blue);
            IGrRectangle(ax, yk - box_h / 2, ax + box_w, yk + box_h / 2);
        });
        in_graphics("pg_key_text", [&] { Gr_Text(ax + box_w + gap, yk - ch / 3, labels[k], 'L'); });
    }
}

// ---- Three-dimensional plots ------------------------------------------------------

namespace {

// The state of the box plots, separate from the flat one except that both draw into the frame of
// Pg_State. The view, range and proportions have to be set before projecting, since points are not
// stored and do not move later.
struct Pg_3D_State {
    double rotation = 0, elevation = 0;
    double x1 = 0, x2 = 1, y1 = 0, y2 = 1, z1 = 0, z2 = 1;
    double px = 1, py = 1, pz = 1;
    std::array<std::vector<double>, 3> ticks;  // the last Pg_3D_Axes's own (empty: 1-2-5)
};

Pg_3D_State& p3() {
    static Pg_3D_State s;
    return s;
}

constexpr double Degree = 3.14159265358979323846 / 180.0;

// A point in box coordinates: each axis centred on 0 and as long as its
// proportion.
void box_point(double x, double y, double z, double& u, double& v, double& w) {
    const auto& s = p3();
    const auto along = [](double a, double lo, double hi, double length) {
        // Along an axis of proportion 1 with a range of 0..10, 0 becomes -0.5, 5 becomes 0 and 10
        // becomes 0.5. An empty range puts every value at the centre of the axis.
        return hi != lo ? length * ((a - lo) / (hi - lo) - 0.5) : 0.0;
    };
    u = along(x, s.x1, s.x2, s.px);
    v = along(y, s.y1, s.y2, s.py);
    w = along(z, s.z1, s.z2, s.pz);
}

// The view of box coordinates: across (h), up on the screen (sy) and away
// from the viewer (f).
void view_of(double u, double v, double w, double& h, double& sy, double& f) {
    const auto& s = p3();
    const double cr = std::cos(s.rotation * Degree), sr = std::sin(s.rotation * Degree);
    const double ce = std::cos(s.elevation * Degree), se = std::sin(s.elevation * Degree);
    // First a turn about the vertical axis, then a tilt. At rotation 0 and elevation 0 this leaves
    // h = v, sy = w and f = u: the second axis runs across, the third up, and the first away from
    // the viewer.
    h = v * cr - u * sr;
    const double d = v * sr + u * cr;
    sy = w * ce + d * se;
    f = d * ce - w * se;
}

// A point of the box in 0..1 of the area (for primitives drawn in graphics
// units of the area).
void area_point(double x, double y, double z, double& ax, double& ay) {
    double gx, gy;
    // Has to run while the caller's area is in force, since both the projection and to_area
    // measure from it. in_graphics keeps that area, so calls inside in_box are fine.
    Pg_3D_Project(x, y, z, gx, gy);
    to_area(gx, gy, ax, ay);
}

// Draws the points of the box, given in plot units, as a polyline or a
// polygon in graphics units of the area.
template <class F>
void in_box(const char* tag, F draw) {
    in_graphics(tag, draw);
}

}  // namespace

// Brings an angle into one turn: -30 becomes 330. Angles of 360 or more either way are not wrapped
// but set to 0, as are values that are not finite.
double Pg_3D_Rotation(double degrees) {
    if (!std::isfinite(degrees) || degrees >= 360.0 || degrees <= -360.0) return 0.0;
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// Limits the tilt to 0..45 degrees, so the box is seen from the side or from above but not from
// below.
double Pg_3D_Elevation(double degrees) {
    if (!std::isfinite(degrees)) return 0.0;
    return std::clamp(degrees, 0.0, 45.0);
}

void Pg_3D_View(double rotation, double elevation) {
    p3().rotation = Pg_3D_Rotation(rotation);
    p3().elevation = Pg_3D_Elevation(elevation);
}

void Pg_3D_Range(double x1, double x2, double y1, double y2, double z1, double z2) {
    // Stored unchecked and in either order. box_point copes with an empty range, and axis_layout
    // sorts the ends itself.
    auto& s = p3();
    s.x1 = x1, s.x2 = x2, s.y1 = y1, s.y2 = y2, s.z1 = z1, s.z2 = z2;
}

void Pg_3D_Proportions(double px, double py, double pz) {
    auto& s = p3();
    // A proportion has to be positive, because axis_point divides by it and the projection needs a
    // sphere with some radius. Anything else, NaN included, becomes 1.
    s.px = px > 0 ? px : 1;
    s.py = py > 0 ? py : 1;
    s.pz = pz > 0 ? pz : 1;
}

void Pg_3D_Project(double x, double y, double z, double& gx, double& gy) {
    const auto& s = p3();
    double u, v, w, h, sy, f;
    box_point(x, y, z, u, v, w);
    view_of(u, v, w, h, sy, f);
    // The box's circumscribed sphere fills the frame: the box keeps its size
    // in every view.
    const double r = 0.5 * std::sqrt(s.px * s.px + s.py * s.py + s.pz * s.pz);
    double x1, y1, x2, y2;
    frame_graphics(x1, y1, x2, y2);
    gx = x1 + (h + r) / (2 * r) * (x2 - x1);
    gy = y1 + (sy + r) / (2 * r) * (y2 - y1);
}

// Gives the distance away from the viewer in box units, larger meaning farther. It is measured
// from the centre of the box, so it may be negative; Pg_3D_Surface uses it to order facets.
double Pg_3D_Depth(double x, double y, double z) {
    double u, v, w, h, sy, f;
    box_point(x, y, z, u, v, w);
    view_of(u, v, w, h, sy, f);
    return f;
}

namespace {

// The layout of one axis of the box (0 first, 1 second, 2 third): its ticks
// and their numbers, and where along the axis's outward direction (in box
// units from its edge) the numbers' centres and the label's clear space
// begin. Texts are kept clear of each other by their boxes' extent along
// the outward direction as projected (area units of the current font).
struct Axis_Layout {
    std::vector<double> ticks;
    double step = 0;
    double numbers_at = 0;  // the numbers' centres
    double label_from = 0;  // beyond the numbers
    double ux = 0, uy = 0;  // the outward direction in the area, unit length
    double per_box = 1;     // area units per box unit along it
};

// The point of axis a at value t, pushed outward by k box units.
void axis_point(int a, double t, double k, double& px, double& py) {
    const auto& s = p3();
    // Plot units per box unit on the first two axes, so a push of k looks the same whatever the
    // data range. They carry the sign of the range, which keeps the push outward on a descending
    // one too.
    const double ox = s.px > 0 ? (s.x2 - s.x1) / s.px : 0, oy = s.py > 0 ? (s.y2 - s.y1) / s.py : 0;
    // The first axis is labelled along the edge at the far end of the second, the other two along
    // edges at the start of the first. The third is pushed sideways, beyond the start of the
    // second axis.
    if (a == 0) area_point(t, s.y2 + k * oy, s.z1, px, py);
    else if (a == 1) area_point(s.x1 - k * ox, t, s.z1, px, py);
    else area_point(s.x1, s.y1 - k * oy, t, px, py);
}

// How far along the unit direction (ux, uy) a box of w by h, centred on a
// point, reaches.
double reach(double ux, double uy, double w, double h) { return std::abs(ux) * w / 2 + std::abs(uy) * h / 2; }

// Works out ticks, number spacing and text distances for one axis from the current state and font.
// Pg_3D_Axes and Pg_3D_Label both call it, so they agree as long as view, range, frame and font do
// not change in between.
Axis_Layout axis_layout(int a) {
    const auto& s = p3();
    const double lo[3] = {s.x1, s.y1, s.z1}, hi[3] = {s.x2, s.y2, s.z2};
    Axis_Layout l;
    const double a1 = std::min(lo[a], hi[a]), a2 = std::max(lo[a], hi[a]);
    const std::vector<double>& own = s.ticks[static_cast<std::size_t>(a)];
    if (own.empty()) {
        l.ticks = Pg_Ticks(a1, a2, 5);
        l.step = Pg_Tick_Step(a1, a2, 5);
    } else {
        // The slack keeps a tick that lies on an end of the range but misses it by rounding. It
        // also serves below as the gap under which two ticks count as the same.
        const double slack = 1e-6 * std::max(a2 - a1, std::abs(a2));
        for (double t : own)
            if (std::isfinite(t) && t >= a1 - slack && t <= a2 + slack) l.ticks.push_back(t);
        std::vector<double> sorted = l.ticks;
        std::sort(sorted.begin(), sorted.end());
        l.step = 0;
        for (std::size_t k = 1; k < sorted.size(); ++k) {
            const double gap = sorted[k] - sorted[k - 1];
            // The smallest real gap sets the decimals of the labels: ticks at 0, 0.5 and 2 give a
            // step of 0.5 and the texts 0.0, 0.5 and 2.0. The sorted copy is needed because the
            // caller's ticks may come in any order, and repeated ones must not give a step of 0.
            if (gap > slack && (l.step == 0 || gap < l.step)) l.step = gap;
        }
        // A single tick has no gap, so a tenth of the range stands in for it.
        if (l.step == 0) l.step = a2 > a1 ? (a2 - a1) / 10 : 1;
    }
    int font = 0, style = 0;
    double cw = 0, ch = 0;
    Gr_Current_Font(font, style, cw, ch);
    const double mid = (a1 + a2) / 2;
    double p, q, r, t;
    axis_point(a, mid, 0, p, q);
    axis_point(a, mid, 1, r, t);
    // The projection is linear, so one box unit outward from the middle of the axis gives the
    // direction and scale for its whole length.
    const double len = std::hypot(r - p, t - q);
    // When the outward direction points along the line of sight it has no length on the screen.
    // The lower limit avoids dividing by zero, and straight down is then taken as the direction.
    l.per_box = len > 1e-9 ? len : 1e-9;
    l.ux = len > 1e-9 ? (r - p) / len : 0;
    l.uy = len > 1e-9 ? (t - q) / len : -1;
    std::size_t longest = 1;
    for (double v : l.ticks) longest = std::max(longest, Pg_Tick_Label(v, l.step).size());
    const double number = reach(l.ux, l.uy, static_cast<double>(longest) * cw, ch);
    // Starts beyond the tick marks, which are 0.03 long, then adds half the extent of the longest
    // number in this direction, so its near side clears the axis. Dividing by per_box turns area
    // units back into box units.
    l.numbers_at = 0.05 + (number + 0.3 * ch) / l.per_box;
    l.label_from = l.numbers_at + (number + 0.5 * ch) / l.per_box;
    return l;
}

}  // namespace

void Pg_3D_Axes(std::string_view first, std::string_view second, std::string_view third,
                std::array<double, 3> number_angles) {
    // Uses default styles: each axis is drawn in the current colour, and ticks kept from an
    // earlier call are replaced.
    Pg_3D_Axes(first, second, third, number_angles, {});
}

void Pg_3D_Axes(std::string_view first, std::string_view second, std::string_view third,
                std::array<double, 3> number_angles, const std::array<Pg_3D_Axis_Style, 3>& styles) {
    // Kept in the state so that a later Pg_3D_Label finds the same ticks and places its text
    // beyond the same numbers. It must come before the calls of axis_layout below, which read
    // them.
    for (std::size_t a = 0; a < 3; ++a) p3().ticks[a] = styles[a].ticks;
    const auto& s = p3();
    const Colour keep = Gr_Current_Colour();
    // The twelve edges.
    std::vector<double> ex1, ey1, ex2, ey2;
    const auto edge = [&](double a1, double b1, double c1, double a2, double b2, double c2) {
        double p, q, r, t;
        area_point(a1, b1, c1, p, q);
        area_point(a2, b2, c2, r, t);
        ex1.push_back(p), ey1.push_back(q), ex2.push_back(r), ey2.push_back(t);
    };
    // Three groups of four edges, one group for each direction, with the other two coordinates
    // running through their end values.
    for (double y : {s.y1, s.y2})
        for (double z : {s.z1, s.z2}) edge(s.x1, y, z, s.x2, y, z);
    for (double x : {s.x1, s.x2})
        for (double z : {s.z1, s.z2}) edge(x, s.y1, z, x, s.y2, z);
    for (double x : {s.x1, s.x2})
        for (double y : {s.y1, s.y2}) edge(x, y, s.z1, x, y, s.z2);
    in_box("pg_3d_axis", [&] { Gr_Segments(ex1, ey1, ex2, ey2); });

    int font = 0, style = 0;
    double cw = 0, ch = 0;
    Gr_Current_Font(font, style, cw, ch);
    const std::string_view options[3] = {first, second, third};
    for (int a = 0; a < 3; ++a) {
        // Worked out outside the drawing calls, as it needs the caller's area and font.
        const Axis_Layout l = axis_layout(a);
        const Pg_3D_Axis_Style& style = styles[static_cast<std::size_t>(a)];
        // An axis without a colour of its own takes the caller's colour and not that of the axis
        // before it.
        const Colour c = style.coloured ? style.colour : keep;
        IGrColourN(c.red, c.green, c.blue);
        if (has_option(options[a], 'T') && !l.ticks.empty()) {
            // Ticks 0.03 box units long, outward.
            std::vector<double> tx1, ty1, tx2, ty2;
            for (double t : l.ticks) {
                double p, q, r, u;
                axis_point(a, t, 0, p, q);
                axis_point(a, t, 0.03, r, u);
                tx1.push_back(p), ty1.push_back(q), tx2.push_back(r), ty2.push_back(u);
            }
            in_box("pg_tick", [&] { Gr_Segments(tx1, ty1, tx2, ty2); });
        }
        if (has_option(options[a], 'N'))
            in_box("pg_label", [&] {
                Gr_Text_Orientation(number_angles[static_cast<std::size_t>(a)]);
                for (double t : l.ticks) {
                    double p, q;
                    axis_point(a, t, l.numbers_at, p, q);
                    // Centred on the point, the baseline a third of a
                    // character below it.
                    Gr_Text(p, q - ch / 3, Pg_Tick_Label(t, l.step), 'C');
                }
                Gr_Text_Orientation(0.0);
            });
    }
    IGrColourN(keep.red, keep.green, keep.blue);
}

// Writes the name of axis 1, 2 or 3 beyond its numbers, centred on the middle of the axis; other
// numbers draw nothing. Call it after Pg_3D_Axes, whose ticks decide how far out the text has to
// go.
void Pg_3D_Label(int axis, std::string_view text, std::string_view position) {
    if (axis < 1 || axis > 3) return;
    const auto& s = p3();
    const Axis_Layout l = axis_layout(axis - 1);
    int font = 0, style = 0;
    double cw = 0, ch = 0;
    Gr_Current_Font(font, style, cw, ch);
    const auto has = [&](char c) {
        return position.find(c) != std::string_view::npos ||
               position.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c)))) != std::string_view::npos;
    };
    const bool upright = has('V');
    const double w = static_cast<double>(text.size()) * cw;
    double p = 0, q = 0;
    if (axis == 3 && has('T') && !upright) {
        // Above the top of the vertical axis.
        area_point(s.x1, s.y1, s.z2, p, q);
        q += 1.5 * ch;
    } else {
        // The text's own half-extent in the outward direction, so that its near side and not its
        // centre clears the numbers. An upright text is ch wide and w high, which is why the two
        // are swapped.
        const double own = upright ? reach(l.ux, l.uy, ch, w) : reach(l.ux, l.uy, w, ch);
        const double lo[3] = {s.x1, s.y1, s.z1}, hi[3] = {s.x2, s.y2, s.z2};
        axis_point(axis - 1, (lo[axis - 1] + hi[axis - 1]) / 2, l.label_from + own / l.per_box, p, q);
        // Moves the baseline so that the middle of the letters falls on the point. A text turned
        // by 90 degrees has its baseline to the right of its middle, hence the shift in x.
        if (!upright) q -= ch / 3;
        else p += ch / 3;
    }
    // A level label stays whole inside the area.
    if (!upright && w < 0.99) p = std::clamp(p, w / 2 + 0.005, 0.995 - w / 2);
    in_box("pg_caption", [&] {
        if (upright) Gr_Text_Orientation(90.0);
        Gr_Text(p, q, text, 'C');
        Gr_Text_Orientation(0.0);
    });
}

void Pg_3D_Line(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                Colour colour) {
    // Uses the length of the shortest vector, so surplus values in the others are ignored.
    const std::size_t n = std::min({x.size(), y.size(), z.size()});
    std::vector<double> ax(n), ay(n);
    for (std::size_t k = 0; k < n; ++k) area_point(x[k], y[k], z[k], ax[k], ay[k]);
    const Colour keep = Gr_Current_Colour();
    IGrColourN(colour.red, colour.green, colour.blue);
    in_box("pg_3d_line", [&] { Gr_Polyline(ax, ay); });
    IGrColourN(keep.red, keep.green, keep.blue);
}

void Pg_3D_Contour(const Pg_Contour_Map& m) {
    if (m.colours.empty()) return;
    const Colour keep = Gr_Current_Colour();
    // Each set of level lines is lifted to the height of its own level, so there must be a level
    // for it; lines beyond the list of levels are not drawn.
    for (std::size_t k = 0; k < m.lines.size() && k < m.levels.size(); ++k) {
        const Pg_Level_Lines& l = m.lines[k];
        const std::size_t n = l.x1.size();
        // Sets whose four lists differ in length are passed over, since the loop below indexes
        // them all by n.
        if (n == 0 || l.y1.size() != n || l.x2.size() != n || l.y2.size() != n) continue;
        const double z = m.levels[k];
        std::vector<double> ax1(n), ay1(n), ax2(n), ay2(n);
        for (std::size_t i = 0; i < n; ++i) {
            area_point(l.x1[i], l.y1[i], z, ax1[i], ay1[i]);
            area_point(l.x2[i], l.y2[i], z, ax2[i], ay2[i]);
        }
        const Colour c = m.colours[std::min(k, m.colours.size() - 1)];
        IGrColourN(c.red, c.green, c.blue);
        in_box("pg_3d_contour", [&] {
            Gr_Line_Width(m.line_width);
            Gr_Line_Type(k < m.line_types.size() ? m.line_types[k] : Gr_Solid_Line);
            Gr_Segments(ax1, ay1, ax2, ay2);
            Gr_Line_Type(Gr_Solid_Line);
            Gr_Line_Width(1);
        });
    }
    IGrColourN(keep.red, keep.green, keep.blue);
}

// Draws a grid surface as four-cornered facets painted from far to near, so that nearer facets
// cover those behind them. Large grids are first reduced to a coarser lattice. A grid with fewer
// than two points either way, or with a z list of the wrong size, draws nothing.
void Pg_3D_Surface(const Pg_Surface& sf) {
    const std::size_t nx = sf.x.size(), ny = sf.y.size();
    if (nx < 2 || ny < 2 || sf.z.size() != nx * ny) return;
    const auto& s = p3();
    // The lattice's nodes: every grid point, or the starts of blocks of
    // cells, each node taking the largest value of its block.
    const int limit = std::max(1, sf.max_facets);
    const auto nodes_of = [&](std::size_t n) {
        // The division rounds up, so there are at most max_facets cells along an axis. For 101
        // points and a limit of 40 it gives (100 + 39) / 40 = 3: nodes at 0, 3 and so on to 99,
        // plus the last point 100, which make 34 cells.
        const std::size_t stride = (n - 1 + static_cast<std::size_t>(limit) - 1) / static_cast<std::size_t>(limit);
        std::vector<std::size_t> k;
        for (std::size_t i = 0; i < n - 1; i += std::max<std::size_t>(stride, 1)) k.push_back(i);
        // The last grid point is added separately so that the surface reaches the end of the data;
        // its block is that one row or column.
        k.push_back(n - 1);
        return k;
    };
    const std::vector<std::size_t> ix = nodes_of(nx), iy = nodes_of(ny);
    const std::size_t mx = ix.size(), my = iy.size();
    std::vector<double> zn(mx * my);
    for (std::size_t b = 0; b < my; ++b)
        for (std::size_t a = 0; a < mx; ++a) {
            const std::size_t i_end = a + 1 < mx ? ix[a + 1] : nx, j_end = b + 1 < my ? iy[b + 1] : ny;
            // Taking the maximum keeps narrow peaks that a plain thinning might skip. With a
            // stride of 1 each block is a single point, and the grid values pass unchanged. NaN
            // values lose the comparison and are passed over.
            double v = -std::numeric_limits<double>::infinity();
            for (std::size_t j = iy[b]; j < j_end; ++j)
                for (std::size_t i = ix[a]; i < i_end; ++i) v = std::max(v, static_cast<double>(sf.z[i + nx * j]));
            zn[a + mx * b] = v;
        }

    struct Facet {
        std::array<double, 4> x, y, z;
        double depth;
        Colour fill;
        bool filled;
    };
    const bool wire = (sf.style & Pg_Surface_Wire) != 0;
    // Wire mode leaves facets unfilled, so its lines have to be drawn even if the lattice was not
    // asked for.
    const bool lattice = (sf.style & Pg_Surface_Lattice) != 0 || wire;
    const auto height_colour = [&](double z) {
        // Heights outside the box range take the colour of the nearer end, so the mix stays
        // between the two colours. Halfway between 0 and 255 gives 128.
        const double t = s.z2 != s.z1 ? std::clamp((z - s.z1) / (s.z2 - s.z1), 0.0, 1.0) : 0.0;
        const auto mix = [t](std::uint8_t a, std::uint8_t b) {
            return static_cast<std::uint8_t>(std::lround(a + t * (static_cast<double>(b) - a)));
        };
        return Colour{mix(sf.zmin_colour.red, sf.zmax_colour.red), mix(sf.zmin_colour.green, sf.zmax_colour.green),
                      mix(sf.zmin_colour.blue, sf.zmax_colour.blue)};
    };
    // The line of sight in box coordinates (away from the viewer).
    const double cr = std::cos(s.rotation * Degree), sr = std::sin(s.rotation * Degree);
    const double ce = std::cos(s.elevation * Degree), se = std::sin(s.elevation * Degree);
    // These are the factors of u, v and w in the f of view_of, so the two have to change together.
    // The vector has unit length.
    const std::array<double, 3> sight{cr * ce, sr * ce, -se};
    // Picks the fill by a fixed order of styles: shading first, then plain background for hidden
    // lines, then the bands if there are some, and else a blend between the two end colours.
    const auto facet_colour = [&](const Facet& f) {
        if ((sf.style & Pg_Surface_Shaded) != 0) {
            double u[4], v[4], w[4];
            for (int k = 0; k < 4; ++k) box_point(f.x[k], f.y[k], f.z[k], u[k], v[k], w[k]);
            // The cross product of the two diagonals is the facet's normal even if its four
            // corners are not in one plane. Box coordinates are used so that the shading fits the
            // shape on the screen and not the data units.
            const double a[3] = {u[2] - u[0], v[2] - v[0], w[2] - w[0]};
            const double b[3] = {u[3] - u[1], v[3] - v[1], w[3] - w[1]};
            const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // The absolute value makes both sides of the surface shade alike. A facet seen face on
            // gives a value near 1 and the third grey; one seen edge on gives a value near 0 and
            // the first.
            const double c = len > 0 ? std::abs(n[0] * sight[0] + n[1] * sight[1] + n[2] * sight[2]) / len : 0.0;
            return sf.greys[c < 1.0 / 3 ? 0 : c < 2.0 / 3 ? 1 : 2];
        }
        if ((sf.style & Pg_Surface_Hidden) != 0) return sf.background;
        const double mean = (f.z[0] + f.z[1] + f.z[2] + f.z[3]) / 4;
        if (!sf.bands.empty()) {
            const double n = static_cast<double>(sf.bands.size());
            const double t = s.z2 != s.z1 ? (mean - s.z1) / (s.z2 - s.z1) : 0.0;
            // With four bands, a mean at 0.6 of the height gives floor(2.4) = 2. The clamp puts
            // the very top, where t * n equals n, into the last band, and a value that is not
            // finite goes to the first.
            const double k = std::isfinite(t) ? std::clamp(std::floor(t * n), 0.0, n - 1) : 0.0;
            return sf.bands[static_cast<std::size_t>(k)];
        }
        return height_colour(mean);
    };
    std::vector<Facet> facets;
    // Room for the surface cells and for the walls below, of which there are at most 2 * (mx +
    // my).
    facets.reserve((mx - 1) * (my - 1) + 2 * (mx + my));
    const auto add = [&](std::array<double, 4> x, std::array<double, 4> y, std::array<double, 4> z, bool wall) {
        Facet f{x, y, z, 0.0, {}, !wire};
        // One depth stands for the whole facet, taken at the mean of its corners. The order is
        // thus by centres, which suits facets that are small compared with the box.
        f.depth = Pg_3D_Depth((x[0] + x[1] + x[2] + x[3]) / 4, (y[0] + y[1] + y[2] + y[3]) / 4,
                              (z[0] + z[1] + z[2] + z[3]) / 4);
        f.fill = wall ? sf.zmin_colour : facet_colour(f);
        facets.push_back(f);
    };
    const auto X = [&](std::size_t a) { return sf.x[ix[a]]; };
    const auto Y = [&](std::size_t b) { return sf.y[iy[b]]; };
    const auto Z = [&](std::size_t a, std::size_t b) { return zn[a + mx * b]; };
    for (std::size_t b = 0; b + 1 < my; ++b)
        for (std::size_t a = 0; a + 1 < mx; ++a)
            add({X(a), X(a + 1), X(a + 1), X(a)}, {Y(b), Y(b), Y(b + 1), Y(b + 1)},
                {Z(a, b), Z(a + 1, b), Z(a + 1, b + 1), Z(a, b + 1)}, false);
    // Closes the sides with walls from the four outer edges of the surface down to the floor of
    // the box. They go into the same list as the surface, so the sort places them correctly among
    // its facets.
    if ((sf.style & Pg_Surface_Base) != 0) {
        const double floor = s.z1;
        for (std::size_t b : {std::size_t{0}, my - 1})
            for (std::size_t a = 0; a + 1 < mx; ++a)
                add({X(a), X(a + 1), X(a + 1), X(a)}, {Y(b), Y(b), Y(b), Y(b)}, {Z(a, b), Z(a + 1, b), floor, floor},
                    true);
        for (std::size_t a : {std::size_t{0}, mx - 1})
            for (std::size_t b = 0; b + 1 < my; ++b)
                add({X(a), X(a), X(a), X(a)}, {Y(b), Y(b + 1), Y(b + 1), Y(b)}, {Z(a, b), Z(a, b + 1), floor, floor},
                    true);
    }
    // Far to near.
    std::stable_sort(facets.begin(), facets.end(), [](const Facet& p, const Facet& q) { return p.depth > q.depth; });
    const Colour keep = Gr_Current_Colour();
    in_box("pg_surface", [&] {
        std::vector<double> px(4), py(4);
        for (const Facet& f : facets) {
            for (int k = 0; k < 4; ++k) area_point(f.x[k], f.y[k], f.z[k], px[k], py[k]);
            if (f.filled) {
                IGrColourN(f.fill.red, f.fill.green, f.fill.blue);
                Gr_Fill_Style(Gr_Solid);
                Gr_Polygon(px, py);
                Gr_Fill_Style(Gr_Outline);
            }
            // The outline follows right after its own fill, so facets painted later cover the
            // lines of those behind. Drawing the lattice after all fills would show hidden lines
            // too.
            if (lattice) {
                IGrColourN(sf.lattice.red, sf.lattice.green, sf.lattice.blue);
                Gr_Polygon(px, py);
            }
        }
    });
    IGrColourN(keep.red, keep.green, keep.blue);
}

}  // namespace kestrel::gui


// ---- Generic plots ----------------------------------------------------------------

namespace kestrel::gui {

namespace {

constexpr double pi = 3.14159265358979323846;

// Makes the frame the largest square (in pixels of the target) centred in
// it, and the data range -r..r both ways.
void square_frame(double r) {
    double x1, y1, x2, y2;
    frame_graphics(x1, y1, x2, y2);
    // The frame is a fraction of the target, so its sides have to be scaled by the pixel size
    // before they can be compared. On a target of 800 by 600 filled by the frame, the side is 600
    // pixels and hx = 600 / 800 / 2 = 0.375, which gives x from 0.125 to 0.875. The lower limit of
    // 1 avoids dividing by zero.
    const double w = std::max(1, Gr_Width()), h = std::max(1, Gr_Height());
    const double side = std::min((x2 - x1) * w, (y2 - y1) * h);
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const double hx = side / w / 2, hy = side / h / 2;
    double ax1, ay1, ax2, ay2, fx1, fy1, fx2, fy2;
    to_area(cx - hx, cy - hy, ax1, ay1);
    to_area(cx + hx, cy + hy, ax2, ay2);
    // to_area gives fractions of the area, which is what the frame holds.
    fx1 = ax1, fy1 = ay1, fx2 = ax2, fy2 = ay2;
    // This replaces the stored frame, and the lines below replace the range, for good. Calls made
    // after a polar or pie plot see the square frame until a new one is set.
    Pg_Frame(fx1, fy1, fx2, fy2);
    auto& s = ps();
    s.xmin = -r, s.xmax = r, s.ymin = -r, s.ymax = r;
}

// A plot-unit point of the frame in 0..1 of the area.
void plot_to_area(double x, double y, double& ax, double& ay) {
    // Meant for use outside in_frame, since both conversions measure from the caller's area.
    double gx, gy;
    Pg_To_Graphics(x, y, gx, gy);
    to_area(gx, gy, ax, ay);
}

}  // namespace

void Pg_XY(const Pg_XY_Set& set) {
    const Colour keep = Gr_Current_Colour();
    // Surplus values in the longer list are ignored. With no points at all, each part below is
    // passed over.
    const std::size_t n = std::min(set.x.size(), set.y.size());
    const std::vector<double> x(set.x.begin(), set.x.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<double> y(set.y.begin(), set.y.begin() + static_cast<std::ptrdiff_t>(n));
    // The parts are drawn in layers, the line first, then the markers on top of it and the error
    // bars last.
    if (set.line && n > 0) {
        IGrColourN(set.line_colour.red, set.line_colour.green, set.line_colour.blue);
        in_frame(true, "pg_data", [&] {
            Gr_Line_Width(set.line_width);
            Gr_Line_Type(set.line_type);
            Gr_Polyline(x, y);
            Gr_Line_Type(Gr_Solid_Line);
            Gr_Line_Width(1);
        });
    }
    if (set.marker != 0 && n > 0) {
        IGrColourN(set.marker_colour.red, set.marker_colour.green, set.marker_colour.blue);
        in_frame(true, "pg_marker", [&] { Gr_Markers(x, y, set.marker, set.marker_size); });
    }
    // Error bars need a value for each point; a shorter list draws none.
    if (set.e.size() >= n && n > 0) {
        std::vector<double> lo(n), hi(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The value is the full length of the bar, half to each side: y = 10 with e = 4 runs
            // from 8 to 12.
            lo[i] = y[i] - set.e[i] / 2;
            hi[i] = y[i] + set.e[i] / 2;
        }
        IGrColourN(set.line_colour.red, set.line_colour.green, set.line_colour.blue);
        in_frame(true, "pg_error_bar", [&] { Gr_Segments(x, lo, x, hi, set.cap); });
    }
    IGrColourN(keep.red, keep.green, keep.blue);
}

void Pg_Histogram(const std::vector<double>& y, double x_min, double x_max, Colour colour, int fill, int set_index,
                  int set_count) {
    // Rejects an index outside the number of sets, which would put the bars into a neighbour's
    // place.
    if (y.empty() || set_count < 1 || set_index < 0 || set_index >= set_count) return;
    const Colour keep = Gr_Current_Colour();
    // Each value gets an equal slice of the X range, and each slice is shared by the sets side by
    // side. Five values over 0..10 with two sets give slices of 2 and bars of 1, so value 1 of set
    // 1 stands from 0 + 2 + 1 = 3 to 4.
    const double slice = (x_max - x_min) / static_cast<double>(y.size());
    const double part = slice / set_count;
    in_frame(true, "pg_bar", [&] {
        for (std::size_t i = 0; i < y.size(); ++i) {
            const double left = x_min + static_cast<double>(i) * slice + set_index * part;
            IGrColourN(colour.red, colour.green, colour.blue);
            Gr_Fill_Style(fill);
            // Bars start at zero, so negative values hang down. If zero lies outside the Y range,
            // clipping cuts the bar at the frame.
            IGrRectangle(left, 0.0, left + part, y[i]);
            Gr_Fill_Style(Gr_Outline);
            // A filled bar gets an outline in the caller's colour, which separates bars that
            // touch. An unfilled one is an outline already.
            if (fill != Gr_Outline) {
                IGrColourN(keep.red, keep.green, keep.blue);
                IGrRectangle(left, 0.0, left + part, y[i]);
            }
        }
    });
    IGrColourN(keep.red, keep.green, keep.blue);
}

// Lays out a polar plot: a square frame, the outer circle and, as asked, a grid (T) and numbers
// (N). Call it before Pg_Polar_Markers, which relies on the frame and the range from -r_max to
// r_max set here. A radius that is not positive and finite becomes 1.
void Pg_Polar_Frame(double r_max, std::string_view options, int grid_line_type) {
    if (!(r_max > 0) || !std::isfinite(r_max)) r_max = 1.0;
    square_frame(r_max);
    in_frame(false, "pg_frame", [&] { Gr_Ellipse(0, 0, r_max, r_max); });
    const std::vector<double> rings = Pg_Ticks(0, r_max, 5);
    if (has_option(options, 'T')) {
        in_frame(false, "pg_polar_grid", [&] {
            Gr_Line_Type(grid_line_type);
            for (double r : rings)
                if (r > 0 && r < r_max * (1 - 1e-9)) Gr_Ellipse(0, 0, r, r);
            for (int a = 0; a < 360; a += 30) {
                const double t = a * pi / 180;
                Gr_Line(0, 0, r_max * std::cos(t), r_max * std::sin(t));
            }
            Gr_Line_Type(Gr_Solid_Line);
        });
    }
    if (has_option(options, 'N')) {
        const double step = Pg_Tick_Step(0, r_max, 5);
        in_graphics("pg_label", [&] {
            int font = 0, style = 0;
            double cw = 0, ch = 0;
            Gr_Current_Font(font, style, cw, ch);
            for (double r : rings) {
                double ax, ay;
                plot_to_area(r, 0, ax, ay);
                // The radius numbers stand along the ray at 0 degrees, just below it, with the
                // decimals that suit the ring spacing.
                Gr_Text(ax, ay - 1.2 * ch, Pg_Tick_Label(r, step), 'C');
            }
            for (int a = 0; a < 360; a += 30) {
                const double t = a * pi / 180;
                double ax, ay;
                // Placed 8 % beyond the circle, outside the frame's range, which works because
                // in_graphics does not clip to the frame. The justification makes each text grow
                // away from the circle.
                plot_to_area(1.08 * r_max * std::cos(t), 1.08 * r_max * std::sin(t), ax, ay);
                const char justify = a == 90 || a == 270 ? 'C' : (a < 90 || a > 270) ? 'L' : 'R';
                Gr_Text(ax, ay - ch / 3, std::to_string(a), justify);
            }
        });
    }
}

void Pg_Polar_Markers(const std::vector<double>& r, const std::vector<double>& theta, Colour colour, int marker,
                      int marker_size) {
    const std::size_t n = std::min(r.size(), theta.size());
    if (n == 0) return;
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Angles are in degrees, anticlockwise from the positive x axis: r = 2 at 90 degrees lands
        // at (0, 2).
        const double t = theta[i] * pi / 180;
        x[i] = r[i] * std::cos(t);
        y[i] = r[i] * std::sin(t);
    }
    const Colour keep = Gr_Current_Colour();
    IGrColourN(colour.red, colour.green, colour.blue);
    in_frame(true, "pg_data", [&] { Gr_Markers(x, y, marker, marker_size); });
    IGrColourN(keep.red, keep.green, keep.blue);
}

// Draws sectors in proportion to their values, clockwise from start_degrees, where 90 is the top.
// Values that are not positive and finite take no part in the total and get no sector. If nothing
// is left, it returns before the stored frame is changed.
void Pg_Pie(const std::vector<Pg_Pie_Sector>& sectors, double start_degrees) {
    double total = 0;
    for (const auto& s : sectors)
        if (s.value > 0 && std::isfinite(s.value)) total += s.value;
    if (!(total > 0) || !std::isfinite(total)) return;
    square_frame(1.0);
    const Colour keep = Gr_Current_Colour();
    double from = start_degrees;
    for (const auto& s : sectors) {
        if (!(s.value > 0) || !std::isfinite(s.value)) continue;
        const double sweep = 360.0 * s.value / total;
        // The arc is made of chords of at most 2 degrees, so it looks round. A sector of 90
        // degrees takes 45 steps, which with both ends and the centre makes 47 points.
        const int steps = std::max(1, static_cast<int>(std::ceil(sweep / 2.0)));
        std::vector<double> px{0.0}, py{0.0};
        for (int k = 0; k <= steps; ++k) {
            // Subtracting makes the sweep clockwise, as angles grow anticlockwise. For values 1
            // and 3 from a start of 90, the first sector runs from 90 to 0 and the second on from
            // 0 to -270.
            const double a = (from - sweep * k / steps) * pi / 180;  // clockwise
            px.push_back(std::cos(a));
            py.push_back(std::sin(a));
        }
        in_frame(false, "pg_sector", [&] {
            IGrColourN(s.colour.red, s.colour.green, s.colour.blue);
            Gr_Fill_Style(Gr_Solid);
            Gr_Polygon(px, py);
            Gr_Fill_Style(Gr_Outline);
            IGrColourN(keep.red, keep.green, keep.blue);
            Gr_Polygon(px, py);
        });
        if (!s.label.empty()) {
            const double mid = (from - sweep / 2) * pi / 180;
            double ax, ay;
            // Set a tenth of the radius outside the circle at the middle of the sector, and
            // justified by side so that the text runs away from the pie.
            plot_to_area(1.1 * std::cos(mid), 1.1 * std::sin(mid), ax, ay);
            int font = 0, style = 0;
            double cw = 0, ch = 0;
            Gr_Current_Font(font, style, cw, ch);
            const char justify = std::cos(mid) >= 0 ? 'L' : 'R';
            in_graphics("pg_sector_text", [&] { Gr_Text(ax, ay - ch / 3, s.label, justify); });
        }
        // The next sector starts where this one ends. Skipped values do not reach this line, so
        // they leave no gap.
        from -= sweep;
    }
    IGrColourN(keep.red, keep.green, keep.blue);
}

}  // namespace kestrel::gui
