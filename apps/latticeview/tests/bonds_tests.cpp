// SPDX-License-Identifier: GPL-3.0-or-later
// Bond rules: which rules exist, what their object lists draw (half
// cylinders placed from the recorded commands, with their colours), the
// translations of the display box, the master list, the written BOND and
// CONN lines, the name list and the placeholder of a missing rule.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <variant>

#include "kestrel/gui/gl_lists.hpp"
#include "scene.hpp"

namespace lv = kestrel::latticeview;
namespace gui = kestrel::gui;
using lv::Vec3;

namespace {

void add_atom(const char* label, const char* symbol, std::vector<Vec3> positions, lv::Rgba colour) {
    lv::Atom_Object a;
    a.label = label;
    a.symbol = symbol;
    a.xyz = positions.at(0);
    a.positions = std::move(positions);
    a.multiplicity = static_cast<int>(a.positions.size());
    a.colour = colour;
    a.table_colour = false;
    lv::The_Scene().atoms.push_back(a);
}

// One half cylinder as its commands place the unit cylinder (along +x from
// 0 to 1): where it starts and ends, how thick it is, its colour.
struct Half {
    Vec3 start, end;
    double thickness;  // the length the matrix gives the unit y axis
    gui::Gl_Rgba colour;
    int cylinder;
};

using Mat = std::array<double, 16>;  // by columns
Mat multiply(const Mat& a, const Mat& b) {
    Mat c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) c[4 * j + i] += a[4 * k + i] * b[4 * j + k];
    return c;
}
Vec3 apply(const Mat& m, const Vec3& p) {
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}
// Rotation about a unit axis (Rodrigues), as glRotate.
Mat rotation(double degrees, double x, double y, double z) {
    const double n = std::sqrt(x * x + y * y + z * z), c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    x /= n, y /= n, z /= n;
    return {x * x * (1 - c) + c,     y * x * (1 - c) + z * s, z * x * (1 - c) - y * s, 0,
            x * y * (1 - c) - z * s, y * y * (1 - c) + c,     z * y * (1 - c) + x * s, 0,
            x * z * (1 - c) + y * s, y * z * (1 - c) - x * s, z * z * (1 - c) + c,     0,
            0, 0, 0, 1};
}

std::vector<Half> halves(int list) {
    std::vector<Half> out;
    std::vector<Mat> stack{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    gui::Gl_Rgba colour{};
    for (const gui::Gl_Command& c : gui::Gl_List_Commands(list)) {
        Mat& top = stack.back();
        if (std::holds_alternative<gui::gl_cmd::Push_Matrix>(c)) {
            stack.push_back(stack.back());
        } else if (std::holds_alternative<gui::gl_cmd::Pop_Matrix>(c)) {
            stack.pop_back();
        } else if (const auto* t = std::get_if<gui::gl_cmd::Translate>(&c)) {
            top = multiply(top, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t->x, t->y, t->z, 1});
        } else if (const auto* r = std::get_if<gui::gl_cmd::Rotate>(&c)) {
            top = multiply(top, rotation(r->degrees, r->x, r->y, r->z));
        } else if (const auto* s = std::get_if<gui::gl_cmd::Scale>(&c)) {
            top = multiply(top, {s->x, 0, 0, 0, 0, s->y, 0, 0, 0, 0, s->z, 0, 0, 0, 0, 1});
        } else if (const auto* m = std::get_if<gui::gl_cmd::Material>(&c)) {
            EXPECT_EQ(m->face, gui::Gl_Face::Front_And_Back);
            EXPECT_EQ(m->term, gui::Gl_Term::Ambient_And_Diffuse);
            colour = m->colour;
        } else if (const auto* l = std::get_if<gui::gl_cmd::Call_List>(&c)) {
            const Vec3 o = apply(top, {0, 0, 0}), y = apply(top, {0, 1, 0}), e = apply(top, {1, 0, 0});
            out.push_back({o, e, std::hypot(y[0] - o[0], y[1] - o[1], y[2] - o[2]), colour, l->name});
        } else {
            ADD_FAILURE() << "unexpected command in a bond list";
        }
    }
    return out;
}

// The direction angles turn radians into degrees with 57.29578, 8.5e-9
// above 180/pi, which these ends are built with: up to 3e-8 rad over a few
// angstroms, so 1e-6 A.
void expect_point(const Vec3& got, const Vec3& want, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " component " << i;
}

// The Cartesian image of a fractional point in a hexagonal cell a = 4,
// c = 5 (x along a, y in the a-b plane), by hand: a = (4, 0, 0),
// b = (4 cos 120, 4 sin 120, 0) = (-2, 3.4641016, 0), c = (0, 0, 5).
Vec3 hex(const Vec3& f) { return {4 * f[0] - 2 * f[1], 2 * std::sqrt(3.0) * f[1], 5 * f[2]}; }

class Bonds : public ::testing::Test {
protected:
    void SetUp() override {
        lv::Reset_Scene();
        gui::Gl_Reset_Lists();
        ASSERT_TRUE(lv::Set_View_Cell({4, 4, 5}, {90, 90, 120}));
        lv::The_Scene().limits = lv::Display_Limits{0, 1, 0, 1, 0, 1};
        // Na at (0.2, 0.3, 0.5), Cl at (0.6, 0.4, 0.5): the span (0.4, 0.1, 0)
        // is (1.4, 0.3464, 0) A, 1.4422 A long; its other images lie beyond
        // 2.5 A or leave the box 0..1.
        add_atom("Na1", "Na", {{0.2, 0.3, 0.5}}, red);
        add_atom("Cl1", "Cl", {{0.6, 0.4, 0.5}}, green);
    }
    static constexpr lv::Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1};
};

}  // namespace

TEST_F(Bonds, RuleNamingNoAtomIsDropped) {
    lv::Add_Bond_By_Labels("Na1", "Xx9", 0, 3, 1, false);
    lv::Add_Bond_By_Symbols("Kr", "Na", 0, 3, 1, false);
    EXPECT_TRUE(lv::The_Scene().bonds.empty());
    EXPECT_EQ(lv::Bond_Name_List(), (std::vector<std::string>{"-New bond-            "}));
    std::ostringstream out;
    lv::Write_Bond_Lines(out);
    EXPECT_EQ(out.str(), "");
}

// Both halves run from the Na end through the middle to the Cl end, each
// 0.05 x radius thick (the unit cylinder's 0.05 is inside its own list; the
// scale gives the radius factor), in each atom's colour or the rule's.
TEST_F(Bonds, HalfCylindersCarryTheEndsColours) {
    lv::Add_Bond_By_Labels("Na1", "Cl1", 0, 2.5, 1.5, false);
    lv::Add_Bond_By_Symbols("Na", "Cl", 0, 2.5, 2.0, false, lv::Rgba{0.2, 0.4, 0.6, 1});
    ASSERT_EQ(lv::The_Scene().bonds.size(), 2u);
    const int cylinder = lv::The_Scene().primitives.cylinder_list;
    ASSERT_NE(cylinder, 0);
    const Vec3 na = hex({0.2, 0.3, 0.5}), cl = hex({0.6, 0.4, 0.5});
    const Vec3 mid{(na[0] + cl[0]) / 2, (na[1] + cl[1]) / 2, (na[2] + cl[2]) / 2};
    struct Case {
        double radius;
        gui::Gl_Rgba first, second;
    };
    const Case cases[] = {{1.5, {1, 0, 0, 1}, {0, 1, 0, 1}}, {2.0, {0.2, 0.4, 0.6, 1}, {0.2, 0.4, 0.6, 1}}};
    auto rule = lv::The_Scene().bonds.begin();
    for (const Case& c : cases) {
        const auto h = halves(rule->display_list);
        ASSERT_EQ(h.size(), 2u);
        expect_point(h[0].start, na, "first half start");
        expect_point(h[0].end, mid, "first half end");
        expect_point(h[1].start, mid, "second half start");
        expect_point(h[1].end, cl, "second half end");
        for (const Half& x : h) {
            EXPECT_NEAR(x.thickness, c.radius, 1e-12);
            EXPECT_EQ(x.cylinder, cylinder);
        }
        EXPECT_EQ(h[0].colour, c.first);
        EXPECT_EQ(h[1].colour, c.second);
        ++rule;
    }
    // After an edit of the cell every bond is drawn again in the new one.
    ASSERT_TRUE(lv::Set_View_Cell({6, 6, 6}, {90, 90, 90}));
    lv::The_Scene().cell_changed = true;
    lv::Draw_Bonds();
    const auto h = halves(lv::The_Scene().bonds.front().display_list);
    ASSERT_EQ(h.size(), 2u);
    expect_point(h[0].start, {1.2, 1.8, 3.0}, "Na end in the new cell");
    expect_point(h[1].end, {3.6, 2.4, 3.0}, "Cl end in the new cell");
}

// The translations of the drawing run from trunc(min) - 1 to trunc(max)
// along each axis; a bond is drawn where both ends are in the box.
TEST_F(Bonds, TranslationsOfTheDisplayBox) {
    struct Case {
        lv::Display_Limits box;
        double x1, x2;                 // the bond's ends along a (b and c at 0.5)
        std::vector<double> drawn_x1;  // where its first end is drawn
    };
    const Case cases[] = {
        // 0 to 1: translations -1..1; at +1 the first end lies beyond 1.
        {{0, 1, 0, 1, 0, 1}, 0.2, 0.6, {0.2}},
        // -0.15 to 1.15: -1..1; the copy at +1 has both ends in the box.
        {{-0.15, 1.15, 0, 1, 0, 1}, 0.05, 0.1, {0.05, 1.05}},
        // The second end out of the box at +1, the first one in: not drawn.
        {{-0.15, 1.15, 0, 1, 0, 1}, 0.05, 0.2, {0.05}},
        // -1.15 to 0.5: trunc(-1.15) - 1 = -2, so the copies at -2 and -1.
        {{-1.15, 0.5, 0, 1, 0, 1}, 0.9, 0.95, {-1.1, -0.1}},
        // 0 to 2.5: up to trunc(2.5) = 2.
        {{0, 2.5, 0, 1, 0, 1}, 0.1, 0.3, {0.1, 1.1, 2.1}},
    };
    for (const Case& c : cases) {
        lv::Bond_Object bond;
        bond.pair_sets.push_back({red, green, {{c.x1, 0.5, 0.5, c.x2, 0.5, 0.5}, {0, 0, 0, 0, 0, 0}}});
        bond.display_list = gui::Gl_Gen_List();
        lv::The_Scene().limits = c.box;
        lv::Draw_Bond_Object(bond);
        const auto h = halves(bond.display_list);
        ASSERT_EQ(h.size(), 2 * c.drawn_x1.size()) << "box " << c.box.xmin << " " << c.box.xmax;
        for (std::size_t i = 0; i < c.drawn_x1.size(); ++i)
            expect_point(h[2 * i].start, hex({c.drawn_x1[i], 0.5, 0.5}), "drawn first end");
    }
}

// A range with no pair keeps its zero bonds, draws nothing and is written.
// The lines: "CONN "/"BOND ", both names at 10 characters, then with a
// colour F7.3 distances and radius and four F6.3 components, without one
// F6.3 throughout; " NODISPLAY" or ten blanks at the end.
TEST_F(Bonds, EmptyRulesAndWrittenLines) {
    lv::Add_Bond_By_Labels("Na1", "Cl1", 0.25, 3.0, 1.5, false, lv::Rgba{1, 0.5, 0.25, 1});
    lv::Add_Bond_By_Symbols("Na", "Cl", 2.9, 3.1, 1.0, true);  // nothing near 3 A
    lv::Add_Bond_By_Symbols("Clx", "N", 0, 1, 1.0, false);     // "Cl" and "N ": no N atom
    ASSERT_EQ(lv::The_Scene().bonds.size(), 2u);
    const lv::Bond_Object empty = lv::Get_Bond_Object(2);
    ASSERT_EQ(empty.pair_sets.size(), 1u);
    EXPECT_EQ(empty.pair_sets[0].bonds, (std::vector<std::array<double, 6>>{{}}));
    EXPECT_TRUE(halves(empty.display_list).empty());
    EXPECT_EQ(empty.name1, "Na");
    std::ostringstream out;
    lv::Write_Bond_Lines(out);
    EXPECT_EQ(out.str(),
              "BOND Na1       Cl1         0.250  3.000 RADIUS  1.500 COLOR 1.000 0.500 0.250 1.000          \n"
              "CONN Na        Cl         2.900 3.100 RADIUS 1.000 NODISPLAY\n");
    // A symbol given with more than two characters is matched on its first two.
    lv::Add_Bond_By_Symbols("Nax", "Cl-", 0, 2.5, 1.0, false);
    ASSERT_EQ(lv::The_Scene().bonds.size(), 3u);
    EXPECT_EQ(halves(lv::The_Scene().bonds.back().display_list).size(), 2u);
}

// The master list calls the visible rules' lists in order; the name list
// follows the rules (no limit on their number); a missing rule reads as the
// dialog's placeholder.
TEST_F(Bonds, MasterListNamesDeletionAndPlaceholder) {
    lv::Add_Bond_By_Labels("Na1", "Cl1", 0, 2.5, 1, false);
    lv::Add_Bond_By_Labels("Cl1", "Na1", 0, 2.5, 1, true);
    lv::Add_Bond_By_Symbols("Na", "Cl", 0, 2.5, 1, false);
    auto calls = [] {
        std::vector<int> names;
        for (const auto& c : gui::Gl_List_Commands(lv::The_Scene().bond_master_list))
            names.push_back(std::get<gui::gl_cmd::Call_List>(c).name);
        return names;
    };
    std::vector<int> lists;
    for (const auto& b : lv::The_Scene().bonds) lists.push_back(b.display_list);
    EXPECT_EQ(calls(), (std::vector<int>{lists[0], lists[2]}));
    lv::Set_All_Bonds_Hidden(true);
    EXPECT_TRUE(calls().empty());
    lv::Set_All_Bonds_Hidden(false);
    EXPECT_EQ(calls(), lists);
    EXPECT_EQ(lv::Bond_Name_List(), (std::vector<std::string>{"Na1--Cl1              ", "Cl1--Na1              ",
                                                              "Na--Cl                ", "-New bond-            "}));
    lv::Delete_Bond_Object(2);
    lv::Delete_Bond_Object(7);
    EXPECT_EQ(lv::Bond_Name_List().size(), 3u);
    EXPECT_EQ(lv::Get_Bond_Object(2).name1, "Na");
    EXPECT_FALSE(gui::Gl_List_Exists(lists[1]));
    EXPECT_EQ(calls(), (std::vector<int>{lists[0], lists[2]}));
    for (int n : {0, 3}) {
        const lv::Bond_Object none = lv::Get_Bond_Object(n);
        EXPECT_EQ(none.name1, "???");
        EXPECT_EQ(none.name2, "???");
        EXPECT_EQ(none.dmin, 0.0);
        EXPECT_EQ(none.dmax, 2.0);
        EXPECT_EQ(none.radius, 1.0);
        EXPECT_TRUE(none.by_symbol);
        EXPECT_TRUE(none.colour_given);
        EXPECT_FALSE(none.hidden);
        EXPECT_EQ(none.pair_sets.at(0).first_colour, (lv::Rgba{1, 1, 1, 1}));
    }
    // More rules than the 300 a fixed buffer would hold.
    for (int i = 0; i < 310; ++i) lv::Add_Bond_By_Labels("Na1", "Cl1", 0, 2.5, 1, true);
    EXPECT_EQ(lv::Bond_Name_List().size(), 313u);
    lv::Delete_All_Bonds();
    EXPECT_TRUE(lv::The_Scene().bonds.empty());
    EXPECT_EQ(lv::The_Scene().bond_master_list, 0);
    EXPECT_EQ(lv::Bond_Name_List().size(), 1u);
}
