// SPDX-License-Identifier: GPL-3.0-or-later
// Polyhedra read from scene files: the vertices of every centre are exactly
// the bond ends of that centre (a brute force over lattice translations
// here), an octahedron per centre in rutile, tetrahedra in quartz, the
// placement lists over the display box, hiding and deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "polyhedra.hpp"
#include "scene_test_support.hpp"

namespace {

using namespace latticeview_test;

class Polyhedra : public Scene_Test {};

std::string write_scene(const std::string& name, const std::string& text) {
    std::system(("mkdir -p " + std::string(LATTICEVIEW_SCRATCH)).c_str());
    const std::string path = std::string(LATTICEVIEW_SCRATCH) + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// The ends of every bond from centre c (fractional) to any position of the
// second atoms at translations -2..2 within [dmin, dmax] angstroms,
// measured through the view cell's matrix.
std::vector<lv::Vec3> brute_force_ends(const lv::Vec3& c, const std::vector<lv::Vec3>& others,
                                       double dmin, double dmax) {
    std::vector<lv::Vec3> out;
    for (const lv::Vec3& o : others)
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                for (int k = -2; k <= 2; ++k) {
                    const lv::Vec3 e{o[0] + i, o[1] + j, o[2] + k};
                    const lv::Vec3 d =
                        lv::Frac_To_Cart_View({e[0] - c[0], e[1] - c[1], e[2] - c[2]});
                    const double r = lv::Vector_Length(d);
                    if (r >= dmin && r <= dmax) out.push_back(e);
                }
    return out;
}

void expect_same_points(std::vector<lv::Vec3> a, std::vector<lv::Vec3> b) {
    ASSERT_EQ(a.size(), b.size());
    for (const auto& p : a) {
        bool hit = false;
        for (const auto& q : b)
            hit = hit || lv::Vector_Length({p[0] - q[0], p[1] - q[1], p[2] - q[2]}) < 1e-6;
        EXPECT_TRUE(hit) << p[0] << ' ' << p[1] << ' ' << p[2];
    }
}

// gemmi's images of the centre and the ligand (mod 1, components below 1e-4
// raised to 1e-4 as the viewer places atoms) and numpy's brute force over
// translations -2..2: one line per centre, "c x y z", then its bond ends
// within dmax, "e x y z".
const char* const numpy_script = R"PY(
import sys, numpy as np, gemmi
sg = gemmi.SpaceGroup(sys.argv[1]); cell = gemmi.UnitCell(*map(float, sys.argv[2:8]))
centre, ligand = np.array(sys.argv[8:11], float), np.array(sys.argv[11:14], float)
dmax = float(sys.argv[14])
def images(x):
    out = []
    for op in sg.operations():
        p = np.mod(op.apply_to_xyz(list(x)), 1.0)
        if not any(np.abs(np.remainder(p - q + 0.5, 1.0) - 0.5).max() < 1e-4 for q in out): out.append(p)
    return [np.where(p < 1e-4, 1e-4, p) for p in out]
M = np.array(cell.orth.mat)
t = np.array([(i, j, k) for i in range(-2, 3) for j in range(-2, 3) for k in range(-2, 3)], float)
for c in images(centre):
    print("c", *c)
    for o in images(ligand):
        e = o + t
        d = np.linalg.norm((e - c) @ M.T, axis=1)
        for x in e[d <= dmax]: print("e", *x)
)PY";

// The centres and their bond ends, from numpy.
std::vector<std::pair<lv::Vec3, std::vector<lv::Vec3>>> numpy_ends(const std::string& args) {
    std::vector<std::pair<lv::Vec3, std::vector<lv::Vec3>>> out;
    FILE* pipe =
        popen(("/usr/bin/python3 -c '" + std::string(numpy_script) + "' " + args).c_str(), "r");
    if (!pipe) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, pipe)) {
        std::istringstream in(buf);
        std::string kind;
        lv::Vec3 v{};
        in >> kind >> v[0] >> v[1] >> v[2];
        if (kind == "c") out.push_back({v, {}});
        if (kind == "e" && !out.empty()) out.back().second.push_back(v);
    }
    if (pclose(pipe) != 0) out.clear();
    return out;
}

bool have_gemmi() {
    return std::system("/usr/bin/python3 -c 'import gemmi, numpy' 2>/dev/null") == 0;
}

// Every centre of the set equals one of numpy's, with the same bond ends.
void expect_numpy_ends(const lv::Polyhedron_Set& set, const std::string& args) {
    if (!have_gemmi()) return;
    const auto theirs = numpy_ends(args);
    ASSERT_EQ(theirs.size(), set.centres.size());
    for (std::size_t u = 0; u < set.centres.size(); ++u) {
        bool matched = false;
        for (const auto& [c, ends] : theirs)
            if (lv::Vector_Length({c[0] - set.centres[u][0], c[1] - set.centres[u][1],
                                   c[2] - set.centres[u][2]}) < 1e-5) {
                matched = true;
                expect_same_points(set.vertices[u], ends);
            }
        EXPECT_TRUE(matched) << "centre " << u;
    }
}

TEST_F(Polyhedra, RutileOctahedraAreTheBondEnds) {
    // TiO6: Ti at 2a (2 positions), six O at 1.95-1.98 A.
    const std::string path =
        write_scene("rutile.qsc",
                    "SPACEG P 42/m n m\nCELL 4.594 4.594 2.959 90 90 90\n"
                    "ATOM Ti1 Ti 0 0 0\nATOM O1 O 0.3049 0.3049 0\n"
                    "BOND Ti1 O1 0.0 2.2\nPOLY Ti1 EDGE COLOR 0.2 0.3 0.9 0.8\n");
    ASSERT_TRUE(lv::Read_Scene_File(path));
    const auto& objects = lv::The_Polyhedra().objects;
    ASSERT_EQ(objects.size(), 1u);
    const lv::Polyhedron_Object& o = objects.front();
    EXPECT_TRUE(o.colour.has_value());
    EXPECT_TRUE(o.edge_flag);
    ASSERT_EQ(o.sets.size(), 1u);
    const lv::Polyhedron_Set& set = o.sets[0];
    ASSERT_EQ(set.centres.size(), 2u);
    const auto oxygens = lv::Find_Atoms_By_Label("O1").at(0).positions;
    ASSERT_EQ(oxygens.size(), 4u);
    for (std::size_t u = 0; u < set.centres.size(); ++u) {
        expect_same_points(set.vertices[u], brute_force_ends(set.centres[u], oxygens, 0.0, 2.2));
        EXPECT_EQ(set.vertices[u].size(), 6u);
        // An octahedron: 8 triangles, 12 edges.
        const auto tris = commands_of<gui::gl_cmd::Triangles>(set.centre_lists[u]);
        EXPECT_EQ(tris.size(), 8u);
        EXPECT_EQ(commands_of<gui::gl_cmd::Lines>(set.centre_lists[u]).at(0).ends.size(), 24u);
    }
    expect_numpy_ends(set, "\"P 42/m n m\" 4.594 4.594 2.959 90 90 90 0 0 0 0.3049 0.3049 0 2.2");
    // The placement list over the default box (-0.15 .. 1.15): Ti at the
    // 8 corners and the body centre.
    const auto calls = commands_of<gui::gl_cmd::Call_List>(o.display_list);
    EXPECT_EQ(calls.size(), 9u);
    // The master list calls the object; a frame calls the master list.
    EXPECT_EQ(commands_of<gui::gl_cmd::Call_List>(lv::The_Polyhedra().master_list).size(), 1u);
}

TEST_F(Polyhedra, QuartzTetrahedraBySymbolRule) {
    // alpha-quartz, P 32 2 1 in the setting whose two-fold axes lie at z = 2/3
    // (the usual coordinates shifted by c * 2/3): Si on the axis (3
    // positions), O general (6); CONN Si O gives SiO4 (Si-O 1.605, 1.614 A).
    const std::string path =
        write_scene("quartz.qsc",
                    "SPACEG P 32 2 1\nCELL 4.916 4.916 5.405 90 90 120\n"
                    "ATOM Si1 Si 0.4697 0 0.666667\nATOM O1 O 0.4135 0.2669 0.785767\n"
                    "CONN Si O 0.0 1.8\nPOLY Si1 NODISPLAY\nPOLY Xx9\n");
    ASSERT_TRUE(lv::Read_Scene_File(path));
    const auto& objects = lv::The_Polyhedra().objects;
    ASSERT_EQ(objects.size(), 1u);  // no atom carries Xx9
    const lv::Polyhedron_Object& o = objects.front();
    EXPECT_TRUE(o.hidden);
    EXPECT_FALSE(o.colour.has_value());
    EXPECT_FALSE(o.edge_flag);
    const auto oxygens = lv::Find_Atoms_By_Label("O1").at(0).positions;
    ASSERT_EQ(oxygens.size(), 6u);
    const lv::Polyhedron_Set& set = o.sets.at(0);
    ASSERT_EQ(set.centres.size(), 3u);
    for (std::size_t u = 0; u < 3; ++u) {
        expect_same_points(set.vertices[u], brute_force_ends(set.centres[u], oxygens, 0.0, 1.8));
        EXPECT_EQ(set.vertices[u].size(), 4u);
        EXPECT_EQ(commands_of<gui::gl_cmd::Triangles>(set.centre_lists[u]).size(), 4u);
        EXPECT_TRUE(commands_of<gui::gl_cmd::Lines>(set.centre_lists[u]).empty());
    }
    expect_numpy_ends(
        set,
        "\"P 32 2 1\" 4.916 4.916 5.405 90 90 120 0.4697 0 0.666667 0.4135 0.2669 0.785767 1.8");
    // Hidden: the master list calls nothing. The face colour is silicon's.
    EXPECT_TRUE(commands_of<gui::gl_cmd::Call_List>(lv::The_Polyhedra().master_list).empty());
    EXPECT_EQ(set.face_colour, lv::Find_Atoms_By_Label("Si1").at(0).colour);
}

TEST_F(Polyhedra, CentresSizedByTheirOwnCountAndRereadReplaces) {
    // A centre in a P 1 cell whose two positions (two ATOM lines of one
    // label) have different numbers of neighbours: 2 and 4 vertices, each
    // its own (a first-centre count would give the second centre 2 stale
    // points).
    const std::string path =
        write_scene("uneven.qsc",
                    "CELL 10 10 10 90 90 90\nATOM A1 Fe 0.5 0.5 0.5\nATOM A1 Fe 0.2 0.2 0.2\n"
                    "ATOM B1 O 0.65 0.5 0.5\nATOM B1 O 0.35 0.5 0.5\n"
                    "ATOM B1 O 0.35 0.2 0.2\nATOM B1 O 0.05 0.2 0.2\n"
                    "ATOM B1 O 0.2 0.35 0.2\nATOM B1 O 0.2 0.2 0.35\n"
                    "BOND A1 B1 0 1.6\nPOLY A1\n");
    ASSERT_TRUE(lv::Read_Scene_File(path));
    ASSERT_EQ(lv::The_Polyhedra().objects.size(), 1u);
    const auto& sets = lv::The_Polyhedra().objects.front().sets;
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].vertices.at(0).size(), 2u);
    EXPECT_EQ(sets[1].vertices.at(0).size(), 4u);
    // A read empties the list first; a box change recompiles the placements.
    ASSERT_TRUE(lv::Read_Scene_File(path));
    EXPECT_EQ(lv::The_Polyhedra().objects.size(), 1u);
    auto& o = lv::The_Polyhedra().objects.front();
    const int hull_list = o.sets[1].centre_lists[0];
    const long hull_generation = gui::Gl_List_Generation(hull_list);
    ASSERT_TRUE(lv::Set_Display_Limits(-1.15, 2.15, -0.15, 1.15, -0.15, 1.15));
    lv::The_Scene().box_changed = true;
    lv::Draw_Polyhedra();
    EXPECT_EQ(commands_of<gui::gl_cmd::Call_List>(o.display_list).size(), 3u + 3u);
    EXPECT_EQ(gui::Gl_List_Generation(hull_list), hull_generation);
    const int object_list = o.display_list;
    lv::Delete_Polyhedron_Object(2);
    EXPECT_EQ(lv::The_Polyhedra().objects.size(), 1u);
    lv::Delete_Polyhedron_Object(1);
    EXPECT_TRUE(lv::The_Polyhedra().objects.empty());
    EXPECT_FALSE(gui::Gl_List_Exists(object_list));
    EXPECT_FALSE(gui::Gl_List_Exists(hull_list));
    lv::Delete_All_Polyhedra();
    EXPECT_EQ(lv::The_Polyhedra().master_list, 0);
}

}  // namespace

namespace {

using namespace latticeview_test;

TEST_F(Polyhedra, LabelAndSymbolRulesUniteAndTheDistanceLimitHolds) {
    // Fe at the centre of a 10 A cube, O of label B1 at +-1.5 A along x, of
    // label C1 at +-1.5 A along y, of label D1 at +-2.5 A along z. The
    // label rule gives the two B1 ends, the symbol rule all four B1 and C1
    // ends (the B1 pair once more, kept once); the D1 rule starts at 2.0 A,
    // not below the limit of 1.9, and gives none.
    const std::string path = write_scene(
        "union.qsc",
        "CELL 10 10 10 90 90 90\nATOM A1 Fe 0.5 0.5 0.5\n"
        "ATOM B1 O 0.65 0.5 0.5\nATOM B1 O 0.35 0.5 0.5\nATOM C1 O 0.5 0.65 0.5\nATOM C1 O 0.5 "
        "0.35 0.5\n"
        "ATOM D1 O 0.5 0.5 0.75\nATOM D1 O 0.5 0.5 0.25\n"
        "BOND A1 B1 0 1.6\nCONN Fe O 0 1.6\nBOND A1 D1 2.0 3.0\nPOLY A1 EDGECOL 1 0 0 RADIUS 2\n");
    ASSERT_TRUE(lv::Read_Scene_File(path));
    ASSERT_EQ(lv::The_Polyhedra().objects.size(), 1u);
    const lv::Polyhedron_Object& o = lv::The_Polyhedra().objects.front();
    EXPECT_TRUE(o.edge_flag);  // EDGECOL holds EDGE
    EXPECT_EQ(o.edge_colour, (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(o.edge_width, 2.0);
    const auto& v = o.sets.at(0).vertices.at(0);
    const std::vector<lv::Vec3> expected{
        {0.65, 0.5, 0.5}, {0.35, 0.5, 0.5}, {0.5, 0.65, 0.5}, {0.5, 0.35, 0.5}};
    ASSERT_EQ(v.size(), expected.size());
    for (const auto& e : expected)
        EXPECT_TRUE(std::any_of(v.begin(), v.end(), [&](const lv::Vec3& p) {
            return lv::Vector_Length({p[0] - e[0], p[1] - e[1], p[2] - e[2]}) < 1e-6;
        }));
}

}  // namespace

namespace {

using namespace latticeview_test;

TEST_F(Polyhedra, MasterListAndRebuildOnTheirOwn) {
    // Two objects in a 10 A cube: Fe at the cell centre with two O at
    // 1.5 A along x, Co at (0.2, 0.2, 0.2) with four O at 1.5 A; the Co
    // object is read hidden.
    const std::string path = write_scene(
        "two_objects.qsc",
        "CELL 10 10 10 90 90 90\nATOM A1 Fe 0.5 0.5 0.5\nATOM C1 Co 0.2 0.2 0.2\n"
        "ATOM B1 O 0.65 0.5 0.5\nATOM B1 O 0.35 0.5 0.5\n"
        "ATOM B1 O 0.35 0.2 0.2\nATOM B1 O 0.05 0.2 0.2\n"
        "ATOM B1 O 0.2 0.35 0.2\nATOM B1 O 0.2 0.2 0.35\n"
        "BOND A1 B1 0 1.6\nBOND C1 B1 0 1.6\nPOLY A1\nPOLY C1 NODISPLAY\n");
    ASSERT_TRUE(lv::Read_Scene_File(path));
    auto& p = lv::The_Polyhedra();
    ASSERT_EQ(p.objects.size(), 2u);
    lv::Polyhedron_Object& fe = p.objects.front();
    lv::Polyhedron_Object& co = p.objects.back();
    ASSERT_TRUE(co.hidden);
    const auto called = [](int list) {
        std::vector<int> names;
        for (const auto& c : commands_of<gui::gl_cmd::Call_List>(list)) names.push_back(c.name);
        return names;
    };
    EXPECT_EQ(called(p.master_list), std::vector<int>{fe.display_list});

    // The master list follows the hidden flags, under the same name, and
    // leaves the objects' own lists alone.
    fe.hidden = true;
    co.hidden = false;
    const int master = p.master_list;
    const long fe_generation = gui::Gl_List_Generation(fe.display_list);
    lv::Build_Polyhedron_Master_List();
    EXPECT_EQ(p.master_list, master);
    EXPECT_EQ(called(p.master_list), std::vector<int>{co.display_list});
    EXPECT_EQ(gui::Gl_List_Generation(fe.display_list), fe_generation);
    co.hidden = false;
    fe.hidden = false;
    lv::Build_Polyhedron_Master_List();
    EXPECT_EQ(called(p.master_list), (std::vector<int>{fe.display_list, co.display_list}));

    // A box three cells long in x: each centre has three copies inside it
    // (Fe at x = -0.5, 0.5, 1.5; Co at -0.8, 0.2, 1.2), where the default
    // box held one. The rebuild does not wait for the change flags, keeps
    // the hulls and does not touch the master list.
    EXPECT_EQ(called(fe.display_list).size(), 1u);
    EXPECT_EQ(called(co.display_list).size(), 1u);
    ASSERT_TRUE(lv::Set_Display_Limits(-1.15, 2.15, -0.15, 1.15, -0.15, 1.15));
    lv::Scene& s = lv::The_Scene();
    s.symmetry_changed = s.box_changed = s.cell_changed = false;
    const int fe_hull = fe.sets.at(0).centre_lists.at(0);
    const long hull_generation = gui::Gl_List_Generation(fe_hull);
    const long master_generation = gui::Gl_List_Generation(p.master_list);
    lv::Draw_Polyhedra();  // no flag set: nothing recompiled
    EXPECT_EQ(called(fe.display_list).size(), 1u);
    lv::Rebuild_All_Polyhedra();
    EXPECT_EQ(called(fe.display_list), std::vector<int>(3, fe_hull));
    EXPECT_EQ(called(co.display_list),
              std::vector<int>(3, co.sets.at(0).centre_lists.at(0)));
    EXPECT_EQ(gui::Gl_List_Generation(fe_hull), hull_generation);
    EXPECT_EQ(gui::Gl_List_Generation(p.master_list), master_generation);

    // On an empty list the master list is a new, empty one.
    lv::Delete_All_Polyhedra();
    lv::Build_Polyhedron_Master_List();
    EXPECT_NE(p.master_list, 0);
    EXPECT_TRUE(called(p.master_list).empty());
    lv::Rebuild_All_Polyhedra();  // nothing to rebuild
}

}  // namespace
