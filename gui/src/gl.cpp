// SPDX-License-Identifier: GPL-3.0-or-later
// The 3-D model slice's model: the views by id with their scenes, the
// selected view, the model transformation and the material of what is
// added next; draws, opens, closes and saves are handed to the backend.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "gl_internal.hpp"
#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gui {

namespace {

// A 4 x 4 matrix, row-major, acting on column vectors.
using Matrix = std::array<double, 16>;

constexpr Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Row by column, so in `product(a, b)` the right-hand matrix acts on a point first and the
// left-hand one after it. Gl_Rotate and Gl_Move depend on this order.
Matrix product(const Matrix& a, const Matrix& b) {
    Matrix c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
            c[i * 4 + j] = s;
        }
    return c;
}

// Takes the point with a fourth coordinate of 1 and never reads the bottom row. That holds because
// the matrices built here are products of rotations and translations, whose bottom row stays 0 0 0
// 1.
Gl_Point transformed(const Matrix& m, const Gl_Point& p) {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

// A view sits either on a window (dialog 0) or on a dialog's field (dialog not 0, window -1), and
// the code tells the two apart by testing `dialog`. The transformation and the material affect
// only what is added afterwards.
struct View {
    int window = 0;
    // A view on a dialog's drawing area: the dialog and the field (0: a
    // view filling a window).
    int dialog = 0, field = 0;
    int width = 0, height = 0;
    Gl_Scene scene;
    Matrix transform = identity();
    int material = 1;
};

// Ids count up from 1, and a closed view's id is not given out again until Gl_Reset. That leaves 0
// free to mean "no view" in `current` and in the returned ids.
struct Gl_State {
    std::map<int, View> views;
    int next = 1;
    int current = 0;
    std::string error;
};

Gl_State& gl() {
    static Gl_State s;
    return s;
}

// The pointer stays good while other views are added or erased, since a std::map does not move its
// elements. It dies with its own view.
View* find(int id) {
    auto it = gl().views.find(id);
    return it == gl().views.end() ? nullptr : &it->second;
}

// The selected view; none sets the error.
View* target() {
    View* v = find(gl().current);
    if (!v) gl().error = "no 3-D view is selected";
    return v;
}

// Empties the geometry and texts and resets the transformation, but keeps the materials, the
// current material, light, observer, rotation, scale and colours. A limit of zero or less selects
// the default. Vertex numbers start again from 1 afterwards.
void new_scene(View& v, int max_vertices, int max_facets) {
    Gl_Scene& s = v.scene;
    s.vertices.clear();
    s.facets.clear();
    s.texts.clear();
    s.solids = 0;
    s.max_vertices = max_vertices > 0 ? max_vertices : Gl_Default_Vertices;
    s.max_facets = max_facets > 0 ? max_facets : Gl_Default_Facets;
    v.transform = identity();
}

}  // namespace

// Replaces only this state: the backend gets no gl_closed for the dropped views, and the lists and
// frames have their own Gl_Reset_Lists. Ids start at 1 again.
void Gl_Reset() { gl() = Gl_State{}; }

void Gl_Set_Error(std::string_view why) { gl().error.assign(why); }

bool Gl_View_Open(int id) { return find(id) != nullptr; }

void Gl_Area_Resized(int id, int width, int height) {
    View* v = find(id);
    // An unchanged size stops here, so repeated reports of one size post a single Resize message.
    if (!v || (v->width == width && v->height == height)) return;
    v->width = width;
    v->height = height;
    // For a view filling a window the size is only recorded; the message is for dialogs.
    if (v->dialog == 0) return;
    Message m;
    m.kind = Message_Kind::Resize;
    m.window = v->dialog;
    m.field = v->field;
    m.value1 = width;
    m.value2 = height;
    Post_Message(m);
}

int Gl_View_Of_Field(int dialog, int field) {
    for (const auto& [id, v] : gl().views)
        if (v.dialog == dialog && v.field == field && dialog != 0) return id;
    return 0;
}

// Opening the same field twice gives the same view, selected again with its scene untouched. A new
// view takes its size straight from the field model, so opening posts no Resize message.
int Gl_Open_Field(int dialog, int field) {
    auto& s = gl();
    const Field_Model* f = Loaded_Field(dialog, field);
    if (!f || f->kind != Field_Kind::Gl_Area) {
        s.error = Loaded_Dialog(dialog) ? "field " + std::to_string(field) + " of dialog " + std::to_string(dialog) +
                                              " is no OpenGL drawing area"
                                        : "dialog " + std::to_string(dialog) + " is not loaded";
        return 0;
    }
    s.error.clear();
    if (const int id = Gl_View_Of_Field(dialog, field)) {
        s.current = id;
        return id;
    }
    const int id = s.next++;
    View v;
    v.dialog = dialog;
    v.field = field;
    v.window = -1;  // no window of its own
    new_scene(v, 0, 0);
    v.width = f->area_width;
    v.height = f->area_height;
    Active_Backend().gl_field_opened(id, dialog, field, v.width, v.height);
    s.views[id] = std::move(v);
    s.current = id;
    return id;
}

void Gl_Release_Dialog(int dialog) {
    auto& s = gl();
    for (auto it = s.views.begin(); it != s.views.end();) {
        // Dialog 0 marks views on windows, so a call with 0 must release nothing.
        if (it->second.dialog != dialog || dialog == 0) {
            ++it;
            continue;
        }
        Active_Backend().gl_closed(it->first);
        Gl_Forget_Frames(it->first);
        if (s.current == it->first) s.current = 0;
        it = s.views.erase(it);
    }
}

int Gl_Dialog(int id) {
    const View* v = find(id);
    return v ? v->dialog : 0;
}

int Gl_Field(int id) {
    const View* v = find(id);
    return v ? v->field : 0;
}

int Gl_Width(int id) {
    const View* v = find(id);
    return v ? v->width : 0;
}

int Gl_Height(int id) {
    const View* v = find(id);
    return v ? v->height : 0;
}

int Gl_Open(int window) {
    auto& s = gl();
    if (!Window_Is_Open(window)) {
        s.error = "window " + std::to_string(window) + " is not open";
        return 0;
    }
    s.error.clear();
    // Views whose window has been closed since are released first.
    for (auto it = s.views.begin(); it != s.views.end();) {
        // Views on dialogs have no window to check and are left to Gl_Release_Dialog.
        if (it->second.dialog != 0 || Window_Is_Open(it->second.window)) {
            ++it;
            continue;
        }
        Active_Backend().gl_closed(it->first);
        Gl_Forget_Frames(it->first);
        // A released view must not stay selected; with 0 the next target() reports that none is.
        if (s.current == it->first) s.current = 0;
        it = s.views.erase(it);
    }
    for (auto& [id, v] : s.views)
        if (v.dialog == 0 && v.window == window) {
            s.current = id;
            return id;
        }
    const int id = s.next++;
    View v;
    v.window = window;
    new_scene(v, 0, 0);
    Release_Window_Client(window);  // the view takes a dialog's client area
    // The size passed is still 0 x 0. The view enters the map only on the next line, so a
    // Gl_Area_Resized made during this call would find no view and be ignored.
    Active_Backend().gl_opened(id, window, v.width, v.height);
    s.views[id] = std::move(v);
    s.current = id;
    return id;
}

// The backend is told while the view still exists, so its scene can still be looked up. Closing
// the selected view selects no other one, and an unknown id is ignored without an error.
void Gl_Close(int id) {
    auto& s = gl();
    if (!find(id)) return;
    Active_Backend().gl_closed(id);
    Gl_Forget_Frames(id);
    s.views.erase(id);
    if (s.current == id) s.current = 0;
}

void Gl_Select(int id) {
    if (find(id)) gl().current = id;
}

int Gl_Current() { return find(gl().current) ? gl().current : 0; }

// A view on a dialog yields 0, not the -1 stored in it.
int Gl_Window(int id) {
    const View* v = find(id);
    return v && v->dialog == 0 ? v->window : 0;
}

void Gl_New_Scene(int max_vertices, int max_facets) {
    if (View* v = target()) new_scene(*v, max_vertices, max_facets);
}

void Gl_Reset_Transform() {
    if (View* v = target()) v->transform = identity();
}

// Angles are in degrees and turn by the right-hand rule: 90 about 'z' takes (1, 0, 0) to (0, 1,
// 0). An unknown axis sets the error and leaves the transformation as it was.
void Gl_Rotate(double degrees, char axis) {
    View* v = target();
    if (!v) return;
    const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), sn = std::sin(a);
    Matrix r = identity();
    switch (axis) {
        case 'X':
        case 'x': r = {1, 0, 0, 0, 0, c, -sn, 0, 0, sn, c, 0, 0, 0, 0, 1}; break;
        case 'Y':
        case 'y': r = {c, 0, sn, 0, 0, 1, 0, 0, -sn, 0, c, 0, 0, 0, 0, 1}; break;
        case 'Z':
        case 'z': r = {c, -sn, 0, 0, sn, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; break;
        default: gl().error = std::string("no axis '") + axis + "'"; return;
    }
    // Multiplied on the right, so the latest step acts first on a point. After Gl_Move(5, 0, 0)
    // and then this turn by 90 about 'z', (1, 0, 0) becomes (0, 1, 0) and then (5, 1, 0); with the
    // two calls swapped it ends at (0, 6, 0).
    v->transform = product(v->transform, r);
}

// The shift runs along the axes as turned by earlier rotations, since it too is multiplied on the
// right.
void Gl_Move(double dx, double dy, double dz) {
    View* v = target();
    if (!v) return;
    v->transform = product(v->transform, Matrix{1, 0, 0, dx, 0, 1, 0, dy, 0, 0, 1, dz, 0, 0, 0, 1});
}

// Adds all the points or none. Returns the number of the first, counted from 1, or 0 on failure:
// with 4 vertices present, adding 3 returns 5 and they are numbered 5 to 7.
int Gl_Add_Vertices(const std::vector<Gl_Point>& points) {
    View* v = target();
    if (!v) return 0;
    Gl_Scene& s = v->scene;
    if (s.vertices.size() + points.size() > static_cast<std::size_t>(s.max_vertices)) {
        gl().error = "the scene has room for " + std::to_string(s.max_vertices) + " vertices";
        return 0;
    }
    gl().error.clear();
    const int first = static_cast<int>(s.vertices.size()) + 1;
    // Points are stored already transformed, so later changes of the transformation do not move
    // them.
    for (const Gl_Point& p : points) s.vertices.push_back(transformed(v->transform, p));
    return first;
}

// The `struct` is needed because the function Gl_Material of the object lists hides the type of
// the same name. Facets and texts hold the material's number, so redefining a number also applies
// to those already added.
void Gl_Define_Material(int number, const struct Gl_Material& material) {
    View* v = target();
    if (!v) return;
    if (number < 1) {
        gl().error = "material " + std::to_string(number);
        return;
    }
    auto& m = v->scene.materials;
    auto it = std::find_if(m.begin(), m.end(), [&](const auto& e) { return e.first == number; });
    if (it == m.end()) m.emplace_back(number, material);
    else it->second = material;
    v->material = number;
}

void Gl_Use_Material(int number) {
    // The number need not be defined yet; anything below 1 becomes 1.
    if (View* v = target()) v->material = std::max(1, number);
}

bool Gl_Add_Facet(const std::vector<int>& vertices) {
    View* v = target();
    if (!v) return false;
    Gl_Scene& s = v->scene;
    std::vector<int> k = vertices;
    // A closed outline may repeat its first vertex at the end: 1 2 3 1 becomes the triangle 1 2 3.
    if (k.size() > 3 && k.front() == k.back()) k.pop_back();
    auto& e = gl().error;
    if (k.size() != 3 && k.size() != 4) {
        e = "a facet of " + std::to_string(k.size()) + " vertices";
        return false;
    }
    // Numbers run from 1 to the current vertex count, so the vertices must be added before the
    // facet.
    for (int n : k)
        if (n < 1 || n > static_cast<int>(s.vertices.size())) {
            e = "a facet through vertex " + std::to_string(n) + " of " + std::to_string(s.vertices.size());
            return false;
        }
    if (s.facets.size() >= static_cast<std::size_t>(s.max_facets)) {
        e = "the scene has room for " + std::to_string(s.max_facets) + " facets";
        return false;
    }
    e.clear();
    s.facets.push_back({std::move(k), v->material});
    return true;
}

// Turns a profile of (radius, height) pairs about the y axis: n points and m segments give n * m
// vertices and (n - 1) * m four-cornered facets. Two points and 3 segments make 6 vertices and 3
// facets.
bool Gl_Add_Solid_Of_Revolution(const std::vector<std::pair<double, double>>& profile, int segments) {
    View* v = target();
    if (!v) return false;
    Gl_Scene& s = v->scene;
    auto& e = gl().error;
    if (profile.size() < 2 || segments < 3) {
        e = "a solid of revolution needs two profile points and three segments";
        return false;
    }
    const std::size_t n = profile.size(), m = static_cast<std::size_t>(segments);
    // Both limits are checked before anything is added, so Gl_Add_Vertices below cannot run out of
    // room and no half-built solid is left behind.
    if (s.vertices.size() + n * m > static_cast<std::size_t>(s.max_vertices) ||
        s.facets.size() + (n - 1) * m > static_cast<std::size_t>(s.max_facets)) {
        e = "the scene has no room for a solid of " + std::to_string(n * m) + " vertices";
        return false;
    }
    std::vector<Gl_Point> ring;
    ring.reserve(n * m);
    for (const auto& [r, t] : profile)
        for (std::size_t j = 0; j < m; ++j) {
            const double phi = 2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(m);
            // The minus sign makes the ring run counter-clockwise seen from +y, the same sense as
            // Gl_Rotate about 'y'.
            ring.push_back({r * std::cos(phi), t, -r * std::sin(phi)});
        }
    const int first = Gl_Add_Vertices(ring);
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = 0; j < m; ++j) {
            // The remainder joins the last segment to the first. With first = 1, m = 3, i = 0 and
            // j = 2, a is 3 and b is 1, giving the facet 3 1 4 6.
            const int a = first + static_cast<int>(i * m + j), b = first + static_cast<int>(i * m + (j + 1) % m);
            s.facets.push_back({{a, b, b + static_cast<int>(m), a + static_cast<int>(m)}, v->material});
        }
    ++s.solids;
    e.clear();
    return true;
}

void Gl_Add_Text(std::string_view text, double width, double height, double depth) {
    View* v = target();
    if (!v) return;
    // Only the anchor, the transformed origin, goes through the transformation; the three sizes
    // are stored as given, so an earlier rotation does not turn the text.
    v->scene.texts.push_back({std::string(text), transformed(v->transform, {}), {width, height, depth}, v->material});
}

void Gl_Set_Light(const Gl_Point& position, Colour colour) {
    if (View* v = target()) v->scene.light = {position, colour};
}

void Gl_Set_Observer(const Gl_Point& position, const Gl_Point& look_at, double field_of_view, const Gl_Point& up) {
    // The field of view is held between 1 and 179, so 0 becomes 1 and 200 becomes 179.
    if (View* v = target()) v->scene.observer = {position, look_at, up, std::clamp(field_of_view, 1.0, 179.0)};
}

// Sets the rotation of the whole scene, replacing the previous one. Unlike Gl_Rotate it leaves the
// stored vertices and the transformation for new points alone.
void Gl_Set_Rotation(double x, double y, double z) {
    if (View* v = target()) v->scene.rotation = {x, y, z};
}

void Gl_Set_Scale(double sx, double sy, double sz) {
    if (View* v = target()) v->scene.scale = {sx, sy, sz};
}

void Gl_Set_Background(Colour colour) {
    if (View* v = target()) v->scene.background = colour;
}

void Gl_Set_Edge_Colour(Colour colour) {
    if (View* v = target()) v->scene.edges = colour;
}

void Gl_Set_Render(Gl_Render method) {
    if (View* v = target()) v->scene.render = method;
}

// The adding and setting functions only change the stored scene; this hands it to the backend as
// it stands.
void Gl_Draw() {
    if (View* v = target()) Active_Backend().gl_drawn(gl().current, v->scene);
}

bool Gl_Save(int id, std::string_view path) {
    auto& s = gl();
    if (!find(id)) {
        s.error = "no 3-D view " + std::to_string(id);
        return false;
    }
    std::string why;
    if (!Active_Backend().gl_saved(id, path, why)) {
        s.error = "cannot save \"" + std::string(path) + "\": " + why;
        return false;
    }
    s.error.clear();
    return true;
}

// Refers to the live scene, which goes when the view is closed. An unknown id gives a shared empty
// scene, so the result can be read without a check.
const Gl_Scene& Gl_Scene_Of(int id) {
    static const Gl_Scene none;
    const View* v = find(id);
    return v ? v->scene : none;
}

std::string Gl_Error() { return gl().error; }

// A point at the given distance from the origin, with y up and angles in degrees. Elevation 0 and
// rotation 0 give (0, 0, distance), rotation 90 gives (distance, 0, 0), and elevation 90 gives (0,
// distance, 0), up to rounding.
Gl_Point Gl_Orbit_Point(double elevation, double rotation, double distance) {
    const double e = elevation * std::numbers::pi / 180.0, r = rotation * std::numbers::pi / 180.0;
    return {distance * std::cos(e) * std::sin(r), distance * std::sin(e), distance * std::cos(e) * std::cos(r)};
}

}  // namespace kestrel::gui
