// SPDX-License-Identifier: GPL-3.0-or-later
// The selected rectangle of the frame map as a rotatable 3-D surface in the
// viewer's OpenGL window, with its own message loop.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "frames/frame_mode.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gl.hpp"

namespace kestrel::tracewell {

namespace {

// Smallest span (columns and rows) of a surface, and the eye's range.
constexpr int Min_Surface_Span = 3;
constexpr double Eye_Step = 5, Eye_Nearest = 10, Eye_Farthest = 500;

using Rot = std::array<std::array<double, 3>, 3>;

Rot product(const Rot& a, const Rot& b) {
    Rot c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
}

// Rotation by degrees about the y ('Y') or x axis.
Rot rotation(double degrees, char axis) {
    const double t = degrees * std::numbers::pi / 180.0, c = std::cos(t), s = std::sin(t);
    if (axis == 'Y') return Rot{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    return Rot{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

int nint(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

void Draw_Frame_Surface_3D() {
    auto& st = Detector_Mode();
    const int window = st.window_3d, gl = st.gl_3d;
    if (window <= 0 || gl <= 0) return;
    gui::Gl_Select(gl);
    const Plot2D_Map& map = Frame_Map();
    const auto& rect = st.selected_rectangle;

    // Pixel numbers of the rectangle, inside the detector and the map.
    const int n_h = std::min(st.horizontal_pixels, map.columns), n_v = std::min(st.vertical_pixels, map.rows);
    const int c1 = std::max(1, nint(rect[0])), c2 = std::min(n_h, nint(rect[1]));
    const int r1 = std::max(1, nint(rect[2])), r2 = std::min(n_v, nint(rect[3]));
    const bool cells = map.cells.size() >= static_cast<std::size_t>(std::max(map.columns, 0)) *
                                              static_cast<std::size_t>(std::max(map.rows, 0));
    // A rectangle reversed or outside the map has no span at all.
    if (!cells || c2 - c1 < Min_Surface_Span || r2 - r1 < Min_Surface_Span) {
        gui::Gl_New_Scene();
        formats::Info_Message("You need to increase the zone to PLOT");
        Select_Frame_Pane();
        return;
    }
    const int nc = c2 - c1 + 1, nr = r2 - r1 + 1;
    const int n_vertices = nc * nr, n_facets = (nc - 1) * (nr - 1);
    // A rectangle beyond the kit's default room gets the room it needs.
    gui::Gl_New_Scene(std::max(gui::Gl_Default_Vertices, n_vertices), std::max(gui::Gl_Default_Facets, n_facets));
    std::vector<gui::Gl_Point> points;
    points.reserve(static_cast<std::size_t>(n_vertices));
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) points.push_back({double(c), double(r), double(map.at(c, r))});
    const int first = gui::Gl_Add_Vertices(points);
    gui::Gl_Material blue;
    blue.ambient = blue.diffuse = gui::Colour{0, 0, 255};
    gui::Gl_Define_Material(1, blue);
    gui::Gl_Use_Material(1);
    auto vertex = [&](int c, int r) { return first + (r - r1) * nc + (c - c1); };
    for (int r = r1; r < r2; ++r)
        for (int c = c1; c < c2; ++c)
            gui::Gl_Add_Facet({vertex(c, r), vertex(c + 1, r), vertex(c + 1, r + 1), vertex(c, r + 1)});

    // The eye at D times the third column of the accumulated rotation,
    // looking at the rectangle's centre.
    double D = 3.0 * (map.cells.empty() ? 0.0 : *std::max_element(map.cells.begin(), map.cells.end()));
    Rot R = rotation(0, 'Y');
    const gui::Gl_Point centre{0.5 * (rect[0] + rect[1]), 0.5 * (rect[2] + rect[3]), 0};
    auto draw = [&] {
        gui::Gl_Select(gl);
        gui::Gl_Set_Observer({D * R[0][2], D * R[1][2], D * R[2][2]}, centre);
        gui::Gl_Draw();
    };
    draw();

    // Degrees per pixel of pointer travel: half a turn across the window.
    // Pointer positions come in graphics units (0..1, y up).
    const double W = Frame_Extra_Window_Width, H = Frame_Extra_Window_Height;
    const double k = 180.0 / W;
    const bool had_down = gui::Message_Enabled(gui::Message_Kind::Mouse_Down);
    const bool had_move = gui::Message_Enabled(gui::Message_Kind::Mouse_Move);
    const bool had_up = gui::Message_Enabled(gui::Message_Kind::Mouse_Up);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Down, true);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Move, true);
    bool dragging = false;
    double sx = 0, sy = 0;  // pixels, y down
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.window != window) continue;
        const double px = m.x * W, py = (1.0 - m.y) * H;
        switch (m.kind) {
            case gui::Message_Kind::Mouse_Down:
                if (m.value1 == 1) {
                    dragging = true;
                    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
                    sx = px, sy = py;
                } else if (m.value1 == 4 || m.value1 == 5) {
                    D = m.value1 == 4 ? std::max(D - Eye_Step, Eye_Nearest) : std::min(D + Eye_Step, Eye_Farthest);
                    draw();
                }
                break;
            case gui::Message_Kind::Mouse_Up:
                if (m.value1 == 1) {
                    dragging = false;
                    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
                }
                break;
            case gui::Message_Kind::Mouse_Move:
                if (dragging) {
                    R = product(product(R, rotation((sx - px) * k, 'Y')), rotation((py - sy) * k, 'X'));
                    sx = px, sy = py;
                    draw();
                }
                break;
            case gui::Message_Kind::Expose:
            case gui::Message_Kind::Resize: draw(); break;
            case gui::Message_Kind::Close_Request:
                gui::WMessageEnable(gui::Message_Kind::Mouse_Down, had_down);
                gui::WMessageEnable(gui::Message_Kind::Mouse_Move, had_move);
                gui::WMessageEnable(gui::Message_Kind::Mouse_Up, had_up);
                Close_Frame_3D_Window();
                Select_Frame_Pane();
                return;
            default: break;
        }
    }
}

}  // namespace kestrel::tracewell
