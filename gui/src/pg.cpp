// SPDX-License-Identifier: GPL-3.0-or-later
// Presentation graphics over gr: the frame and data range of a plot, data
// sets, axes with ticks and numbers, captions and the title, all drawn as
// tagged gr primitives by our own code.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kestrel/gui/pg.hpp"

namespace kestrel::gui {

namespace {

struct Pg_State {
    double fx1 = 0, fy1 = 0, fx2 = 1, fy2 = 1;  // frame, fractions of the area
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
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
            Gr_Polyline(set.x, set.y);
            Gr_Line_Width(1);
        }
    });
    IGrColourN(keep.red, keep.green, keep.blue);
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
    const std::vector<double> xt = Pg_Ticks(s.xmin, s.xmax), yt = Pg_Ticks(s.ymin, s.ymax);
    const double xs = Pg_Tick_Step(s.xmin, s.xmax), ys = Pg_Tick_Step(s.ymin, s.ymax);
    // Tick marks: 1.5 % of the frame's other side, inside the frame.
    const double tx = 0.015 * (s.ymax - s.ymin), ty = 0.01 * (s.xmax - s.xmin);
    in_frame(false, "pg_axis", [&] {
        Gr_Line(s.xmin, x_axis_y, s.xmax, x_axis_y);
        Gr_Line(s.xmin, s.ymin, s.xmin, s.ymax);
    });
    in_frame(false, "pg_tick", [&] {
        for (double x : xt) Gr_Line(x, x_axis_y, x, x_axis_y + tx);
        for (double y : yt) Gr_Line(s.xmin, y, s.xmin + ty, y);
    });
    in_graphics("pg_label", [&] {
        for (double x : xt) {
            double gx, gy, ax, ay;
            Pg_To_Graphics(x, x_axis_y, gx, gy);
            to_area(gx, gy, ax, ay);
            Gr_Text(ax, ay - 0.05, Pg_Tick_Label(x, xs), 'C');
        }
        for (double y : yt) {
            double gx, gy, ax, ay;
            Pg_To_Graphics(s.xmin, y, gx, gy);
            to_area(gx, gy, ax, ay);
            Gr_Text(ax - 0.01, ay - 0.01, Pg_Tick_Label(y, ys), 'R');
        }
    });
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

void Pg_Title(std::string_view text) {
    const auto& s = ps();
    in_graphics("pg_title", [&] {
        double gx, gy, ax, ay;
        Pg_To_Graphics(s.xmax, s.ymax, gx, gy);
        to_area(gx, gy, ax, ay);
        Gr_Text(ax, ay + 0.05, text, 'R');
    });
}

}  // namespace kestrel::gui
