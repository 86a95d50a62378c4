// SPDX-License-Identifier: GPL-3.0-or-later
// The convex hull of a small point set (the neighbours of one polyhedron
// centre, Cartesian angstroms), built incrementally and drawn as triangles
// (and, when asked, the edges between faces that are not coplanar) into the
// object list the caller has open. It is written by hand rather than taken
// from a hull library because the order of its lists is part of what it
// does: it decides which point is treated next, the drawing order, the flat
// result of a coplanar set and the messages of the four failures.
//
// The hull keeps its vertices, edges and faces in three circular doubly
// linked lists that live in the module between calls; every call of chull3D
// empties them first. Records come from pools owned by the module and are
// released together at the start of the next call.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "scene.hpp"

namespace kestrel::latticeview {

struct Hull_Edge;
struct Hull_Face;

struct Hull_Vertex {
    float x = 0, y = 0, z = 0;
    int number = 0;  // 1-based position in the input
    bool on_hull = false, processed = false;
    Hull_Edge* cone_edge = nullptr;
    Hull_Vertex *prev = nullptr, *next = nullptr;
};

struct Hull_Edge {
    std::array<Hull_Face*, 2> adjacent{nullptr, nullptr};
    std::array<Hull_Vertex*, 2> ends{nullptr, nullptr};
    Hull_Face* new_face = nullptr;
    bool deleted = false;
    Hull_Edge *prev = nullptr, *next = nullptr;
};

struct Hull_Face {
    std::array<Hull_Edge*, 3> edges{nullptr, nullptr, nullptr};
    // Counter-clockwise seen from outside: (p1 - p0) x (p2 - p1) points out.
    std::array<Hull_Vertex*, 3> vertices{nullptr, nullptr, nullptr};
    bool visible = false;
    Hull_Face *prev = nullptr, *next = nullptr;
};

// The hull of points, stored point after point with `dimension` reals each
// (a dimension other than 3 is refused), drawn with OpenGL-style commands of
// the GUI layer into the list being compiled (or the frame begun): one
// triangle per face in face-list order with the face colour on both sides,
// then, when draw_edges, the edges between faces whose unit normals differ,
// unlit, in the edge colour and width.
void chull3D(std::span<const double> points, int dimension, const Rgba& colour, bool draw_edges,
             const std::array<double, 3>& edge_colour, double edge_width);
// The same for a list of Cartesian points.
void chull3D(const std::vector<Vec3>& points, const Rgba& colour, bool draw_edges,
             const std::array<double, 3>& edge_colour, double edge_width);

// The last failure: Hull_Error is false after a call that built a solid
// hull; Hull_Message holds the last failure's text, 120 characters
// blank-padded ("No error in chull3D" until the first failure; a success
// does not reset it).
bool Hull_Error();
const std::string& Hull_Message();

// What the module lists hold after the last call, for checks: the faces
// (vertex numbers, 1-based, in face-list order and vertex order), the edges
// that the drawing draws (end 0, end 1), and the vertex numbers left in the
// vertex list.
struct Hull_Shape {
    std::vector<std::array<int, 3>> triangles;
    std::vector<std::array<int, 2>> drawn_edges;
    std::vector<int> vertices;
};
Hull_Shape Current_Hull_Shape();

// Empties the three lists.
void Clear_Hull();

}  // namespace kestrel::latticeview
