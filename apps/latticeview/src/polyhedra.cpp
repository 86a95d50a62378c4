// SPDX-License-Identifier: GPL-3.0-or-later
// Polyhedron objects: one per POLY line that found polyhedra, each holding a
// set per atom object of its label, with one hull list per centre and one
// placement list; see polyhedra.hpp.
#include "polyhedra.hpp"

#include <ostream>
#include <string>
#include <vector>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "hull.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "master_list.hpp"

namespace kestrel::latticeview {

namespace {

constexpr std::size_t Label_Width = 10;
// A bond starts at a centre when its first end lies this close to it
// (fractional units); two bond ends closer than this are one vertex.
constexpr double Same_Point = 1e-5;

std::string poly_label(std::string_view label) {
    return std::string(core::trim_right(label.substr(0, std::min(label.size(), Label_Width))));
}

bool same_name(std::string_view a, std::string_view b) {
    return core::fixed(a, Label_Width) == core::fixed(b, Label_Width);
}

double distance(const Vec3& a, const Vec3& b) {
    return Vector_Length({a[0] - b[0], a[1] - b[1], a[2] - b[2]});
}

int trunc_int(double x) {
    return static_cast<int>(std::trunc(x));
}

void release_set(Polyhedron_Set& set) {
    for (int name : set.centre_lists)
        if (name != 0) gui::Gl_Delete_List(name);
    set.centre_lists.clear();
}

void release_object(Polyhedron_Object& object) {
    if (object.display_list != 0) gui::Gl_Delete_List(object.display_list);
    object.display_list = 0;
    for (Polyhedron_Set& set : object.sets) release_set(set);
}

// The far ends of the bonds starting at centre, each point once: a bond
// found by a label rule and again by a symbol rule (or through two atom
// objects of one symbol) is one neighbour, not two.
std::vector<Vec3> centre_vertices(const Vec3& centre, const std::vector<const Bond_Pair_Set*>& candidates) {
    std::vector<Vec3> out;
    for (const Bond_Pair_Set* set : candidates)
        for (const auto& b : set->bonds) {
            if (!(distance(centre, {b[0], b[1], b[2]}) < Same_Point)) continue;
            const Vec3 end{b[3], b[4], b[5]};
            const bool known = std::any_of(out.begin(), out.end(), [&](const Vec3& v) {
                return distance(v, end) < Same_Point;
            });
            if (!known) out.push_back(end);
        }
    return out;
}

}  // namespace

Polyhedra_State& The_Polyhedra() {
    static Polyhedra_State state;
    return state;
}

namespace {

// The bond pair sets of the rules whose first name is name and second name
// is not, with a minimum distance below the scene's polyhedron limit, rule
// after rule, added to out (pointers into the rules: a rule may hold
// millions of bonds).
void centre_bond_pair_sets(std::string_view name, std::vector<const Bond_Pair_Set*>& out) {
    const Scene& s = The_Scene();
    for (const Bond_Object& b : s.bonds) {
        if (!same_name(b.name1, name) || same_name(b.name2, name)) continue;
        if (!(b.dmin < s.polyhedron_distance_limit)) continue;
        for (const Bond_Pair_Set& set : b.pair_sets) out.push_back(&set);
    }
}

// The sets of the atoms carrying label, with their centre lists compiled;
// found is true when some centre has at least one vertex.
std::vector<Polyhedron_Set> build_polyhedra(std::string_view label, bool& found, bool edge_flag,
                                            const std::array<double, 3>& edge_colour, double edge_width,
                                            const std::optional<Rgba>& colour) {
    found = false;
    std::vector<Polyhedron_Set> sets;
    const std::vector<Atom_Object> centres = Find_Atoms_By_Label(label);
    if (centres.empty()) return sets;
    // The label's rules, then those of each symbol the centres carry, each
    // symbol once (a second look-up would only repeat its bond ends).
    std::vector<const Bond_Pair_Set*> candidates;
    centre_bond_pair_sets(label, candidates);
    std::vector<std::string_view> symbols;
    for (const Atom_Object& atom : centres) {
        if (std::find(symbols.begin(), symbols.end(), std::string_view(atom.symbol)) != symbols.end()) continue;
        symbols.push_back(atom.symbol);
        centre_bond_pair_sets(atom.symbol, candidates);
    }
    for (const Atom_Object& atom : centres) {
        Polyhedron_Set& set = sets.emplace_back();
        set.face_colour = colour ? *colour : atom.colour;
        set.centres = atom.positions;
        // Each centre gets its own neighbours: centres of one atom are
        // normally equivalent, but a bond search cut by the distance window
        // (or a position on a special site) can give them different counts.
        for (const Vec3& centre : set.centres) {
            std::vector<Vec3> vertices = centre_vertices(centre, candidates);
            if (!vertices.empty()) found = true;
            const int list = gui::Gl_Gen_List();
            gui::Gl_New_List(list);
            chull3D(Frac_To_Cart_List(vertices), set.face_colour, edge_flag, edge_colour, edge_width);
            gui::Gl_End_List();
            set.centre_lists.push_back(list);
            set.vertices.push_back(std::move(vertices));
        }
    }
    return sets;
}

}  // namespace

void Add_Polyhedron_Object(std::string_view label, bool hidden, std::optional<Rgba> colour,
                           std::optional<bool> edge_flag,
                           std::optional<std::array<double, 3>> edge_colour,
                           std::optional<double> edge_width) {
    const std::string name = poly_label(label);
    const bool edges = edge_flag.value_or(true);
    const std::array<double, 3> ecolour = edge_colour.value_or(std::array<double, 3>{0, 0, 0});
    const double width = edge_width.value_or(1.0);
    bool found = false;
    std::vector<Polyhedron_Set> sets = build_polyhedra(name, found, edges, ecolour, width, colour);
    if (!found) {
        for (Polyhedron_Set& set : sets) release_set(set);
        return;
    }
    Polyhedra_State& p = The_Polyhedra();
    Polyhedron_Object& object = p.objects.emplace_back();
    object.label = name;
    object.hidden = hidden;
    object.colour = colour;
    object.edge_flag = edges;
    object.edge_colour = ecolour;
    object.edge_width = width;
    object.sets = std::move(sets);
    object.display_list = gui::Gl_Gen_List();
    Draw_Polyhedron_Object(object);
    Build_Polyhedron_Master_List();
}

void Draw_Polyhedron_Object(Polyhedron_Object& object) {
    Scene& s = The_Scene();
    if (!s.limits) Init_Display_Limits();
    if (object.display_list == 0) object.display_list = gui::Gl_Gen_List();
    const Display_Limits box = *s.limits;
    gui::Gl_New_List(object.display_list);
    for (int i = trunc_int(box.xmin) - 1; i <= trunc_int(box.xmax); ++i)
        for (int j = trunc_int(box.ymin) - 1; j <= trunc_int(box.ymax); ++j)
            for (int k = trunc_int(box.zmin) - 1; k <= trunc_int(box.zmax); ++k) {
                const Vec3 t = Lattice_Point_To_Cart(i, j, k);
                for (const Polyhedron_Set& set : object.sets)
                    for (std::size_t u = 0; u < set.centres.size(); ++u) {
                        const Vec3& c = set.centres[u];
                        if (!Inside_Display_Limits({c[0] + i, c[1] + j, c[2] + k})) continue;
                        gui::Gl_Push_Matrix();
                        gui::Gl_Translate(t[0], t[1], t[2]);
                        gui::Gl_Call_List(set.centre_lists[u]);
                        gui::Gl_Pop_Matrix();
                    }
            }
    gui::Gl_End_List();
}

void Build_Polyhedron_Master_List() {
    Polyhedra_State& p = The_Polyhedra();
    Compile_Master_List(p.master_list, p.objects);
}

void Rebuild_All_Polyhedra() {
    for (Polyhedron_Object& o : The_Polyhedra().objects) Draw_Polyhedron_Object(o);
}

void Draw_Polyhedra() {
    const Scene& s = The_Scene();
    if (s.symmetry_changed || s.box_changed || s.cell_changed) Rebuild_All_Polyhedra();
    const Polyhedra_State& p = The_Polyhedra();
    if (p.master_list != 0) gui::Gl_Call_List(p.master_list);
}

void Delete_Polyhedron_Object(int n) {
    Polyhedra_State& p = The_Polyhedra();
    if (n < 1 || static_cast<std::size_t>(n) > p.objects.size()) return;
    const auto it = std::next(p.objects.begin(), n - 1);
    release_object(*it);
    p.objects.erase(it);
    // The master list would still call the deleted object's list (a name
    // that no longer exists draws nothing, but names are never reused, so
    // it is compiled again to name only objects that exist).
    if (p.master_list != 0) Build_Polyhedron_Master_List();
}

void Delete_All_Polyhedra() {
    Polyhedra_State& p = The_Polyhedra();
    for (Polyhedron_Object& o : p.objects) release_object(o);
    p.objects.clear();
    if (p.master_list != 0) gui::Gl_Delete_List(p.master_list);
    p.master_list = 0;
}

// One line per object, not per set: a set per centre was written as a line
// of its own, and each save and reload multiplied the polyhedra of a label.
// The edges are written with it, so that a saved scene keeps them.
void Write_Poly_Lines(std::ostream& out) {
    static const core::Format plain("(3a,4f6.3,a)");
    static const core::Format edged("(3a,4f6.3,a,3f6.3,a,f6.3,a)");
    // format_write replaces its records: each object's line is written
    // before the next one is formatted.
    std::vector<std::string> records;
    for (const Polyhedron_Object& p : The_Polyhedra().objects) {
        std::string label = core::fixed(p.label, 10);
        if (core::trim_right(label).size() == 10) label += ' ';
        const Rgba c = p.colour ? *p.colour : (p.sets.empty() ? Rgba{0.5, 0.5, 0.5, 1.0} : p.sets.front().face_colour);
        const std::string_view tail = p.hidden ? " NODISPLAY" : "          ";
        if (p.edge_flag) {
            const core::Fmt_Value v[] = {std::string_view("POLY "), std::string_view(label), std::string_view(" COLOR"),
                                         c[0], c[1], c[2], c[3], std::string_view(" EDGECOL"), p.edge_colour[0],
                                         p.edge_colour[1], p.edge_colour[2], std::string_view(" RADIUS"), p.edge_width,
                                         tail};
            core::format_write(edged, v, records);
        } else {
            const core::Fmt_Value v[] = {std::string_view("POLY "), std::string_view(label), std::string_view(" COLOR"),
                                         c[0], c[1], c[2], c[3], tail};
            core::format_write(plain, v, records);
        }
        for (const std::string& r : records) out << r << '\n';
    }
}

}  // namespace kestrel::latticeview
