// SPDX-License-Identifier: GPL-3.0-or-later
// The view quaternion kit against scipy's rotations, and the unit
// primitives' object lists and settings.
#include <cmath>
#include <numbers>
#include <random>

#include "scene_test_support.hpp"

using namespace latticeview_test;

namespace {

// Checks the quaternion functions against oracle rows, hand-worked values and degenerate inputs,
// then reads back the drawing commands recorded in the unit primitives' display lists. Quaternions
// are stored scalar first, so q[0] is the cosine of half the angle. The primitive tests call an
// lv:: builder or setter, take the list number from lv::The_Scene().primitives and inspect the
// commands held under it. That settings object is scene state read through a reference, so a value
// seen after a call reflects the calls before it, and the order of statements within a settings
// test matters.
const double c45 = std::cos(std::numbers::pi / 4);

// Matrices of random unit quaternions and of products, from scipy's
// Rotation (tools/apps/latticeview_geometry.py): m[4j + i] = R[i][j], and
// the product p r rotates as Rp * Rr.
TEST(Quaternion, MatricesAndProductsEqualScipyRotations) {
    int quats = 0, products = 0;
    for (const std::string& line : oracle_lines("geometry_oracle.txt")) {
        const bool quat = line.rfind("QUAT ", 0) == 0, prod = line.rfind("PROD ", 0) == 0;
        if (!quat && !prod) continue;
        // A row is a five-character tag, the inputs, a bar, then nine matrix entries. QUAT rows
        // use four inputs and PROD rows eight, the left factor first.
        const std::size_t bar = line.find('|');
        const std::vector<double> in = numbers(line.substr(5, bar - 5)),
                                  r = numbers(line.substr(bar + 1));
        ASSERT_EQ(r.size(), 9u);
        lv::Quaternion q{in[0], in[1], in[2], in[3]};
        if (prod) {
            q = lv::Quaternion_Product(q, {in[4], in[5], in[6], in[7]});
            ++products;
        } else {
            ++quats;
        }
        const lv::Matrix4 m = lv::Quaternion_To_Matrix(q);
        for (int i = 0; i < 3; ++i) {
            // The oracle's nine numbers run row by row while m runs column by column: R[0][1] is
            // r[1] but m[4].
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[4 * j + i], r[3 * i + j], 1e-12) << line;
            // The translation column (m[12] to m[14]) and the bottom row (m[3], m[7], m[11]) are
            // compared exactly, because a pure rotation leaves them at zero with no rounding.
            EXPECT_EQ(m[4 * 3 + i], 0.0);
            EXPECT_EQ(m[4 * i + 3], 0.0);
        }
        EXPECT_EQ(m[15], 1.0);
    }
    // Without these totals, an oracle file with no matching rows would pass with nothing compared.
    EXPECT_EQ(quats, 12);
    EXPECT_EQ(products, 12);
}

TEST(Quaternion, AxisAngleRoundTripAndIdentities) {
    // The axis has length 2 on purpose: it must be normalised first, or q[3] would be 2 sin 45 =
    // 1.414 instead of 0.707.
    const lv::Quaternion q = lv::Quaternion_From_Axis_Angle(90, {0, 0, 2});
    EXPECT_NEAR(q[0], c45, 1e-15);
    EXPECT_EQ(q[1], 0.0);
    EXPECT_EQ(q[2], 0.0);
    EXPECT_NEAR(q[3], c45, 1e-15);
    double degrees = 0;
    lv::Vec3 axis{};
    lv::Quaternion_To_Axis_Angle(q, degrees, axis);
    EXPECT_NEAR(degrees, 90, 1e-12);
    EXPECT_NEAR(axis[0], 0, 1e-15);
    EXPECT_NEAR(axis[1], 0, 1e-15);
    EXPECT_NEAR(axis[2], 1, 1e-12);
    // The identity turns about no particular axis, so the result is angle 0 with a zero vector,
    // not an arbitrary direction.
    lv::Quaternion_To_Axis_Angle({1, 0, 0, 0}, degrees, axis);
    EXPECT_EQ(degrees, 0.0);
    EXPECT_EQ(axis, (lv::Vec3{0, 0, 0}));
    // An axis this short counts as having no direction, and the 30 degrees are dropped in favour
    // of the identity.
    EXPECT_EQ(lv::Quaternion_From_Axis_Angle(30, {0, 0, 1e-9}), (lv::Quaternion{1, 0, 0, 0}));
    // (cos 45, 0, 0, sin 45) turns x onto y.
    const lv::Matrix4 m = lv::Quaternion_To_Matrix(q);
    EXPECT_NEAR(m[0], 0, 1e-15);
    EXPECT_NEAR(m[1], 1, 1e-15);
    EXPECT_NEAR(m[2], 0, 1e-15);
    EXPECT_EQ(lv::Quaternion_To_Matrix({1, 0, 0, 0}),
              (lv::Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    const lv::Quaternion p{0.1, -0.7, 0.5, 0.3};
    // p has squared length 0.84, so exact equality also shows that the product does not normalise
    // its result.
    EXPECT_EQ(lv::Quaternion_Product(p, {1, 0, 0, 0}), p);
    // Two half turns about x make 360 degrees, which is -1 and not 1; the product keeps that sign
    // although both stand for the same rotation.
    EXPECT_EQ(lv::Quaternion_Product({0, 1, 0, 0}, {0, 1, 0, 0}), (lv::Quaternion{-1, 0, 0, 0}));
    const lv::Vec3 v = lv::Quaternion_Rotate_Vector(q, {1, 0, 0});
    EXPECT_NEAR(v[0], 0, 1e-15);
    EXPECT_NEAR(v[1], 1, 1e-15);
    EXPECT_NEAR(v[2], 0, 1e-15);
}

// A composed w a rounding past 1 gave arccos NaN in the axis; it is held
// within [-1, 1].
TEST(Quaternion, AxisAngleOfAWBeyondOneStaysFinite) {
    double degrees = -1;
    lv::Vec3 axis{};
    // Held to 1, w gives 2 arccos(1) = 0 degrees; the axis is merely required to be finite.
    lv::Quaternion_To_Axis_Angle({1.0 + 1e-12, 1e-13, 0, 0}, degrees, axis);
    EXPECT_EQ(degrees, 0.0);
    EXPECT_TRUE(std::isfinite(axis[0]) && std::isfinite(axis[1]) && std::isfinite(axis[2]));
    // At the other end w is held to -1, giving 2 arccos(-1) = 360 degrees.
    lv::Quaternion_To_Axis_Angle({-1.0 - 1e-9, 0, 0, 1e-12}, degrees, axis);
    EXPECT_NEAR(degrees, 360.0, 1e-9);
    EXPECT_TRUE(std::isfinite(axis[2]));
}

TEST(Quaternion, NormalisedCompositionsStayUnitOverManyDrags) {
    std::mt19937_64 rng(97);
    std::uniform_real_distribution<double> angle(-30, 30), component(-1, 1);
    lv::Quaternion view{1, 0, 0, 0};
    for (int i = 0; i < 100000; ++i) {
        const lv::Quaternion turn = lv::Quaternion_From_Axis_Angle(
            angle(rng), {component(rng), component(rng), component(rng)});
        // The new turn goes on the left, so it acts after the view built up so far. Normalising at
        // each step keeps rounding from accumulating in the length over 100000 products.
        view = lv::Quaternion_Normalised(lv::Quaternion_Product(turn, view));
    }
    const double n =
        std::sqrt(view[0] * view[0] + view[1] * view[1] + view[2] * view[2] + view[3] * view[3]);
    EXPECT_NEAR(n, 1.0, 1e-14);
    // Neither zero nor NaN input can be scaled to unit length, so both fall back to the identity;
    // (0, 0, 3, 4) has length 5 and gives 0.6 and 0.8.
    EXPECT_EQ(lv::Quaternion_Normalised({0, 0, 0, 0}), (lv::Quaternion{1, 0, 0, 0}));
    EXPECT_EQ(lv::Quaternion_Normalised({NAN, 0, 0, 0}), (lv::Quaternion{1, 0, 0, 0}));
    EXPECT_EQ(lv::Quaternion_Normalised({0, 0, 3, 4}), (lv::Quaternion{0, 0, 0.6, 0.8}));
}

using Primitives = Scene_Test;

TEST_F(Primitives, ListsHoldTheirShapesInOrder) {
    using namespace gui::gl_cmd;
    const auto inside = gui::Gl_Orientation::Inside, outside = gui::Gl_Orientation::Outside;
    lv::Build_Sphere_List();
    lv::Build_Cylinder_List();
    lv::Build_Axis_Arrow_List();
    lv::Build_Moment_Arrow_List();
    const lv::Primitive_Settings& s = lv::The_Scene().primitives;
    const auto& sphere = gui::Gl_List_Commands(s.sphere_list);
    ASSERT_EQ(sphere.size(), 1u);
    const auto& ball = std::get<Sphere>(sphere[0]);
    EXPECT_EQ(ball.radius, 0.3);
    EXPECT_EQ(ball.slices, 20);
    EXPECT_EQ(ball.stacks, 20);

    const auto& cylinder = gui::Gl_List_Commands(s.cylinder_list);
    // The size is asserted before indexing. Turning 90 degrees about y carries z onto x, so the
    // tube built along z lies along x, and the push and pop keep that turn from leaking to the
    // caller.
    ASSERT_EQ(cylinder.size(), 7u);
    EXPECT_TRUE(std::holds_alternative<Push_Matrix>(cylinder[0]));
    const auto& turn = std::get<Rotate>(cylinder[1]);
    EXPECT_EQ(turn.degrees, 90);
    EXPECT_EQ(turn.x, 0);
    EXPECT_EQ(turn.y, 1);
    EXPECT_EQ(turn.z, 0);
    const auto& foot = std::get<Disk>(cylinder[2]);
    EXPECT_EQ(foot.inner, 0);
    EXPECT_EQ(foot.outer, 0.05);
    EXPECT_EQ(foot.slices, 20);
    EXPECT_EQ(foot.loops, 1);
    EXPECT_EQ(foot.orientation, inside);
    const auto& tube = std::get<Cylinder>(cylinder[3]);
    EXPECT_EQ(tube.base, 0.05);
    EXPECT_EQ(tube.top, 0.05);
    EXPECT_EQ(tube.height, 1.0);
    EXPECT_EQ(tube.slices, 20);
    EXPECT_EQ(tube.stacks, 1);
    EXPECT_EQ(tube.orientation, outside);
    // Moving by the tube's height of 1.0 puts the second disk on its far end.
    EXPECT_EQ(std::get<Translate>(cylinder[4]).z, 1.0);
    EXPECT_EQ(std::get<Disk>(cylinder[5]).orientation, inside);
    EXPECT_TRUE(std::holds_alternative<Pop_Matrix>(cylinder[6]));

    // The axis arrow: from -0.5, foot disk 0.05, shaft 0.07 x 0.7, head
    // disk 0.27 and a cone to 0.005 over 0.3, 15 slices throughout.
    const auto disks = commands_of<Disk>(s.axis_arrow_list);
    const auto tubes = commands_of<Cylinder>(s.axis_arrow_list);
    ASSERT_EQ(disks.size(), 2u);
    ASSERT_EQ(tubes.size(), 2u);
    EXPECT_EQ(disks[0].outer, 0.05);
    EXPECT_EQ(disks[1].outer, 0.27);
    EXPECT_EQ(tubes[0].base, 0.07);
    EXPECT_EQ(tubes[0].height, 0.7);
    EXPECT_EQ(tubes[1].base, 0.27);
    EXPECT_EQ(tubes[1].top, 0.005);
    // The cone takes what the 0.7 shaft leaves of a unit length, and 1 - 0.7 is not exactly 0.3 in
    // doubles, hence the tolerance.
    EXPECT_NEAR(tubes[1].height, 0.3, 1e-15);
    for (const auto& d : disks) {
        EXPECT_EQ(d.slices, 15);
        EXPECT_EQ(d.orientation, inside);
    }
    for (const auto& t : tubes) {
        EXPECT_EQ(t.slices, 15);
        EXPECT_EQ(t.orientation, outside);
    }
    // Starting at -0.5, shaft 0.7 plus head 0.3 end at 0.5, so the arrow is centred on the origin.
    EXPECT_EQ(commands_of<Translate>(s.axis_arrow_list)[0].x, -0.5);
    // The moment arrow starts at the displacement; its foot is the shaft's.
    EXPECT_EQ(commands_of<Translate>(s.moment_arrow_list)[0].x, -0.5);
    EXPECT_EQ(commands_of<Disk>(s.moment_arrow_list)[0].outer, 0.07);
    EXPECT_EQ(commands_of<Cylinder>(s.moment_arrow_list)[1].base, 0.27);
}

TEST_F(Primitives, CoarseWhileDraggingFineAgainOnRelease) {
    lv::Set_Coarse_Primitives();
    const lv::Primitive_Settings& s = lv::The_Scene().primitives;
    EXPECT_EQ(commands_of<gui::gl_cmd::Sphere>(s.sphere_list)[0].slices, 6);
    EXPECT_EQ(commands_of<gui::gl_cmd::Cylinder>(s.cylinder_list)[0].slices, 2);
    EXPECT_EQ(commands_of<gui::gl_cmd::Cylinder>(s.moment_arrow_list)[0].slices, 6);
    // Copied by value because s refers to the live settings; a reference would compare the number
    // with itself.
    const int sphere = s.sphere_list;
    lv::Set_Fine_Primitives();
    EXPECT_EQ(s.sphere_list, sphere);  // rebuilt under the same name
    EXPECT_EQ(commands_of<gui::gl_cmd::Sphere>(s.sphere_list)[0].slices, 20);
    EXPECT_EQ(commands_of<gui::gl_cmd::Cylinder>(s.cylinder_list)[0].slices, 20);
    EXPECT_EQ(s.arrow_slices, 20);
    EXPECT_EQ(s.arrow_stacks, 1);
    EXPECT_EQ(s.cylinder_stacks, 1);
}

TEST_F(Primitives, SettingsRefuseCountsAndSizesOutOfRange) {
    lv::Primitive_Settings& s = lv::The_Scene().primitives;
    // 5 and 61 lie just outside the accepted 6 to 60, and a refused count leaves both the current
    // and the saved value alone.
    lv::Set_Primitive_Slices(5);
    lv::Set_Primitive_Slices(61);
    EXPECT_EQ(s.sphere_slices, 20);
    EXPECT_EQ(s.saved_sphere_slices, 20);
    lv::Set_Primitive_Slices(60);
    EXPECT_EQ(s.sphere_slices, 60);
    EXPECT_EQ(s.saved_cylinder_slices, 60);
    EXPECT_EQ(s.arrow_slices, 60);
    lv::Set_Primitive_Slices(6);
    EXPECT_EQ(s.saved_arrow_slices, 6);
    lv::Set_Coarse_Primitives();
    lv::Set_Fine_Primitives();
    EXPECT_EQ(s.sphere_slices, 6);  // the saved count of the last accepted setting

    // Radii are passed in hundredths. A head may equal the shaft, so 7 is accepted where 6 is not.
    lv::Set_Arrow_Head_Radius(6);  // 0.06 is below the 0.07 shaft
    EXPECT_EQ(s.head_radius, 0.27);
    lv::Set_Arrow_Head_Radius(7);
    EXPECT_EQ(s.head_radius, 0.07);
    // 4 is refused and 5 accepted, which puts the shaft's lower limit at 0.05.
    lv::Set_Arrow_Shaft_Radius(4);
    EXPECT_EQ(s.shaft_radius, 0.07);
    lv::Set_Arrow_Shaft_Radius(5);
    EXPECT_EQ(s.shaft_radius, 0.05);
    // The head length is given in hundredths of the whole arrow and stored as the shaft's
    // remainder: 40 leaves 1 - 0.40 = 0.6. Both 4 and 96 are refused, so the shaft stays at 0.7.
    lv::Set_Arrow_Head_Length(4);
    lv::Set_Arrow_Head_Length(96);
    EXPECT_EQ(s.shaft_length, 0.7);
    lv::Set_Arrow_Head_Length(40);
    EXPECT_EQ(s.shaft_length, 0.6);
    lv::Set_Arrow_Head_Length(30);
    EXPECT_EQ(s.shaft_length, 0.7);
    // No builder is called here, so finding the 0.3 cone in the list shows that the setter redraws
    // the arrow itself.
    EXPECT_NEAR(commands_of<gui::gl_cmd::Cylinder>(s.moment_arrow_list)[1].height, 0.3, 1e-15);
}

}  // namespace
