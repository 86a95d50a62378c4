// SPDX-License-Identifier: GPL-3.0-or-later
// The iso-surface commands: entering the Isosurface kind, and the
// Isosurface forms of the levels, initialisation and limits commands and of
// the mouse moves.
#include "iso_surface.hpp"

#include "map_data.hpp"
#include "plot.hpp"
#include "section_geometry.hpp"
#include "section_view.hpp"

#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/instrument/map_isosurface.hpp"
#include "kestrel/instrument/map_stats.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::mapforge {

namespace {

// The four kinds act as one choice in the menu: Isosurface_Command unchecks the first three and
// checks the last.
constexpr int Cmd_Contour_2D = 40072, Cmd_Fill_Contour_2D = 40074, Cmd_Contour_3D = 40075, Cmd_Isosurface = 40076;
// The commands that have no meaning in the Isosurface kind.
constexpr int Iso_Disabled_Commands[] = {40034, 40036, 40037, 40048, 40004, 40030,
                                         40032, 40043, 40049, 40038, 40003};

constexpr int Dialog_Level = 120, Field_Sigma_Level = 1256;
constexpr int Dialog_Limits = 121, Field_Range = 1260, Field_Centre_X = 1261, Field_Centre_Y = 1262,
              Field_Centre_Z = 1263;

// The vertex list as the library fills it, reused from one build to the next.
std::vector<instrument::Iso_Vertex>& scratch() {
    static std::vector<instrument::Iso_Vertex> s;
    if (s.size() != static_cast<std::size_t>(Max_Iso_Vertices)) s.assign(static_cast<std::size_t>(Max_Iso_Vertices), {});
    return s;
}

// The smaller of the stored list and the count, with a negative count taken as 0, so that loops up
// to it stay inside the list. A count of 12 over 9 stored vertices gives 9.
std::size_t used_vertices(const Section_View& v) {
    return std::min(v.Iso_Vertices.size(), static_cast<std::size_t>(std::max(0, v.Iso_Vertex_Count)));
}


// The turn of the view by an angle about axis 1 (x), 2 (y) or 3 (z): the
// link atoms, the vertices in use and the accumulated rotation.
void turn_view(int axis, float degrees) {
    Section_View& v = The_Section_View();
    // The cosine and sine are taken once for the whole list.
    auto rotate = [axis, degrees](const core::Vec3<float>& u) {
        return axis == 1 ? Rotate_About_X(u, degrees) : axis == 2 ? Rotate_About_Y(u, degrees) : Rotate_About_Z(u, degrees);
    };
    // The images of the three unit vectors are the columns of the rotation matrix. A point (a, b,
    // c) then turns to ex a + ey b + ez c without another call of the rotation.
    const core::Vec3<float> ex = rotate({1.0f, 0.0f, 0.0f});
    const core::Vec3<float> ey = rotate({0.0f, 1.0f, 0.0f});
    const core::Vec3<float> ez = rotate({0.0f, 0.0f, 1.0f});
    auto turn = [&](float& x, float& y, float& z) {
        const float a = x, b = y, c = z;
        x = ex[0] * a + ey[0] * b + ez[0] * c;
        y = ex[1] * a + ey[1] * b + ez[1] * c;
        z = ex[2] * a + ey[2] * b + ez[2] * c;
    };
    if (v.Links_Loaded)
        for (auto& p : v.Link_Cartesian) turn(p[0], p[1], p[2]);
    const std::size_t used = used_vertices(v);
    for (std::size_t i = 0; i < used; ++i) turn(v.Iso_Vertices[i].x, v.Iso_Vertices[i].y, v.Iso_Vertices[i].z);
    // The accumulated rotation takes the turn on its columns (R := P R), so
    // that Apply_Iso_Rotation gives a rebuilt surface the turns the old one
    // had; turning its rows would apply their inverse.
    core::Mat3<float>& r = v.Iso_Rotation;
    for (int c = 0; c < 3; ++c) turn(r(0, c), r(1, c), r(2, c));
}

// Unlike a turn, the scale is not kept in Iso_Rotation: a surface rebuilt from the map comes back
// unscaled. The frame stays as it is, so the picture grows or shrinks inside it. z is scaled too,
// which leaves the depth colours as they were, since their range grows by the same factor.
void scale_view(float factor) {
    Section_View& v = The_Section_View();
    if (v.Links_Loaded)
        for (auto& p : v.Link_Cartesian)
            for (auto& x : p) x *= factor;
    const std::size_t used = used_vertices(v);
    for (std::size_t i = 0; i < used; ++i) {
        v.Iso_Vertices[i].x *= factor;
        v.Iso_Vertices[i].y *= factor;
        v.Iso_Vertices[i].z *= factor;
    }
}

void frame_links_unwidened() {
    const Section_View& v = The_Section_View();
    std::vector<float> xs, ys;
    for (const auto& p : v.Link_Cartesian) {
        xs.push_back(p[0]);
        ys.push_back(p[1]);
    }
    Iso_Set_Frame(xs, ys, false);
}

}  // namespace

void Register_Iso_Dialogs() {
    using gui::Field_Kind;
    gui::Register_Dialog({Dialog_Level, "IsoSurface Level",
                          {{Field_Sigma_Level, Field_Kind::Real, "Sigma Level:"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"}}});
    gui::Register_Dialog({Dialog_Limits, "IsoSurface Limits",
                          {{Field_Centre_X, Field_Kind::Real, "x/a"},
                           {Field_Centre_Y, Field_Kind::Real, "y/b"},
                           {Field_Centre_Z, Field_Kind::Real, "z/c"},
                           {Field_Range, Field_Kind::Real, "Range (\xC3\x85)"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"}}});
}

// The sigma level counts standard deviations from the map's mean: with a level of 2, a sigma of
// 0.5 and a mean of 0.1 the surface lies at density 1.1.
float Iso_Surface_Level() {
    const Map_Data& m = The_Map_Data();
    return The_Section_View().Iso_Sigma_Level * m.Density_Sigma + m.Density_Mean;
}

// Contours the grid, turns the vertices into Cartesian coordinates and moves them so that
// Link_Centre is the origin. The box holds low and high fractions in pairs, x first. The result is
// unturned: a caller that wants the earlier turns back must call Apply_Iso_Rotation afterwards.
void Build_Iso_Surface(const std::optional<std::array<float, 6>>& box) {
    Section_View& v = The_Section_View();
    const Map_Data& m = The_Map_Data();
    // Cleared before the checks, so that a failed one leaves no vertices of the previous level.
    v.Iso_Vertex_Count = 0;
    v.Iso_Vertices.clear();
    const instrument::Density_Grid_View grid{m.Density.data(), m.Grid_Size[0], m.Grid_Size[1], m.Grid_Size[2]};
    const float level = Iso_Surface_Level();
    // A grid that does not match its density, or a level that is no
    // number, gives an empty surface.
    if (grid.size() != 0 && grid.size() == m.Density.size() && std::isfinite(level)) {
        auto& out = scratch();
        std::array<int, 1> counts{};
        const std::array<float, 1> levels{level};
        instrument::Calc_Iso_Surface(grid, levels, "TT", counts, out, box);
        const int n = std::clamp(counts[0], 0, Max_Iso_Vertices);
        v.Iso_Vertices.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const auto& p = out[static_cast<std::size_t>(i)];
            const core::Vec3<float> c = Transform_Map_Vector({p[0], p[1], p[2]});
            // The fourth value is the group code and goes over unchanged; Draw_Iso_Surface_View
            // reads from it how many vertices belong together. The order of the vertices must be
            // kept for the same reason.
            v.Iso_Vertices[static_cast<std::size_t>(i)] = {c[0], c[1], c[2], p[3]};
        }
        v.Iso_Vertex_Count = n;
    }
    // With links loaded, Link_Centre belongs to them and the surface is moved by the same amount,
    // so that atoms and surface stay in register. Without links the mean of the vertices takes its
    // place, or the origin when there are none.
    if (!v.Links_Loaded) {
        std::array<double, 3> sum{};
        for (const auto& p : v.Iso_Vertices) sum[0] += p.x, sum[1] += p.y, sum[2] += p.z;
        const double n = static_cast<double>(v.Iso_Vertices.size());
        for (std::size_t a = 0; a < 3; ++a) v.Link_Centre[a] = n > 0 ? static_cast<float>(sum[a] / n) : 0.0f;
    }
    for (auto& p : v.Iso_Vertices) {
        p.x -= v.Link_Centre[0];
        p.y -= v.Link_Centre[1];
        p.z -= v.Link_Centre[2];
    }
}

// Takes x and y as they stand, so it is called after a build and before Apply_Iso_Rotation, and
// the frame then fits the unturned surface. With no vertices Iso_Set_Frame gives its default of -1
// to 1.
void Frame_Iso_Vertices(bool widen) {
    const Section_View& v = The_Section_View();
    std::vector<float> xs, ys;
    xs.reserve(v.Iso_Vertices.size());
    ys.reserve(v.Iso_Vertices.size());
    for (std::size_t i = 0; i < used_vertices(v); ++i) {
        xs.push_back(v.Iso_Vertices[i].x);
        ys.push_back(v.Iso_Vertices[i].y);
    }
    Iso_Set_Frame(xs, ys, widen);
}

void Isosurface_Command() {
    Section_View& v = The_Section_View();
    if (v.Plot_Kind == Plot_Isosurface) return;
    v.Plot_Kind = Plot_Isosurface;
    for (int id : {Cmd_Contour_2D, Cmd_Fill_Contour_2D, Cmd_Contour_3D})
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Checked, gui::Item_State::Unchecked);
    gui::WMenuSetState(Cmd_Isosurface, gui::Menu_State_Kind::Item_Checked, gui::Item_State::Checked);
    for (int id : Iso_Disabled_Commands)
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Disabled);
    gui::WindowOutStatusBar(1, " ");
    // The links come before the build, which takes its origin from Link_Centre when they are
    // loaded.
    Read_Links_File();
    Build_Iso_Surface();
    if (!v.Iso_Frame_Fixed && !v.Links_Loaded) Frame_Iso_Vertices(true);
    v.Iso_Rotation = core::Mat3<float>::identity();
    // A press whose release came while releases were switched off is over.
    if (!gui::Message_Enabled(gui::Message_Kind::Mouse_Up)) The_Section_View().Mouse_Button = 0;
    gui::WMessageEnable(gui::Message_Kind::Mouse_Move, true);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
    Draw_Iso_Surface_View();
}

void Iso_Levels_Command() {
    Section_View& v = The_Section_View();
    Register_Iso_Dialogs();
    gui::WDialogLoad(Dialog_Level);
    gui::WDialogPutReal(Field_Sigma_Level, v.Iso_Sigma_Level, "(F4.1)");
    float level = v.Iso_Sigma_Level;
    const int button = Show_Modal_Until_Read([&] {
        level = static_cast<float>(gui::WDialogGetReal(Field_Sigma_Level));
        return std::isfinite(level);
    });
    gui::WDialogUnload();
    // A change below 0.0001 counts as none and spares the rebuild: from 2.0 to 2.00005 nothing
    // happens.
    if (button != 1 || std::fabs(level - v.Iso_Sigma_Level) < 1e-4f) return;
    v.Iso_Sigma_Level = level;
    // The links are put back unturned first, because Apply_Iso_Rotation below turns links and
    // surface together; links still turned would be turned twice.
    if (v.Links_Loaded) Reset_Links_Frame();
    Build_Iso_Surface();
    if (!v.Iso_Frame_Fixed && !v.Links_Loaded) Frame_Iso_Vertices(true);
    Apply_Iso_Rotation();
    Draw_Iso_Surface_View();
}

void Iso_Reset_Graphics() {
    Section_View& v = The_Section_View();
    v.Iso_Frame_Fixed = false;
    if (v.Links_Loaded) Reset_Links_Frame();
    Build_Iso_Surface();
    if (!v.Links_Loaded) Frame_Iso_Vertices(true);
    Draw_Iso_Surface_View();
}

void Iso_Limits_Command() {
    Section_View& v = The_Section_View();
    const Map_Data& m = The_Map_Data();
    Register_Iso_Dialogs();
    gui::WDialogLoad(Dialog_Limits);
    for (int f : {Field_Centre_X, Field_Centre_Y, Field_Centre_Z}) gui::WDialogPutReal(f, 0.0, "(F8.4)");
    gui::WDialogPutReal(Field_Range, 3.0, "(F4.2)");
    core::Vec3<float> centre{};
    float range = 3.0f;
    const int button = Show_Modal_Until_Read([&] {
        centre = {static_cast<float>(gui::WDialogGetReal(Field_Centre_X)),
                  static_cast<float>(gui::WDialogGetReal(Field_Centre_Y)),
                  static_cast<float>(gui::WDialogGetReal(Field_Centre_Z))};
        range = static_cast<float>(gui::WDialogGetReal(Field_Range));
        return std::isfinite(centre[0]) && std::isfinite(centre[1]) && std::isfinite(centre[2]) &&
               std::isfinite(range);
    });
    gui::WDialogUnload();
    if (button != 1) return;

    // The range is a full edge length, so half of it goes to each side of the centre, divided by
    // the axis length to make fractions. Range 3, axis 10 and centre 0.5 give a half of 0.15 and a
    // box from 0.35 to 0.65.
    const float h = range / 2.0f;
    std::array<float, 6> box{};
    for (std::size_t a = 0; a < 3; ++a) {
        const float length = m.Cell.Lengths[a];
        // A cell without a length takes the range as fractions.
        const float half = length > 0.0f ? h / length : h;
        box[2 * a] = centre[a] - half;
        box[2 * a + 1] = centre[a] + half;
    }
    // From here on a rebuild at another level does not fit the frame to the vertices again, until
    // Iso_Reset_Graphics clears the flag.
    v.Iso_Frame_Fixed = true;
    const core::Vec3<float> c = Transform_Map_Vector(centre);
    if (v.Links_Loaded) {
        // The reset leaves a link atom at X - Link_Centre; adding Link_Centre - c makes that X -
        // c, with the chosen centre as origin.
        Reset_Links_Frame();
        for (auto& p : v.Link_Cartesian)
            for (std::size_t a = 0; a < 3; ++a) p[a] += v.Link_Centre[a] - c[a];
        // With link entries the box typed in gives way to the extent of their fractional
        // coordinates; the centre typed in still serves as origin.
        if (!v.Link_Fractional.empty()) {
            for (std::size_t a = 0; a < 3; ++a) {
                const auto [lo, hi] = std::minmax_element(v.Link_Fractional.begin(), v.Link_Fractional.end(),
                                                          [a](const auto& p, const auto& q) { return p[a] < q[a]; });
                box[2 * a] = (*lo)[a];
                box[2 * a + 1] = (*hi)[a];
            }
        }
    }
    // Set after the shift above, which needs the old centre, and before the build, which subtracts
    // the new one when links are loaded.
    v.Link_Centre = c;
    Build_Iso_Surface(box);
    if (!v.Links_Loaded)
        Frame_Iso_Vertices(false);
    else
        frame_links_unwidened();
    Draw_Iso_Surface_View();
}

void Iso_Pointer_Move() {
    const gui::Message& m = Plot_Message();
    Iso_Pointer_Move_At(static_cast<float>(m.x), static_cast<float>(m.y));
}

void Iso_Pointer_Move_At(float x, float y) {
    Section_View& v = The_Section_View();
    const float dx = x - v.Mouse_Position[0], dy = y - v.Mouse_Position[1];
    // Stored before the buttons are looked at, so that a move with no button down still counts and
    // the next drag starts without a jump.
    v.Mouse_Position = {x, y};
    // The picture spans the frame, so a move of dx across the picture is
    // dx (H_Max - H_Min) in the frame's units: a drag across the whole
    // frame turns by 45 degrees, whatever its width (a frame of no width
    // included).
    const float ay = 45.0f * dx, ax = 45.0f * dy;
    if (v.Mouse_Button == 1) {
        if (dx != 0.0f) turn_view(2, ay);
        if (dy != 0.0f) turn_view(1, -ax);
    } else if (v.Mouse_Button == 3) {
        if (dx != 0.0f) turn_view(3, -ay);
        // The step depends on the sign of dy, not its size, so the zoom goes by the number of
        // moves. One step each way gives 1.05 x 0.95 = 0.9975, not quite the old size.
        if (dy != 0.0f) scale_view(dy > 0.0f ? 1.05f : 0.95f);
    } else {
        return;
    }
    Draw_Iso_Surface_View();
}

}  // namespace kestrel::mapforge
