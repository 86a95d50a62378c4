// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/model3d.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "kestrel/core/replacement_file.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "plot/overlays.hpp"
#include "profile_ops/smoothing.hpp"

namespace kestrel::tracewell {

namespace {

// Derives the whole material from one colour: a quarter of it as ambient, the colour itself as
// diffuse, a fixed dark grey highlight and shininess 32. The cast truncates, so a component of 30
// gives an ambient 7.
gui::Gl_Material Material_Of(gui::Colour c) {
    auto part = [](gui::Colour k, double f) {
        return gui::Colour{static_cast<std::uint8_t>(k.red * f), static_cast<std::uint8_t>(k.green * f),
                           static_cast<std::uint8_t>(k.blue * f)};
    };
    return gui::Gl_Material{part(c, 0.25), c, gui::Colour{64, 64, 64}, 32};
}

std::string Real6(double v) {
    // snprintf bounds the output to the buffer, so an enormous value is cut short and does not
    // overrun it.
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

}  // namespace

Model3D_Colours& Model3D_Kept_Colours() {
    static Model3D_Colours colours;
    return colours;
}

// The light and observer points are derived values, so a fresh state has to be brought up to date
// before it is drawn.
Model3D_State Model3D_Start_State() {
    Model3D_State s;
    Model3D_Update_Positions(s);
    return s;
}

// Turns the elevation, rotation and distance of the light and of the observer into points.
// Redraw_Model3D reads the points and not the angles, so code that changes an angle or distance
// must call this before redrawing.
void Model3D_Update_Positions(Model3D_State& s) {
    s.light = gui::Gl_Orbit_Point(s.light_elevation, s.light_rotation, s.light_distance);
    s.observer = gui::Gl_Orbit_Point(s.observer_elevation, s.observer_rotation, s.observer_distance);
}

// Records where the drag starts; Model3D_Drag then works with differences from this position.
void Model3D_Press(Model3D_State& s, double x, double y) {
    s.dragging = true;
    s.drag_x = x;
    s.drag_y = y;
}

void Model3D_Release(Model3D_State& s) { s.dragging = false; }

// Turns the observer by the pointer's movement since the last call and returns true when the view
// was updated. Without a press, or with an empty view that would divide by zero, it changes
// nothing and returns false.
bool Model3D_Drag(Model3D_State& s, double x, double y, double width, double height) {
    if (!s.dragging || width <= 0 || height <= 0) return false;
    // Dragging across the full width turns by 180 degrees. Moving 100 pixels left in a view 600
    // wide adds 30 degrees, so a rotation of 170 becomes 200 and is wrapped to -160.
    s.observer_rotation += (s.drag_x - x) * 180.0 / width;
    while (s.observer_rotation > 180) s.observer_rotation -= 360;
    while (s.observer_rotation < -180) s.observer_rotation += 360;
    s.observer_elevation += (s.drag_y - y) * 180.0 / height;
    // Stops just short of the poles: at exactly 90 degrees the observer would look along the
    // vertical axis, where the sideways direction of the view is undefined.
    if (s.observer_elevation >= 90) s.observer_elevation = 89.9;
    if (s.observer_elevation <= -90) s.observer_elevation = -89.9;
    // Moves the reference point along, so the next call adds the new movement alone and does not
    // count this one twice.
    s.drag_x = x;
    s.drag_y = y;
    Model3D_Update_Positions(s);
    return true;
}

void Model3D_Wheel(Model3D_State& s, bool away) {
    // One step per call, held between 2 and 30: at 30 a further step away leaves the distance at
    // 30.
    s.observer_distance = away ? std::min(30.0, s.observer_distance + 1) : std::max(2.0, s.observer_distance - 1);
    Model3D_Update_Positions(s);
}

void Model3D_Tick(Model3D_State& s) {
    s.observer_rotation += s.animation_step;
    // Past a half turn the angle restarts one step inside the opposite end: 178 with step 5
    // reaches 183 and becomes -175. A negative step does the same from the other side.
    if (s.observer_rotation > 180)
        s.observer_rotation = -180 + s.animation_step;
    else if (s.observer_rotation < -180)
        s.observer_rotation = 180 + s.animation_step;
    Model3D_Update_Positions(s);
}

// The sign of the step carries the direction, and storing the magnitude makes it clockwise. For
// the other direction Model3D_Set_Clockwise has to be called after this.
void Model3D_Set_Speed(Model3D_State& s, int step) { s.animation_step = std::abs(step); }

void Model3D_Set_Clockwise(Model3D_State& s, bool clockwise) {
    // Changes the sign and keeps the speed; a step of 0 stays 0 either way.
    s.animation_step = clockwise ? std::abs(s.animation_step) : -std::abs(s.animation_step);
}

bool Model3D_Set_Scale(Model3D_State& s, double sx, double sy, double sz) {
    // Written as a positive range test so that a not-a-number is refused too. The three factors
    // are checked before any is stored, so a refusal leaves the old scale whole.
    auto ok = [](double f) { return f >= 0.2 && f <= 5.0; };
    if (!ok(sx) || !ok(sy) || !ok(sz)) return false;
    s.scale_x = sx;
    s.scale_y = sy;
    s.scale_z = sz;
    return true;
}

// Outline of a rod as pairs of radius and position along its length, to be spun about its axis. A
// thin shaft of radius 0.005 carries five rings of radius 0.025 at the ends, the quarters and the
// middle, where the scene puts its labels. Build_Model3D_Scene counts on 20 points here when it
// reserves room, so a longer outline needs those figures changed as well.
std::vector<std::pair<double, double>> Model3D_Rod_Profile(double L) {
    const double h = L / 2, q = L / 4, t = 0.005, r = 0.025, a = 0.005;
    return {{0, -h},       {r, -h},     {r, -h + t}, {a, -h + t}, {a, -q},     {r, -q},     {r, -q + t},
            {a, -q + t},   {a, -0.0025}, {r, -0.0025}, {r, 0.0025}, {a, 0.0025}, {a, q},      {r, q},
            {r, q - t},    {a, q - t},  {a, h},      {r, h},      {r, h - t},  {0, h - t}};
}

std::string Model3D_Label_Text(double value) {
    char b[64];
    int n = std::snprintf(b, sizeof b, "%20.1f", value);
    // snprintf returns the length needed, so a value too wide for 20 characters shows as 20
    // asterisks. Otherwise the padding is stripped: 12.34 gives "12.3".
    std::string text = n > 20 ? std::string(20, '*') : std::string(b);
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Computes the model as plain data without calling the graphics layer; Load_Model3D_Scene hands it
// over. Vertices and facets are numbered from 1 within the scene. The grid must hold at least
// NGridX * NGridY intensities.
Model3D_Scene Build_Model3D_Scene(const Intensity_Grid& grid, const Model3D_State& s, const Model3D_Colours& colours,
                                  const std::string& x_legend, int profile_count) {
    Model3D_Scene scene;
    const int nx = grid.NGridX, np = grid.NGridY;
    // Fewer than two columns or rows make no cell, and the spacings below would divide by zero;
    // the scene returned is empty.
    if (nx < 2 || np < 2) return scene;
    const int n = nx * np;
    // Room for three vertices and nine facets per grid point, and at least
    // for the surface and the two rods (20 x 8 vertices, 19 x 8 facets each),
    // which a small grid would otherwise leave out.
    const int surface_facets = (nx - 1) * (np - 1);
    // For a grid of 10 by 4, n is 40: the vertices get max(120, 360) = 360 and the facets max(360,
    // 331) = 360.
    scene.max_vertices = std::max(3 * n, n + 2 * 20 * 8);
    scene.max_facets = std::max(9 * n, surface_facets + 2 * 19 * 8);
    const double sx = s.scale_x, sy = s.scale_y, sz = s.scale_z;
    const auto [lo, hi] = std::minmax_element(grid.GridZ.begin(), grid.GridZ.begin() + n);
    const double vmin = *lo, range = static_cast<double>(*hi) - vmin;
    // The heights run from 0 to 2.5 * sy above this level, so a third of the surface's height lies
    // below the origin and two thirds above it.
    const double base = -2.5 * sy / 3;
    scene.vertices.reserve(static_cast<std::size_t>(n));
    for (int j = 1; j <= np; ++j)
        for (int i = 1; i <= nx; ++i) {
            // A flat grid has range 0; its heights become 0 instead of the result of dividing 0 by
            // 0.
            const double height = range > 0 ? (grid.Z(i, j) - vmin) * 2.5 * sy / range : 0.0;
            // The surface spans -1.5 * sx to 1.5 * sx across and -sz to sz in depth, with row 1 at
            // -sz. Points are stored row by row, and the facet numbering below relies on that.
            scene.vertices.push_back({-1.5 * sx + (i - 1) * 3 * sx / (nx - 1), height + base,
                                      -sz + (j - 1) * 2 * sz / (np - 1)});
        }
    for (int j = 1; j < np; ++j)
        for (int i = 1; i < nx; ++i) {
            // The number of the cell's first corner. With nx = 10, j = 2 and i = 3, k is 13 and
            // the facet joins 13, 14, 24 and 23, going round the cell so that its sides do not
            // cross.
            const int k = (j - 1) * nx + i;
            scene.facets.push_back({k, k + 1, k + nx + 1, k + nx});
        }
    // The numbers matter elsewhere: Load_Model3D_Scene draws the surface with 1 and the rods and
    // labels with 6, and the print outlines the facets of material 1.
    scene.materials = {{1, Material_Of(colours.material)},     {2, Material_Of({30, 212, 192})},
                       {3, Material_Of({192, 0, 0})},          {4, Material_Of({0, 192, 0})},
                       {5, Material_Of({0, 0, 192})},          {6, Material_Of({0, 0, 0})}};

    const gui::Gl_Point small{0.05, 0.12, 0.08}, large{0.08, 0.15, 0.10};
    // Abscissa rod: in front of the surface at the lowest height; its
    // labels a little in front of the rings, the title further out.
    const double front = 0.55 * 2 * sz;
    // A turn of -90 degrees about Z lays the rod along X, with the length of the surface's side.
    scene.rods.push_back({Model3D_Rod_Profile(3 * sx), 'Z', -90, {0, base, front}});
    const double x1 = grid.GridX[0], xn = grid.GridX[static_cast<std::size_t>(nx - 1)];
    for (int r = 0; r <= 4; ++r) {
        // The last label takes xn itself, which avoids a rounding error from the interpolation.
        // The label spacing of 0.75 * sx is a quarter of the rod, matching its rings.
        const double value = r == 4 ? xn : x1 + 0.25 * r * (xn - x1);
        scene.labels.push_back({Model3D_Label_Text(value), {-1.5 * sx + 0.75 * sx * r, base, front + 0.1}, small});
    }
    scene.labels.push_back({x_legend, {0, base, front + 0.35}, large});
    // Pattern rod: left of the surface; labels further left of the rings.
    const double left = -0.55 * 3 * sx;
    scene.rods.push_back({Model3D_Rod_Profile(2 * sz), 'X', 90, {left, base, 0}});
    auto p = [&](int j) { return static_cast<double>(grid.GridY[static_cast<std::size_t>(j - 1)]); };
    std::vector<std::pair<int, int>> rings{{1, 0}};  // (row, quarter of the rod)
    // With at least five profiles the quarter rings are labelled too: np = 10 gives rows 1, 2, 5,
    // 7 and 10. With fewer, just the two ends are.
    if (profile_count >= 5) rings.insert(rings.end(), {{np / 4, 1}, {np / 2, 2}, {(3 * np) / 4, 3}});
    rings.push_back({np, 4});
    // np / 4 is 0 for a grid of two or three rows, so the row is raised to 1 before GridY is read.
    for (auto [j, quarter] : rings)
        scene.labels.push_back({Model3D_Label_Text(p(std::max(1, j))), {left - 0.6, base, -sz + 0.5 * sz * quarter}, small});
    scene.labels.push_back({grid.GridYLegend, {left - 1.0, base, 0}, large});
    return scene;
}

// Replaces the graphics layer's scene with this one. The order counts: the room is reserved and
// the materials defined first, and the current material and transformation apply to what is added
// after them.
void Load_Model3D_Scene(const Model3D_Scene& scene, const Model3D_Colours& colours) {
    gui::Gl_New_Scene(scene.max_vertices, scene.max_facets);
    for (const auto& [number, material] : scene.materials) gui::Gl_Define_Material(number, material);
    gui::Gl_Set_Edge_Colour(colours.edges);
    gui::Gl_Reset_Transform();
    gui::Gl_Use_Material(1);
    // The result is the number given to the first vertex. On 0 there is nothing for facets to
    // refer to, so loading stops there.
    const int first = gui::Gl_Add_Vertices(scene.vertices);
    if (first == 0) return;
    for (const auto& f : scene.facets) {
        std::vector<int> numbers;
        // Shifts the scene's own numbering to the layer's: with first = 1 the numbers stay as they
        // are, with first = 101 vertex 1 becomes 101.
        for (int v : f) numbers.push_back(v + first - 1);
        gui::Gl_Add_Facet(numbers);
    }
    gui::Gl_Use_Material(6);
    for (const auto& rod : scene.rods) {
        // The last transformation call acts first: turn the rod onto its
        // axis, then move it to its place.
        gui::Gl_Reset_Transform();
        gui::Gl_Move(rod.at.x, rod.at.y, rod.at.z);
        gui::Gl_Rotate(rod.degrees, rod.axis);
        gui::Gl_Add_Solid_Of_Revolution(rod.profile, 8);
    }
    for (const auto& label : scene.labels) {
        // Starts from a clean transformation for each label; otherwise the moves of the earlier
        // ones would add up.
        gui::Gl_Reset_Transform();
        gui::Gl_Move(label.at.x, label.at.y, label.at.z);
        gui::Gl_Rotate(-90, 'X');
        gui::Gl_Add_Text(label.text, label.size.x, label.size.y, label.size.z);
    }
    // Leaves no label's placement behind for whatever is added next.
    gui::Gl_Reset_Transform();
}

void Redraw_Model3D(const Model3D_State& s, const Model3D_Colours& colours) {
    gui::Gl_Set_Edge_Colour(colours.edges);
    gui::Gl_Set_Light(s.light);
    gui::Gl_Set_Observer(s.observer, {0, 0, 0});
    // Clamped before the cast, so a stored mode outside 0..5 falls back to the nearest end of the
    // range.
    gui::Gl_Set_Render(static_cast<gui::Gl_Render>(std::clamp(s.render, 0, 5)));
    gui::Gl_Draw();
}

namespace {

struct Vec3 {
    double x, y, z;
};
Vec3 sub(gui::Gl_Point a, gui::Gl_Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A vector of length zero comes back as zero, so a degenerate facet gives a zero normal rather
// than not-a-numbers.
Vec3 unit(Vec3 a) {
    const double n = std::sqrt(dot(a, a));
    return n > 0 ? Vec3{a.x / n, a.y / n, a.z / n} : Vec3{0, 0, 0};
}

}  // namespace

// Flattens the scene to filled polygons in the 0..1 graphics area: it projects the vertices, sorts
// the facets by distance and paints them from the farthest to the nearest, so that nearer ones
// cover those behind. The shading is worked out here, one colour per facet.
std::vector<gui::Gr_Primitive> Model3D_Print_Primitives(const gui::Gl_Scene& scene, int width, int height) {
    std::vector<gui::Gr_Primitive> list;
    gui::Gr_Primitive back;
    back.kind = gui::Gr_Kind::Rectangle;
    // Opposite corners (0, 0) and (1, 1): the background covers the whole picture and has to come
    // first in the list.
    back.gx = back.ux = {0, 1};
    back.gy = back.uy = {0, 1};
    back.colour = scene.background;
    back.fill = gui::Gr_Solid;
    list.push_back(back);

    const auto& o = scene.observer;
    const Vec3 forward = unit(sub(o.look_at, o.position));
    const Vec3 right = unit(cross(forward, Vec3{o.up.x, o.up.y, o.up.z}));
    // Needs no scaling, because right and forward are already perpendicular unit vectors. It
    // replaces the observer's own up vector, which may lean towards the view direction.
    const Vec3 up = cross(right, forward);
    // Dividing by 360 rather than 180 halves the angle of view: a field of 90 degrees gives tan 45
    // = 1.
    const double t = std::tan(o.field_of_view * std::numbers::pi / 360);
    const double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
    struct Projected {
        double x, y, depth;
    };
    std::vector<Projected> p;
    p.reserve(scene.vertices.size());
    for (const auto& v : scene.vertices) {
        const Vec3 d = sub(v, o.position);
        const double depth = dot(d, forward);
        // Keeps the division finite for points at or behind the observer. Their projected places
        // are meaningless, and the facets using them are dropped below.
        const double z = depth > 1e-9 ? depth : 1e-9;
        // A point straight ahead lands on 0.5. With t and aspect 1, a point 2 deep and 1 to the
        // right lands on x = 0.75.
        p.push_back({0.5 + 0.5 * dot(d, right) / (z * t * aspect), 0.5 + 0.5 * dot(d, up) / (z * t), depth});
    }
    // Looks a material up by its number and falls back to mid grey for one that is not defined.
    auto material = [&](int n) {
        for (const auto& [number, m] : scene.materials)
            if (number == n) return m.diffuse;
        return gui::Colour{128, 128, 128};
    };
    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t f = 0; f < scene.facets.size(); ++f) {
        double depth = 0;
        bool behind = false;
        for (int v : scene.facets[f].vertices) {
            depth += p[static_cast<std::size_t>(v - 1)].depth;
            // One vertex at or behind the observer drops the whole facet; facets are not clipped.
            behind = behind || p[static_cast<std::size_t>(v - 1)].depth <= 1e-9;
        }
        // The mean depth of the corners stands for the facet in the sort.
        if (!behind) order.push_back({depth / static_cast<double>(scene.facets[f].vertices.size()), f});
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, f] : order) {
        const auto& facet = scene.facets[f];
        const auto& a = scene.vertices[static_cast<std::size_t>(facet.vertices[0] - 1)];
        const auto& b = scene.vertices[static_cast<std::size_t>(facet.vertices[1] - 1)];
        const auto& c = scene.vertices[static_cast<std::size_t>(facet.vertices[2] - 1)];
        // Taken from the first three corners, so a facet needs at least three; a fourth corner out
        // of their plane does not influence the shade.
        const Vec3 normal = unit(cross(sub(b, a), sub(c, a)));
        const Vec3 to_light = unit(sub(scene.light.position, a));
        // The absolute value lights both sides alike, whichever way round the corners run. The
        // shade stays between 0.25 and 1, so the products below fit in 8 bits: 200 at shade 0.5
        // gives 100.
        const double shade = 0.25 + 0.75 * std::abs(dot(normal, to_light));
        const gui::Colour k = material(facet.material);
        gui::Gr_Primitive poly;
        poly.kind = gui::Gr_Kind::Polygon;
        for (int v : facet.vertices) {
            poly.gx.push_back(p[static_cast<std::size_t>(v - 1)].x);
            poly.gy.push_back(p[static_cast<std::size_t>(v - 1)].y);
        }
        poly.ux = poly.gx;
        poly.uy = poly.gy;
        poly.colour = {static_cast<std::uint8_t>(std::lround(k.red * shade)),
                       static_cast<std::uint8_t>(std::lround(k.green * shade)),
                       static_cast<std::uint8_t>(std::lround(k.blue * shade))};
        poly.fill = gui::Gr_Solid;
        list.push_back(poly);
        // The outline follows its own fill directly, so nearer facets painted later hide it. Other
        // materials get no edges.
        if (facet.material == 1) {
            poly.fill = gui::Gr_Outline;
            poly.colour = scene.edges;
            list.push_back(poly);
        }
    }
    return list;
}

bool Print_Model3D_PostScript(const std::string& path, const gui::Gl_Scene& scene, int width, int height,
                              std::string& error) {
    return Print_Model3D(gui::Hardcopy_Format::PostScript, path, scene, width, height, error);
}

bool Print_Model3D(gui::Hardcopy_Format format, const std::string& path, const gui::Gl_Scene& scene, int width,
                   int height, std::string& error) {
    error.clear();
    // The picture goes into an off-screen bitmap of the page's size; the
    // hard-copy page starts as its copy and takes the stamp on top.
    const int bitmap = gui::WBitmapCreate(std::max(1, width), std::max(1, height));
    gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
    for (const auto& p : Model3D_Print_Primitives(scene, width, height)) {
        gui::IGrColourN(p.colour.red, p.colour.green, p.colour.blue);
        gui::Gr_Fill_Style(p.fill);
        if (p.kind == gui::Gr_Kind::Rectangle) gui::IGrRectangle(p.gx[0], p.gy[0], p.gx[1], p.gy[1]);
        else if (p.kind == gui::Gr_Kind::Polygon) gui::Gr_Polygon(p.gx, p.gy);
    }
    // Undoes the solid fill of the last polygon before the stamp is drawn.
    gui::Gr_Fill_Style(gui::Gr_Outline);
    const int page = gui::Hardcopy_Open(gui::Gr_Select_Bitmap, bitmap);
    // Page 0 means that the hard copy could not be opened; it is then neither stamped nor closed,
    // and the error is reported below.
    bool ok = page != 0;
    if (ok) {
        Draw_Version_Stamp();
        ok = gui::Hardcopy_Close(page, format, path);
    }
    // The reason is fetched here, ahead of the clean-up call, so that it still belongs to the
    // failure.
    if (!ok && format == gui::Hardcopy_Format::Printer) error = "The model was not printed: " + gui::Gr_Error();
    else if (!ok) error = "Cannot write the print file " + path + ": " + gui::Gr_Error();
    // Reached on success and failure alike, so the bitmap does not outlive the call.
    gui::WBitmapDestroy(bitmap);
    return ok;
}

std::vector<std::pair<double, double>> Model3D_Arrow_Shaft() { return {{0, 0.02}, {0.02, 0.02}, {0.02, 0.3}, {0, 0.3}}; }
// Pairs of radius and height, as in the rod outline: the head starts at 0.3, where the shaft ends,
// and narrows to a point at 0.5.
std::vector<std::pair<double, double>> Model3D_Arrow_Head() { return {{0, 0.3}, {0.04, 0.3}, {0, 0.5}}; }

// Adds the arrow under the current transformation and material, which the caller sets for the axis
// wanted.
void Model3D_Axis_Arrow() {
    gui::Gl_Add_Solid_Of_Revolution(Model3D_Arrow_Shaft(), 12);
    gui::Gl_Add_Solid_Of_Revolution(Model3D_Arrow_Head(), 12);
}

Model3D_Panel_Marks Model3D_Panel_Mark_Places(double elevation, double rotation) {
    const double e = elevation * std::numbers::pi / 180, r = rotation * std::numbers::pi / 180;
    // In the top view rotation 0 gives (75, 10), on the +Z side, and 90 gives (115, 50), towards
    // +X. In the side view elevation 0 gives (265, 50) and 90 gives (225, 90), at +Y.
    return {75 + 40 * std::sin(r), 50 - 40 * std::cos(r), 225 + 40 * std::cos(e), 50 + 40 * std::sin(e)};
}

// Draws on the current target, which the caller must have selected. The flag picks the background
// and disc colours for the light or the observer; the geometry is the same for both.
void Draw_Model3D_Panel(bool light, double elevation, double rotation, gui::Colour material) {
    // Each picture afresh: the bitmap's display list holds this drawing only.
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrAreaClear();
    gui::IGrUnits(0, 0, Model3D_Panel_Width, Model3D_Panel_Height);
    gui::Gr_Line_Width(1);
    gui::Gr_Line_Type(gui::Gr_Solid_Line);
    gui::Gr_Text_Orientation(0);
    const gui::Colour back = light ? gui::Colour{100, 162, 80} : gui::Colour{194, 162, 156};
    gui::IGrColourN(back.red, back.green, back.blue);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrRectangle(0, 0, 300, 100);
    gui::IGrColourN(0, 0, 0);
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::IGrRectangle(0, 0, 150, 100);
    gui::IGrRectangle(150, 0, 300, 100);
    // Top view: the cross and the circle the light or observer turns on.
    gui::Gr_Line(75, 5, 75, 95);
    gui::Gr_Line(20, 50, 130, 50);
    gui::Gr_Ellipse(75, 50, 40, 40);
    gui::WGrTextFont(gui::Gr_Font_Helvetica, 0, 0.025, 0.12);
    gui::Gr_Text(135, 60, "+X");
    gui::Gr_Text(100, 10, "+Z");
    // Side view: the half circle on the right, from 270 degrees through 0
    // to 90 (the elevations -90 .. 90).
    std::vector<double> ax, ay;
    // Steps of 5 degrees from -90 to 90 give 37 points.
    for (int k = 0; k <= 36; ++k) {
        const double a = (-90.0 + 5.0 * k) * std::numbers::pi / 180;
        ax.push_back(225 + 40 * std::cos(a));
        ay.push_back(50 + 40 * std::sin(a));
    }
    gui::Gr_Polyline(ax, ay);
    gui::Gr_Text(205, 90, "+Y");
    gui::Gr_Text(205, 10, "-Y");
    // The model at the centre of each view.
    for (double cx : {75.0, 225.0}) {
        gui::IGrColourN(material.red, material.green, material.blue);
        gui::Gr_Fill_Style(gui::Gr_Solid);
        gui::IGrRectangle(cx - 6, 46, cx + 6, 54);
        gui::IGrColourN(0, 0, 255);
        gui::Gr_Fill_Style(gui::Gr_Outline);
        gui::IGrRectangle(cx - 6, 46, cx + 6, 54);
    }
    // Drawn last, so that the discs lie over the circle and the model.
    const Model3D_Panel_Marks m = Model3D_Panel_Mark_Places(elevation, rotation);
    const gui::Colour disc = light ? gui::Colour{220, 220, 220} : gui::Colour{255, 50, 50};
    for (const auto& [x, y] : {std::pair{m.top_x, m.top_y}, std::pair{m.side_x, m.side_y}}) {
        gui::IGrColourN(disc.red, disc.green, disc.blue);
        gui::Gr_Fill_Style(gui::Gr_Solid);
        gui::Gr_Ellipse(x, y, 5, 5);
        gui::IGrColourN(0, 0, 255);
        gui::Gr_Fill_Style(gui::Gr_Outline);
        gui::Gr_Ellipse(x, y, 5, 5);
    }
}

// Smooths the intensities in place, first along each row and then along each column, so the second
// pass works on the results of the first. The previous values are not kept, and another call
// smooths further.
void LowPass_Filter_Model3D(Intensity_Grid& grid) {
    const int nx = grid.NGridX, np = grid.NGridY;
    if (nx <= 0 || np <= 0 || grid.GridZ.size() < static_cast<std::size_t>(nx) * np) return;
    float* z = grid.GridZ.data();
    for (int j = 0; j < np; ++j) Smooth_Savitzky_Golay5(core::VecView<float>(z + static_cast<std::ptrdiff_t>(j) * nx, nx));
    // A column is seen through a stride: it starts at z + i and takes np values that lie nx apart.
    for (int i = 0; i < nx; ++i) Smooth_Savitzky_Golay5(core::VecView<float>(z + i, np, nx));
}

std::string Model3D_W3d_Name(const std::string& name) {
    // Only a dot of the file's own name counts, not one of its directories.
    const auto dot = name.rfind('.');
    const auto slash = name.find_last_of('/');
    // "run.1/map" has its last dot before the slash and becomes "run.1/map.w3d", while "map.dat"
    // becomes "map.w3d".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ".w3d";
    return name.substr(0, dot + 1) + "w3d";
}

// Writes the scene as lines of text. Sections of vertices, materials, facets and texts start with
// their count, so a reader knows how many lines follow. Facets name vertices by position and
// materials by number.
std::string Model3D_W3d_Text(const gui::Gl_Scene& scene) {
    std::string out = "W3D model 1\n";
    out += "vertices " + std::to_string(scene.vertices.size()) + "\n";
    for (const auto& v : scene.vertices) out += Real6(v.x) + " " + Real6(v.y) + " " + Real6(v.z) + "\n";
    out += "materials " + std::to_string(scene.materials.size()) + "\n";
    auto rgb = [](gui::Colour c) {
        return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
    };
    for (const auto& [number, m] : scene.materials) {
        char shine[32];
        std::snprintf(shine, sizeof shine, "%.1f", m.shininess);
        out += std::to_string(number) + " " + rgb(m.ambient) + " " + rgb(m.diffuse) + " " + rgb(m.specular) + " " +
               shine + "\n";
    }
    out += "facets " + std::to_string(scene.facets.size()) + "\n";
    for (const auto& f : scene.facets) {
        out += std::to_string(f.material) + " " + std::to_string(f.vertices.size());
        for (int v : f.vertices) out += " " + std::to_string(v);
        out += "\n";
    }
    out += "texts " + std::to_string(scene.texts.size()) + "\n";
    // The text stands last on its line, because it may contain blanks itself.
    for (const auto& t : scene.texts)
        out += std::to_string(t.material) + " " + Real6(t.at.x) + " " + Real6(t.at.y) + " " + Real6(t.at.z) + " " +
               Real6(t.size.x) + " " + Real6(t.size.y) + " " + Real6(t.size.z) + " " + t.text + "\n";
    out += "solids " + std::to_string(scene.solids) + "\n";
    out += "end\n";
    return out;
}

bool Save_Model3D_W3d(const std::string& path, const gui::Gl_Scene& scene, std::string& error) {
    error.clear();
    core::Replacement_File file;
    if (!file.open(path)) {
        error = "Cannot write the model file " + path;
        return false;
    }
    std::string text = Model3D_W3d_Text(scene);
    file.write(text);
    // The write has no check of its own; the result of the commit decides whether the save
    // succeeded.
    if (!file.commit()) {
        error = "Cannot write the model file " + path;
        return false;
    }
    return true;
}

}  // namespace kestrel::tracewell
