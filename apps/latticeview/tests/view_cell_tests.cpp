// SPDX-License-Identifier: GPL-3.0-or-later
// The displayed cell, its matrices against gemmi, the refusal of cells and
// boxes that hold nothing, the display box, the cell and axes lists, and the
// scene's space group.
#include <cmath>
#include <numbers>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "scene_test_support.hpp"

using namespace latticeview_test;

namespace {

using View_Cell_Test = Scene_Test;

// M against gemmi's UnitCell.orth.mat for random triclinic cells
// (tools/apps/latticeview_geometry.py); N holds M's columns divided by
// their lengths.
TEST_F(View_Cell_Test, MatrixEqualsGemmiOrthogonalisationAndNHasUnitColumns) {
    int cells = 0;
    for (const std::string& line : oracle_lines("geometry_oracle.txt")) {
        if (line.rfind("CELL ", 0) != 0) continue;
        const std::size_t bar = line.find('|');
        const std::vector<double> p = numbers(line.substr(5, bar - 5)),
                                  g = numbers(line.substr(bar + 1));
        ASSERT_TRUE(lv::Set_View_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]})) << line;
        const lv::View_Cell& cell = *lv::The_Scene().view_cell;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(cell.m[3 * j + i], g[3 * i + j], 1e-9) << line;
        for (int j = 0; j < 3; ++j) {
            double length = 0;
            for (int i = 0; i < 3; ++i) length += cell.n[3 * j + i] * cell.n[3 * j + i];
            EXPECT_NEAR(std::sqrt(length), 1.0, 1e-12);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(cell.n[3 * j + i] * p[j], cell.m[3 * j + i], 1e-9);
        }
        ++cells;
    }
    EXPECT_EQ(cells, 12);
}

// A cell that closes no parallelepiped gave NaN in M, hence in every
// position drawn; it is refused like a non-positive value, the last cell
// staying.
TEST_F(View_Cell_Test, CellsWithoutVolumeAreRefusedAndTheLastCellStays) {
    ASSERT_TRUE(lv::Set_View_Cell({5, 5, 5}, {90, 90, 90}));
    ASSERT_TRUE(lv::The_Scene().view_cell);
    const lv::View_Cell before = *lv::The_Scene().view_cell;
    lv::The_Scene().cell_changed = false;
    struct Case {
        lv::Vec3 lengths, angles;
        const char* why;
    };
    const Case cases[] = {
        {{0, 5, 5}, {90, 90, 90}, "zero length"},
        {{5, -1, 5}, {90, 90, 90}, "negative length"},
        {{5, 5, 5}, {90, 0, 90}, "zero angle"},
        {{5, 5, 5}, {90, 90, 180}, "gamma 180: sin gamma 0"},
        {{5, 5, 5}, {90, 90, 200}, "angle beyond 180"},
        // 1 - 3/4 - 3/4 - cos^2 100 + 2 (3/4) cos 100 = -0.79 < 0.
        {{5, 5, 5}, {30, 30, 100}, "negative radicand"},
        // alpha + beta = gamma: the three axes in one plane, radicand 0.
        {{5, 5, 5}, {40, 50, 90}, "flat cell"},
        {{NAN, 5, 5}, {90, 90, 90}, "NaN"},
        {{5, 5, 5}, {90, INFINITY, 90}, "infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(lv::Set_View_Cell(c.lengths, c.angles)) << c.why;
        const lv::View_Cell& now = *lv::The_Scene().view_cell;
        EXPECT_EQ(now.m, before.m) << c.why;
        EXPECT_EQ(now.a, before.a) << c.why;
        EXPECT_FALSE(lv::The_Scene().cell_changed) << c.why;
    }
}

TEST_F(View_Cell_Test, FirstInvalidCellCreatesNothing) {
    EXPECT_FALSE(lv::Set_View_Cell({10, 10, 10}, {90, 90, 0}));
    EXPECT_FALSE(lv::The_Scene().view_cell);
    EXPECT_FALSE(lv::The_Scene().view_axes);
}

// A 10 A cube in the box -0.15..1.15: the box edges are 1.3 cells, 13 A;
// the box centre (0.5, 0.5, 0.5) is at (5, 5, 5) A.
TEST_F(View_Cell_Test, CubicCellCentreAndSizeOfTheDefaultBox) {
    ASSERT_TRUE(lv::Set_View_Cell({10, 10, 10}, {90, 90, 90}));
    const lv::Scene& scene = lv::The_Scene();
    EXPECT_NEAR(scene.scene_size, 13.0, 1e-12);
    for (double v : scene.view_centre) EXPECT_NEAR(v, 5.0, 1e-12);
    EXPECT_TRUE(scene.cell_changed);
    EXPECT_NEAR(scene.view_cell->volume, 1000.0, 1e-9);
    // The longest box edge wins: 2 cells along a 4 A axis, 0.5 of 10 A.
    ASSERT_TRUE(lv::Set_View_Cell({4, 10, 10}, {90, 90, 90}));
    ASSERT_TRUE(lv::Set_Display_Limits(-1, 1, 0, 0.5, 0, 0.5));
    EXPECT_NEAR(scene.scene_size, 8.0, 1e-12);
    EXPECT_NEAR(scene.view_centre[0], 0.0, 1e-12);
    EXPECT_NEAR(scene.view_centre[1], 2.5, 1e-12);
    EXPECT_TRUE(scene.box_changed);
}

TEST_F(View_Cell_Test, WithoutACellTheBoxIsTakenInFractions) {
    EXPECT_NEAR(lv::Init_Display_Limits(), 1.3, 1e-12);
    EXPECT_NEAR(lv::The_Scene().view_centre[2], 0.5, 1e-12);
    EXPECT_FALSE(lv::The_Scene().box_changed);
    EXPECT_EQ(lv::Frac_To_Cart_View({0.2, 3, -1}), (lv::Vec3{0.2, 3, -1}));
    EXPECT_EQ(lv::Lattice_Point_To_Cart(1, -2, 3), (lv::Vec3{1, -2, 3}));
}

TEST_F(View_Cell_Test, BoxBoundsAreInsideAndAMillionthBeyondIsNot) {
    ASSERT_TRUE(lv::Set_Display_Limits(0, 1, -0.5, 0.5, 0.25, 2));
    const std::pair<lv::Vec3, bool> cases[] = {
        {{0, 0, 0.25}, true},          {{1, 0.5, 2}, true},
        {{0.5, 0, 1}, true},           {{-1e-6, 0, 1}, false},
        {{1 + 1e-6, 0, 1}, false},     {{0.5, -0.5 - 1e-6, 1}, false},
        {{0.5, 0.5 + 1e-6, 1}, false}, {{0.5, 0, 0.25 - 1e-6}, false},
        {{0.5, 0, 2 + 1e-6}, false},
    };
    for (const auto& [p, inside] : cases)
        EXPECT_EQ(lv::Inside_Display_Limits(p), inside) << p[0] << p[1] << p[2];
}

// A box whose lower bound lies above its upper one holds nothing: refused,
// the box kept.
TEST_F(View_Cell_Test, InvertedOrNonFiniteLimitsAreRefused) {
    ASSERT_TRUE(lv::Set_Display_Limits(0, 2, 0, 2, 0, 2));
    lv::The_Scene().box_changed = false;
    EXPECT_FALSE(lv::Set_Display_Limits(1, 0, 0, 1, 0, 1));
    EXPECT_FALSE(lv::Set_Display_Limits(0, 1, 0, 1, 0.6, 0.5));
    EXPECT_FALSE(lv::Set_Display_Limits(0, NAN, 0, 1, 0, 1));
    // Boxes that would stall the drawing: 1e12 cells away, 200 cells wide.
    EXPECT_FALSE(lv::Set_Display_Limits(0, 1, 0, 1, 1e12, 1e12 + 1));
    EXPECT_FALSE(lv::Set_Display_Limits(-100, 100, 0, 1, 0, 1));
    EXPECT_FALSE(lv::The_Scene().box_changed);
    EXPECT_EQ(lv::The_Scene().limits->xmax, 2.0);
    EXPECT_TRUE(lv::Set_Display_Limits(-50, 50, 0, 1, 0, 1));
    EXPECT_TRUE(lv::Set_Display_Limits(0.5, 0.5, 0, 1, 0, 1));  // a plane of the box is a box
}

// Hexagonal cell a = 3, c = 5: the corners of the edges, O-A, O-B, O-C,
// A-AB, A-AC, B-AB, B-BC, C-AC, C-BC, AB-ABC, AC-ABC, BC-ABC, with
// B = (3 cos 120, 3 sin 120, 0).
TEST_F(View_Cell_Test, EdgesListHoldsTheTwelveEdgesInOrder) {
    ASSERT_TRUE(lv::Set_View_Cell({3, 3, 5}, {90, 90, 120}));
    const double bx = -1.5, by = 3 * std::sqrt(3.0) / 2;
    const lv::Vec3 o{0, 0, 0}, a{3, 0, 0}, b{bx, by, 0}, c{0, 0, 5}, ab{3 + bx, by, 0}, ac{3, 0, 5},
        bc{bx, by, 5}, abc{3 + bx, by, 5};
    const std::vector<lv::Vec3> expected{o, a,  o, b,  o, c,  a,  ab,  a,  ac,  b,  ab,
                                         b, bc, c, ac, c, bc, ab, abc, ac, abc, bc, abc};
    const auto lines = commands_of<gui::gl_cmd::Lines>(lv::The_Scene().view_cell->edges_list);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].ends.size(), 24u);
    for (std::size_t k = 0; k < 24; ++k) {
        EXPECT_NEAR(lines[0].ends[k].x, expected[k][0], 1e-12) << k;
        EXPECT_NEAR(lines[0].ends[k].y, expected[k][1], 1e-12) << k;
        EXPECT_NEAR(lines[0].ends[k].z, expected[k][2], 1e-12) << k;
    }
}

// The b arrow of a hexagonal cell: turned 120 degrees about z, no
// elevation, stretched to the axes length 2; the arrows are red, green,
// blue. The list holds the arrows only: the letters turn with the view.
TEST_F(View_Cell_Test, AxesListTurnsEachArrowOntoItsAxis) {
    ASSERT_TRUE(lv::Set_View_Cell({3, 3, 5}, {90, 90, 120}));
    const int axes = lv::The_Scene().view_axes->axes_list;
    const auto rotations = commands_of<gui::gl_cmd::Rotate>(axes);
    const auto scales = commands_of<gui::gl_cmd::Scale>(axes);
    const auto translations = commands_of<gui::gl_cmd::Translate>(axes);
    const auto materials = commands_of<gui::gl_cmd::Material>(axes);
    const auto calls = commands_of<gui::gl_cmd::Call_List>(axes);
    ASSERT_EQ(rotations.size(), 6u);
    ASSERT_EQ(scales.size(), 3u);
    EXPECT_TRUE(commands_of<gui::gl_cmd::Text>(axes).empty());
    EXPECT_NEAR(rotations[2].degrees, 120, 1e-12);
    EXPECT_EQ(rotations[2].z, 1.0);
    EXPECT_NEAR(rotations[3].degrees, 0, 1e-12);
    EXPECT_NEAR(scales[1].x, 2, 1e-12);
    EXPECT_EQ(scales[1].y, 0.7);
    // c points up: elevation 90, turned -90 about y.
    EXPECT_NEAR(rotations[5].degrees, -90, 1e-12);
    ASSERT_EQ(translations.size(), 3u);
    for (const auto& t : translations) EXPECT_EQ(t.x, 0.5);
    ASSERT_EQ(materials.size(), 3u);
    EXPECT_EQ(materials[0].colour, (gui::Gl_Rgba{1, 0, 0, 1}));
    EXPECT_EQ(materials[1].colour, (gui::Gl_Rgba{0, 1, 0, 1}));
    EXPECT_EQ(materials[2].colour, (gui::Gl_Rgba{0, 0, 1, 1}));
    for (const auto& call : calls) EXPECT_EQ(call.name, lv::The_Scene().primitives.axis_arrow_list);
    EXPECT_EQ(calls.size(), 3u);
}

// The letters a, b, c face the viewer in every view: in the frame, the
// matrix in force for each text has a rotation part that is a plain scaling
// (the view's rotation undone), and its translation is that of the arrow's
// tip, 2 (cos 120, sin 120, 0) for b of a hexagonal cell, turned by the view.
TEST_F(View_Cell_Test, AxisLettersFaceTheViewerInEveryView) {
    gui::Gui_Start_Headless("", "", true);
    gui::WindowOpen("axes", 400, 400);
    const int gl = gui::Gl_Open(gui::Root_Window);
    ASSERT_GT(gl, 0) << gui::Gl_Error();
    lv::Scene& s = lv::The_Scene();
    ASSERT_TRUE(lv::Set_View_Cell({3, 3, 5}, {90, 90, 120}));
    s.area_width = s.area_height = 400;
    const lv::Quaternion views[] = {{1, 0, 0, 0},
                                    lv::Quaternion_From_Axis_Angle(90, {1, 0, 0}),
                                    lv::Quaternion_From_Axis_Angle(37, {0.3, -1, 0.5})};
    for (const lv::Quaternion& q : views) {
        s.view_quaternion = q;
        s.view_matrix = lv::Quaternion_To_Matrix(q);
        gui::Gl_Select(gl);
        lv::Draw_Scene();
        std::vector<gui::Gl_Matrix> texts;
        for (const auto& shape : gui::Gl_Flatten(gui::Gl_Last_Frame(gl)))
            if (shape.kind == gui::Gl_Placed_Shape::Kind::Text) texts.push_back(shape.model_view);
        ASSERT_EQ(texts.size(), 3u);
        for (const gui::Gl_Matrix& m : texts)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[std::size_t(4 * c + r)], r == c ? 1.5 : 0.0, 1e-12);
        // The b letter sits at the view's turn of its tip plus the axes'
        // origin: the difference of the a and b letters is V (tip_b - tip_a).
        const lv::Matrix4& v = s.view_matrix;
        const double tb[3] = {-1.0, std::sqrt(3.0), 0.0}, ta[3] = {2.0, 0.0, 0.0};
        for (int r = 0; r < 3; ++r) {
            double want = 0;
            for (int c = 0; c < 3; ++c) want += v[std::size_t(4 * c + r)] * (tb[c] - ta[c]);
            EXPECT_NEAR(texts[1][std::size_t(12 + r)] - texts[0][std::size_t(12 + r)], want, 1e-9);
        }
    }
    gui::Gl_Close(gl);
    gui::Gui_End();
}

// Multiple cells: one copy per lattice translation from trunc(min) to
// trunc(max) - 1 on each axis.
TEST_F(View_Cell_Test, MultipleCellsDrawOneCopyPerWholeCellOfTheBox) {
    ASSERT_TRUE(lv::Set_View_Cell({2, 3, 4}, {90, 90, 90}));
    lv::The_Scene().view_cell->multiple = true;
    struct Case {
        double lo, hi;
        std::size_t copies;
        double first_x;
    };
    const Case cases[] = {{-0.15, 1.15, 1, 0}, {0, 2, 8, 0}, {-1.5, 1.5, 8, -2}, {0, 3.2, 27, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(lv::Set_Display_Limits(c.lo, c.hi, c.lo, c.hi, c.lo, c.hi));
        const int list = capture([] { lv::Draw_Cell(); });
        const auto calls = commands_of<gui::gl_cmd::Call_List>(list);
        EXPECT_EQ(calls.size(), c.copies) << c.lo << ' ' << c.hi;
        const auto moves = commands_of<gui::gl_cmd::Translate>(list);
        ASSERT_EQ(moves.size(), c.copies);
        EXPECT_NEAR(moves[0].x, c.first_x, 1e-12);
        const auto lighting = commands_of<gui::gl_cmd::Lighting>(list);
        ASSERT_EQ(lighting.size(), 2u);
        EXPECT_FALSE(lighting[0].on);
        EXPECT_TRUE(lighting[1].on);
    }
    lv::The_Scene().view_cell->multiple = false;
    const int single = capture([] { lv::Draw_Cell(); });
    EXPECT_EQ(commands_of<gui::gl_cmd::Call_List>(single).size(), 1u);
    EXPECT_TRUE(commands_of<gui::gl_cmd::Translate>(single).empty());
    // Hiding the cell keeps the axes, drawn at M x (-0.3, -0.3, -0.3), then
    // each letter moved to its arrow's tip.
    lv::The_Scene().view_cell->hidden = true;
    EXPECT_TRUE(gui::Gl_List_Commands(capture([] { lv::Draw_Cell(); })).empty());
    const auto axes = commands_of<gui::gl_cmd::Translate>(capture([] { lv::Draw_Axes(); }));
    ASSERT_EQ(axes.size(), 4u);
    EXPECT_NEAR(axes[0].x, -0.6, 1e-12);
    EXPECT_NEAR(axes[0].y, -0.9, 1e-12);
    EXPECT_NEAR(axes[0].z, -1.2, 1e-12);
    lv::The_Scene().view_axes->hidden = true;
    EXPECT_TRUE(gui::Gl_List_Commands(capture([] { lv::Draw_Axes(); })).empty());
}

TEST_F(View_Cell_Test, BoxLinesThroughAPointFollowTheNonZeroDirections) {
    ASSERT_TRUE(lv::Set_Display_Limits(-1, 2, -3, 4, -5, 6));
    const auto lines = lv::Box_Lines_Through_Point({0.1, 0.2, 0.3}, {1, 0, -2});
    EXPECT_EQ(lines[0], (lv::Vec3{-1, 0.2, 0.3}));
    EXPECT_EQ(lines[1], (lv::Vec3{2, 0.2, 0.3}));
    EXPECT_EQ(lines[2], (lv::Vec3{0, 0, 0}));
    EXPECT_EQ(lines[3], (lv::Vec3{0, 0, 0}));
    EXPECT_EQ(lines[4], (lv::Vec3{0.1, 0.2, -5}));
    EXPECT_EQ(lines[5], (lv::Vec3{0.1, 0.2, 6}));
    ASSERT_TRUE(lv::Set_View_Cell({2, 3, 4}, {90, 90, 90}));
    const auto cart = lv::Frac_To_Cart_List({{1, 1, 1}, {0.5, 0, -1}});
    EXPECT_NEAR(cart[0][1], 3, 1e-12);
    EXPECT_NEAR(cart[1][0], 1, 1e-12);
    EXPECT_NEAR(cart[1][2], -4, 1e-12);
}

TEST_F(View_Cell_Test, SpaceGroupFromSymbolGeneratorsOrPOneOnFailure) {
    lv::Scene& scene = lv::The_Scene();
    struct Case {
        const char* symbol;
        std::vector<std::string> generators;
        bool fix;
        std::size_t operators;
    };
    const Case cases[] = {
        {"F m -3 m", {}, false, 192},
        {"P 21/c", {}, false, 4},
        {"Q 9 9", {}, false, 1},                     // no such group: P 1
        {"", {"-x,-y,-z", "x,-y,z+1/2"}, false, 4},  // generators of C 2/c's primitive part, P 2/c
        {"", {"x,y,z", "-x,-y,-z"}, true, 2},
    };
    for (const Case& c : cases) {
        scene.symmetry_changed = false;
        lv::Set_Scene_Space_Group(c.symbol, c.generators, c.fix);
        ASSERT_TRUE(scene.group) << c.symbol;
        EXPECT_EQ(scene.group->Operators.size(), c.operators) << c.symbol;
        EXPECT_TRUE(scene.symmetry_changed);
        EXPECT_FALSE(kestrel::symmetry::Symmetry_Error());
    }
    // Hundreds of repeated operator lines build their group; thousands,
    // beyond the builder's 384, are refused by it and give P 1.
    lv::Set_Scene_Space_Group("", std::vector<std::string>(300, "-x,-y,-z"), false);
    EXPECT_EQ(scene.group->Operators.size(), 2u);
    lv::Set_Scene_Space_Group("", std::vector<std::string>(3000, "-x,-y,-z"), false);
    EXPECT_EQ(scene.group->Operators.size(), 1u);
    EXPECT_FALSE(kestrel::symmetry::Symmetry_Error());
    lv::Reset_Space_Group_P1();
    EXPECT_EQ(scene.group->Operators.size(), 1u);
}

}  // namespace
