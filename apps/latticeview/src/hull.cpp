// SPDX-License-Identifier: GPL-3.0-or-later
// The incremental convex hull: a double-sided starting triangle over the
// first three points that are not collinear, then one point at a time, each
// removing the faces it sees and closing the hole with a cone of new faces
// from the border of the visible region to the point. See hull.hpp.
#include "hull.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/gl_lists.hpp"

namespace kestrel::latticeview {

namespace {

constexpr std::size_t Message_Width = 120;
// Coplanarity tolerance of the fourth starting point (volume, cubic
// angstroms) and collinearity tolerance (cross product components).
constexpr double Coplanar_Volume = 1e-5;
constexpr double Collinear_Cross = 1e-4;
// Two faces count as coplanar for the edge drawing when no component of
// their unit normals differs by more than this.
constexpr double Normal_Tolerance = 0.01;

struct Hull_Module {
    // The pools own the records; the lists link the live ones. A removed
    // record stays in its pool until the next call empties it.
    std::deque<Hull_Vertex> vertex_pool;
    std::deque<Hull_Edge> edge_pool;
    std::deque<Hull_Face> face_pool;
    Hull_Vertex* vertices = nullptr;
    Hull_Edge* edges = nullptr;
    Hull_Face* faces = nullptr;
    bool error = false;
    std::string message = core::fixed("No error in chull3D", Message_Width);
};

Hull_Module& hull() {
    static Hull_Module m;
    return m;
}

void set_message(std::string_view text) {
    hull().error = true;
    hull().message = core::fixed(text, Message_Width);
}

// The list rules shared by the three lists: circular, a single element
// linked to itself, appending at the tail (just before the head), removal of
// the head making its successor the head.
template <class T>
void link(T*& head, T* p) {
    if (head) {
        p->next = head;
        p->prev = head->prev;
        head->prev->next = p;
        head->prev = p;
    } else {
        head = p;
        p->next = p->prev = p;
    }
}

template <class T>
void unlink(T*& head, T* p) {
    if (head) {
        if (head == head->next)
            head = nullptr;
        else if (p == head)
            head = head->next;
        p->next->prev = p->prev;
        p->prev->next = p->next;
    }
    p->next = p->prev = nullptr;
}

Hull_Vertex* new_vertex() {
    Hull_Vertex* v = &hull().vertex_pool.emplace_back();
    link(hull().vertices, v);
    return v;
}

Hull_Edge* new_edge() {
    Hull_Edge* e = &hull().edge_pool.emplace_back();
    link(hull().edges, e);
    return e;
}

Hull_Face* new_face() {
    Hull_Face* f = &hull().face_pool.emplace_back();
    link(hull().faces, f);
    return f;
}

// Removing a face clears the slots of its edges that still name it;
// removing an edge clears the references to it in its faces.
void delete_face(Hull_Face* f) {
    for (Hull_Edge* e : f->edges)
        if (e)
            for (Hull_Face*& a : e->adjacent)
                if (a == f) a = nullptr;
    unlink(hull().faces, f);
}

void delete_edge(Hull_Edge* e) {
    for (Hull_Face* f : e->adjacent)
        if (f)
            for (Hull_Edge*& x : f->edges)
                if (x == e) x = nullptr;
    unlink(hull().edges, e);
}

void delete_vertex(Hull_Vertex* v) {
    unlink(hull().vertices, v);
}

bool collinear(const Hull_Vertex* a, const Hull_Vertex* b, const Hull_Vertex* c) {
    const double ux = double(b->x) - a->x, uy = double(b->y) - a->y, uz = double(b->z) - a->z;
    const double wx = double(c->x) - a->x, wy = double(c->y) - a->y, wz = double(c->z) - a->z;
    return std::abs(uy * wz - uz * wy) < Collinear_Cross &&
           std::abs(uz * wx - ux * wz) < Collinear_Cross &&
           std::abs(ux * wy - uy * wx) < Collinear_Cross;
}

// Six times the signed volume of the tetrahedron of face f and point p:
// negative when p lies on the outer side of f. The coordinates are single
// precision as stored; the products are formed in double so that rounding
// does not turn a point on a face plane into a visible one.
double tetra_volume(const Hull_Face* f, const Hull_Vertex* p) {
    const Hull_Vertex *a = f->vertices[0], *b = f->vertices[1], *c = f->vertices[2];
    const double ax = double(a->x) - p->x, ay = double(a->y) - p->y, az = double(a->z) - p->z;
    const double bx = double(b->x) - p->x, by = double(b->y) - p->y, bz = double(b->z) - p->z;
    const double cx = double(c->x) - p->x, cy = double(c->y) - p->y, cz = double(c->z) - p->z;
    return ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx);
}

// A face over p0 p1 p2; with an old face its three edges are reused in
// reverse order (the back of a starting triangle).
Hull_Face* make_face(Hull_Vertex* p0, Hull_Vertex* p1, Hull_Vertex* p2, Hull_Face* old) {
    Hull_Edge *e0, *e1, *e2;
    if (!old) {
        e0 = new_edge();
        e1 = new_edge();
        e2 = new_edge();
    } else {
        e0 = old->edges[2];
        e1 = old->edges[1];
        e2 = old->edges[0];
    }
    e0->ends = {p0, p1};
    e1->ends = {p1, p2};
    e2->ends = {p2, p0};
    Hull_Face* f = new_face();
    f->edges = {e0, e1, e2};
    f->vertices = {p0, p1, p2};
    e0->adjacent[0] = e1->adjacent[0] = e2->adjacent[0] = f;
    return f;
}

// The two starting triangles; false when the points are all collinear.
bool seed_twin_triangles() {
    Hull_Module& m = hull();
    Hull_Vertex* p0 = m.vertices;
    while (collinear(p0, p0->next, p0->next->next)) {
        p0 = p0->next;
        if (p0 == m.vertices) {
            set_message("All points are colinear.");
            return false;
        }
    }
    Hull_Vertex* p1 = p0->next;
    Hull_Vertex* p2 = p1->next;
    p0->processed = p1->processed = p2->processed = true;
    Hull_Face* f0 = make_face(p0, p1, p2, nullptr);
    Hull_Face* f1 = make_face(p2, p1, p0, f0);
    for (Hull_Edge* e : f0->edges) e->adjacent[1] = f1;
    for (Hull_Edge* e : f1->edges) e->adjacent[1] = f0;
    // The fourth point, off the plane of the first triangle, starts the
    // growth; without one the set is flat and the growth works on the two
    // triangles as they are.
    Hull_Vertex* p3 = p2->next;
    while (!(std::abs(tetra_volume(f0, p3)) > Coplanar_Volume)) {
        p3 = p3->next;
        if (p3 == p0) {
            set_message("The Hull is coplanar.");
            return true;
        }
    }
    m.vertices = p3;
    return true;
}

// The cone face over border edge e and point p, oriented like the visible
// face it replaces.
Hull_Face* build_cone_triangle(Hull_Edge* e, Hull_Vertex* p) {
    std::array<Hull_Edge*, 2> cone{};
    for (int i = 0; i < 2; ++i) {
        cone[i] = e->ends[i]->cone_edge;
        if (!cone[i]) {
            cone[i] = new_edge();
            cone[i]->ends = {e->ends[i], p};
            e->ends[i]->cone_edge = cone[i];
        }
    }
    Hull_Face* f = new_face();
    f->edges = {e, cone[0], cone[1]};
    Hull_Face* fv = (e->adjacent[0] && e->adjacent[0]->visible) ? e->adjacent[0] : e->adjacent[1];
    int i = 0;
    while (i < 2 && fv->vertices[i] != e->ends[0]) ++i;
    if (fv->vertices[(i + 1) % 3] != e->ends[1]) {
        f->vertices[0] = e->ends[1];
        f->vertices[1] = e->ends[0];
    } else {
        f->vertices[0] = e->ends[0];
        f->vertices[1] = e->ends[1];
        std::swap(f->edges[1], f->edges[2]);
    }
    f->vertices[2] = p;
    for (Hull_Edge* c : cone) {
        if (!c->adjacent[0])
            c->adjacent[0] = f;
        else if (!c->adjacent[1])
            c->adjacent[1] = f;
    }
    return f;
}

bool visible(const Hull_Face* f) {
    return f && f->visible;
}

// Marks the faces v sees and builds the cone over the border of that region;
// false when v sees none (it lies inside).
bool insert_hull_point(Hull_Vertex* v) {
    Hull_Module& m = hull();
    bool any = false;
    Hull_Face* f = m.faces;
    do {
        if (tetra_volume(f, v) < 0) {
            f->visible = true;
            any = true;
        }
        f = f->next;
    } while (f != m.faces);
    if (!any) {
        v->on_hull = false;
        return false;
    }
    // New cone edges are appended at the tail and examined too; both their
    // faces are new (not visible), so they are left alone.
    Hull_Edge* e = m.edges;
    do {
        Hull_Edge* next = e->next;
        const bool v0 = visible(e->adjacent[0]), v1 = visible(e->adjacent[1]);
        if (v0 && v1)
            e->deleted = true;
        else if (v0 || v1)
            e->new_face = build_cone_triangle(e, v);
        e = next;
    } while (e != m.edges);
    return true;
}

void purge_hull_edges() {
    Hull_Module& m = hull();
    Hull_Edge* e = m.edges;
    do {
        if (e->new_face) {
            if (visible(e->adjacent[0]))
                e->adjacent[0] = e->new_face;
            else
                e->adjacent[1] = e->new_face;
            e->new_face = nullptr;
        }
        e = e->next;
    } while (e != m.edges);
    while (m.edges && m.edges->deleted) delete_edge(m.edges);
    if (!m.edges) return;
    e = m.edges->next;
    do {
        Hull_Edge* next = e->next;
        if (e->deleted) delete_edge(e);
        e = next;
    } while (e != m.edges);
}

void purge_hull_faces() {
    Hull_Module& m = hull();
    while (m.faces && m.faces->visible) delete_face(m.faces);
    if (!m.faces) return;
    Hull_Face* f = m.faces->next;
    do {
        Hull_Face* next = f->next;
        if (f->visible) delete_face(f);
        f = next;
    } while (f != m.faces);
}

void purge_hull_vertices(Hull_Vertex*& vnext) {
    Hull_Module& m = hull();
    if (m.edges) {
        Hull_Edge* e = m.edges;
        do {
            for (Hull_Vertex* v : e->ends) {
                v->on_hull = true;
                v->cone_edge = nullptr;
            }
            e = e->next;
        } while (e != m.edges);
    }
    const auto gone = [](const Hull_Vertex* v) { return v->processed && !v->on_hull; };
    while (m.vertices && gone(m.vertices)) {
        Hull_Vertex* v = m.vertices;
        if (v == vnext) vnext = v->next;
        delete_vertex(v);
    }
    if (m.vertices) {
        Hull_Vertex* v = m.vertices->next;
        do {
            Hull_Vertex* next = v->next;
            if (gone(v)) {
                if (v == vnext) vnext = next;
                delete_vertex(v);
            }
            v = next;
        } while (v != m.vertices);
        v = m.vertices;
        do {
            v->on_hull = false;
            v->cone_edge = nullptr;
            v = v->next;
        } while (v != m.vertices);
    }
}

void purge_hull(Hull_Vertex*& vnext) {
    purge_hull_edges();
    purge_hull_faces();
    purge_hull_vertices(vnext);
}

void grow_hull() {
    Hull_Module& m = hull();
    Hull_Vertex* v = m.vertices;
    do {
        Hull_Vertex* vnext = v->next;
        if (!v->processed) {
            v->processed = true;
            insert_hull_point(v);
            purge_hull(vnext);
        }
        v = vnext;
    } while (m.vertices && v != m.vertices);
}

Vec3 face_normal(const Hull_Face* f) {
    const Hull_Vertex *a = f->vertices[0], *b = f->vertices[1], *c = f->vertices[2];
    const double ux = double(b->x) - a->x, uy = double(b->y) - a->y, uz = double(b->z) - a->z;
    const double wx = double(c->x) - b->x, wy = double(c->y) - b->y, wz = double(c->z) - b->z;
    return {uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx};
}

bool edge_drawn(const Hull_Edge* e) {
    if (!e->adjacent[0] || !e->adjacent[1]) return false;
    const Vec3 n0 = Unit_Vector(face_normal(e->adjacent[0])),
               n1 = Unit_Vector(face_normal(e->adjacent[1]));
    for (int k = 0; k < 3; ++k)
        if (std::abs(n0[k] - n1[k]) > Normal_Tolerance) return true;
    return false;
}

gui::Gl_Point point_of(const Hull_Vertex* v) {
    return {v->x, v->y, v->z};
}

void draw_hull(const Rgba& colour, bool draw_edges, const std::array<double, 3>& edge_colour,
               double edge_width) {
    Hull_Module& m = hull();
    if (m.faces) {
        const gui::Gl_Rgba c{colour[0], colour[1], colour[2], colour[3]};
        Hull_Face* f = m.faces;
        do {
            const Vec3 n = face_normal(f);
            const gui::Gl_Point normal{n[0], n[1], n[2]};
            gui::Gl_Material(gui::Gl_Face::Front_And_Back, gui::Gl_Term::Ambient_And_Diffuse, c);
            gui::Gl_Triangles(
                {point_of(f->vertices[0]), point_of(f->vertices[1]), point_of(f->vertices[2])},
                {normal, normal, normal});
            f = f->next;
        } while (f != m.faces);
    }
    if (!draw_edges) return;
    // The lit state is restored afterwards; the line width and the current
    // colour keep the edge values, as they do in the fixed pipeline after an
    // attribute pop of the lighting group.
    gui::Gl_Lighting(false);
    gui::Gl_Line_Width(edge_width);
    gui::Gl_Colour({edge_colour[0], edge_colour[1], edge_colour[2], 1.0});
    std::vector<gui::Gl_Point> ends;
    if (m.edges) {
        Hull_Edge* e = m.edges;
        do {
            if (edge_drawn(e)) {
                ends.push_back(point_of(e->ends[0]));
                ends.push_back(point_of(e->ends[1]));
            }
            e = e->next;
        } while (e != m.edges);
    }
    if (!ends.empty()) gui::Gl_Lines(ends);
    gui::Gl_Lighting(true);
}

}  // namespace

void Clear_Hull() {
    Hull_Module& m = hull();
    m.vertices = nullptr;
    m.edges = nullptr;
    m.faces = nullptr;
    m.vertex_pool.clear();
    m.edge_pool.clear();
    m.face_pool.clear();
}

void chull3D(std::span<const double> points, int dimension, const Rgba& colour, bool draw_edges,
             const std::array<double, 3>& edge_colour, double edge_width) {
    Clear_Hull();
    Hull_Module& m = hull();
    m.error = false;
    // A dimension that is not positive holds no point.
    const std::size_t n = dimension > 0 ? points.size() / static_cast<std::size_t>(dimension) : 0;
    if (dimension != 3) set_message(" Points not of dimension 3");
    if (n < 4) set_message(" At least 4 points are required for 3D convex Hull");
    if (m.error) return;
    for (std::size_t i = 0; i < n; ++i) {
        Hull_Vertex* v = new_vertex();
        v->x = static_cast<float>(points[3 * i]);
        v->y = static_cast<float>(points[3 * i + 1]);
        v->z = static_cast<float>(points[3 * i + 2]);
        v->number = static_cast<int>(i) + 1;
    }
    if (!seed_twin_triangles()) return;
    grow_hull();
    draw_hull(colour, draw_edges, edge_colour, edge_width);
}

void chull3D(const std::vector<Vec3>& points, const Rgba& colour, bool draw_edges,
             const std::array<double, 3>& edge_colour, double edge_width) {
    std::vector<double> flat;
    flat.reserve(3 * points.size());
    for (const Vec3& p : points) flat.insert(flat.end(), p.begin(), p.end());
    chull3D(flat, 3, colour, draw_edges, edge_colour, edge_width);
}

bool Hull_Error() {
    return hull().error;
}
const std::string& Hull_Message() {
    return hull().message;
}

Hull_Shape Current_Hull_Shape() {
    Hull_Module& m = hull();
    Hull_Shape s;
    if (m.faces) {
        Hull_Face* f = m.faces;
        do {
            s.triangles.push_back(
                {f->vertices[0]->number, f->vertices[1]->number, f->vertices[2]->number});
            f = f->next;
        } while (f != m.faces);
    }
    if (m.edges) {
        Hull_Edge* e = m.edges;
        do {
            if (edge_drawn(e)) s.drawn_edges.push_back({e->ends[0]->number, e->ends[1]->number});
            e = e->next;
        } while (e != m.edges);
    }
    if (m.vertices) {
        Hull_Vertex* v = m.vertices;
        do {
            s.vertices.push_back(v->number);
            v = v->next;
        } while (v != m.vertices);
    }
    return s;
}

}  // namespace kestrel::latticeview
