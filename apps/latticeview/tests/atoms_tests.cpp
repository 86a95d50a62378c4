// SPDX-License-Identifier: GPL-3.0-or-later
// The atom objects: their lists of spheres inside the box, the master list,
// look-ups, hiding, changes, the ATOM lines and the dialog's name list.
#include <cmath>
#include <sstream>

#include "scene_test_support.hpp"

using namespace latticeview_test;

namespace {

using Atoms = Scene_Test;
using gui::gl_cmd::Call_List;
using gui::gl_cmd::Translate;

int sphere_calls(const lv::Atom_Object& atom) {
    int n = 0;
    for (const Call_List& c : commands_of<Call_List>(atom.display_list))
        n += c.name == lv::The_Scene().primitives.sphere_list;
    return n;
}

const lv::Atom_Object& nth(int n) {
    return *std::next(lv::The_Scene().atoms.begin(), n - 1);
}

TEST_F(Atoms, FirstAtomSetsPOneAndCreatesTheSphereAndMasterLists) {
    lv::Scene& scene = lv::The_Scene();
    lv::Add_Atom_Object("Fe1", "Fe", {0.5, 0.5, 0.5}, 0.5, 1.2, false);
    ASSERT_TRUE(scene.group);
    EXPECT_EQ(scene.group->Operators.size(), 1u);
    EXPECT_NE(scene.primitives.sphere_list, 0);
    ASSERT_NE(scene.atom_master_list, 0);
    const lv::Atom_Object& atom = scene.atoms.front();
    EXPECT_TRUE(atom.table_colour);
    EXPECT_EQ(atom.colour, (lv::Rgba{0.62, 0.31, 0.01, 1.0}));
    const auto master = commands_of<Call_List>(scene.atom_master_list);
    ASSERT_EQ(master.size(), 1u);
    EXPECT_EQ(master[0].name, atom.display_list);
    // The material, then the one sphere in the default box, placed and scaled.
    const auto& cmds = gui::Gl_List_Commands(atom.display_list);
    ASSERT_FALSE(cmds.empty());
    const auto& material = std::get<gui::gl_cmd::Material>(cmds[0]);
    EXPECT_EQ(material.face, gui::Gl_Face::Front_And_Back);
    EXPECT_EQ(material.term, gui::Gl_Term::Ambient_And_Diffuse);
    EXPECT_EQ(sphere_calls(atom), 1);
    const auto scale = commands_of<gui::gl_cmd::Scale>(atom.display_list);
    ASSERT_EQ(scale.size(), 1u);
    EXPECT_EQ(scale[0].x, 1.2);
}

// NaCl's Na in Fm-3m, a = 5.64, default box -0.15..1.15: the fcc lattice
// points in the box are its 8 corners and 6 face centres; each sphere is
// translated to M x (fractional point).
TEST_F(Atoms, SphereAtEveryCopyInsideTheBox) {
    ASSERT_TRUE(lv::Set_View_Cell({5.64, 5.64, 5.64}, {90, 90, 90}));
    lv::Set_Scene_Space_Group("F m -3 m");
    lv::Add_Atom_Object("Na", "Na", {0, 0, 0}, 0.5, 1.0, false);
    const lv::Atom_Object& na = lv::The_Scene().atoms.front();
    EXPECT_EQ(na.multiplicity, 4);
    EXPECT_EQ(sphere_calls(na), 14);
    int corners = 0;
    for (const Translate& t : commands_of<Translate>(na.display_list)) {
        for (double v : {t.x, t.y, t.z}) {
            const double f = v / 5.64;
            EXPECT_TRUE(std::abs(f - 1e-4) < 1e-9 || std::abs(f - 0.5) < 1e-9 ||
                        std::abs(f - 1.0001) < 1e-9)
                << f;
        }
        corners += std::abs(t.x / 5.64 - 0.5) > 0.1 && std::abs(t.y / 5.64 - 0.5) > 0.1 &&
                   std::abs(t.z / 5.64 - 0.5) > 0.1;
    }
    EXPECT_EQ(corners, 8);
    // Box 0..1: the origin atom is drawn at 0.0001 only (1.0001 lies out), so
    // the corner once and each face centre once.
    ASSERT_TRUE(lv::Set_Display_Limits(0, 1, 0, 1, 0, 1));
    lv::Draw_Atom_Object(lv::The_Scene().atoms.front());
    EXPECT_EQ(sphere_calls(na), 4);
    // Molecule mode: one sphere, at the first position, even outside the box.
    lv::The_Scene().molecule_mode = true;
    lv::Add_Atom_Object("C9", "C", {3, -2, 7}, 0.5, 1.0, false);
    const lv::Atom_Object& c = lv::The_Scene().atoms.back();
    EXPECT_EQ(sphere_calls(c), 1);
    const auto t = commands_of<Translate>(c.display_list);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NEAR(t[0].x, 3 * 5.64, 1e-12);
    EXPECT_NEAR(t[0].y, -2 * 5.64, 1e-12);
}

TEST_F(Atoms, DrawAtomsRegeneratesAfterAGroupChangeAndCallsTheMasterList) {
    lv::Add_Atom_Object("O1", "O", {0.1, 0.2, 0.3}, 0.5, 1.0, false);
    lv::The_Scene().symmetry_changed = false;
    lv::Set_Scene_Space_Group("P -1");
    // In a frame: the atoms' lists are recompiled first (a change flag is
    // set), then the master list is called.
    lv::Draw_Atoms();
    EXPECT_EQ(lv::The_Scene().atoms.front().multiplicity, 2);
    lv::The_Scene().symmetry_changed = false;
    const int outer = capture([] { lv::Draw_Atoms(); });
    const auto calls = commands_of<Call_List>(outer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, lv::The_Scene().atom_master_list);
    // 0.1 0.2 0.3 and 0.9 0.8 0.7 in -0.15..1.15: x also at 1.1 and -0.1,
    // y and z only as they are (1.2, -0.2, 1.3, -0.3 lie out): 4 spheres.
    EXPECT_EQ(sphere_calls(lv::The_Scene().atoms.front()), 4);
}

TEST_F(Atoms, HydrogensHiddenMeansHAndDOnly) {
    const char* symbols[] = {"H ", "D ", "He", "Hf", "Ho", "Hg", "h ", "d "};
    for (const char* s : symbols)
        lv::Add_Atom_Object(std::string("A") + s, s, {0.1, 0.1, 0.1}, 0.5, 1.0, false);
    lv::Set_Hydrogens_Hidden(true);
    int k = 0;
    for (const lv::Atom_Object& atom : lv::The_Scene().atoms)
        EXPECT_EQ(atom.hidden, k++ < 2) << atom.symbol;
    const auto master = commands_of<Call_List>(lv::The_Scene().atom_master_list);
    ASSERT_EQ(master.size(), 6u);
    EXPECT_EQ(master[0].name, nth(3).display_list);
    lv::Set_Hydrogens_Hidden(false);
    EXPECT_EQ(commands_of<Call_List>(lv::The_Scene().atom_master_list).size(), 8u);
    lv::Set_All_Atoms_Hidden(true);
    EXPECT_TRUE(commands_of<Call_List>(lv::The_Scene().atom_master_list).empty());
}

TEST_F(Atoms, ChangesOfLabelSymbolOrHiddenDoNotRecompileTheSpheres) {
    lv::Add_Atom_Object("Fe1", "Fe", {0.1, 0.2, 0.3}, 0.5, 1.0, false);
    const int list = nth(1).display_list;
    const long compiled = gui::Gl_List_Generation(list);
    lv::Atom_Change change;
    change.label = "Fe2";
    lv::Change_Atom_Object(1, change);
    change = {};
    change.symbol = "Co";
    lv::Change_Atom_Object(1, change);
    change = {};
    change.hidden = true;
    lv::Change_Atom_Object(1, change);
    EXPECT_EQ(gui::Gl_List_Generation(list), compiled);
    EXPECT_EQ(nth(1).label, "Fe2");
    EXPECT_EQ(nth(1).symbol, "Co");
    EXPECT_EQ(nth(1).colour, (lv::Rgba{0.62, 0.31, 0.01, 1.0}));  // a new symbol keeps the colour
    EXPECT_TRUE(commands_of<Call_List>(lv::The_Scene().atom_master_list).empty());

    change = {};
    change.radius = 2.0;
    lv::Change_Atom_Object(1, change);
    EXPECT_NE(gui::Gl_List_Generation(list), compiled);
    EXPECT_EQ(commands_of<gui::gl_cmd::Scale>(list)[0].x, 2.0);
    // A given colour, then the table colour of the new symbol, which wins.
    change = {};
    change.colour = lv::Rgba{1, 0, 0, 1};
    change.use_table_colour = true;
    lv::Change_Atom_Object(1, change);
    EXPECT_EQ(nth(1).colour, (lv::Rgba{0.78, 0.18, 0.28, 1.0}));
    EXPECT_TRUE(nth(1).table_colour);
    change = {};
    change.xyz = lv::Vec3{-0.25, 1.5, 0};
    lv::Change_Atom_Object(1, change);
    EXPECT_EQ(nth(1).xyz, (lv::Vec3{0.75, 0.5, 0}));
    EXPECT_EQ(nth(1).positions[0], (lv::Vec3{0.75, 0.5, 1e-4}));
    lv::Change_Atom_Object(2, change);  // no second atom: nothing
}

TEST_F(Atoms, AtomLinesGoThroughTheFixedFormats) {
    lv::Add_Atom_Object("Fe1", "Fe", {0.1234, 1.25, -0.5}, 0.5, 1.2, false);
    lv::Add_Atom_Object("O1", "O", {0.5, 0.5, 0.5}, 0.5, 0.75, true, lv::Rgba{1, 0, 0.5, 1});
    std::ostringstream out;
    lv::Write_Atom_Lines(out);
    // ATOM, label in 10, symbol in 2, x y z F9.5, RADIUS F6.3, ten blanks;
    // with a user colour COLOR and 4 F6.3 before the radius.
    EXPECT_EQ(out.str(),
              "ATOM Fe1       Fe  0.12340  0.25000  0.50000 RADIUS 1.200          \n"
              "ATOM O1        O   0.50000  0.50000  0.50000 COLOR 1.000 0.000 0.500 1.000 RADIUS "
              "0.750 NODISPLAY\n");
}

TEST_F(Atoms, NameListLookupsAndPlaceholderServeAnyNumberOfAtoms) {
    EXPECT_EQ(lv::Atom_Name_List(), (std::vector<std::string>{"-New atom-   "}));
    lv::The_Scene().molecule_mode = true;  // one sphere each: a quick build
    for (int i = 0; i < 450; ++i)
        lv::Add_Atom_Object(i % 2 ? "Ca1" : "O1", i % 2 ? "Ca" : "O ", {0, 0, 0}, 0.5, 1, false);
    EXPECT_EQ(lv::Find_Atoms_By_Symbol("O").size(), 225u);
    EXPECT_EQ(lv::Find_Atoms_By_Symbol("O ").size(), 225u);
    EXPECT_EQ(lv::Find_Atoms_By_Label("Ca1   ").size(), 225u);
    EXPECT_TRUE(lv::Find_Atoms_By_Label("ca1").empty());
    const std::vector<lv::Atom_Object> found = lv::Find_Atoms_By_Label("O1");
    EXPECT_EQ(found.front().positions.size(), 1u);
    const std::vector<std::string> names = lv::Atom_Name_List();
    ASSERT_EQ(names.size(), 451u);
    EXPECT_EQ(names[0], "O O1         ");
    EXPECT_EQ(names[1], "Ca Ca1       ");
    EXPECT_EQ(names.back(), "-New atom-   ");
    // Beyond the 5000 entries a fixed buffer held.
    lv::The_Scene().atoms.resize(5200, nth(1));
    EXPECT_EQ(lv::Atom_Name_List().size(), 5201u);

    const lv::Atom_Object none = lv::Get_Atom_Object(0);
    EXPECT_EQ(none.label, "???");
    EXPECT_EQ(none.symbol, "??");
    EXPECT_EQ(none.radius, 1.0);
    EXPECT_EQ(none.colour, (lv::Rgba{0, 0, 0, 0}));
    EXPECT_EQ(none.reserved, 0.0);
    EXPECT_EQ(none.multiplicity, 0);
    EXPECT_TRUE(none.table_colour);
    EXPECT_FALSE(none.hidden);
    EXPECT_EQ(lv::Get_Atom_Object(5201).label, "???");
    EXPECT_EQ(lv::Get_Atom_Object(2).label, "Ca1");
}

TEST_F(Atoms, DeletingKeepsTheListConsistent) {
    lv::Delete_Atom_Object(1);  // nothing there
    lv::Add_Atom_Object("A", "C", {0.1, 0.1, 0.1}, 0.5, 1, false);
    const int first_list = nth(1).display_list;
    lv::Delete_Atom_Object(1);
    EXPECT_TRUE(lv::The_Scene().atoms.empty());
    EXPECT_FALSE(gui::Gl_List_Exists(first_list));
    lv::Add_Atom_Object("B", "N", {0.2, 0.1, 0.1}, 0.5, 1, false);
    lv::Add_Atom_Object("C", "O", {0.3, 0.1, 0.1}, 0.5, 1, false);
    lv::Delete_Atom_Object(3);
    lv::Delete_Atom_Object(1);
    ASSERT_EQ(lv::The_Scene().atoms.size(), 1u);
    EXPECT_EQ(nth(1).label, "C");
    const int master = lv::The_Scene().atom_master_list;
    lv::Delete_All_Atoms();
    EXPECT_TRUE(lv::The_Scene().atoms.empty());
    EXPECT_EQ(lv::The_Scene().atom_master_list, 0);
    EXPECT_FALSE(gui::Gl_List_Exists(master));
    lv::Set_All_Atoms_Hidden(true);  // empty: nothing
    EXPECT_EQ(lv::The_Scene().atom_master_list, 0);
    // A reset of the scene releases every list it owns.
    ASSERT_TRUE(lv::Set_View_Cell({3, 3, 3}, {90, 90, 90}));
    lv::Add_Atom_Object("D", "S", {0.3, 0.1, 0.1}, 0.5, 1, false);
    const lv::Scene& scene = lv::The_Scene();
    const int owned[] = {nth(1).display_list,          scene.atom_master_list,
                         scene.view_cell->edges_list,  scene.view_axes->axes_list,
                         scene.primitives.sphere_list, scene.primitives.axis_arrow_list};
    lv::Reset_Scene();
    for (int name : owned) EXPECT_FALSE(gui::Gl_List_Exists(name)) << name;
    EXPECT_FALSE(scene.view_cell);
    EXPECT_TRUE(scene.atoms.empty());
}

}  // namespace
