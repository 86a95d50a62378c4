// SPDX-License-Identifier: GPL-3.0-or-later
// Presentation graphics over gr: the frame and data range of a plot, data
// sets, axes with ticks and numbers, captions and the title, all drawn as
// tagged gr primitives by our own code.
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>

#include "kestrel/gui/pg.hpp"

namespace kestrel::gui {

namespace {

struct Pg_State {
    double fx1 = 0, fy1 = 0, fx2 = 1, fy2 = 1;  // frame, fractions of the area
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    Pg_Number_Format x_format = Pg_Number_Format::Automatic, y_format = Pg_Number_Format::Automatic;
    int x_decimals = 0, y_decimals = 0;
};

Pg_State& ps() {
    static Pg_State s;
    return s;
}

// The frame in graphics units of the target.
void frame_graphics(double& x1, double& y1, double& x2, double& y2) {
    double a1, b1, a2, b2;
    Gr_Current_Area(a1, b1, a2, b2);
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
    double a1, b1, a2, b2, u1, v1, u2, v2;
    Gr_Current_Area(a1, b1, a2, b2);
    Gr_Current_Units(u1, v1, u2, v2);
    double x1, y1, x2, y2;
    frame_graphics(x1, y1, x2, y2);
    const auto& s = ps();
    IGrArea(x1, y1, x2, y2);
    IGrUnits(s.xmin, s.ymin, s.xmax, s.ymax);
    Gr_Clip(clip);
    Gr_Tag(tag);
    draw();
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

bool has_option(std::string_view options, char c) {
    for (char o : options)
        if (std::toupper(static_cast<unsigned char>(o)) == c) return true;
    return false;
}

std::string number_for(char axis, double value, double step) {
    const auto& s = ps();
    return axis == 'X' ? Pg_Number_Text(value, step, s.x_format, s.x_decimals)
                       : Pg_Number_Text(value, step, s.y_format, s.y_decimals);
}

// Tick marks of the X scale along y = at_y and of the Y scale along x = at_x
// (plot units): 1.5 % and 1 % of the frame's other side, inside the frame.
void x_ticks(double at_y) {
    const auto& s = ps();
    const double tx = 0.015 * (s.ymax - s.ymin);
    for (double x : Pg_Ticks(s.xmin, s.xmax)) Gr_Line(x, at_y, x, at_y + tx);
}
void y_ticks(double at_x) {
    const auto& s = ps();
    const double ty = 0.01 * (s.xmax - s.xmin);
    for (double y : Pg_Ticks(s.ymin, s.ymax)) Gr_Line(at_x, y, at_x + ty, y);
}
// Numbers of the scales, in 0..1 of the area: below the X ticks, left of the Y ticks.
void x_numbers(double at_y) {
    const auto& s = ps();
    const double step = Pg_Tick_Step(s.xmin, s.xmax);
    for (double x : Pg_Ticks(s.xmin, s.xmax)) {
        double gx, gy, ax, ay;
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
        Gr_Text(ax - 0.01, ay - 0.01, number_for('Y', y, step), 'R');
    }
}

// The x of a legend or title along the frame for position L, C or R, and
// its justification.
bool along_frame(char position, double x1, double x2, double& x, char& justify) {
    switch (std::toupper(static_cast<unsigned char>(position))) {
        case 'L': x = x1, justify = 'L'; return true;
        case 'C': x = (x1 + x2) / 2, justify = 'C'; return true;
        case 'R': x = x2, justify = 'R'; return true;
        default: return false;
    }
}

}  // namespace

void Pg_Frame(double x1, double y1, double x2, double y2) {
    auto& s = ps();
    s.fx1 = std::min(x1, x2);
    s.fx2 = std::max(x1, x2);
    s.fy1 = std::min(y1, y2);
    s.fy2 = std::max(y1, y2);
}

void Pg_Data_Range(double x_min, double x_max, double y_min, double y_max) {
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

void Pg_To_Graphics(double x, double y, double& gx, double& gy) {
    const auto& s = ps();
    double x1, y1, x2, y2;
    frame_graphics(x1, y1, x2, y2);
    gx = x1 + (x - s.xmin) / (s.xmax - s.xmin) * (x2 - x1);
    gy = y1 + (y - s.ymin) / (s.ymax - s.ymin) * (y2 - y1);
}

void Pg_From_Graphics(double gx, double gy, double& x, double& y) {
    const auto& s = ps();
    double x1, y1, x2, y2;
    frame_graphics(x1, y1, x2, y2);
    x = x2 > x1 ? s.xmin + (gx - x1) / (x2 - x1) * (s.xmax - s.xmin) : s.xmin;
    y = y2 > y1 ? s.ymin + (gy - y1) / (y2 - y1) * (s.ymax - s.ymin) : s.ymin;
}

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
            Gr_Line_Type(Gr_Solid_Line);
            Gr_Line_Width(1);
        }
    });
    IGrColourN(keep.red, keep.green, keep.blue);
}

void Pg_Error_Bars(const std::vector<double>& x, const std::vector<double>& y_low,
                   const std::vector<double>& y_high, int cap) {
    in_frame(true, "pg_error_bar", [&] { Gr_Segments(x, y_low, x, y_high, cap); });
}

void Pg_Key(double x, double y, double row_step, const std::vector<Pg_Key_Entry>& entries) {
    if (entries.empty()) return;
    double gx, gy, ax, ay, gx2, gy2, ax2, ay2;
    Gr_User_To_Graphics(x, y, gx, gy);
    to_area(gx, gy, ax, ay);
    Gr_User_To_Graphics(x, y - row_step, gx2, gy2);
    to_area(gx2, gy2, ax2, ay2);
    const double step = ay - ay2;  // rows downwards, in 0..1 of the area
    int font = 0, style = 0;
    double cw = 0, ch = 0;
    Gr_Current_Font(font, style, cw, ch);
    constexpr double sample = 0.04, gap = 0.01, pad = 0.01;
    std::size_t longest = 0;
    for (const auto& e : entries) longest = std::max(longest, e.name.size());
    const double width = sample + gap + static_cast<double>(longest) * cw;
    const double n = static_cast<double>(entries.size() - 1);
    const double top = ay + ch / 2 + pad, bottom = ay - n * step - ch / 2 - pad;
    const Colour keep = Gr_Current_Colour();
    in_graphics("pg_key", [&] { IGrRectangle(ax - pad, bottom, ax + width + pad, top); });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        const double yi = ay - static_cast<double>(i) * step;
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
        IGrColourN(keep.red, keep.green, keep.blue);
        // The baseline a third of the character height below the row's middle.
        in_graphics("pg_key_text", [&] { Gr_Text(ax + sample + gap, yi - ch / 3, e.name, 'L'); });
    }
}

void Pg_Line(double x1, double y1, double x2, double y2) {
    in_frame(true, "pg_line", [&] { Gr_Line(x1, y1, x2, y2); });
}

void Pg_Rectangle(double x1, double y1, double x2, double y2, int fill) {
    in_frame(true, "pg_rectangle", [&] {
        Gr_Fill_Style(fill);
        IGrRectangle(x1, y1, x2, y2);
        Gr_Fill_Style(Gr_Outline);
    });
}

void Pg_Border() {
    const auto& s = ps();
    in_frame(false, "pg_frame", [&] { IGrRectangle(s.xmin, s.ymin, s.xmax, s.ymax); });
}

double Pg_Tick_Step(double lo, double hi, int max_ticks) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return 0.0;
    max_ticks = std::max(max_ticks, 2);
    double p = std::pow(10.0, std::floor(std::log10((hi - lo) / max_ticks)));
    for (int guard = 0; guard < 40; ++guard, p *= 10.0) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double step = m * p;
            const double eps = 1e-9 * step;
            const double count = std::floor((hi + eps) / step) - std::ceil((lo - eps) / step) + 1;
            if (count <= max_ticks) return step;
        }
    }
    return hi - lo;
}

std::vector<double> Pg_Ticks(double lo, double hi, int max_ticks) {
    std::vector<double> t;
    const double step = Pg_Tick_Step(lo, hi, max_ticks);
    if (step <= 0) return t;
    const double eps = 1e-9 * step;
    const long long k1 = static_cast<long long>(std::ceil((lo - eps) / step));
    const long long k2 = static_cast<long long>(std::floor((hi + eps) / step));
    for (long long k = k1; k <= k2; ++k) {
        double v = static_cast<double>(k) * step;
        if (std::abs(v) < eps) v = 0.0;
        t.push_back(v);
    }
    return t;
}

std::string Pg_Number_Text(double value, double step, Pg_Number_Format format, int decimals) {
    decimals = std::clamp(decimals, 0, 10);
    char buf[64];
    switch (format) {
        case Pg_Number_Format::Automatic: return Pg_Tick_Label(value, step);
        case Pg_Number_Format::Fixed: std::snprintf(buf, sizeof buf, "%.*f", decimals, value); break;
        case Pg_Number_Format::Exponent: std::snprintf(buf, sizeof buf, "%.*E", decimals, value); break;
        case Pg_Number_Format::Integer: std::snprintf(buf, sizeof buf, "%.0f", std::round(value)); break;
    }
    std::string s = buf;
    // A value that rounds to zero is written without its sign.
    const std::string mantissa = s.substr(0, s.find_first_of("eE"));
    if (s[0] == '-' && mantissa.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
    return s;
}

void Pg_Scale_Format(char axis, Pg_Number_Format format, int decimals) {
    auto& s = ps();
    decimals = std::clamp(decimals, 0, 10);
    if (axis == 'X' || axis == 'x') s.x_format = format, s.x_decimals = decimals;
    else if (axis == 'Y' || axis == 'y') s.y_format = format, s.y_decimals = decimals;
}

std::string Pg_Tick_Label(double value, double step) {
    int decimals = 0;
    if (step > 0 && step < 1) decimals = std::min(10, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) s = decimals ? s.substr(s[0] == '-') : "0";
    return s;
}

void Pg_Axes(double x_axis_y) {
    const auto& s = ps();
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

void Pg_X_Scale(std::string_view options) {
    const auto& s = ps();
    if (has_option(options, 'T')) in_frame(false, "pg_tick", [&] { x_ticks(s.ymin); });
    if (has_option(options, 'N')) in_graphics("pg_label", [&] { x_numbers(s.ymin); });
}

void Pg_Y_Scale(std::string_view options) {
    const auto& s = ps();
    if (has_option(options, 'T')) in_frame(false, "pg_tick", [&] { y_ticks(s.xmin); });
    if (has_option(options, 'N')) in_graphics("pg_label", [&] { y_numbers(s.xmin); });
}

void Pg_X_Legend(std::string_view text, char position) {
    double x1, y1, x2, y2, x;
    char justify;
    frame_area(x1, y1, x2, y2);
    if (!along_frame(position, x1, x2, x, justify)) return;
    in_graphics("pg_legend", [&] { Gr_Text(x, y1 - 0.11, text, justify); });
}

void Pg_Y_Legend(std::string_view text, std::string_view position) {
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
    const char justify = where == 'C' ? 'C' : (where == 'T') != upwards ? 'L' : 'R';
    in_graphics("pg_legend", [&] {
        Gr_Text_Orientation(upwards ? 90.0 : -90.0, turn == 'V');
        Gr_Text(std::max(0.01, x1 - 0.1), y, text, justify);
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
            Gr_Text(std::max(0.0, ax - 0.14), ay + 0.02, text, 'L');
        }
    });
}

void Pg_Title(std::string_view text) { Pg_Title(text, 'R'); }

}  // namespace kestrel::gui
