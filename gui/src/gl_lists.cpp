// SPDX-License-Identifier: GPL-3.0-or-later
// The object lists and frames of the 3-D views (gl_lists.hpp): the lists by
// name with their generation, the list being compiled, the frame begun and
// the last frame of each view; the quadrics tessellated as GLU does; a
// frame flattened as the fixed pipeline would draw it; the stroke font.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "gl_internal.hpp"
#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/gl_lists.hpp"

namespace kestrel::gui {

namespace {

struct Object_List {
    std::vector<Gl_Command> commands;
    long generation = 0;
};

struct View_Frames {
    Gl_Frame last;
    long count = 0;
};

struct Lists_State {
    std::map<int, Object_List> lists;
    int next = 1;          // the next name Gl_Gen_List gives
    long changes = 0;      // raised by every change of any list
    int compiling = 0;     // the list being compiled (0: none)
    std::vector<Gl_Command> pending;  // its new content, taken at Gl_End_List
    int frame_view = 0;    // the view whose frame is begun (0: none)
    Gl_Frame frame;
    std::map<int, View_Frames> frames;
};

Lists_State& st() {
    static Lists_State s;
    return s;
}

// Where a command goes: the list being compiled, else the frame begun.
void put(Gl_Command c) {
    auto& s = st();
    if (s.compiling) {
        s.pending.push_back(std::move(c));
    } else if (s.frame_view) {
        s.frame.commands.push_back(std::move(c));
    } else {
        Gl_Set_Error("no object list is being compiled and no frame is begun");
        return;
    }
    Gl_Set_Error("");
}

Gl_Point point(double x, double y, double z) { return {x, y, z}; }

// Appends a triangle with its three normals.
void tri(Gl_Mesh& m, const Gl_Point& a, const Gl_Point& na, const Gl_Point& b, const Gl_Point& nb,
         const Gl_Point& c, const Gl_Point& nc) {
    m.corners.insert(m.corners.end(), {a, b, c});
    m.normals.insert(m.normals.end(), {na, nb, nc});
}

// A quad a b c d (counter-clockwise seen from the normals' side) as two
// triangles; inside: the winding reversed (the normals given are already
// flipped by the caller).
void quad(Gl_Mesh& m, bool inside, const Gl_Point& a, const Gl_Point& na, const Gl_Point& b, const Gl_Point& nb,
          const Gl_Point& c, const Gl_Point& nc, const Gl_Point& d, const Gl_Point& nd) {
    if (!inside) {
        tri(m, a, na, b, nb, c, nc);
        tri(m, a, na, c, nc, d, nd);
    } else {
        tri(m, a, na, c, nc, b, nb);
        tri(m, a, na, d, nd, c, nc);
    }
}


// ---- the stroke font -------------------------------------------------------
// Glyphs on a grid 4 wide and 6 high (baseline 0): polylines of grid points
// as digit pairs "xy" separated by blanks; an "x" after a pair ends its
// polyline.
const char* glyph(char c) {
    switch (c) {
        case 'A': return "00 03 26 43 40x 03 43";
        case 'B': return "00 06 36 45 44 33 03x 33 42 41 30 00";
        case 'C': return "46 16 05 01 10 40";
        case 'D': return "00 06 26 44 42 20 00";
        case 'E': return "40 00 06 46x 03 33";
        case 'F': return "00 06 46x 03 33";
        case 'G': return "46 16 05 01 10 40 42 22";
        case 'H': return "00 06x 40 46x 03 43";
        case 'I': return "10 30x 20 26x 16 36";
        case 'J': return "46 41 30 10 01";
        case 'K': return "00 06x 46 03 40";
        case 'L': return "06 00 40";
        case 'M': return "00 06 23 46 40";
        case 'N': return "00 06 40 46";
        case 'O': return "10 01 05 16 36 45 41 30 10";
        case 'P': return "00 06 36 45 44 33 03";
        case 'Q': return "10 01 05 16 36 45 41 30 10x 22 40";
        case 'R': return "00 06 36 45 44 33 03x 23 40";
        case 'S': return "45 36 16 05 04 13 33 42 41 30 10 01";
        case 'T': return "06 46x 26 20";
        case 'U': return "06 01 10 30 41 46";
        case 'V': return "06 20 46";
        case 'W': return "06 10 23 30 46";
        case 'X': return "00 46x 06 40";
        case 'Y': return "06 23 46x 23 20";
        case 'Z': return "06 46 00 40";
        case '0': return "10 01 05 16 36 45 41 30 10 45";
        case '1': return "14 26 20x 10 30";
        case '2': return "05 16 36 45 44 00 40";
        case '3': return "05 16 36 45 44 33 13x 33 42 41 30 10 01";
        case '4': return "30 36 02 42";
        case '5': return "46 06 04 34 43 41 30 00";
        case '6': return "45 36 16 05 01 10 30 41 42 33 03";
        case '7': return "06 46 10";
        case '8': return "13 04 05 16 36 45 44 33 13 02 01 10 30 41 42 33";
        case '9': return "01 10 30 41 45 36 16 05 04 13 43";
        case '+': return "03 43x 21 25";
        case '-': return "03 43";
        case '.': return "20 21";
        case ',': return "21 10";
        case '(': return "36 14 12 30";
        case ')': return "16 34 32 10";
        case '/': return "00 46";
        case '=': return "02 42x 04 44";
        case '*': return "21 25x 12 34x 14 32";
        case ':': return "21 22x 24 25";
        case '\'': return "26 24";
        case '_': return "00 40";
        default: return "";
    }
}

}  // namespace

Gl_Matrix Gl_Product(const Gl_Matrix& a, const Gl_Matrix& b) {
    Gl_Matrix c{};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double v = 0;
            for (int k = 0; k < 4; ++k) v += a[4 * k + i] * b[4 * j + k];
            c[4 * j + i] = v;
        }
    return c;
}

Gl_Matrix Gl_Translation(double x, double y, double z) {
    Gl_Matrix m = Gl_Identity();
    m[12] = x, m[13] = y, m[14] = z;
    return m;
}

Gl_Matrix Gl_Scaling(double x, double y, double z) {
    Gl_Matrix m = Gl_Identity();
    m[0] = x, m[5] = y, m[10] = z;
    return m;
}

// glRotate's matrix about the normalised axis; a zero axis turns nothing.
Gl_Matrix Gl_Rotation(double degrees, double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    if (!(len > 0)) return Gl_Identity();
    x /= len, y /= len, z /= len;
    const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
    Gl_Matrix m = Gl_Identity();
    m[0] = x * x * t + c, m[4] = x * y * t - z * s, m[8] = x * z * t + y * s;
    m[1] = y * x * t + z * s, m[5] = y * y * t + c, m[9] = y * z * t - x * s;
    m[2] = z * x * t - y * s, m[6] = z * y * t + x * s, m[10] = z * z * t + c;
    return m;
}


Gl_Matrix Gl_Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// ---- lists -------------------------------------------------------------------

int Gl_Gen_List() {
    auto& s = st();
    const int name = s.next++;
    s.lists[name];  // exists, empty, generation 0 until compiled
    return name;
}

void Gl_Delete_List(int name) {
    auto& s = st();
    if (!s.lists.erase(name)) return;
    ++s.changes;
    if (s.compiling == name) {  // deleted while compiled: the content goes nowhere
        s.compiling = 0;
        s.pending.clear();
    }
    Active_Backend().gl_list_deleted(name);
}

bool Gl_List_Exists(int name) { return st().lists.count(name) != 0; }

void Gl_New_List(int name) {
    auto& s = st();
    if (name < 1) {
        Gl_Set_Error("object list " + std::to_string(name) + " cannot be compiled (names are from 1)");
        return;
    }
    if (s.compiling) {
        Gl_Set_Error("object list " + std::to_string(s.compiling) + " is being compiled already");
        return;
    }
    s.lists[name];
    s.next = std::max(s.next, name + 1);  // a name once used is never given again
    s.compiling = name;
    s.pending.clear();
    Gl_Set_Error("");
}

void Gl_End_List() {
    auto& s = st();
    if (!s.compiling) return;
    Object_List& l = s.lists[s.compiling];
    l.commands = std::move(s.pending);
    l.generation = ++s.changes;
    s.pending.clear();
    const int name = s.compiling;
    s.compiling = 0;
    Active_Backend().gl_list_compiled(name);
}

const std::vector<Gl_Command>& Gl_List_Commands(int name) {
    static const std::vector<Gl_Command> none;
    const auto& l = st().lists;
    auto it = l.find(name);
    return it == l.end() ? none : it->second.commands;
}

long Gl_List_Generation(int name) {
    const auto& l = st().lists;
    auto it = l.find(name);
    return it == l.end() ? 0 : it->second.generation;
}

// ---- frames ------------------------------------------------------------------

void Gl_Begin_Frame(const Gl_Frame& settings) {
    auto& s = st();
    const int view = Gl_Current();
    if (view == 0) {
        Gl_Set_Error("no 3-D view is selected");
        return;
    }
    s.frame_view = view;
    s.frame = settings;
    Gl_Set_Error("");
}

void Gl_End_Frame() {
    auto& s = st();
    if (!s.frame_view) {
        Gl_Set_Error("no frame is begun");
        return;
    }
    const int view = s.frame_view;
    s.frame_view = 0;
    if (!Gl_View_Open(view)) {
        Gl_Set_Error("the 3-D view of the frame was closed");
        s.frame = {};
        return;
    }
    View_Frames& f = s.frames[view];
    f.last = std::move(s.frame);
    s.frame = {};
    ++f.count;
    Gl_Set_Error("");
    Active_Backend().gl_frame_ended(view, f.last);
}

const Gl_Frame& Gl_Last_Frame(int gl) {
    static const Gl_Frame none;
    const auto& f = st().frames;
    auto it = f.find(gl);
    return it == f.end() || !Gl_View_Open(gl) ? none : it->second.last;
}

long Gl_Frame_Count(int gl) {
    const auto& f = st().frames;
    auto it = f.find(gl);
    return it == f.end() || !Gl_View_Open(gl) ? 0 : it->second.count;
}

void Gl_Forget_Frames(int gl) {
    auto& s = st();
    s.frames.erase(gl);
    if (s.frame_view == gl) {
        s.frame_view = 0;
        s.frame = {};
    }
}

void Gl_Reset_Lists() { st() = Lists_State{}; }

// ---- commands ----------------------------------------------------------------

void Gl_Push_Matrix() { put(gl_cmd::Push_Matrix{}); }
void Gl_Pop_Matrix() { put(gl_cmd::Pop_Matrix{}); }
void Gl_Translate(double x, double y, double z) { put(gl_cmd::Translate{x, y, z}); }
void Gl_Rotate_About(double degrees, double x, double y, double z) { put(gl_cmd::Rotate{degrees, x, y, z}); }
void Gl_Scale(double x, double y, double z) { put(gl_cmd::Scale{x, y, z}); }
void Gl_Multiply(const Gl_Matrix& m) { put(gl_cmd::Multiply{m}); }
void Gl_Material(Gl_Face face, Gl_Term term, const Gl_Rgba& colour) { put(gl_cmd::Material{face, term, colour}); }
void Gl_Shininess(Gl_Face face, double exponent) { put(gl_cmd::Shininess{face, exponent}); }
void Gl_Colour(const Gl_Rgba& colour) { put(gl_cmd::Colour{colour}); }
void Gl_Line_Width(double pixels) { put(gl_cmd::Line_Width{pixels}); }
void Gl_Lighting(bool on) { put(gl_cmd::Lighting{on}); }
void Gl_Lines(const std::vector<Gl_Point>& ends) { put(gl_cmd::Lines{ends}); }
void Gl_Triangles(const std::vector<Gl_Point>& corners, const std::vector<Gl_Point>& normals) {
    put(gl_cmd::Triangles{corners, normals});
}
void Gl_Sphere(double radius, int slices, int stacks) { put(gl_cmd::Sphere{radius, slices, stacks}); }
void Gl_Cylinder(double base, double top, double height, int slices, int stacks, Gl_Orientation orientation) {
    put(gl_cmd::Cylinder{base, top, height, slices, stacks, orientation});
}
void Gl_Disk(double inner, double outer, int slices, int loops, Gl_Orientation orientation) {
    put(gl_cmd::Disk{inner, outer, slices, loops, orientation});
}
void Gl_Text(std::string_view text, double size) { put(gl_cmd::Text{std::string(text), size}); }
void Gl_Call_List(int name) { put(gl_cmd::Call_List{name}); }

// ---- quadrics ----------------------------------------------------------------

// GLU's sphere: slices about z (x = sin(theta), y = cos(theta) as GLU
// turns), stacks by the polar angle from the +z pole to the -z pole; the two
// polar stacks are triangle fans, the others quad strips.
Gl_Mesh Gl_Sphere_Mesh(double radius, int slices, int stacks) {
    Gl_Mesh m;
    if (slices < 2 || stacks < 2 || !(radius >= 0)) return m;
    m.corners.reserve(static_cast<std::size_t>(6 * slices * (stacks - 1)));
    m.normals.reserve(m.corners.capacity());
    std::vector<double> st_(static_cast<std::size_t>(slices) + 1), ct_(st_.size());
    for (int j = 0; j <= slices; ++j) {
        const double t = j == slices ? 0.0 : 2 * std::numbers::pi * j / slices;
        st_[static_cast<std::size_t>(j)] = std::sin(t);
        ct_[static_cast<std::size_t>(j)] = std::cos(t);
    }
    auto normal = [&](int i, int j) {
        const double rho = std::numbers::pi * i / stacks;
        const double sr = i == stacks ? 0.0 : std::sin(rho), cr = std::cos(rho);
        return point(st_[static_cast<std::size_t>(j)] * sr, ct_[static_cast<std::size_t>(j)] * sr, cr);
    };
    auto at = [&](const Gl_Point& n) { return point(n.x * radius, n.y * radius, n.z * radius); };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            // The angle runs clockwise about +z and the stacks go down, so
            // (i, j), (i, j+1), (i+1, j+1), (i+1, j) is counter-clockwise
            // seen from outside.
            const Gl_Point a = normal(i, j), b = normal(i + 1, j), c = normal(i + 1, j + 1), d = normal(i, j + 1);
            if (i == 0) {
                tri(m, at(a), a, at(c), c, at(b), b);  // the +z fan (a and d are the pole)
            } else if (i == stacks - 1) {
                tri(m, at(a), a, at(d), d, at(b), b);  // the -z fan (b and c are the pole)
            } else {
                quad(m, false, at(a), a, at(d), d, at(c), c, at(b), b);
            }
        }
    return m;
}

// GLU's cylinder: along +z from 0 (base radius) to height (top radius), in
// slices about z and stacks along it; its normals tilt by the slope of the
// side, (height, height, base - top) normalised as GLU's.
Gl_Mesh Gl_Cylinder_Mesh(double base, double top, double height, int slices, int stacks,
                         Gl_Orientation orientation) {
    Gl_Mesh m;
    if (slices < 2 || stacks < 1 || !(base >= 0) || !(top >= 0) || !(height >= 0)) return m;
    const bool inside = orientation == Gl_Orientation::Inside;
    const double delta = base - top, len = std::sqrt(delta * delta + height * height);
    if (!(len > 0)) return m;
    const double xy = height / len, zn = delta / len, sign = inside ? -1.0 : 1.0;
    m.corners.reserve(static_cast<std::size_t>(6 * slices * stacks));
    m.normals.reserve(m.corners.capacity());
    for (int i = 0; i < stacks; ++i) {
        const double z0 = height * i / stacks, z1 = height * (i + 1) / stacks;
        const double r0 = base - delta * i / stacks, r1 = base - delta * (i + 1) / stacks;
        for (int j = 0; j < slices; ++j) {
            const double t0 = 2 * std::numbers::pi * j / slices, t1 = 2 * std::numbers::pi * (j + 1) / slices;
            const double s0 = std::sin(t0), c0 = std::cos(t0), s1 = j + 1 == slices ? 0.0 : std::sin(t1),
                         c1 = j + 1 == slices ? 1.0 : std::cos(t1);
            const Gl_Point n0 = point(sign * s0 * xy, sign * c0 * xy, sign * zn),
                           n1 = point(sign * s1 * xy, sign * c1 * xy, sign * zn);
            // Outside, counter-clockwise seen from outside: GLU's angle runs
            // clockwise about +z (x = sin, y = cos), so up the side goes
            // (t1, z0), (t0, z0), (t0, z1), (t1, z1).
            quad(m, inside, point(r0 * s1, r0 * c1, z0), n1, point(r0 * s0, r0 * c0, z0), n0,
                 point(r1 * s0, r1 * c0, z1), n0, point(r1 * s1, r1 * c1, z1), n1);
        }
    }
    return m;
}

// GLU's disk: in the plane z = 0 between inner and outer radius, in slices
// about z and loops from the inside out; with inner radius 0 the innermost
// loop is a triangle fan. Normals +z (inside: -z).
Gl_Mesh Gl_Disk_Mesh(double inner, double outer, int slices, int loops, Gl_Orientation orientation) {
    Gl_Mesh m;
    if (slices < 2 || loops < 1 || !(inner >= 0) || !(outer >= inner)) return m;
    const bool inside = orientation == Gl_Orientation::Inside;
    const Gl_Point n = point(0, 0, inside ? -1.0 : 1.0);
    for (int i = 0; i < loops; ++i) {
        const double r0 = inner + (outer - inner) * i / loops, r1 = inner + (outer - inner) * (i + 1) / loops;
        for (int j = 0; j < slices; ++j) {
            const double t0 = 2 * std::numbers::pi * j / slices, t1 = 2 * std::numbers::pi * (j + 1) / slices;
            const double s0 = std::sin(t0), c0 = std::cos(t0), s1 = j + 1 == slices ? 0.0 : std::sin(t1),
                         c1 = j + 1 == slices ? 1.0 : std::cos(t1);
            // Counter-clockwise seen from +z: the angle of GLU runs clockwise,
            // so t1 comes before t0 on the outer edge.
            if (i == 0 && inner == 0) {
                if (!inside) tri(m, point(0, 0, 0), n, point(r1 * s1, r1 * c1, 0), n, point(r1 * s0, r1 * c0, 0), n);
                else tri(m, point(0, 0, 0), n, point(r1 * s0, r1 * c0, 0), n, point(r1 * s1, r1 * c1, 0), n);
                continue;
            }
            quad(m, inside, point(r0 * s0, r0 * c0, 0), n, point(r0 * s1, r0 * c1, 0), n, point(r1 * s1, r1 * c1, 0), n,
                 point(r1 * s0, r1 * c0, 0), n);
        }
    }
    return m;
}

// ---- flattening --------------------------------------------------------------

namespace {

struct Walker {
    struct Faces {
        Gl_Rgba ambient{0.2, 0.2, 0.2, 1}, diffuse{0.8, 0.8, 0.8, 1};
    } front, back;
    Gl_Matrix matrix = Gl_Identity();
    std::vector<Gl_Matrix> stack;
    Gl_Rgba colour{1, 1, 1, 1};
    bool lit = true;
    double line_width = 1;
    std::vector<int> active;  // the lists being expanded (the guard against cycles)
    std::vector<Gl_Placed_Shape> out;

    void shape(Gl_Placed_Shape::Kind kind, std::size_t index, int list) {
        Gl_Placed_Shape p;
        p.kind = kind;
        p.model_view = matrix;
        p.front_diffuse = front.diffuse;
        p.front_ambient = front.ambient;
        p.colour = colour;
        p.lit = lit;
        p.line_width = line_width;
        p.index = index;
        p.list = list;
        out.push_back(p);
    }

    void material(const gl_cmd::Material& m) {
        for (Faces* f : {&front, &back}) {
            if ((f == &front && m.face == Gl_Face::Back) || (f == &back && m.face == Gl_Face::Front)) continue;
            if (m.term == Gl_Term::Ambient || m.term == Gl_Term::Ambient_And_Diffuse) f->ambient = m.colour;
            if (m.term == Gl_Term::Diffuse || m.term == Gl_Term::Ambient_And_Diffuse) f->diffuse = m.colour;
        }
    }

    void run(const std::vector<Gl_Command>& commands, int list) {
        using K = Gl_Placed_Shape::Kind;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const Gl_Command& c = commands[i];
            if (std::holds_alternative<gl_cmd::Push_Matrix>(c)) {
                stack.push_back(matrix);
            } else if (std::holds_alternative<gl_cmd::Pop_Matrix>(c)) {
                if (!stack.empty()) {  // an underflow is ignored, as OpenGL's
                    matrix = stack.back();
                    stack.pop_back();
                }
            } else if (auto* t = std::get_if<gl_cmd::Translate>(&c)) {
                matrix = Gl_Product(matrix, Gl_Translation(t->x, t->y, t->z));
            } else if (auto* r = std::get_if<gl_cmd::Rotate>(&c)) {
                matrix = Gl_Product(matrix, Gl_Rotation(r->degrees, r->x, r->y, r->z));
            } else if (auto* s = std::get_if<gl_cmd::Scale>(&c)) {
                matrix = Gl_Product(matrix, Gl_Scaling(s->x, s->y, s->z));
            } else if (auto* mu = std::get_if<gl_cmd::Multiply>(&c)) {
                matrix = Gl_Product(matrix, mu->m);
            } else if (auto* ma = std::get_if<gl_cmd::Material>(&c)) {
                material(*ma);
            } else if (auto* co = std::get_if<gl_cmd::Colour>(&c)) {
                colour = co->colour;
            } else if (auto* lw = std::get_if<gl_cmd::Line_Width>(&c)) {
                line_width = lw->pixels;
            } else if (auto* li = std::get_if<gl_cmd::Lighting>(&c)) {
                lit = li->on;
            } else if (std::holds_alternative<gl_cmd::Lines>(c)) {
                shape(K::Lines, i, list);
            } else if (std::holds_alternative<gl_cmd::Triangles>(c)) {
                shape(K::Triangles, i, list);
            } else if (std::holds_alternative<gl_cmd::Sphere>(c)) {
                shape(K::Sphere, i, list);
            } else if (std::holds_alternative<gl_cmd::Cylinder>(c)) {
                shape(K::Cylinder, i, list);
            } else if (std::holds_alternative<gl_cmd::Disk>(c)) {
                shape(K::Disk, i, list);
            } else if (std::holds_alternative<gl_cmd::Text>(c)) {
                shape(K::Text, i, list);
            } else if (auto* cl = std::get_if<gl_cmd::Call_List>(&c)) {
                if (std::find(active.begin(), active.end(), cl->name) != active.end()) continue;
                const auto& l = st().lists;
                auto it = l.find(cl->name);
                if (it == l.end()) continue;
                active.push_back(cl->name);
                run(it->second.commands, cl->name);
                active.pop_back();
            }
            // Shininess: no part of a placed shape.
        }
    }
};

}  // namespace

std::vector<Gl_Placed_Shape> Gl_Flatten(const Gl_Frame& frame) {
    Walker w;
    w.run(frame.commands, 0);
    return std::move(w.out);
}

Gl_Matrix Gl_Projection(const Gl_Frame& f) {
    const double w = f.right - f.left, h = f.top - f.bottom, d = f.far_plane - f.near_plane;
    // A volume without extent (a scene of size 0) shows nothing: every
    // point goes to w = 0, which clips it.
    if (!(w != 0) || !(h != 0) || !(d != 0) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(d))
        return Gl_Matrix{};
    Gl_Matrix m{};
    m[0] = 2 / w;
    m[5] = 2 / h;
    m[10] = -2 / d;
    m[12] = -(f.right + f.left) / w;
    m[13] = -(f.top + f.bottom) / h;
    m[14] = -(f.far_plane + f.near_plane) / d;
    m[15] = 1;
    return m;
}

// ---- stroke text -------------------------------------------------------------

std::vector<Gl_Point> Gl_Text_Lines(std::string_view text, double size) {
    std::vector<Gl_Point> ends;
    const double u = size / 6.0;  // one grid step
    double x0 = 0;
    for (char ch : text) {
        const char c = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
        const std::string_view g = glyph(c);
        bool have = false;
        Gl_Point last{};
        for (std::size_t i = 0; i < g.size();) {
            if (g[i] == ' ') {
                ++i;
                continue;
            }
            if (g[i] == 'x') {  // ends the polyline
                have = false;
                ++i;
                continue;
            }
            if (i + 1 >= g.size()) break;
            const Gl_Point p{x0 + (g[i] - '0') * u, (g[i + 1] - '0') * u, 0};
            i += 2;
            // A blank between pairs continues the polyline; "x" after a
            // pair starts the next one.
            if (have) {
                ends.push_back(last);
                ends.push_back(p);
            }
            last = p;
            have = true;
        }
        x0 += 6 * u;
    }
    return ends;
}

// ---- surface and pictures ----------------------------------------------------

namespace {
void (*surface_preparer)() = nullptr;
}  // namespace

void Gl_Set_Surface_Preparer(void (*prepare)()) { surface_preparer = prepare; }

void Gl_Prepare_Surface() {
    if (surface_preparer) surface_preparer();
}

bool Gl_Context_Available(std::string& why) {
    why.clear();
    return Active_Backend().gl_context_available(why);
}

bool Gl_Save_Frame(int gl, std::string_view path) {
    if (!Gl_View_Open(gl)) {
        Gl_Set_Error("no 3-D view " + std::to_string(gl));
        return false;
    }
    std::string why;
    if (!Active_Backend().gl_frame_saved(gl, path, why)) {
        Gl_Set_Error("cannot save \"" + std::string(path) + "\": " + why);
        return false;
    }
    Gl_Set_Error("");
    return true;
}

}  // namespace kestrel::gui
