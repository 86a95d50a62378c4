// SPDX-License-Identifier: GPL-3.0-or-later
// The cell as the viewer shows it (its crystal-to-Cartesian matrix, its
// twelve edges and the three axis arrows, each an object list rebuilt only
// when the cell changes), the display box with the view centre and scene
// size derived from it, the fractional-to-Cartesian conversions, and the
// scene's space group.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "scene.hpp"

namespace kestrel::latticeview {

namespace {

constexpr double radians_per_degree = std::numbers::pi / 180.0;

Vec3 times(const std::array<double, 9>& m, const Vec3& p) {
    return {m[0] * p[0] + m[3] * p[1] + m[6] * p[2], m[1] * p[0] + m[4] * p[1] + m[7] * p[2],
            m[2] * p[0] + m[5] * p[1] + m[8] * p[2]};
}

bool all_finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The Cartesian centre of the box and its longest edge in angstroms (the
// fractional values as they are without a cell).
void update_centre_and_size() {
    Scene& scene = The_Scene();
    const Display_Limits& b = *scene.limits;
    scene.view_centre = Frac_To_Cart_View(
        {(b.xmin + b.xmax) / 2.0, (b.ymin + b.ymax) / 2.0, (b.zmin + b.zmax) / 2.0});
    Vec3 lengths{1, 1, 1};
    if (scene.view_cell) lengths = {scene.view_cell->a, scene.view_cell->b, scene.view_cell->c};
    double size = -std::numeric_limits<double>::infinity();
    size = std::max(size, (b.xmax - b.xmin) * lengths[0]);
    size = std::max(size, (b.ymax - b.ymin) * lengths[1]);
    size = std::max(size, (b.zmax - b.zmin) * lengths[2]);
    scene.scene_size = size;
}

gui::Gl_Point point(const Vec3& v) {
    return {v[0], v[1], v[2]};
}

void build_edges_list(const View_Cell& cell) {
    const Vec3 o{0, 0, 0};
    const Vec3 a = Frac_To_Cart_View({1, 0, 0}), b = Frac_To_Cart_View({0, 1, 0}),
               c = Frac_To_Cart_View({0, 0, 1});
    const Vec3 ab = Frac_To_Cart_View({1, 1, 0}), ac = Frac_To_Cart_View({1, 0, 1});
    const Vec3 bc = Frac_To_Cart_View({0, 1, 1}), abc = Frac_To_Cart_View({1, 1, 1});
    const std::vector<gui::Gl_Point> ends{
        point(o), point(a),  point(o),  point(b),   point(o),  point(c),   point(a),  point(ab),
        point(a), point(ac), point(b),  point(ab),  point(b),  point(bc),  point(c),  point(ac),
        point(c), point(bc), point(ab), point(abc), point(ac), point(abc), point(bc), point(abc)};
    gui::Gl_New_List(cell.edges_list);
    gui::Gl_Lines(ends);
    gui::Gl_End_List();
}

constexpr std::array<gui::Gl_Rgba, 3> axis_colours{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}};
constexpr std::array<const char*, 3> axis_letters{"a", "b", "c"};

// The tip of axis i (0-based) from the axes' origin, in angstroms.
Vec3 axis_tip(const View_Cell& cell, const View_Axes& axes, int i) {
    Vec3 tip{0, 0, 0};
    tip[static_cast<std::size_t>(i)] = axes.length;
    return times(cell.n, tip);
}

// Each arrow is the unit axis arrow turned onto the axis (azimuth about z,
// then elevation), stretched to its length and moved to start at the axes'
// origin. The letters are not in the list: they turn with the view
// (Draw_Axes).
void build_axes_list(const View_Cell& cell, const View_Axes& axes) {
    Primitive_Settings& primitives = The_Scene().primitives;
    if (primitives.axis_arrow_list == 0) Build_Axis_Arrow_List();
    gui::Gl_New_List(axes.axes_list);
    for (int i = 0; i < 3; ++i) {
        const Vec3 angles = Direction_Angles(axis_tip(cell, axes, i));
        const double r = angles[0], phi = angles[1], elevation = angles[2];
        gui::Gl_Push_Matrix();
        gui::Gl_Rotate_About(phi, 0, 0, 1);
        gui::Gl_Rotate_About(-elevation, 0, 1, 0);
        gui::Gl_Scale(r, 0.7, 0.7);
        gui::Gl_Translate(0.5, 0, 0);
        gui::Gl_Material(gui::Gl_Face::Front, gui::Gl_Term::Diffuse, axis_colours[static_cast<std::size_t>(i)]);
        gui::Gl_Call_List(primitives.axis_arrow_list);
        gui::Gl_Pop_Matrix();
    }
    gui::Gl_End_List();
}

bool build_group(std::string_view symbol, const std::vector<std::string>& generators, bool fix) {
    Scene& scene = The_Scene();
    if (!scene.group) scene.group.emplace();
    if (generators.empty()) {
        symmetry::Set_SpaceGroup(symbol, *scene.group);
    } else {
        const std::span<const std::string> texts(generators.data(), generators.size());
        symmetry::Set_SpaceGroup(symbol, *scene.group, texts, static_cast<int>(generators.size()),
                                 fix ? std::string_view("FIX") : std::string_view("GEN"));
    }
    const bool built = !symmetry::Symmetry_Error() && !scene.group->Operators.empty();
    if (!built) {
        symmetry::Clear_Symmetry_Error();
        symmetry::Set_SpaceGroup("P 1", *scene.group);
    }
    scene.symmetry_changed = true;
    return built;
}

}  // namespace

// A cell whose parameters are not finite and positive, whose angles are
// 180 degrees or more, or whose angles close no parallelepiped (the volume's
// radicand not positive: gamma = 180, or alpha + beta <= gamma ...) is
// refused as a whole: the matrices would hold NaN and so would every
// position drawn.
bool Valid_View_Cell(const Vec3& lengths, const Vec3& angles) {
    if (!all_finite({lengths[0], lengths[1], lengths[2], angles[0], angles[1], angles[2]})) return false;
    for (double v : lengths)
        if (!(v > 0.0)) return false;
    for (double v : angles)
        if (!(v > 0.0) || !(v < 180.0)) return false;
    const double ca = std::cos(angles[0] * radians_per_degree), cb = std::cos(angles[1] * radians_per_degree);
    const double cg = std::cos(angles[2] * radians_per_degree), sg = std::sin(angles[2] * radians_per_degree);
    const double radicand = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
    // A radicand of rounding size is a flat cell (alpha + beta = gamma ...).
    return radicand > 1e-10 && sg > 0.0;
}

bool Set_View_Cell(const Vec3& lengths, const Vec3& angles) {
    Scene& scene = The_Scene();
    if (!scene.limits) Init_Display_Limits();
    if (!Valid_View_Cell(lengths, angles)) return false;
    const double ca = std::cos(angles[0] * radians_per_degree),
                 cb = std::cos(angles[1] * radians_per_degree);
    const double cg = std::cos(angles[2] * radians_per_degree),
                 sg = std::sin(angles[2] * radians_per_degree);
    const double radicand = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;

    if (!scene.view_cell) {
        scene.view_cell.emplace();
        scene.view_cell->edges_list = gui::Gl_Gen_List();
        scene.view_axes.emplace();
        scene.view_axes->axes_list = gui::Gl_Gen_List();
    }
    View_Cell& cell = *scene.view_cell;
    cell.a = lengths[0];
    cell.b = lengths[1];
    cell.c = lengths[2];
    cell.alpha = angles[0];
    cell.beta = angles[1];
    cell.gamma = angles[2];
    cell.volume = cell.a * cell.b * cell.c * std::sqrt(radicand);
    const double c2 = (ca - cb * cg) / sg;
    const double c3 = cell.volume / (cell.a * cell.b * sg);
    cell.m = {cell.a, 0, 0, cell.b * cg, cell.b * sg, 0, cell.c * cb, cell.c * c2, c3};
    cell.n = {1, 0, 0, cg, sg, 0, cb, c2, cell.volume / (cell.a * cell.b * cell.c * sg)};
    build_edges_list(cell);
    build_axes_list(cell, *scene.view_axes);
    scene.cell_changed = true;
    update_centre_and_size();
    return true;
}

double Init_Display_Limits() {
    Scene& scene = The_Scene();
    scene.limits = Display_Limits{};
    update_centre_and_size();
    return scene.scene_size;
}

// A box whose lower bound lies above its upper one holds no point: it is
// refused, so that the last good box stays. So is a box wider than
// Max_Box_Cells cells along an axis: every atom list loops over the cells
// of the box, and such a box would stall the viewer (or overflow the cell
// counter) long before showing anything.
bool Set_Display_Limits(double xmin, double xmax, double ymin, double ymax, double zmin,
                        double zmax) {
    if (!all_finite({xmin, xmax, ymin, ymax, zmin, zmax})) return false;
    if (xmin > xmax || ymin > ymax || zmin > zmax) return false;
    for (double v : {xmin, xmax, ymin, ymax, zmin, zmax})
        if (std::abs(v) > Max_Box_Bound) return false;
    if (xmax - xmin > Max_Box_Cells || ymax - ymin > Max_Box_Cells || zmax - zmin > Max_Box_Cells)
        return false;
    Scene& scene = The_Scene();
    scene.limits = Display_Limits{xmin, xmax, ymin, ymax, zmin, zmax};
    scene.box_changed = true;
    update_centre_and_size();
    return true;
}

bool Inside_Display_Limits(const Vec3& p) {
    Scene& scene = The_Scene();
    if (!scene.limits) Init_Display_Limits();
    const Display_Limits& b = *scene.limits;
    return b.xmin <= p[0] && p[0] <= b.xmax && b.ymin <= p[1] && p[1] <= b.ymax && b.zmin <= p[2] &&
           p[2] <= b.zmax;
}

Vec3 Frac_To_Cart_View(const Vec3& p) {
    const Scene& scene = The_Scene();
    return scene.view_cell ? times(scene.view_cell->m, p) : p;
}

std::vector<Vec3> Frac_To_Cart_List(const std::vector<Vec3>& points) {
    std::vector<Vec3> out;
    out.reserve(points.size());
    for (const Vec3& p : points) out.push_back(Frac_To_Cart_View(p));
    return out;
}

Vec3 Lattice_Point_To_Cart(int i, int j, int k) {
    return Frac_To_Cart_View({double(i), double(j), double(k)});
}

std::array<Vec3, 6> Box_Lines_Through_Point(const Vec3& p, const Vec3& direction) {
    Scene& scene = The_Scene();
    if (!scene.limits) Init_Display_Limits();
    const Display_Limits& b = *scene.limits;
    std::array<Vec3, 6> out{};
    if (direction[0] != 0.0) out[0] = {b.xmin, p[1], p[2]}, out[1] = {b.xmax, p[1], p[2]};
    if (direction[1] != 0.0) out[2] = {p[0], b.ymin, p[2]}, out[3] = {p[0], b.ymax, p[2]};
    if (direction[2] != 0.0) out[4] = {p[0], p[1], b.zmin}, out[5] = {p[0], p[1], b.zmax};
    return out;
}

// One copy of the edges per lattice translation inside the box in the
// multiple-cells mode (trunc towards zero, as the box's bounds count
// whole cells), otherwise the cell at the origin.
void Draw_Cell() {
    Scene& scene = The_Scene();
    if (!scene.view_cell || scene.view_cell->hidden) return;
    const View_Cell& cell = *scene.view_cell;
    if (!scene.limits) Init_Display_Limits();
    const Display_Limits& b = *scene.limits;
    gui::Gl_Lighting(false);
    gui::Gl_Line_Width(cell.line_width);
    gui::Gl_Colour({cell.colour[0], cell.colour[1], cell.colour[2], cell.colour[3]});
    if (cell.multiple) {
        const auto lo = [](double v) { return static_cast<int>(std::trunc(v)); };
        for (int i = lo(b.xmin); i <= lo(b.xmax) - 1; ++i)
            for (int j = lo(b.ymin); j <= lo(b.ymax) - 1; ++j)
                for (int k = lo(b.zmin); k <= lo(b.zmax) - 1; ++k) {
                    const Vec3 t = Lattice_Point_To_Cart(i, j, k);
                    gui::Gl_Push_Matrix();
                    gui::Gl_Translate(t[0], t[1], t[2]);
                    gui::Gl_Call_List(cell.edges_list);
                    gui::Gl_Pop_Matrix();
                }
    } else {
        gui::Gl_Call_List(cell.edges_list);
    }
    gui::Gl_Lighting(true);
}

// The arrows, then each letter at its arrow's tip turned back by the view's
// rotation (the transpose of its 3 x 3 part), so that it faces the viewer
// however the scene is turned, as a billboard.
void Draw_Axes() {
    const Scene& scene = The_Scene();
    if (!scene.view_axes || scene.view_axes->hidden) return;
    const Vec3 origin = Frac_To_Cart_View(scene.view_axes->position);
    gui::Gl_Push_Matrix();
    gui::Gl_Translate(origin[0], origin[1], origin[2]);
    gui::Gl_Call_List(scene.view_axes->axes_list);
    if (scene.view_cell) {
        gui::Gl_Matrix facing{};
        const Matrix4& v = scene.view_matrix;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                facing[static_cast<std::size_t>(4 * c + r)] = v[static_cast<std::size_t>(4 * r + c)];
        facing[15] = 1.0;
        for (int i = 0; i < 3; ++i) {
            const Vec3 d = axis_tip(*scene.view_cell, *scene.view_axes, i);
            gui::Gl_Push_Matrix();
            gui::Gl_Translate(d[0], d[1], d[2]);
            gui::Gl_Multiply(facing);
            gui::Gl_Colour(axis_colours[static_cast<std::size_t>(i)]);
            gui::Gl_Scale(1.5, 1.5, 1.5);
            // The view's outline font draws letters one model unit high.
            gui::Gl_Text(axis_letters[static_cast<std::size_t>(i)], 1.0);
            gui::Gl_Pop_Matrix();
        }
    }
    gui::Gl_Pop_Matrix();
}

void Remove_View_Cell() {
    Scene& scene = The_Scene();
    if (scene.view_cell && scene.view_cell->edges_list != 0) gui::Gl_Delete_List(scene.view_cell->edges_list);
    if (scene.view_axes && scene.view_axes->axes_list != 0) gui::Gl_Delete_List(scene.view_axes->axes_list);
    scene.view_cell.reset();
    scene.view_axes.reset();
    scene.cell_changed = true;
    if (scene.limits) update_centre_and_size();
}

// The axes' list is built from the cell's unit directions and the axes'
// length; without a cell there are no axes to rebuild.
void Rebuild_Axes_List() {
    Scene& scene = The_Scene();
    if (!scene.view_cell || !scene.view_axes) return;
    build_axes_list(*scene.view_cell, *scene.view_axes);
}

bool Set_Scene_Space_Group(std::string_view symbol, const std::vector<std::string>& generators,
                           bool fix) {
    return build_group(symbol, generators, fix);
}

void Reset_Space_Group_P1() {
    build_group("P 1", {}, false);
}

}  // namespace kestrel::latticeview
