// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of the scene and the view control: the square viewport of the
// area's smaller side moved by the pan offset, the orthographic volume of
// the zoomed scene size, the lamp fixed in eye coordinates, the scene
// turned about the centre of the display box, then the cell, the axes, the
// atoms and the bonds, each only calling its lists. The trackball maps pointer positions onto the unit hemisphere
// facing the viewer and turns by 112.5 degrees per unit of chord.
#include <algorithm>
#include <cmath>

#include "kestrel/gui/gl_lists.hpp"
#include "magnetic.hpp"
#include "polyhedra.hpp"
#include "scene.hpp"

namespace kestrel::latticeview {

namespace {

gui::Gl_Rgba rgba(const Rgba& c) { return {c[0], c[1], c[2], c[3]}; }

constexpr double Pi = 3.14159265358979323846;

}  // namespace

void Reset_View_Matrices() { The_Scene().view_matrix = Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

void Init_GL_State() {
    // The view state (pan offset, zoom, scene size, centre, area size) lives
    // in the scene from the program's start with its initial values; the
    // context's switches (double buffering, depth test, smooth shading, the
    // light, line smoothing, blending, normalised normals) are those every
    // frame of the GUI layer's object lists is drawn with.
    Reset_View_Matrices();
}

void Draw_Scene() {
    Scene& s = The_Scene();
    gui::Gl_Frame f;
    f.background = rgba(s.background);
    // The square of the smaller side, centred on the area: the longer axis
    // gets the offset (M - m) / 2 (integer division), so that the whole
    // volume, cell, axes and their letters, shows in an area of any shape.
    // (A square of the larger side would cut the scene's top and bottom in
    // a wide area, its sides in a tall one.)
    const int w = s.area_width, h = s.area_height;
    const int side = std::min(w, h);
    f.viewport_x = s.pan_offset[0] + (w - side) / 2;
    f.viewport_y = s.pan_offset[1] + (h - side) / 2;
    f.viewport_width = side;
    f.viewport_height = side;
    const double e = s.zoom_factor * s.scene_size;
    f.left = -e;
    f.right = e;
    f.bottom = -e;
    f.top = e;
    f.near_plane = -10 * e;
    f.far_plane = 10 * e;
    // Light 0 is set while the model-view matrix is the identity: it stays
    // fixed relative to the viewer as the scene turns.
    f.light_ambient = rgba(s.ambient_light);
    f.light_diffuse = rgba(s.lamp_colour);
    f.light_position = s.lamp_position;
    gui::Gl_Begin_Frame(f);
    gui::Gl_Material(gui::Gl_Face::Front, gui::Gl_Term::Specular, rgba(s.specular_colour));
    gui::Gl_Shininess(gui::Gl_Face::Front, s.shininess);
    // A point v is drawn at View_Matrix (v - View_Centre): the first two
    // translations cancel, the box centre sits at the origin of the volume.
    const Vec3 c = s.view_centre;
    gui::Gl_Translate(-c[0], -c[1], -c[2]);
    gui::Gl_Push_Matrix();
    gui::Gl_Translate(c[0], c[1], c[2]);
    gui::Gl_Matrix m{};
    std::copy(s.view_matrix.begin(), s.view_matrix.end(), m.begin());
    gui::Gl_Multiply(m);
    gui::Gl_Translate(-c[0], -c[1], -c[2]);
    if (!s.molecule_mode) {
        Draw_Cell();
        Draw_Axes();
    }
    Draw_Atoms();
    Draw_Bonds();
    Draw_Magnetic_Atoms();
    Draw_Polyhedra();
    gui::Gl_Pop_Matrix();
    gui::Gl_End_Frame();
    s.symmetry_changed = s.box_changed = s.cell_changed = false;
}

void Pan_View(int x_old, int y_old, int x_new, int y_new) {
    // Screen y grows downwards, the viewport's upwards.
    Scene& s = The_Scene();
    s.pan_offset[0] += x_new - x_old;
    s.pan_offset[1] += y_old - y_new;
}

Vec3 Trackball_Point(int x, int y, int width, int height) {
    // An area without pixels has no sphere: the pointer maps to its centre.
    const double w = width > 0 ? width : 1, h = height > 0 ? height : 1;
    const double px = x < 0 ? -1.0 : x > width ? 1.0 : (2.0 * x - w) / w;
    const double py = y < 0 ? 1.0 : y > height ? -1.0 : (h - 2.0 * y) / h;
    const double r = std::sqrt(px * px + py * py);
    if (r > 1) return {px / r, py / r, 0.0};
    return {px, py, std::sqrt(std::max(0.0, 1 - px * px - py * py))};
}

Quaternion Trackball_Rotation(const Vec3& a, const Vec3& b) {
    const Quaternion identity{1, 0, 0, 0};
    const Vec3 d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double chord = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(chord > 1e-8) || !std::isfinite(chord)) return identity;
    const Vec3 n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Opposite points (chord 2) have no defined axis: no turn, so that the
    // view quaternion stays finite.
    if (!(length > 1e-12)) return identity;
    const double half = 112.5 * chord * Pi / 360.0;
    const double s = std::sin(half) / length;
    return {std::cos(half), s * n[0], s * n[1], s * n[2]};
}

}  // namespace kestrel::latticeview
