// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of three Euler angles and the angles of directions with it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "geometry_options.hpp"
#include "kestrel/crystal/cell.hpp"
#include "symcon_menus.hpp"
#include "scripted_screen.hpp"

namespace kestrel::symcon {
namespace {

TEST(EulerFrame, SpecialAnglesGiveTheAxesWorkedOutByHand) {
    struct Case {
        float chi, phi, theta;
        core::Vec3<float> u, v, w;
    };
    // Phi turns x toward y about z; Theta tilts z toward x; Chi alone turns
    // u, v about z.
    for (const Case& c : {Case{0, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                          Case{0, 90, 0, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
                          Case{0, 0, 90, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
                          Case{90, 0, 0, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
                          Case{0, 0, 180, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}) {
        const core::Mat3<float> f = Euler_Frame(c.chi, c.phi, c.theta);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(f(i, 0), c.u[i], 1e-7f) << c.chi << " " << c.phi << " " << c.theta;
            EXPECT_NEAR(f(i, 1), c.v[i], 1e-7f) << c.chi << " " << c.phi << " " << c.theta;
            EXPECT_NEAR(f(i, 2), c.w[i], 1e-7f) << c.chi << " " << c.phi << " " << c.theta;
        }
    }
}

TEST(EulerFrame, IsTheProductOfThreeAxisRotations) {
    // Rz(phi) Ry(theta) Rz(chi), each a right-handed turn built by the
    // library's rotation about an axis; w has the polar angle theta and the
    // azimuth phi.
    for (const core::Vec3<float>& a : {core::Vec3<float>{30, 40, 50}, core::Vec3<float>{-75, 200, 130},
                                       core::Vec3<float>{12.5f, -33, 179}}) {
        const float chi = a[0], phi = a[1], theta = a[2];
        const core::Mat3<float> r = core::matrix_product(
            crystal::Rotation_Matrix_Axis({0, 0, 1}, phi),
            core::matrix_product(crystal::Rotation_Matrix_Axis({0, 1, 0}, theta),
                                 crystal::Rotation_Matrix_Axis({0, 0, 1}, chi)));
        const core::Mat3<float> f = Euler_Frame(chi, phi, theta);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(f.e[i], r.e[i], 2e-6f) << chi << " " << phi << " " << theta;
        const double t = theta * M_PI / 180, p = phi * M_PI / 180;
        EXPECT_NEAR(f(0, 2), std::cos(p) * std::sin(t), 1e-6);
        EXPECT_NEAR(f(1, 2), std::sin(p) * std::sin(t), 1e-6);
        EXPECT_NEAR(f(2, 2), std::cos(t), 1e-6);
        EXPECT_NEAR(core::Determinant_Real_3x3(f), 1.0f, 1e-6f);
    }
}

TEST(EulerOption, TranscriptPhi90InACubicCell) {
    Symcon_State state = State_With_Cell({5, 5, 5}, {90, 90, 90}, "A");
    std::ifstream in(std::string(SYMCON_TEST_DATA) + "/geometry/euler_phi90.txt", std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    // An unreadable vector line: the message, the wait, the same prompt.
    EXPECT_EQ(Run_Option(Symcon_Euler_Cartesian, state, "0 90 0\n1 x 1\n\n2 0 0\n0 1 0\n\n\n"), golden.str());
}

TEST(EulerOption, ZeroAnglesAndTheDirectA) {
    // In the frame x // a the direction [1 0 0] is x: 0, 90 and 90 degrees
    // from u, v and w.
    Symcon_State state = State_With_Cell({5, 5, 5}, {90, 90, 90}, "A");
    const std::string out = Run_Option(Symcon_Euler_Cartesian, state, "0,0,0\n1 0 0\n\n");
    EXPECT_NE(out.find(" => u =(   1.00000   0.00000   0.00000)\n"
                       " => v =(   0.00000   1.00000   0.00000)\n"
                       " => w =(   0.00000   0.00000   1.00000)\n"),
              std::string::npos);
    EXPECT_NE(out.find("    Angle(u,h) =   0.00000 Complementary: 180.00000\n"
                       "    Angle(v,h) =  90.00000 Complementary:  90.00000\n"
                       "    Angle(w,h) =  90.00000 Complementary:  90.00000\n"),
              std::string::npos);
}

TEST(EulerOption, WithoutACellTheFrameIsShownAndNoDirectionAsked) {
    Symcon_State state;
    const std::string out = Run_Option(Symcon_Euler_Cartesian, state, "0 0 90\n\n0 0 0\n\n\n");
    EXPECT_EQ(Count_Of(out, " => w =(   1.00000   0.00000   0.00000)\n" + std::string(No_Cell_Text) + "\n\n \n"), 1u);
    EXPECT_EQ(Count_Of(out, std::string(No_Cell_Text)), 2u);
    EXPECT_EQ(out.find("components of a"), std::string::npos);
    EXPECT_EQ(out.find("nan"), std::string::npos);
    EXPECT_EQ(Count_Of(out, " => Enter the Angles Chi, Phi, Theta (<cr> for exit): "), 3u);
}

TEST(EulerOption, ErrorsNullDirectionsAndEmptyAnswers) {
    Symcon_State state = State_With_Cell({5, 5, 5}, {90, 90, 90}, "C");
    // Two angles only: the message and a new pass.
    const std::string two = Run_Option(Symcon_Euler_Cartesian, state, "10 20\n\n\n");
    EXPECT_NE(two.find(" -> Error in the angles ... retry!\n \n => Press <enter> to continue ..."), std::string::npos);
    EXPECT_EQ(Count_Of(two, " => Enter the Angles Chi, Phi, Theta (<cr> for exit): "), 2u);
    EXPECT_EQ(two.find(" => u =("), std::string::npos);

    // A null direction has no angles; the option goes on with the next
    // prompt and writes no NaN.
    const std::string null = Run_Option(Symcon_Euler_Cartesian, state, "0 0 0\n0 0 0\n0 0 0\n\n\n");
    EXPECT_EQ(Count_Of(null, "   0.00000] is null: it makes no angles with u,v & w\n"), 1u);
    EXPECT_EQ(Count_Of(null, "   0.00000]* is null: it makes no angles with u,v & w\n"), 1u);
    // Nor has one whose Cartesian vector overflows (5 . 1e38 A).
    const std::string huge = Run_Option(Symcon_Euler_Cartesian, state, "0 0 0\n1e38 0 0\n0 0 1\n\n\n");
    EXPECT_NE(huge.find("] is too long: no angles with u,v & w\n"), std::string::npos);
    EXPECT_NE(huge.find("]* with vectors u,v & w are:"), std::string::npos);
    EXPECT_EQ(huge.find("nan"), std::string::npos);
    EXPECT_EQ(null.find("nan"), std::string::npos);
    EXPECT_EQ(null.find("Angle(u,h)"), std::string::npos);

    // An empty answer at the direct or at the reciprocal prompt leaves.
    for (const char* typed : {"0 0 0\n\n", "0 0 0\n1 0 0\n   \n"}) {
        const std::string out = Run_Option(Symcon_Euler_Cartesian, state, typed);
        EXPECT_EQ(out.find("Press <enter>"), std::string::npos) << typed;
        EXPECT_EQ(out.back(), ' ') << typed;
    }
}

TEST(EulerOption, EndOfInputAtEachPrompt) {
    // After a cell has been entered: the input ends at the angles, the
    // direct and the reciprocal prompt, and at the wait.
    for (const char* typed : {"12\n", "12\n0 0 0\n", "12\n0 0 0\n1 0 0\n", "12\n0 0 0\n1 0 0\n0 1 0\n"}) {
        EXPECT_TRUE(Stops_At_End_Of_Input(std::string("5\n1\n1\nA\n5 5 5 90 90 90\n\n0\n") + typed));
    }
}

}  // namespace
}  // namespace kestrel::symcon
