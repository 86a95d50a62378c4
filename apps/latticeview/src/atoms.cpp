// SPDX-License-Identifier: GPL-3.0-or-later
// The atom objects of the scene: an ordered list in which each atom owns its
// positions and one object list drawing a sphere at every copy of them
// inside the display box, and a master list calling the lists of the atoms
// that are shown. Look-ups and the dialog's name list are plain vectors, so
// a structure of any size is served whole.
#include <cmath>
#include <iterator>
#include <ostream>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "master_list.hpp"
#include "drawing_limits.hpp"
#include "scene.hpp"

namespace kestrel::latticeview {

namespace {

std::list<Atom_Object>& atoms() {
    return The_Scene().atoms;
}

// The n-th atom (1-based), or null.
Atom_Object* nth_atom(int n) {
    auto& list = atoms();
    if (n < 1 || static_cast<std::size_t>(n) > list.size()) return nullptr;
    return &*std::next(list.begin(), n - 1);
}

// Blank-padded comparison of fixed-length texts: trailing blanks never count.
bool same_text(std::string_view a, std::string_view b) {
    return core::trim_right(a) == core::trim_right(b);
}

gui::Gl_Rgba gl_colour(const Rgba& c) {
    return {c[0], c[1], c[2], c[3]};
}

void draw_sphere_at(const Vec3& fractional, double radius, int sphere_list) {
    const Vec3 c = Frac_To_Cart_View(fractional);
    gui::Gl_Push_Matrix();
    gui::Gl_Translate(c[0], c[1], c[2]);
    gui::Gl_Scale(radius, radius, radius);
    gui::Gl_Call_List(sphere_list);
    gui::Gl_Pop_Matrix();
}

std::vector<Atom_Object> find_atoms(bool (*match)(const Atom_Object&, std::string_view),
                                    std::string_view key) {
    std::vector<Atom_Object> found;
    for (const Atom_Object& atom : atoms())
        if (match(atom, key)) found.push_back(atom);
    return found;
}

}  // namespace

void Draw_Atoms() {
    Scene& scene = The_Scene();
    if (scene.symmetry_changed || scene.box_changed || scene.cell_changed)
        for (Atom_Object& atom : scene.atoms) Draw_Atom_Object(atom);
    if (scene.atom_master_list != 0) gui::Gl_Call_List(scene.atom_master_list);
}

void Add_Atom_Object(std::string_view label, std::string_view symbol, const Vec3& xyz,
                     double reserved, double radius, bool hidden, std::optional<Rgba> colour, bool list_now) {
    Scene& scene = The_Scene();
    if (scene.atoms.empty() && scene.primitives.sphere_list == 0) Build_Sphere_List();
    if (!scene.group) Reset_Space_Group_P1();
    Atom_Object& atom = scene.atoms.emplace_back();
    atom.table_colour = !colour.has_value();
    const Rgba c = colour ? *colour : Element_Default_Colour(symbol);
    Fill_Atom_Object(label, symbol, xyz, reserved, radius, c, *scene.group, atom);
    atom.hidden = hidden;
    atom.display_list = gui::Gl_Gen_List();
    Draw_Atom_Object(atom);
    if (list_now) Build_Atom_Master_List();
}

// The master list still names a deleted atom's list until it is rebuilt;
// a call of a list that no longer exists draws nothing.
void Delete_Atom_Object(int n) {
    auto& list = atoms();
    if (n < 1 || static_cast<std::size_t>(n) > list.size()) return;
    const auto it = std::next(list.begin(), n - 1);
    Drawn_Spheres().forget(it->display_list);
    gui::Gl_Delete_List(it->display_list);
    list.erase(it);
}

void Build_Atom_Master_List() {
    Scene& scene = The_Scene();
    if (scene.atoms.empty()) return;
    Compile_Master_List(scene.atom_master_list, scene.atoms);
}

void Rebuild_All_Atom_Objects() {
    for (Atom_Object& atom : atoms()) Draw_Atom_Object(atom);
}

// A sphere at every position plus a lattice translation that falls inside
// the box (bounds included); the translations span one cell beyond the
// box's whole cells on each side. In molecule mode the one position as
// given.
void Draw_Atom_Object(Atom_Object& atom) {
    Scene& scene = The_Scene();
    if (!scene.limits) Init_Display_Limits();
    if (scene.symmetry_changed && scene.group) Regenerate_Atom_Positions(atom, *scene.group);
    // Built here at the latest, never while the atom's list is compiling.
    if (scene.primitives.sphere_list == 0) Build_Sphere_List();
    gui::Gl_New_List(atom.display_list);
    gui::Gl_Material(gui::Gl_Face::Front_And_Back, gui::Gl_Term::Ambient_And_Diffuse,
                     gl_colour(atom.colour));
    const int sphere = scene.primitives.sphere_list;
    // The scene's spheres are bounded: this atom draws what the others
    // leave of the bound, and stops there with a message for the window.
    const std::size_t room = Drawn_Spheres().room(atom.display_list, Max_Drawn_Spheres);
    std::size_t drawn = 0;
    bool cut = false;
    if (scene.molecule_mode) {
        if (!atom.positions.empty()) {
            if (room > 0) {
                draw_sphere_at(atom.positions.front(), atom.radius, sphere);
                drawn = 1;
            } else {
                cut = true;
            }
        }
    } else {
        const Display_Limits b = *scene.limits;
        const auto lo = [](double v) { return static_cast<int>(std::trunc(v)); };
        for (int i = lo(b.xmin) - 1; i <= lo(b.xmax) + 1 && !cut; ++i)
            for (int j = lo(b.ymin) - 1; j <= lo(b.ymax) + 1 && !cut; ++j)
                for (int k = lo(b.zmin) - 1; k <= lo(b.zmax) + 1 && !cut; ++k)
                    for (const Vec3& p : atom.positions) {
                        const Vec3 q{p[0] + i, p[1] + j, p[2] + k};
                        if (!Inside_Display_Limits(q)) continue;
                        if (drawn == room) {
                            cut = true;
                            break;
                        }
                        draw_sphere_at(q, atom.radius, sphere);
                        ++drawn;
                    }
    }
    gui::Gl_End_List();
    Drawn_Spheres().set(atom.display_list, drawn);
    if (cut)
        Add_Drawing_Message(" Too many atoms to draw in the box: the drawing stops at " +
                            std::to_string(Max_Drawn_Spheres) + " spheres");
}

std::vector<Atom_Object> Find_Atoms_By_Label(std::string_view label) {
    const std::string key = core::fixed(label, 10);
    return find_atoms(
        [](const Atom_Object& a, std::string_view k) { return same_text(a.label, k); }, key);
}

std::vector<Atom_Object> Find_Atoms_By_Symbol(std::string_view symbol) {
    const std::string key = core::fixed(symbol, 2);
    return find_atoms(
        [](const Atom_Object& a, std::string_view k) { return same_text(a.symbol, k); }, key);
}

void Set_All_Atoms_Hidden(bool flag) {
    if (atoms().empty()) return;
    for (Atom_Object& atom : atoms()) atom.hidden = flag;
    Build_Atom_Master_List();
}

// Hydrogen and deuterium only: "He", "Hf", "Ho", "Hg" and a lower-case "h"
// are other atoms.
void Set_Hydrogens_Hidden(bool flag) {
    if (atoms().empty()) return;
    for (Atom_Object& atom : atoms())
        if (atom.symbol == "H " || atom.symbol == "D ") atom.hidden = flag;
    Build_Atom_Master_List();
}

void Delete_All_Atoms() {
    Scene& scene = The_Scene();
    while (!scene.atoms.empty()) Delete_Atom_Object(1);
    if (scene.atom_master_list != 0) gui::Gl_Delete_List(scene.atom_master_list);
    scene.atom_master_list = 0;
}

// ATOM lines: a table colour is left out (the reader takes it again from
// the symbol), a colour of the user's is written with the line.
void Write_Atom_Lines(std::ostream& out) {
    static const core::Format table_format("(3a,3f9.5,a,f6.3,a)");
    static const core::Format colour_format("(3a,3f9.5,a,4f6.3,a,f6.3,a)");
    std::vector<std::string> records;
    for (const Atom_Object& atom : atoms()) {
        // A label of the full 10 characters gets one blank after it, so that
        // it does not run into the symbol and the line reads back.
        std::string label = core::fixed(atom.label, 10);
        if (core::trim_right(label).size() == 10) label += ' ';
        const std::string symbol = core::fixed(atom.symbol, 2);
        const std::string_view tail = atom.hidden ? " NODISPLAY" : "          ";
        if (atom.table_colour) {
            const core::Fmt_Value values[] = {std::string_view("ATOM "),
                                              std::string_view(label),
                                              std::string_view(symbol),
                                              atom.xyz[0],
                                              atom.xyz[1],
                                              atom.xyz[2],
                                              std::string_view(" RADIUS"),
                                              atom.radius,
                                              tail};
            core::format_write(table_format, values, records);
        } else {
            const core::Fmt_Value values[] = {std::string_view("ATOM "),
                                              std::string_view(label),
                                              std::string_view(symbol),
                                              atom.xyz[0],
                                              atom.xyz[1],
                                              atom.xyz[2],
                                              std::string_view(" COLOR"),
                                              atom.colour[0],
                                              atom.colour[1],
                                              atom.colour[2],
                                              atom.colour[3],
                                              std::string_view(" RADIUS"),
                                              atom.radius,
                                              tail};
            core::format_write(colour_format, values, records);
        }
        for (const std::string& r : records) out << r << '\n';
    }
}

std::vector<std::string> Atom_Name_List() {
    std::vector<std::string> names;
    names.reserve(atoms().size() + 1);
    for (const Atom_Object& atom : atoms()) {
        std::string entry(core::trim_right(atom.symbol));
        entry += ' ';
        entry += core::trim_right(atom.label);
        names.push_back(core::fixed(entry, 13));
    }
    names.push_back(core::fixed("-New atom-", 13));
    return names;
}

Atom_Object Get_Atom_Object(int n) {
    if (const Atom_Object* atom = nth_atom(n)) return *atom;
    Atom_Object placeholder;
    placeholder.label = "???";
    placeholder.symbol = "??";
    placeholder.xyz = {0, 0, 0};
    placeholder.reserved = 0.0;
    placeholder.radius = 1.0;
    placeholder.hidden = false;
    placeholder.colour = {0, 0, 0, 0};
    placeholder.multiplicity = 0;
    placeholder.table_colour = true;
    return placeholder;
}

// Label, symbol, reserved value and the hidden flag do not change what the
// atom's list draws, so they leave it as compiled; a new symbol keeps the
// colour unless the table colour is asked for.
void Change_Atom_Object(int n, const Atom_Change& change) {
    Atom_Object* atom = nth_atom(n);
    if (!atom) return;
    if (change.label) atom->label = std::string(core::trim_right(core::fixed(*change.label, 10)));
    if (change.symbol) atom->symbol = core::fixed(*change.symbol, 2);
    if (change.reserved) atom->reserved = *change.reserved;
    if (change.hidden) {
        atom->hidden = *change.hidden;
        Build_Atom_Master_List();
    }
    if (!change.xyz && !change.radius && !change.colour && !change.use_table_colour) return;
    Scene& scene = The_Scene();
    if (change.radius) atom->radius = *change.radius;
    if (change.xyz) {
        atom->xyz = *change.xyz;
        if (!scene.molecule_mode)
            for (double& v : atom->xyz) {
                v -= std::floor(v);
                if (v >= 1.0) v = 0.0;  // -1e-17 rounds to 1.0
            }
        if (!scene.group) Reset_Space_Group_P1();
        Regenerate_Atom_Positions(*atom, *scene.group);
    }
    if (change.colour) {
        atom->colour = *change.colour;
        atom->table_colour = false;
    }
    if (change.use_table_colour) {
        atom->colour = Element_Default_Colour(atom->symbol);
        atom->table_colour = true;
    }
    Draw_Atom_Object(*atom);
}

}  // namespace kestrel::latticeview
