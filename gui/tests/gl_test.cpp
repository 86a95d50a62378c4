// SPDX-License-Identifier: GPL-3.0-or-later
// The 3-D model slice through the headless backend: views opened on
// windows, scenes of vertices, facets, materials, solids of revolution and
// texts built through the model transformation, the refusals, and the
// record's draw line (counts and view parameters, not vertices).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gui_test_support.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gui {
namespace {

struct Gl_Test : ::testing::Test {
    Gl_Test() {
        Gui_Start_Headless("");
        WindowOpen("main", 800, 600);
        child = WindowOpenChild("Model 3D", 800, 600);
        view = Gl_Open(child);
    }
    ~Gl_Test() override { Gui_End(); }
    int child = 0, view = 0;
};

void expect_point(const Gl_Point& p, double x, double y, double z, double tol = 1e-9) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

TEST_F(Gl_Test, views_open_on_open_windows_only) {
    EXPECT_EQ(view, 1);
    EXPECT_EQ(Gl_Current(), 1);
    EXPECT_EQ(Gl_Window(view), child);
    EXPECT_EQ(Gl_Open(child), view);  // a second open returns the view it has
    EXPECT_EQ(Gl_Open(77), 0);
    EXPECT_EQ(Gl_Error(), "window 77 is not open");
    EXPECT_EQ(Gl_Scene_Of(view).max_vertices, Gl_Default_Vertices);
    EXPECT_FALSE(Gl_Save(view, "model.png"));
    EXPECT_EQ(Gl_Error(), "cannot save \"model.png\": this backend draws no pixels");
    Gl_Close(view);
    EXPECT_EQ(Gl_Current(), 0);
    EXPECT_EQ(Gl_Add_Vertices({{0, 0, 0}}), 0);
    EXPECT_EQ(Gl_Error(), "no 3-D view is selected");
    EXPECT_EQ(test::calls("Gl_Open").at(0), "{\"call\":\"Gl_Open\",\"gl\":1,\"window\":1,\"width\":640,\"height\":480}");
    EXPECT_EQ(test::calls("Gl_Close").size(), 1u);
}

// A view outlives no window: closing the window and opening another gives a
// new view, and the old one is released (recorded) on the way.
TEST_F(Gl_Test, a_closed_windows_view_is_released) {
    Gl_Add_Vertices({{1, 2, 3}});
    WindowCloseChild(child);
    const int again = WindowOpenChild("Model 3D", 800, 600);
    const int fresh = Gl_Open(again);
    EXPECT_EQ(fresh, 2);
    EXPECT_TRUE(Gl_Scene_Of(fresh).vertices.empty());
    EXPECT_EQ(Gl_Window(view), 0);
    EXPECT_EQ(test::calls("Gl_Close").at(0), "{\"call\":\"Gl_Close\",\"gl\":1}");
}

// Positions about the model: elevation 22.5, rotation -45, distance 20
// gives (20 cos 22.5 sin -45, 20 sin 22.5, 20 cos 22.5 cos 45) =
// (-13.0656, 7.6537, 13.0656); elevation 45, rotation 0, distance 12 gives
// (0, 8.4853, 8.4853) (12 / sqrt 2).
TEST(Gl_Orbit, places_the_observer_and_the_light) {
    expect_point(Gl_Orbit_Point(22.5, -45, 20), -13.0656, 7.6537, 13.0656, 5e-5);
    expect_point(Gl_Orbit_Point(45, 0, 12), 0, 8.4853, 8.4853, 5e-5);
}

// The model transformation: rotate by -90 about z, then move by (0, 2, 0):
// the move acts first (OpenGL order), so the origin goes to (0, 2, 0) and
// the rotation turns it to (2, 0, 0); a point (0, 1, 0) to (0, 3, 0) and
// then (3, 0, 0). Rotating +90 about x turns (0, 1, 0) into (0, 0, 1).
TEST_F(Gl_Test, the_model_transformation_is_baked_into_vertices) {
    Gl_Rotate(-90, 'Z');
    Gl_Move(0, 2, 0);
    EXPECT_EQ(Gl_Add_Vertices({{0, 0, 0}, {0, 1, 0}}), 1);
    Gl_Reset_Transform();
    Gl_Rotate(90, 'x');
    EXPECT_EQ(Gl_Add_Vertices({{0, 1, 0}}), 3);
    Gl_Add_Text("2theta", 0.05, 0.12, 0.08);
    const Gl_Scene& s = Gl_Scene_Of(view);
    ASSERT_EQ(s.vertices.size(), 3u);
    expect_point(s.vertices[0], 2, 0, 0);
    expect_point(s.vertices[1], 3, 0, 0);
    expect_point(s.vertices[2], 0, 0, 1);
    ASSERT_EQ(s.texts.size(), 1u);
    expect_point(s.texts[0].at, 0, 0, 0);
    expect_point(s.texts[0].size, 0.05, 0.12, 0.08);
}

TEST_F(Gl_Test, facets_take_three_or_four_vertices_of_the_scene) {
    Gl_New_Scene(5, 2);
    ASSERT_EQ(Gl_Add_Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), 1);
    Gl_Define_Material(3, {{10, 0, 0}, {192, 0, 0}, {255, 255, 255}, 20});
    EXPECT_TRUE(Gl_Add_Facet({1, 2, 3, 4, 1}));  // closed by repeating the first: dropped
    struct Case {
        std::vector<int> vertices;
        const char* error;
    } refused[] = {
        {{1, 2}, "a facet of 2 vertices"},
        {{1, 2, 3, 4, 2}, "a facet of 5 vertices"},
        {{1, 2, 5}, "a facet through vertex 5 of 4"},
        {{0, 1, 2}, "a facet through vertex 0 of 4"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(Gl_Add_Facet(c.vertices));
        EXPECT_EQ(Gl_Error(), c.error);
    }
    EXPECT_TRUE(Gl_Add_Facet({1, 2, 3}));
    EXPECT_FALSE(Gl_Add_Facet({2, 3, 4}));
    EXPECT_EQ(Gl_Error(), "the scene has room for 2 facets");
    EXPECT_EQ(Gl_Add_Vertices({{0, 0, 0}, {0, 0, 1}}), 0);
    EXPECT_EQ(Gl_Error(), "the scene has room for 5 vertices");
    const Gl_Scene& s = Gl_Scene_Of(view);
    ASSERT_EQ(s.facets.size(), 2u);
    EXPECT_EQ(s.facets[0].vertices, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(s.facets[0].material, 3);
    EXPECT_EQ(s.vertices.size(), 4u);
}

// A rod of 20 profile points turned in 8 segments: 20 * 8 = 160 vertices
// and 19 * 8 = 152 four-sided facets; a ring point of radius 0.025 at
// position 0.5 lies at distance 0.025 from the axis, at height 0.5.
TEST_F(Gl_Test, a_solid_of_revolution_turns_its_profile_about_y) {
    std::vector<std::pair<double, double>> profile;
    for (int i = 0; i < 20; ++i) profile.emplace_back(i == 0 || i == 19 ? 0.0 : (i % 4 == 2 ? 0.025 : 0.005), -1.5 + 3.0 * i / 19);
    ASSERT_TRUE(Gl_Add_Solid_Of_Revolution(profile, 8));
    const Gl_Scene& s = Gl_Scene_Of(view);
    EXPECT_EQ(s.vertices.size(), 160u);
    EXPECT_EQ(s.facets.size(), 152u);
    EXPECT_EQ(s.solids, 1);
    for (int j = 0; j < 8; ++j) {
        const Gl_Point& p = s.vertices[static_cast<std::size_t>(2 * 8 + j)];  // profile point 2
        EXPECT_NEAR(std::hypot(p.x, p.z), 0.025, 1e-12);
        EXPECT_NEAR(p.y, -1.5 + 6.0 / 19, 1e-12);
    }
    // Each facet joins neighbouring segments of neighbouring profile points.
    EXPECT_EQ(s.facets[0].vertices, (std::vector<int>{1, 2, 10, 9}));
    EXPECT_EQ(s.facets[7].vertices, (std::vector<int>{8, 1, 9, 16}));
    EXPECT_FALSE(Gl_Add_Solid_Of_Revolution({{0, 0}}, 8));
    EXPECT_FALSE(Gl_Add_Solid_Of_Revolution(profile, 2));
}

TEST_F(Gl_Test, the_draw_is_recorded_as_counts_and_view_parameters) {
    Gl_New_Scene(30, 20);
    Gl_Define_Material(1, {{160, 50, 192}, {160, 50, 192}, {0, 0, 0}, 0});
    Gl_Define_Material(6, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0});
    Gl_Use_Material(1);
    Gl_Add_Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    Gl_Add_Facet({1, 2, 3, 4});
    Gl_Add_Facet({1, 2, 3});
    Gl_Use_Material(6);
    Gl_Add_Solid_Of_Revolution({{0, 0}, {0.1, 0}, {0.1, 1}, {0, 1}}, 4);
    Gl_Add_Text("x", 0.05, 0.12, 0.08);
    Gl_Set_Light({0, 8.5, 8.5});
    Gl_Set_Observer({-13, 7.5, 13}, {0, 0, 0}, 40);
    Gl_Set_Rotation(10, 20, 30);
    Gl_Set_Scale(1, 2, 0.5);
    Gl_Set_Render(Gl_Render::Flat);
    Gl_Draw();
    const auto d = test::calls("Gl_Draw");
    ASSERT_EQ(d.size(), 1u);
    // 4 + 16 vertices; 2 + 3 * 4 facets (one triangle).
    EXPECT_EQ(d[0],
              "{\"call\":\"Gl_Draw\",\"gl\":1,\"vertices\":20,\"facets\":14,\"triangles\":1,\"quads\":13,"
              "\"solids\":1,\"texts\":1,\"max_vertices\":30,\"max_facets\":20,"
              "\"materials\":[{\"n\":1,\"diffuse\":[160,50,192]},{\"n\":6,\"diffuse\":[0,0,0]}],"
              "\"light\":[0,8.5,8.5],\"observer\":[-13,7.5,13],\"look_at\":[0,0,0],\"fov\":40,"
              "\"rotation\":[10,20,30],\"scale\":[1,2,0.5],\"render\":3,\"background\":[192,192,192],"
              "\"edges\":[0,0,0]}");
    // A new scene keeps the materials and the view, empties the geometry.
    Gl_New_Scene();
    EXPECT_EQ(Gl_Scene_Of(view).vertices.size(), 0u);
    EXPECT_EQ(Gl_Scene_Of(view).materials.size(), 2u);
    EXPECT_EQ(Gl_Scene_Of(view).observer.field_of_view, 40);
}

}  // namespace
}  // namespace kestrel::gui
