// SPDX-License-Identifier: GPL-3.0-or-later
// The spot window: the measured points round one node of the plane view,
// gridded onto 50 x 50 nodes by the GUI layer and drawn as a contour map of
// ten levels, or as a surface in seven colour bands while the user drags.
#include "spot_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/instrument/map_contours.hpp"

namespace kestrel::spotscope {

namespace {

Spot_Window_Data& work() {
    static Spot_Window_Data d;
    return d;
}

// The title the open window was given (the layer titles a window when it
// opens it).
std::string& shown_title() {
    static std::string t;
    return t;
}

// lo <= v <= hi within the precision of the stored reals: the indices are
// read from text into single precision, so a point written exactly on a
// bound (h + 0.5, l - 0.05) must not fall out by its last bit.
bool within(float v, double centre, double half) {
    const double slack = 4.0 * std::numeric_limits<float>::epsilon() * std::max(1.0, std::abs(centre) + half);
    return v >= centre - half - slack && v <= centre + half + slack;
}

// The window's drawing pane, opened when needed; 0 when it cannot be had.
int open_window(const std::string& title) {
    View_State& v = The_View();
    // A handle the layer no longer knows (closed behind the shell's back)
    // counts as closed, so the window comes back instead of drawing nowhere.
    if (v.spot_window >= 0 && !gui::Window_Is_Open(v.spot_window)) v.spot_window = -1;
    if (v.spot_window < 0) {
        // Opened with options: such a child is a main window of its own,
        // which holds a drawing canvas in either backend.
        gui::Child_Window_Options o;
        o.title = title;
        o.width = 400;
        o.height = 400;
        v.spot_window = gui::WindowOpenChild(o);
        shown_title() = title;
        work().pane = 0;
    } else {
        gui::Select_Window(v.spot_window);
        // Every drawing names the node it shows.
        if (shown_title() != title) {
            gui::WindowTitle(v.spot_window, title);
            shown_title() = title;
        }
    }
    if (v.spot_window < 1) return 0;
    if (work().pane == 0) work().pane = gui::Window_Canvas(v.spot_window);
    return work().pane;
}

// Ten levels through the intensity range, at the middles of ten equal
// bands so that each crosses the data.
std::vector<double> contour_levels(double lo, double hi) {
    std::vector<double> levels;
    for (int k = 1; k <= Spot_Contour_Levels; ++k) levels.push_back(lo + (k - 0.5) * (hi - lo) / Spot_Contour_Levels);
    return levels;
}

void draw_contours(const Spot_Window_Data& d) {
    const std::vector<float> x(d.grid.x.begin(), d.grid.x.end()), y(d.grid.y.begin(), d.grid.y.end());
    const std::vector<float> z(d.levels.begin(), d.levels.end());
    const auto found = instrument::Contour_Level_Segments(d.grid.z, static_cast<int>(x.size()),
                                                          static_cast<int>(y.size()), x, y, z);
    gui::Pg_Contour_Map m;
    m.x = d.grid.x;
    m.y = d.grid.y;
    m.z = d.grid.z;
    m.levels = d.levels;
    // The first level blue, the others green.
    m.colours = {gui::Colour{0, 0, 255}, gui::Colour{0, 255, 0}};
    m.lines.resize(found.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
        m.lines[k].x1.assign(found[k].x1.begin(), found[k].x1.end());
        m.lines[k].y1.assign(found[k].y1.begin(), found[k].y1.end());
        m.lines[k].x2.assign(found[k].x2.begin(), found[k].x2.end());
        m.lines[k].y2.assign(found[k].y2.begin(), found[k].y2.end());
    }
    gui::Pg_Contour(m);
}

void draw_surface(const Spot_Window_Data& d) {
    const View_State& v = The_View();
    gui::Pg_Surface s;
    s.x = d.grid.x;
    s.y = d.grid.y;
    // Nodes without a point hold the gridding's empty value far below the
    // data; the surface shows them on the box's floor.
    s.z = d.grid.z;
    for (float& z : s.z) z = std::clamp(z, static_cast<float>(d.i_min), static_cast<float>(d.i_max));
    s.style = gui::Pg_Surface_Lattice | gui::Pg_Surface_Height;
    s.bands = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
    gui::Pg_3D_Range(d.x_min, d.x_max, d.y_min, d.y_max, d.i_min, d.i_max);
    gui::Pg_3D_View(v.spot_azimuth, v.spot_elevation);
    gui::Pg_3D_Axes("", "", "");
    gui::Pg_3D_Surface(s);
}

}  // namespace

Spot_Points Collect_Spot_Points(const Vec3<int>& hkl, int view_direction,
                                const std::vector<Measured_Reflection>& measured) {
    Spot_Points p;
    if (view_direction < 1 || view_direction > 3) return p;
    // The index along the viewing direction (within 0.05 of the layer) and
    // the two in the plane (within 0.5 of the node), in their order.
    const int across = view_direction - 1;
    const int first = across == 0 ? 1 : 0, second = across == 2 ? 1 : 2;
    for (const Measured_Reflection& r : measured) {
        if (static_cast<int>(p.x.size()) >= Spot_Point_Capacity) break;
        if (!within(r.h[across], hkl[across], 0.05) || !within(r.h[first], hkl[first], 0.5) ||
            !within(r.h[second], hkl[second], 0.5))
            continue;
        p.x.push_back(r.h[first]);
        p.y.push_back(r.h[second]);
        p.intensity.push_back(r.intensity);
    }
    return p;
}

std::string Spot_Window_Title(const Vec3<int>& hkl) {
    std::string t = "HKL ";
    for (int k = 0; k < 3; ++k) {
        if (k > 0) t += "  ";
        t += std::string(core::trim(core::fmt_int(hkl[k], 5)));
    }
    return t;
}

const Spot_Window_Data& The_Spot_Window() { return work(); }

int Spot_Window_Pane() {
    const View_State& v = The_View();
    if (v.spot_window < 1 || !gui::Window_Is_Open(v.spot_window)) return 0;
    return work().pane;
}

void Show_Reflection_Window(const Vec3<int>& hkl, std::optional<int> kind) {
    Spot_Window_Data& d = work();
    const int mode = kind.value_or(0) == 1 ? 1 : 0;
    const int caller_window = gui::Current_Window();
    d.title = Spot_Window_Title(hkl);
    d.hkl = hkl;
    d.kind = mode;
    const int pane = open_window(d.title);
    if (pane == 0) return;
    gui::IGrSelect(gui::Gr_Select_Pane, pane);
    gui::IGrAreaClear();

    // The work arrays are filled again on every call.
    d.points = Collect_Spot_Points(hkl, The_View().view_direction, The_Measured());
    d.grid = {};
    d.levels.clear();
    const Spot_Points& p = d.points;
    if (p.x.empty()) {
        // Nothing measured round the node: the window shows its title over
        // an empty plot; the units are the node's square.
        const int across = std::clamp(The_View().view_direction, 1, 3) - 1;
        const int first = across == 0 ? 1 : 0, second = across == 2 ? 1 : 2;
        d.x_min = hkl[first] - 0.5;
        d.x_max = hkl[first] + 0.5;
        d.y_min = hkl[second] - 0.5;
        d.y_max = hkl[second] + 0.5;
        d.i_min = 0;
        d.i_max = 1;
        d.search_width = d.search_height = 0.2;
        gui::Pg_Frame(0.05, 0.05, 0.95, 0.95);
        gui::Pg_Data_Range(d.x_min, d.x_max, d.y_min, d.y_max);
        gui::Select_Window(caller_window);
        return;
    }
    const auto [xl, xh] = std::minmax_element(p.x.begin(), p.x.end());
    const auto [yl, yh] = std::minmax_element(p.y.begin(), p.y.end());
    const auto [il, ih] = std::minmax_element(p.intensity.begin(), p.intensity.end());
    d.x_min = *xl;
    d.x_max = *xh;
    d.y_min = *yl;
    d.y_max = *yh;
    d.i_min = *il;
    d.i_max = *ih;
    d.search_width = std::max(0.2, (d.x_max - d.x_min) / 20);
    d.search_height = std::max(0.2, (d.y_max - d.y_min) / 20);
    d.grid = gui::Pg_Grid_Scattered(p.x, p.y, p.intensity, Spot_Grid_Size, Spot_Grid_Size, d.x_min, d.x_max, d.y_min,
                                    d.y_max, d.search_width, d.search_height, gui::Pg_Empty_Node);
    // A range of one value is laid over the search extent by the gridding:
    // the plot's units follow the grid. A flat intensity gets a unit range.
    d.x_min = d.grid.x.front();
    d.x_max = d.grid.x.back();
    d.y_min = d.grid.y.front();
    d.y_max = d.grid.y.back();
    if (d.i_max <= d.i_min) {
        d.i_min -= 0.5;
        d.i_max += 0.5;
    }
    gui::Pg_Frame(0.05, 0.05, 0.95, 0.95);
    gui::Pg_Data_Range(d.x_min, d.x_max, d.y_min, d.y_max);
    if (mode == 0) {
        d.levels = contour_levels(d.i_min, d.i_max);
        draw_contours(d);
    } else {
        draw_surface(d);
    }
    gui::Select_Window(caller_window);
}

}  // namespace kestrel::spotscope
