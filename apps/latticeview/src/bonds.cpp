// SPDX-License-Identifier: GPL-3.0-or-later
// Bond objects: the rules "bond atoms A to atoms B between dmin and dmax"
// (BOND by labels, CONN by chemical symbols), each holding the bonds its
// pair search found when the rule was added and one object list that draws
// them, at every lattice translation keeping both ends in the display box,
// as two half cylinders coloured like the atom at each end (or in the rule's
// colour). A master list calls the lists of the visible rules.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "master_list.hpp"
#include "drawing_limits.hpp"
#include "pair_search_detail.hpp"
#include "scene.hpp"

namespace kestrel::latticeview {

namespace {

constexpr std::size_t Label_Width = 10, Symbol_Width = 2, Name_Entry_Width = 22;

// A label as rules keep it: cut to its 10 characters, trailing blanks off.
std::string rule_label(std::string_view label) {
    return std::string(core::trim_right(label.substr(0, std::min(label.size(), Label_Width))));
}

// A symbol as rules keep it: its first two characters, blank-padded.
std::string rule_symbol(std::string_view symbol) {
    return core::fixed(symbol.substr(0, std::min(symbol.size(), Symbol_Width)), Symbol_Width);
}

gui::Gl_Rgba gl_colour(const Rgba& c) { return {c[0], c[1], c[2], c[3]}; }

// The n-th rule (1-based), or the end.
std::list<Bond_Object>::iterator nth_rule(int n) {
    auto& bonds = The_Scene().bonds;
    if (n < 1 || static_cast<std::size_t>(n) > bonds.size()) return bonds.end();
    return std::next(bonds.begin(), n - 1);
}

void compile_master_list() {
    Scene& s = The_Scene();
    Compile_Master_List(s.bond_master_list, s.bonds);
}

void release_rule(Bond_Object& bond) {
    Drawn_Half_Cylinders().forget(bond.display_list);
    if (bond.display_list != 0) gui::Gl_Delete_List(bond.display_list);
    bond.display_list = 0;
}

void add_rule(std::string name1, std::string name2, const std::vector<Atom_Object>& first,
              const std::vector<Atom_Object>& second, bool by_symbol, double dmin, double dmax, double radius,
              bool hidden, const std::optional<Rgba>& colour) {
    // A rule naming no atom on either side is dropped without a word.
    if (first.empty() || second.empty()) return;
    // The rule keeps the pair sets that found bonds, and its first set for
    // the rule's colours: a set for every pair of atoms would grow with the
    // square of the atoms. A rule with more bonds than a rule may hold is
    // not added, and the window is told why.
    detail::Bond_Search found =
        detail::Search_Bond_Pairs(first, second, dmin, dmax, by_symbol, colour, false, Max_Rule_Bonds);
    if (found.too_many) {
        Add_Drawing_Message(" Too many bonds for the rule " + std::string(core::trim_right(name1)) + "--" +
                            std::string(core::trim_right(name2)) + " (more than " +
                            std::to_string(Max_Rule_Bonds) + "): not added");
        return;
    }
    bool cut = false;
    detail::Translation_Reach(dmax, &cut);
    if (cut)
        Add_Drawing_Message(" Bonds of the rule " + std::string(core::trim_right(name1)) + "--" +
                            std::string(core::trim_right(name2)) + " longer than " +
                            std::to_string(detail::Max_Translation_Reach) +
                            " cell spacings are not searched");
    std::vector<Bond_Pair_Set> sets = std::move(found.sets);
    Scene& s = The_Scene();
    if (s.primitives.cylinder_list == 0) Build_Cylinder_List();
    Bond_Object& bond = s.bonds.emplace_back();
    bond.name1 = std::move(name1);
    bond.name2 = std::move(name2);
    bond.dmin = dmin;
    bond.dmax = dmax;
    bond.by_symbol = by_symbol;
    bond.colour_given = colour.has_value();
    bond.radius = radius;
    bond.pair_sets = std::move(sets);
    bond.hidden = hidden;
    bond.display_list = gui::Gl_Gen_List();
    Draw_Bond_Object(bond);
    compile_master_list();
}

// One half cylinder from c (Cartesian) along the azimuth and elevation of
// the bond, of length half the bond, in the given colour.
void half_cylinder(const Vec3& c, const Vec3& angles, double radius, const Rgba& colour, int cylinder) {
    gui::Gl_Push_Matrix();
    gui::Gl_Translate(c[0], c[1], c[2]);
    gui::Gl_Rotate_About(angles[1], 0, 0, 1);
    gui::Gl_Rotate_About(-angles[2], 0, 1, 0);
    gui::Gl_Material(gui::Gl_Face::Front_And_Back, gui::Gl_Term::Ambient_And_Diffuse, gl_colour(colour));
    gui::Gl_Scale(angles[0] / 2, radius, radius);
    gui::Gl_Call_List(cylinder);
    gui::Gl_Pop_Matrix();
}

int trunc_int(double x) { return static_cast<int>(std::trunc(x)); }

}  // namespace

void Draw_Bonds() {
    Scene& s = The_Scene();
    if (s.box_changed || s.cell_changed)
        for (Bond_Object& b : s.bonds) Draw_Bond_Object(b);
    if (s.bond_master_list != 0) gui::Gl_Call_List(s.bond_master_list);
}

void Add_Bond_By_Labels(std::string_view label1, std::string_view label2, double dmin, double dmax, double radius,
                        bool hidden, std::optional<Rgba> colour) {
    std::string name1 = rule_label(label1), name2 = rule_label(label2);
    const std::vector<Atom_Object> first = Find_Atoms_By_Label(name1);
    const std::vector<Atom_Object> second = Find_Atoms_By_Label(name2);
    add_rule(std::move(name1), std::move(name2), first, second, false, dmin, dmax, radius, hidden, colour);
}

void Add_Bond_By_Symbols(std::string_view symbol1, std::string_view symbol2, double dmin, double dmax,
                         double radius, bool hidden, std::optional<Rgba> colour) {
    std::string name1 = rule_symbol(symbol1), name2 = rule_symbol(symbol2);
    const std::vector<Atom_Object> first = Find_Atoms_By_Symbol(name1);
    const std::vector<Atom_Object> second = Find_Atoms_By_Symbol(name2);
    add_rule(std::move(name1), std::move(name2), first, second, true, dmin, dmax, radius, hidden, colour);
}

void Delete_Bond_Object(int n) {
    Scene& s = The_Scene();
    const auto it = nth_rule(n);
    if (it == s.bonds.end()) return;
    release_rule(*it);
    s.bonds.erase(it);
    // The master list would still call the deleted rule's list; compiled
    // again so that it names only rules that exist.
    if (s.bond_master_list != 0) compile_master_list();
}

void Build_Bond_Master_List() {
    if (!The_Scene().bonds.empty()) compile_master_list();
}

void Rebuild_All_Bond_Objects() {
    if (!The_Scene().box_changed) return;
    for (Bond_Object& b : The_Scene().bonds) Draw_Bond_Object(b);
}

void Draw_Bond_Object(Bond_Object& bond) {
    Scene& s = The_Scene();
    if (!s.limits) Init_Display_Limits();
    if (bond.display_list == 0) bond.display_list = gui::Gl_Gen_List();
    const Display_Limits box = *s.limits;
    const int cylinder = s.primitives.cylinder_list;
    gui::Gl_New_List(bond.display_list);
    // The scene's half cylinders are bounded: this rule draws what the
    // others leave of the bound, and stops there with a message.
    const std::size_t room = Drawn_Half_Cylinders().room(bond.display_list, Max_Drawn_Half_Cylinders);
    std::size_t drawn = 0;
    bool cut = false;
    // One translation fewer at the upper end than the atoms use: a bond's
    // first end lies in the cell, so a translation by trunc(max) + 1 puts it
    // beyond the box.
    for (const Bond_Pair_Set& set : bond.pair_sets)
        for (int i = trunc_int(box.xmin) - 1; i <= trunc_int(box.xmax) && !cut; ++i)
            for (int j = trunc_int(box.ymin) - 1; j <= trunc_int(box.ymax) && !cut; ++j)
                for (int k = trunc_int(box.zmin) - 1; k <= trunc_int(box.zmax) && !cut; ++k)
                    for (const auto& b : set.bonds) {
                        const Vec3 e1{b[0] + i, b[1] + j, b[2] + k};
                        const Vec3 e2{b[3] + i, b[4] + j, b[5] + k};
                        if (e1 == e2 || !Inside_Display_Limits(e1) || !Inside_Display_Limits(e2)) continue;
                        if (room - drawn < 2) {
                            cut = true;
                            break;
                        }
                        drawn += 2;
                        const Vec3 c1 = Frac_To_Cart_View(e1), c2 = Frac_To_Cart_View(e2);
                        const Vec3 m{(c1[0] + c2[0]) / 2, (c1[1] + c2[1]) / 2, (c1[2] + c2[2]) / 2};
                        const Vec3 angles = Direction_Angles({c2[0] - c1[0], c2[1] - c1[1], c2[2] - c1[2]});
                        half_cylinder(c1, angles, bond.radius, set.first_colour, cylinder);
                        half_cylinder(m, angles, bond.radius, set.second_colour, cylinder);
                    }
    gui::Gl_End_List();
    Drawn_Half_Cylinders().set(bond.display_list, drawn);
    if (cut)
        Add_Drawing_Message(" Too many bonds to draw in the box: the drawing stops at " +
                            std::to_string(Max_Drawn_Half_Cylinders) + " half cylinders");
}

void Set_All_Bonds_Hidden(bool flag) {
    Scene& s = The_Scene();
    if (s.bonds.empty()) return;
    for (Bond_Object& b : s.bonds) b.hidden = flag;
    compile_master_list();
}

void Delete_All_Bonds() {
    Scene& s = The_Scene();
    for (Bond_Object& b : s.bonds) release_rule(b);
    s.bonds.clear();
    if (s.bond_master_list != 0) gui::Gl_Delete_List(s.bond_master_list);
    s.bond_master_list = 0;
}

void Write_Bond_Lines(std::ostream& out) {
    static const core::Format with_colour("(3a,2f7.3,a,f7.3,a,4f6.3,a)");
    static const core::Format plain("(3a,2f6.3,a,f6.3,a)");
    std::vector<std::string> records;
    for (const Bond_Object& b : The_Scene().bonds) {
        const std::string keyword = b.by_symbol ? "CONN " : "BOND ";
        // A first name of the full width gets one blank after it, so that the
        // two names do not run together and the line reads back.
        std::string name1 = core::fixed(b.name1, Label_Width);
        const std::string name2 = core::fixed(b.name2, Label_Width);
        if (core::trim_right(name1).size() == static_cast<std::size_t>(Label_Width)) name1 += ' ';
        const std::string_view tail = b.hidden ? " NODISPLAY" : "          ";
        if (b.colour_given) {
            // The rule's colour is what its search gave both ends.
            const Rgba c = b.pair_sets.empty() ? Rgba{1, 1, 1, 1} : b.pair_sets.front().first_colour;
            const core::Fmt_Value v[] = {std::string_view(keyword), std::string_view(name1), std::string_view(name2),
                                         b.dmin, b.dmax, std::string_view(" RADIUS"), b.radius,
                                         std::string_view(" COLOR"), c[0], c[1], c[2], c[3], tail};
            core::format_write(with_colour, v, records);
        } else {
            const core::Fmt_Value v[] = {std::string_view(keyword), std::string_view(name1), std::string_view(name2),
                                         b.dmin, b.dmax, std::string_view(" RADIUS"), b.radius, tail};
            // A distance or radius that fills its six columns (10 A or more,
            // or negative) would run into its neighbour and not read back:
            // such a line takes seven columns, as the coloured form does.
            const auto fills = [](double x) { return core::fmt_fixed(x, 6, 3).front() != ' '; };
            static const core::Format wide("(3a,2f7.3,a,f7.3,a)");
            core::format_write(fills(b.dmin) || fills(b.dmax) || fills(b.radius) ? wide : plain, v, records);
        }
        for (const std::string& r : records) out << r << '\n';
    }
}

std::vector<std::string> Bond_Name_List() {
    std::vector<std::string> names;
    for (const Bond_Object& b : The_Scene().bonds)
        names.push_back(core::fixed(std::string(core::trim_right(b.name1)) + "--" +
                                        std::string(core::trim_right(b.name2)),
                                    Name_Entry_Width));
    names.push_back(core::fixed("-New bond-", Name_Entry_Width));
    return names;
}

Bond_Object Get_Bond_Object(int n) {
    const auto it = nth_rule(n);
    if (it != The_Scene().bonds.end()) return *it;
    // The placeholder the bonds dialog shows for a new rule.
    Bond_Object none;
    none.name1 = none.name2 = "???";
    none.dmin = 0;
    none.dmax = 2.0;
    none.radius = 1.0;
    none.by_symbol = true;
    none.colour_given = true;
    none.hidden = false;
    none.pair_sets.push_back({{1, 1, 1, 1}, {1, 1, 1, 1}, {{0, 0, 0, 0, 0, 0}}});
    return none;
}

}  // namespace kestrel::latticeview
