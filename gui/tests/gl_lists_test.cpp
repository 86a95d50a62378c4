// SPDX-License-Identifier: GPL-3.0-or-later
// The object lists and frames of the 3-D views through the headless
// backend: list names, compiling and generations; commands into the list
// compiled or the frame begun; a frame flattened (matrices against
// hand-derived values, materials, the guard against lists that call
// themselves); the quadrics tessellated as GLU does; glOrtho's matrix; a
// dialog's drawing area with its pointer and resize script lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "gui_test_support.hpp"
#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/gui/headless.hpp"

namespace kestrel::gui {
namespace {

constexpr int Main_Dialog = 101, Area = 1001, Status = 1006;

void register_area_dialog() {
    Dialog_Field area{Area, Field_Kind::Gl_Area};
    area.width = 400;
    area.height = 200;
    Register_Dialog({Main_Dialog, "Viewer", {area, {Status, Field_Kind::String, "Status"}}});
}

struct Gl_Lists : ::testing::Test {
    explicit Gl_Lists(const std::string& script = "") {
        Gui_Start_Headless(script);
        register_area_dialog();
        WDialogLoad(Main_Dialog);
        view = Gl_Open_Field(Main_Dialog, Area);
    }
    ~Gl_Lists() override { Gui_End(); }
    int view = 0;
};

// A matrix applied to a point (w = 1).
Gl_Point apply(const Gl_Matrix& m, const Gl_Point& p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void expect_point(const Gl_Point& p, double x, double y, double z, double tol = 1e-12) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

double dot(const Gl_Point& a, const Gl_Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Gl_Point sub(const Gl_Point& a, const Gl_Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Gl_Point cross(const Gl_Point& a, const Gl_Point& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The face normal of triangle k by its winding (counter-clockwise = towards it).
Gl_Point winding_normal(const Gl_Mesh& m, std::size_t k) {
    return cross(sub(m.corners[3 * k + 1], m.corners[3 * k]), sub(m.corners[3 * k + 2], m.corners[3 * k]));
}

TEST_F(Gl_Lists, names_from_one_never_reused_and_compiling_replaces_content) {
    const int a = Gl_Gen_List(), b = Gl_Gen_List();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_TRUE(Gl_List_Exists(a));
    EXPECT_EQ(Gl_List_Generation(a), 0);  // never compiled
    Gl_New_List(a);
    Gl_Sphere(1, 8, 8);
    Gl_Sphere(2, 8, 8);
    // While a list is compiled its old content stays what calls draw.
    EXPECT_TRUE(Gl_List_Commands(a).empty());
    Gl_End_List();
    ASSERT_EQ(Gl_List_Commands(a).size(), 2u);
    const long first = Gl_List_Generation(a);
    EXPECT_GT(first, 0);

    Gl_New_List(b);
    Gl_Disk(0, 1, 8, 1);
    Gl_End_List();
    EXPECT_GT(Gl_List_Generation(b), first);  // every change raises the counter

    Gl_New_List(a);
    Gl_Translate(1, 0, 0);
    Gl_End_List();
    ASSERT_EQ(Gl_List_Commands(a).size(), 1u);  // replaced, not appended
    EXPECT_TRUE(std::holds_alternative<gl_cmd::Translate>(Gl_List_Commands(a)[0]));
    EXPECT_GT(Gl_List_Generation(a), Gl_List_Generation(b));

    Gl_Delete_List(a);
    EXPECT_FALSE(Gl_List_Exists(a));
    EXPECT_EQ(Gl_List_Generation(a), 0);
    EXPECT_TRUE(Gl_List_Commands(a).empty());
    Gl_Delete_List(a);  // not in use: ignored
    EXPECT_EQ(Gl_Gen_List(), 3);  // the deleted name is not given again

    // A name compiled before it was generated is taken, and skipped later.
    Gl_New_List(10);
    Gl_End_List();
    EXPECT_TRUE(Gl_List_Exists(10));
    EXPECT_EQ(Gl_Gen_List(), 11);

    // Compiling inside a compile, or a name below 1, is refused.
    Gl_New_List(b);
    Gl_New_List(3);
    EXPECT_EQ(Gl_Error(), "object list 2 is being compiled already");
    Gl_End_List();
    Gl_End_List();  // none being compiled: ignored
    Gl_New_List(0);
    EXPECT_EQ(Gl_Error(), "object list 0 cannot be compiled (names are from 1)");
    Gl_Sphere(1, 8, 8);
    EXPECT_EQ(Gl_Error(), "no object list is being compiled and no frame is begun");

    // The record names each list compiled with what it draws.
    const auto lists = test::calls("Gl_End_List");
    ASSERT_GE(lists.size(), 2u);
    EXPECT_EQ(lists[0], "{\"call\":\"Gl_End_List\",\"list\":1,\"generation\":" + std::to_string(first) +
                            ",\"commands\":2,\"spheres\":2,\"cylinders\":0,\"disks\":0,\"segments\":0,"
                            "\"triangles\":0,\"texts\":0,\"calls\":[]}");
}

TEST_F(Gl_Lists, commands_go_to_the_list_compiled_else_to_the_frame_of_the_selected_view) {
    ASSERT_EQ(view, 1);
    EXPECT_EQ(Gl_Dialog(view), Main_Dialog);
    EXPECT_EQ(Gl_Field(view), Area);
    EXPECT_EQ(Gl_Window(view), 0);
    EXPECT_EQ(Gl_Width(view), 400);
    EXPECT_EQ(Gl_Height(view), 200);
    EXPECT_EQ(Gl_Open_Field(Main_Dialog, Area), view);  // the view it has
    EXPECT_EQ(Gl_Open_Field(Main_Dialog, Status), 0);
    EXPECT_EQ(Gl_Error(), "field 1006 of dialog 101 is no OpenGL drawing area");
    EXPECT_EQ(Gl_Open_Field(555, Area), 0);
    EXPECT_EQ(Gl_Error(), "dialog 555 is not loaded");
    Gl_Select(view);

    const int sphere = Gl_Gen_List();
    Gl_Frame settings;
    settings.viewport_width = 400;
    settings.viewport_height = 400;
    settings.viewport_y = -100;
    Gl_Begin_Frame(settings);
    Gl_Translate(0, 0, 1);
    Gl_New_List(sphere);  // compiled while the frame is open: into the list
    Gl_Sphere(0.3, 20, 20);
    Gl_End_List();
    Gl_Call_List(sphere);
    Gl_End_Frame();
    EXPECT_EQ(Gl_Error(), "");
    EXPECT_EQ(Gl_Frame_Count(view), 1);
    const Gl_Frame& f = Gl_Last_Frame(view);
    ASSERT_EQ(f.commands.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<gl_cmd::Translate>(f.commands[0]));
    EXPECT_EQ(std::get<gl_cmd::Call_List>(f.commands[1]).name, sphere);
    EXPECT_EQ(Gl_List_Commands(sphere).size(), 1u);
    EXPECT_EQ(f.viewport_y, -100);
    EXPECT_EQ(test::calls("Gl_End_Frame").at(0),
              "{\"call\":\"Gl_End_Frame\",\"gl\":1,\"frame\":1,\"viewport\":[0,-100,400,400],"
              "\"ortho\":[-1,1,-1,1,-1,1],\"background\":[0.9,0.9,0.9,1],\"commands\":2,\"calls\":[1]}");

    Gl_End_Frame();
    EXPECT_EQ(Gl_Error(), "no frame is begun");
    EXPECT_FALSE(Gl_Save_Frame(view, "frame.png"));
    EXPECT_EQ(Gl_Error(), "cannot save \"frame.png\": this backend draws no pixels");

    // The view goes with its dialog; so do its frames.
    WDialogSelect(Main_Dialog);
    WDialogUnload();
    EXPECT_EQ(Gl_Current(), 0);
    EXPECT_EQ(Gl_Frame_Count(view), 0);
    EXPECT_TRUE(Gl_Last_Frame(view).commands.empty());
    Gl_Begin_Frame(settings);
    EXPECT_EQ(Gl_Error(), "no 3-D view is selected");
    EXPECT_TRUE(Gl_List_Exists(sphere));  // lists belong to the layer, not to a view
}

TEST_F(Gl_Lists, flattening_places_shapes_by_the_matrix_in_force) {
    Gl_Frame frame;
    Gl_Begin_Frame(frame);
    // Rotating 90 degrees about z, then translating by x, then scaling x by
    // 2: the last call acts first on the coordinates, so (1, 0, 0) goes to
    // (2, 0, 0), (3, 0, 0), then (0, 3, 0); the origin goes to R (1, 0, 0) =
    // (0, 1, 0).
    Gl_Rotate_About(90, 0, 0, 5);  // the axis is normalised
    Gl_Push_Matrix();
    Gl_Translate(1, 0, 0);
    Gl_Scale(2, 1, 1);
    Gl_Material(Gl_Face::Front_And_Back, Gl_Term::Ambient_And_Diffuse, {1, 0, 0, 1});
    Gl_Sphere(1, 8, 8);
    Gl_Pop_Matrix();  // the matrix only: the material stays
    Gl_Material(Gl_Face::Back, Gl_Term::Diffuse, {0, 0, 1, 1});
    // A turn of 120 degrees about (1, 1, 1) takes x to y, y to z, z to x.
    Gl_Rotate_About(120, 1, 1, 1);
    Gl_Disk(0, 1, 8, 1);
    Gl_Lighting(false);
    Gl_Colour({0, 0, 1, 1});
    Gl_Line_Width(2);
    Gl_Lines({{0, 0, 0}, {1, 0, 0}});
    Gl_Pop_Matrix();  // an underflow changes nothing
    Gl_Multiply({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
    Gl_Text("ab", 1);
    Gl_End_Frame();

    const auto shapes = Gl_Flatten(Gl_Last_Frame(view));
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[0].kind, Gl_Placed_Shape::Kind::Sphere);
    expect_point(apply(shapes[0].model_view, {0, 0, 0}), 0, 1, 0);
    expect_point(apply(shapes[0].model_view, {1, 0, 0}), 0, 3, 0);
    EXPECT_EQ(shapes[0].front_diffuse, (Gl_Rgba{1, 0, 0, 1}));
    EXPECT_EQ(shapes[0].front_ambient, (Gl_Rgba{1, 0, 0, 1}));
    EXPECT_TRUE(shapes[0].lit);
    EXPECT_EQ(shapes[0].index, 5u);
    EXPECT_EQ(shapes[0].list, 0);

    // Rz(90) Rxyz(120): x -> y -> (Rz) -x; y -> z -> z; z -> x -> y.
    EXPECT_EQ(shapes[1].kind, Gl_Placed_Shape::Kind::Disk);
    expect_point(apply(shapes[1].model_view, {1, 0, 0}), -1, 0, 0);
    expect_point(apply(shapes[1].model_view, {0, 1, 0}), 0, 0, 1);
    expect_point(apply(shapes[1].model_view, {0, 0, 1}), 0, 1, 0);
    EXPECT_EQ(shapes[1].front_diffuse, (Gl_Rgba{1, 0, 0, 1}));  // a back material leaves the front's

    EXPECT_EQ(shapes[2].kind, Gl_Placed_Shape::Kind::Lines);
    EXPECT_FALSE(shapes[2].lit);
    EXPECT_EQ(shapes[2].colour, (Gl_Rgba{0, 0, 1, 1}));
    EXPECT_EQ(shapes[2].line_width, 2);

    EXPECT_EQ(shapes[3].kind, Gl_Placed_Shape::Kind::Text);
    expect_point(apply(shapes[3].model_view, {0, 0, 0}), apply(shapes[1].model_view, {5, 6, 7}).x,
                 apply(shapes[1].model_view, {5, 6, 7}).y, apply(shapes[1].model_view, {5, 6, 7}).z);
}

TEST_F(Gl_Lists, nested_lists_expand_and_a_cycle_draws_its_content_once) {
    const int unit = Gl_Gen_List(), atoms = Gl_Gen_List(), loop_a = Gl_Gen_List(), loop_b = Gl_Gen_List();
    Gl_New_List(unit);
    Gl_Push_Matrix();
    Gl_Rotate_About(90, 0, 1, 0);  // the quadric's z axis becomes x
    Gl_Cylinder(0.05, 0.05, 1, 20, 1);
    Gl_Pop_Matrix();
    Gl_End_List();
    Gl_New_List(atoms);
    for (int k = 0; k < 3; ++k) {
        Gl_Push_Matrix();
        Gl_Translate(k, 0, 0);
        Gl_Call_List(unit);
        Gl_Pop_Matrix();
    }
    Gl_Call_List(999);  // no such list: nothing
    Gl_End_List();
    // A calls B, B calls A: each draws its content once.
    Gl_New_List(loop_a);
    Gl_Disk(0, 1, 8, 1);
    Gl_Call_List(loop_b);
    Gl_End_List();
    Gl_New_List(loop_b);
    Gl_Sphere(1, 8, 8);
    Gl_Call_List(loop_a);
    Gl_Call_List(loop_b);
    Gl_End_List();

    Gl_Begin_Frame({});
    Gl_Call_List(atoms);
    Gl_Call_List(loop_a);
    Gl_End_Frame();
    const auto shapes = Gl_Flatten(Gl_Last_Frame(view));
    ASSERT_EQ(shapes.size(), 5u);
    for (int k = 0; k < 3; ++k) {
        const auto& s = shapes[static_cast<std::size_t>(k)];
        EXPECT_EQ(s.kind, Gl_Placed_Shape::Kind::Cylinder);
        EXPECT_EQ(s.list, unit);
        EXPECT_EQ(s.index, 2u);
        // The cylinder's axis (0, 0, 1) runs along +x from the k-th position.
        expect_point(apply(s.model_view, {0, 0, 0}), k, 0, 0);
        expect_point(apply(s.model_view, {0, 0, 1}), k + 1, 0, 0);
    }
    EXPECT_EQ(shapes[3].kind, Gl_Placed_Shape::Kind::Disk);
    EXPECT_EQ(shapes[3].list, loop_a);
    EXPECT_EQ(shapes[4].kind, Gl_Placed_Shape::Kind::Sphere);
    EXPECT_EQ(shapes[4].list, loop_b);
}

TEST_F(Gl_Lists, a_frame_of_ten_thousand_sphere_calls_flattens_in_milliseconds) {
    const int sphere = Gl_Gen_List();
    Gl_New_List(sphere);
    Gl_Sphere(0.3, 20, 20);
    Gl_End_List();
    Gl_Begin_Frame({});
    for (int k = 0; k < 10000; ++k) {
        Gl_Push_Matrix();
        Gl_Translate(k % 100, k / 100, 0);
        Gl_Material(Gl_Face::Front_And_Back, Gl_Term::Ambient_And_Diffuse, {0.5, 0.5, 0.5, 1});
        Gl_Scale(1.2, 1.2, 1.2);
        Gl_Call_List(sphere);
        Gl_Pop_Matrix();
    }
    Gl_End_Frame();
    const auto t0 = std::chrono::steady_clock::now();
    const auto shapes = Gl_Flatten(Gl_Last_Frame(view));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(shapes.size(), 10000u);
    expect_point(apply(shapes[9999].model_view, {0, 0, 0}), 99, 99, 0);
    std::printf("flattened 10000 sphere calls in %.1f ms\n", ms);
    EXPECT_LT(ms, 250.0);  // a few ms in a release build; generous for the sanitizers
}

// GLU's counts: a sphere's two polar stacks are fans (slices triangles
// each), its other stacks quads; a cylinder has slices x stacks quads; a
// disk slices x loops quads, the innermost loop a fan when the inner radius
// is 0. Counts below GLU's minimum draw nothing.
TEST(Gl_Quadrics, triangle_counts_follow_glu) {
    struct Case {
        const char* what;
        Gl_Mesh mesh;
        std::size_t triangles;
    };
    const Case cases[] = {
        {"sphere 20 x 20", Gl_Sphere_Mesh(0.3, 20, 20), 2 * 20 + 2 * 20 * 18},
        {"sphere 6 x 6 (coarse)", Gl_Sphere_Mesh(0.3, 6, 6), 2 * 6 + 2 * 6 * 4},
        {"sphere 2 x 2", Gl_Sphere_Mesh(1, 2, 2), 2 * 2},
        {"sphere 1 slice", Gl_Sphere_Mesh(1, 1, 8), 0},
        {"cylinder 20 x 1", Gl_Cylinder_Mesh(0.05, 0.05, 1, 20, 1, Gl_Orientation::Outside), 2 * 20},
        {"cylinder 2 x 1 (coarse)", Gl_Cylinder_Mesh(0.05, 0.05, 1, 2, 1, Gl_Orientation::Outside), 4},
        {"cone 15 x 3", Gl_Cylinder_Mesh(0.27, 0.005, 0.3, 15, 3, Gl_Orientation::Outside), 2 * 15 * 3},
        {"cylinder 0 stacks", Gl_Cylinder_Mesh(1, 1, 1, 8, 0, Gl_Orientation::Outside), 0},
        {"disk 20 x 1", Gl_Disk_Mesh(0, 0.05, 20, 1, Gl_Orientation::Inside), 20},
        {"disk 20 x 3", Gl_Disk_Mesh(0, 1, 20, 3, Gl_Orientation::Outside), 20 + 2 * 20 * 2},
        {"annulus 10 x 2", Gl_Disk_Mesh(0.5, 1, 10, 2, Gl_Orientation::Outside), 2 * 10 * 2},
        {"disk inner above outer", Gl_Disk_Mesh(2, 1, 10, 2, Gl_Orientation::Outside), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.mesh.corners.size(), 3 * c.triangles);
        EXPECT_EQ(c.mesh.normals.size(), c.mesh.corners.size());
    }
}

TEST(Gl_Quadrics, sphere_corners_lie_on_the_radius_with_outward_unit_normals_and_winding) {
    const double r = 0.3;
    const Gl_Mesh m = Gl_Sphere_Mesh(r, 20, 20);
    ASSERT_FALSE(m.corners.empty());
    double zmin = 1, zmax = -1;
    for (std::size_t i = 0; i < m.corners.size(); ++i) {
        const Gl_Point& p = m.corners[i];
        const Gl_Point& n = m.normals[i];
        ASSERT_NEAR(std::sqrt(dot(p, p)), r, 1e-12);
        ASSERT_NEAR(std::sqrt(dot(n, n)), 1, 1e-12);
        ASSERT_NEAR(dot(n, p) / r, 1, 1e-12);  // n = p / r: outwards
        zmin = std::min(zmin, p.z), zmax = std::max(zmax, p.z);
    }
    EXPECT_NEAR(zmin, -r, 1e-15);  // stacks from pole to pole
    EXPECT_NEAR(zmax, r, 1e-15);
    for (std::size_t k = 0; k < m.corners.size() / 3; ++k) {
        const Gl_Point c{(m.corners[3 * k].x + m.corners[3 * k + 1].x + m.corners[3 * k + 2].x) / 3,
                         (m.corners[3 * k].y + m.corners[3 * k + 1].y + m.corners[3 * k + 2].y) / 3,
                         (m.corners[3 * k].z + m.corners[3 * k + 1].z + m.corners[3 * k + 2].z) / 3};
        ASSERT_GT(dot(winding_normal(m, k), c), 0) << "triangle " << k << " faces inwards";
    }
}

TEST(Gl_Quadrics, disks_face_plus_z_outside_and_minus_z_inside) {
    for (const auto orientation : {Gl_Orientation::Outside, Gl_Orientation::Inside}) {
        const double sign = orientation == Gl_Orientation::Outside ? 1 : -1;
        for (const double inner : {0.0, 0.02}) {
            const Gl_Mesh m = Gl_Disk_Mesh(inner, 0.05, 15, 2, orientation);
            ASSERT_FALSE(m.corners.empty());
            double rmax = 0, rmin = 1;
            for (std::size_t i = 0; i < m.corners.size(); ++i) {
                expect_point(m.normals[i], 0, 0, sign);
                EXPECT_EQ(m.corners[i].z, 0);
                const double rho = std::hypot(m.corners[i].x, m.corners[i].y);
                rmax = std::max(rmax, rho), rmin = std::min(rmin, rho);
            }
            EXPECT_NEAR(rmax, 0.05, 1e-15);
            EXPECT_NEAR(rmin, inner, 1e-15);
            for (std::size_t k = 0; k < m.corners.size() / 3; ++k)
                ASSERT_GT(sign * winding_normal(m, k).z, 0) << "triangle " << k;
        }
    }
}

TEST(Gl_Quadrics, cylinders_and_cones_have_their_radii_at_both_ends_and_side_normals) {
    // A cone of base 0.27 and top 0.005 over 0.3, as the arrow heads.
    const double base = 0.27, top = 0.005, h = 0.3;
    for (const auto orientation : {Gl_Orientation::Outside, Gl_Orientation::Inside}) {
        const double sign = orientation == Gl_Orientation::Outside ? 1 : -1;
        const Gl_Mesh m = Gl_Cylinder_Mesh(base, top, h, 15, 2, orientation);
        ASSERT_FALSE(m.corners.empty());
        int at_base = 0, at_top = 0;
        for (std::size_t i = 0; i < m.corners.size(); ++i) {
            const Gl_Point& p = m.corners[i];
            const Gl_Point& n = m.normals[i];
            const double rho = std::hypot(p.x, p.y);
            // The radius grows linearly from base at z = 0 to top at z = h.
            ASSERT_NEAR(rho, base + (top - base) * p.z / h, 1e-12);
            if (std::abs(p.z) < 1e-15) ++at_base;
            if (std::abs(p.z - h) < 1e-15) ++at_top;
            ASSERT_NEAR(std::sqrt(dot(n, n)), 1, 1e-12);
            // Perpendicular to the slant line through the point (the side's
            // direction (top - base) (cos, sin) + h z) and outwards from the
            // axis (or inwards).
            const Gl_Point slant{(top - base) * p.x / rho, (top - base) * p.y / rho, h};
            ASSERT_NEAR(dot(n, slant), 0, 1e-12);
            ASSERT_GT(sign * (n.x * p.x + n.y * p.y), 0);
        }
        EXPECT_GT(at_base, 0);
        EXPECT_GT(at_top, 0);
        for (std::size_t k = 0; k < m.corners.size() / 3; ++k) {
            const Gl_Point& p = m.corners[3 * k];
            const Gl_Point w = winding_normal(m, k);
            ASSERT_GT(sign * (w.x * p.x + w.y * p.y), 0) << "triangle " << k;
        }
    }
    // A straight cylinder's normals are horizontal.
    const Gl_Mesh c = Gl_Cylinder_Mesh(0.05, 0.05, 1, 20, 1, Gl_Orientation::Outside);
    for (const auto& n : c.normals) ASSERT_NEAR(n.z, 0, 1e-15);
}

TEST(Gl_Projection_Matrix, equals_glortho_and_a_volume_without_extent_shows_nothing) {
    Gl_Frame f;
    f.left = -2, f.right = 4, f.bottom = -1, f.top = 3, f.near_plane = -10, f.far_plane = 30;
    const Gl_Matrix m = Gl_Projection(f);
    // glOrtho: 2/(r-l), 2/(t-b), -2/(f-n) on the diagonal, -(r+l)/(r-l),
    // -(t+b)/(t-b), -(f+n)/(f-n) in the last column, 1 in the corner.
    const Gl_Matrix expect{2.0 / 6, 0, 0, 0, 0, 2.0 / 4, 0, 0, 0, 0, -2.0 / 40, 0, -2.0 / 6, -2.0 / 4, -20.0 / 40, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[static_cast<std::size_t>(i)], expect[static_cast<std::size_t>(i)], 1e-15) << i;
    // The corners of the volume go to the corners of the cube.
    expect_point(apply(m, {-2, -1, 10}), -1, -1, -1, 1e-15);  // z = -near in eye space is the near plane
    expect_point(apply(m, {4, 3, -30}), 1, 1, 1, 1e-15);
    Gl_Frame none;
    none.left = none.right = none.bottom = none.top = 0;
    none.near_plane = none.far_plane = 0;
    EXPECT_EQ(Gl_Projection(none), Gl_Matrix{});
}

TEST(Gl_Stroke_Font, letters_and_digits_have_strokes_within_their_cells) {
    const std::string all = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto ends = Gl_Text_Lines(all.substr(i, 1), 6);
        SCOPED_TRACE(all.substr(i, 1));
        ASSERT_GE(ends.size(), 2u);
        EXPECT_EQ(ends.size() % 2, 0u);
        for (const auto& p : ends) {
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x, 4);
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.y, 6);
        }
    }
    // Upper and lower case draw alike; each character advances 6 grid steps.
    EXPECT_EQ(Gl_Text_Lines("A", 3).size(), Gl_Text_Lines("a", 3).size());
    const auto two = Gl_Text_Lines("~l", 6);
    ASSERT_FALSE(two.empty());
    EXPECT_EQ(two.front().x, 6);  // the unknown sign advances blank
}

// An area's size: the resource's pixels, else its place in a placed dialog
// (371 x 252 units: a quarter of a 6-pixel character across, an eighth of
// a 13-pixel line down, 556.5 and 409.5 rounded), else 640 x 480.
TEST(Gl_Area_Size, from_the_resource_its_place_or_the_default) {
    Gui_Start_Headless("");
    Dialog_Field placed{Area, Field_Kind::Gl_Area};
    placed.place = {1, 24, 371, 252};
    Dialog_Resource main{Main_Dialog, "Viewer", {placed}};
    main.unit_width = 380;
    main.unit_height = 300;
    Register_Dialog(main);
    Register_Dialog({102, "Plain", {{Area, Field_Kind::Gl_Area}}});
    WDialogLoad(Main_Dialog);
    const int a = Gl_Open_Field(Main_Dialog, Area);
    EXPECT_EQ(Gl_Width(a), 557);
    EXPECT_EQ(Gl_Height(a), 410);
    WDialogLoad(102);
    const int b = Gl_Open_Field(102, Area);
    EXPECT_NE(a, b);  // the same field id in another dialog is another area
    EXPECT_EQ(Gl_Width(b), 640);
    EXPECT_EQ(Gl_Height(b), 480);
    EXPECT_EQ(test::calls("Gl_Open_Field").at(0),
              "{\"call\":\"Gl_Open_Field\",\"gl\":1,\"dialog\":101,\"field\":1001,\"width\":557,\"height\":410}");
    Gui_End();
}

// The pointer on a drawing area, in the area's pixels: press, a move out of
// it (a drag continues outside), release; a resize reaches the view's size
// once; a kind switched off queues nothing.
struct Gl_Area_Script : Gl_Lists {
    Gl_Area_Script()
        : Gl_Lists("glpress 101 1001 1 100 50\n"
                   "glmove 101 1001 300 -20 5\n"
                   "glrelease 101 1001 1 300 -20\n"
                   "glresize 101 1001 640 300\n"
                   "glresize 101 1001 640 300\n"
                   "glmove 101 1001 1 1\n"
                   "menu 40007\n") {}
};

TEST_F(Gl_Area_Script, pointer_messages_carry_the_area_and_its_pixels) {
    Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Mouse_Down);
    EXPECT_EQ(m.window, Main_Dialog);
    EXPECT_EQ(m.field, Area);
    EXPECT_EQ(m.value1, 1);
    EXPECT_EQ(m.pixel_x, 100);
    EXPECT_EQ(m.pixel_y, 50);
    EXPECT_DOUBLE_EQ(m.x, 100.0 / 400);
    EXPECT_DOUBLE_EQ(m.y, 1 - 50.0 / 200);  // fractions upwards, pixels downwards
    m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Mouse_Move);
    EXPECT_EQ(m.pixel_x, 300);
    EXPECT_EQ(m.pixel_y, -20);
    EXPECT_EQ(m.value2, Pointer_Left_Button | Pointer_Ctrl);  // the line's keys
    m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Mouse_Up);
    EXPECT_EQ(m.value1, 1);
    m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Resize);
    EXPECT_EQ(m.window, Main_Dialog);
    EXPECT_EQ(m.field, Area);
    EXPECT_EQ(m.value1, 640);
    EXPECT_EQ(m.value2, 300);
    EXPECT_EQ(Gl_Width(view), 640);
    EXPECT_EQ(Gl_Height(view), 300);
    WMessageEnable(Message_Kind::Mouse_Move, false);
    m = Get_Message();  // the second resize (same size) and the move queue nothing
    EXPECT_EQ(m.kind, Message_Kind::Menu);
    EXPECT_EQ(test::calls("glresize").at(0), "{\"call\":\"glresize\",\"dialog\":101,\"field\":1001,\"width\":640,\"height\":300}");
    EXPECT_EQ(test::calls("glresize").at(1),
              "{\"call\":\"glresize\",\"dialog\":101,\"field\":1001,\"width\":640,\"height\":300,\"queued\":false}");
    EXPECT_EQ(test::calls("glmove").at(0),
              "{\"call\":\"glmove\",\"dialog\":101,\"field\":1001,\"pixel\":[1,1],\"queued\":false}");
    const auto taken = test::calls("Get_Message");
    ASSERT_GE(taken.size(), 4u);
    EXPECT_EQ(taken[0], "{\"call\":\"Get_Message\",\"kind\":\"press\",\"window\":101,\"value1\":1,\"value2\":0,"
                        "\"x\":0.25,\"y\":0.75,\"field\":1001,\"pixel\":[100,50]}");
    EXPECT_EQ(taken[3], "{\"call\":\"Get_Message\",\"kind\":\"resize\",\"window\":101,\"value1\":640,\"value2\":300,"
                        "\"field\":1001}");
}

TEST(Gl_Area_Script_Refusals, a_field_that_is_no_drawing_area_ends_the_script) {
    EXPECT_EXIT(
        {
            Gui_Start_Headless("glpress 101 1006 1 0 0\n");
            register_area_dialog();
            WDialogLoad(Main_Dialog);
            Get_Message();
        },
        ::testing::ExitedWithCode(1), "field 1006 of dialog 101 is no drawing area of a loaded dialog");
    EXPECT_EXIT(
        {
            Gui_Start_Headless("glmove 101 1001 1\n");
            Get_Message();
        },
        ::testing::ExitedWithCode(1), "\"glmove\" takes a dialog, a drawing area, a pixel's x and y");
}

}  // namespace
}  // namespace kestrel::gui
