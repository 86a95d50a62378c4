// SPDX-License-Identifier: GPL-3.0-or-later
// Coordination polyhedra around the atoms named on the scene file's POLY
// lines. Every position in the cell of an atom object carrying the label is
// a centre; its vertices are the far ends of the bonds that start at it,
// taken from the bond rules whose first name is the label or the atom's
// chemical symbol (rules whose minimum distance lies below the scene's
// polyhedron distance limit). Each centre's convex hull is compiled once
// into an object list at the absolute positions of its neighbours; the
// object's own list places these hulls at every lattice translation that
// keeps the centre inside the display box, and a master list calls the
// lists of the visible objects.
#pragma once

#include <iosfwd>

#include <array>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene.hpp"

namespace kestrel::latticeview {

// The polyhedra of one atom object carrying the label.
struct Polyhedron_Set {
    Rgba face_colour{0.5, 0.5, 0.5, 1.0};
    std::vector<Vec3> centres;                // the atom's positions in the cell (fractional)
    std::vector<std::vector<Vec3>> vertices;  // per centre, its own bond ends (fractional)
    std::vector<int> centre_lists;            // per centre, the list of its hull
};

// One POLY line that produced polyhedra. What the line gave is kept as
// given, so that the scene writer can write the line back: the colour only
// when the line had one, the edge flag, edge colour and width.
struct Polyhedron_Object {
    std::string label;  // at most 10 characters, no trailing blanks
    std::vector<Polyhedron_Set> sets;
    bool hidden = false;
    std::optional<Rgba> colour;  // the line's COLOR; none: each atom's colour
    bool edge_flag = true;
    std::array<double, 3> edge_colour{0, 0, 0};
    double edge_width = 1.0;
    int display_list = 0;
};

struct Polyhedra_State {
    std::list<Polyhedron_Object> objects;
    int master_list = 0;  // 0 until the first object is added
};
Polyhedra_State& The_Polyhedra();

// A POLY line: absent values give edges drawn in black, 1 pixel wide, and
// the faces in each centre atom's colour. Nothing is added when no atom
// carries the label or its last centre has no bond.
void Add_Polyhedron_Object(std::string_view label, bool hidden,
                           std::optional<Rgba> colour = std::nullopt,
                           std::optional<bool> edge_flag = std::nullopt,
                           std::optional<std::array<double, 3>> edge_colour = std::nullopt,
                           std::optional<double> edge_width = std::nullopt);
void Draw_Polyhedron_Object(Polyhedron_Object& object);
// The master list again: its name made when it does not exist yet, then a
// call of the list of every object not hidden, in list order.
void Build_Polyhedron_Master_List();
// Every object's placement list again (Draw_Polyhedron_Object in list
// order); the centre hulls stay as they are.
void Rebuild_All_Polyhedra();
// Once per frame: the placement lists again after a change of symmetry,
// box or cell, then the master list.
void Draw_Polyhedra();
void Delete_Polyhedron_Object(int n);  // 1-based; a number that does not exist does nothing
void Delete_All_Polyhedra();
// One POLY line per polyhedron object: "POLY ", the label (10 characters),
// " COLOR" and the face colour (the line's colour, else the first set's) in
// 4F6.3, the edges (" EDGECOL" 3F6.3 " RADIUS" F6.3) when drawn, then
// " NODISPLAY" or ten blanks.
void Write_Poly_Lines(std::ostream& out);

}  // namespace kestrel::latticeview
