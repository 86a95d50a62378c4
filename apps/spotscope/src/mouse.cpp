// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse. In the plane view it names the node under the pointer on the
// status bar, selects a node with a left click, opens the spot window on a
// right click and turns the spot window's surface while the user drags in
// it. In the lattice view a drag turns the points and the cell axes about
// x and y or about z, moves the centre, or zooms, as the mouse tool says.
#include "mouse.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "shell.hpp"
#include "spot_window.hpp"
#include "view.hpp"

namespace kestrel::spotscope {

namespace {

// The pointer of a message in pixels of its window (y downwards) and in
// plot units.
struct Pointer {
    int x = 0, y = 0;
    double gx = 0, gy = 0;
};

// The size of the surface a message came from (the target's when the
// message names no pane).
void window_size(const gui::Message& m, double& w, double& h) {
    w = gui::Pane_Width(m.window);
    h = gui::Pane_Height(m.window);
    if (w <= 0 || h <= 0) {
        w = gui::Gr_Width();
        h = gui::Gr_Height();
    }
    w = std::max(w, 1.0);
    h = std::max(h, 1.0);
}

bool from_spot_window(const gui::Message& m) {
    const int pane = Spot_Window_Pane();
    return pane != 0 && (m.window == pane || m.window == The_View().spot_window);
}

// The main window's plot units are those Set_View_Units lays down: one unit
// a pixel, the fitted limits times the scale centred in the window.
Pointer main_pointer(const gui::Message& m) {
    double w, h;
    window_size(m, w, h);
    const View_State& v = The_View();
    const auto& l = v.plot_limits;
    const double s = v.scale;
    Pointer p;
    p.x = static_cast<int>(std::lround(m.x * w));
    p.y = static_cast<int>(std::lround((1.0 - m.y) * h));
    p.gx = m.x * w - w / 2 + (static_cast<double>(l[0]) + l[1]) * s / 2;
    p.gy = m.y * h - h / 2 + (static_cast<double>(l[2]) + l[3]) * s / 2;
    return p;
}

// The spot window's plot units: its data range over the plot frame.
Pointer spot_pointer(const gui::Message& m) {
    const Spot_Window_Data& d = The_Spot_Window();
    Pointer p;
    double w, h;
    window_size(m, w, h);
    p.x = static_cast<int>(std::lround(m.x * w));
    p.y = static_cast<int>(std::lround((1.0 - m.y) * h));
    p.gx = d.x_min + (m.x - 0.05) / 0.9 * (d.x_max - d.x_min);
    p.gy = d.y_min + (m.y - 0.05) / 0.9 * (d.y_max - d.y_min);
    return p;
}

Pointer pointer_of(const gui::Message& m) { return from_spot_window(m) ? spot_pointer(m) : main_pointer(m); }

void record_press(const Pointer& p) {
    Mouse_State& s = The_Mouse();
    s.press_x = p.x;
    s.press_y = p.y;
    s.press_gx = p.gx;
    s.press_gy = p.gy;
}

void start_drag(const gui::Message& m) {
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
    record_press(pointer_of(m));
    The_Mouse().button_held = true;
    The_Mouse().held_button = m.value1;
}

void end_drag() {
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
    The_Mouse().button_held = false;
    The_Mouse().held_button = 0;
}

using Rotation = Vec3<float> (*)(const Vec3<float>&, float) noexcept;

// Turns what the key-and-button state selects: 4 the points, the base
// frames and the drawn frames of the moving cells; 5 the drawn frames only;
// 6 the points and the base frames; any other state nothing.
void turn(int state, Rotation rotate, float angle) {
    // The base frames turn with the points.
    const bool points = state == 4 || state == 6, drawn = state == 4 || state == 5;
    if (!points && !drawn) return;
    if (points) {
        Spot_Table& t = The_Spots();
        const std::size_t n = std::min(t.rows.size(), static_cast<std::size_t>(std::max(t.count, 0)));
        for (std::size_t i = 0; i < n; ++i) {
            auto& r = t.rows[i];
            const Vec3<float> q = rotate(Vec3<float>{r[0], r[1], r[2]}, angle);
            r[0] = q[0];
            r[1] = q[1];
            r[2] = q[2];
        }
    }
    const int cells = std::clamp(The_Crystal().cell_count, 0, Max_Cells);
    const auto& moves = Cell_Moves_With_Mouse();
    for (int c = 0; c < cells; ++c) {
        if (!moves[static_cast<std::size_t>(c)]) continue;
        for (int k = 0; k < 4; ++k) {
            if (points) {
                auto& a = The_Cell_Axes().axes[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
                a = rotate(a, angle);
            }
            if (drawn) {
                auto& a = The_View().cell_frames[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
                a = rotate(a, angle);
            }
        }
    }
}

void zoom(float factor) {
    Spot_Table& t = The_Spots();
    const std::size_t n = std::min(t.rows.size(), static_cast<std::size_t>(std::max(t.count, 0)));
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k) t.rows[i][static_cast<std::size_t>(k)] *= factor;
    for (auto& frame : The_View().cell_frames)
        for (auto& vec : frame)
            for (auto& c : vec) c *= factor;
    The_View().zoom_factor *= factor;
}

void lattice_move(const gui::Message& m) {
    Mouse_State& s = The_Mouse();
    if (!s.button_held) return;
    View_State& v = The_View();
    const Pointer p = pointer_of(m);
    double w, h;
    window_size(m, w, h);
    const int dx = p.x - s.press_x, dy = p.y - s.press_y;
    const float horizontal = static_cast<float>(180.0 * dx / w), vertical = static_cast<float>(180.0 * dy / h);
    const int state = Mouse_Key_State(m);
    if (v.mouse_tool[0]) {
        if (dx != 0 && v.show_observed) turn(state, core::Rotate_Vector_Y, horizontal);
        if (dy != 0 && v.show_observed) turn(state, core::Rotate_Vector_X, vertical);
    }
    if (v.mouse_tool[1] && dx != 0 && v.show_observed) turn(state, core::Rotate_Vector_Z, horizontal);
    if (v.mouse_tool[2] && v.scale != 0.0f) {
        v.pan[0] += static_cast<float>((p.gx - s.press_gx) / v.scale);
        v.pan[1] += static_cast<float>((p.gy - s.press_gy) / v.scale);
    }
    // Down the screen shows the lattice smaller.
    if (v.mouse_tool[3] && v.show_observed) zoom(dy > 0 ? 0.9f : dy < 0 ? 1.1f : 1.0f);
    Draw_Reciprocal_Lattice();
    record_press(p);
}

void plane_move(const gui::Message& m) {
    Mouse_State& s = The_Mouse();
    // Only the plane view's own pointer names a node: a position in the
    // spot window is in that window's units, not the plane's.
    if (!from_spot_window(m)) {
        const Pointer p = main_pointer(m);
        Vec3<int> hkl;
        if (Spot_Under_Pointer(p.gx, p.gy, hkl)) {
            s.pointed = hkl;
            Show_Hkl_Status(hkl[0], hkl[1], hkl[2]);
        }
    }
    if (!s.button_held || !from_spot_window(m)) return;
    View_State& v = The_View();
    const Pointer p = spot_pointer(m);
    const double dx = p.gx - s.press_gx, dy = p.gy - s.press_gy;
    // The remainder keeps the sign: -2 stays -2, 362 becomes 2, -362 -2.
    v.spot_azimuth = std::fmod(v.spot_azimuth + (dx > 0 ? 2.0f : -2.0f), 360.0f);
    v.spot_elevation = std::clamp(v.spot_elevation + (dy > 0 ? 2.0f : -2.0f), 0.0f, 45.0f);
    Show_Reflection_Window(s.pointed, 1);
    // Recorded in the units of the window as now drawn: a redraw for
    // another node moves its data range, and the next step must not read
    // that shift as a move.
    const Pointer q = spot_pointer(m);
    s.press_gx = q.gx;
    s.press_gy = q.gy;
}

}  // namespace

Mouse_State& The_Mouse() {
    static Mouse_State s;
    return s;
}

std::array<bool, Max_Cells>& Cell_Moves_With_Mouse() {
    static std::array<bool, Max_Cells> moves{true, true, true};
    return moves;
}

void Reset_Mouse_State() {
    The_Mouse() = Mouse_State{};
    Cell_Moves_With_Mouse().fill(true);
}

int Mouse_Key_State(const gui::Message& m) {
    if (m.value2 != 0) return m.value2;
    if (!The_Mouse().button_held) return 0;
    switch (The_Mouse().held_button) {
        case 1: return Mouse_Left;
        case 2: return Mouse_Middle;
        case 3: return Mouse_Right;
        default: return 0;
    }
}

bool Spot_Under_Pointer(double gx, double gy, Vec3<int>& hkl) {
    const Plane_Nodes& nodes = The_Nodes();
    const View_State& v = The_View();
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(nodes.list.Num_Refs, 0)),
                                    nodes.list.Refs.size(), nodes.coordinates.size()});
    const double s = v.scale;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& c = nodes.coordinates[i];
        if (std::abs(gx - c[0] * s) > 5.0 || std::abs(gy - c[1] * s) > 5.0) continue;
        const auto& r = nodes.list.Refs[i];
        hkl = {r.H[0], r.H[1], r.H[2]};
        if (v.view_direction >= 1 && v.view_direction <= 3)
            hkl[v.view_direction - 1] = v.layer[v.view_direction - 1];
        return true;
    }
    return false;
}

void Handle_Mouse_Press(const gui::Message& m) {
    const View_State& v = The_View();
    if (v.show_3d) {
        if (m.value1 == 1 || m.value1 == 3) start_drag(m);
        return;
    }
    if (!v.show_2d) return;
    Mouse_State& s = The_Mouse();
    if (m.value1 == 1) {
        if (from_spot_window(m)) {
            start_drag(m);
            return;  // a position in the spot window names no node of the plane
        }
        const Pointer p = main_pointer(m);
        Vec3<int> hkl;
        s.selected = Spot_Under_Pointer(p.gx, p.gy, hkl) ? hkl : Vec3<int>{0, 0, 0};
    } else if (m.value1 == 3) {
        Show_Reflection_Window(s.selected);
    }
}

void Handle_Mouse_Release(const gui::Message& m) {
    const View_State& v = The_View();
    if (v.show_3d) {
        end_drag();
    } else if (v.show_2d && from_spot_window(m)) {
        end_drag();
    }
}

void Handle_Mouse_Move(const gui::Message& m) {
    const View_State& v = The_View();
    if (v.show_3d) lattice_move(m);
    else if (v.show_2d) plane_move(m);
}

}  // namespace kestrel::spotscope
