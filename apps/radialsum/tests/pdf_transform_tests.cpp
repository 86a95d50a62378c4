// SPDX-License-Identifier: GPL-3.0-or-later
// The sine transform of s(Q) into G(r): its edge cases here, its values
// against a float64 numpy sum in tools/apps/radialsum_transform.py, whose
// cases the last test writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "pdf_fitting.hpp"

namespace kestrel::radialsum {
namespace {

class SqTransform : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Fitting_State();
        fitting_state().console = &console;
        PDF_Pattern& p = fitting_state().Current_Pattern;
        Allocate_PDF_Pattern(p, 50);
        for (int q = 0; q < 50; ++q) p.x[q] = 0.5f + 0.2f * static_cast<float>(q);
    }
    void TearDown() override { fitting_state().console = nullptr; }
    // Q = 0.05 k for k = 1..nq, s(Q) = f(Q).
    template <class F>
    core::Matrix<float> data(int nq, F f) {
        core::Matrix<float> d(nq, 2);
        for (int i = 0; i < nq; ++i) {
            d(i, 0) = 0.05f * static_cast<float>(i + 1);
            d(i, 1) = f(d(i, 0));
        }
        return d;
    }
    std::vector<std::string> console;
};

TEST_F(SqTransform, ZeroStructureFunctionGivesZero) {
    PDF_Pattern& p = fitting_state().Current_Pattern;
    p.yobs.assign(50, 3.0f);
    p.ycalc.assign(50, 5.0f);
    ASSERT_TRUE(Sq_To_Gr_Transform(data(400, [](float) { return 0.0f; })));
    EXPECT_EQ(p.yobs, std::vector<float>(50, 0.0f));
    EXPECT_EQ(p.ycalc, std::vector<float>(50, 5.0f));  // not touched
    EXPECT_EQ(console.front(), " => Revavuz transforming the data... please be patient!");
    EXPECT_EQ(console.back().rfind(" => CPU-time used to calculate FT: ", 0), 0u);
}

// A single Q term: G(r) = (2/pi) Q s dQ sin(Q r), by hand.
TEST_F(SqTransform, TwoRowsByHand) {
    core::Matrix<float> d(2, 2);
    d(0, 0) = 1.0f;
    d(0, 1) = 2.0f;
    d(1, 0) = 1.5f;
    d(1, 1) = 0.0f;
    ASSERT_TRUE(Sq_To_Gr_Transform(d));
    const PDF_Pattern& p = fitting_state().Current_Pattern;
    for (int q = 0; q < 50; q += 7)
        EXPECT_NEAR(p.yobs[q], 2 / std::numbers::pi * 1.0 * 2.0 * 0.5 * std::sin(p.x[q]), 1e-6);
}

// qmax below 0.1 with the termination on becomes the last Q of the data;
// 0.1 itself stays.
TEST_F(SqTransform, SmallQmaxTakesTheLastQ) {
    PDF_Pattern& p = fitting_state().Current_Pattern;
    p.use_qmax = true;
    p.qmax = 0.05f;
    ASSERT_TRUE(Sq_To_Gr_Transform(data(400, [](float q) { return std::sin(q); })));
    EXPECT_FLOAT_EQ(p.qmax, 20.0f);
    p.qmax = 0.1f;
    ASSERT_TRUE(Sq_To_Gr_Transform(data(400, [](float q) { return std::sin(q); })));
    EXPECT_FLOAT_EQ(p.qmax, 0.1f);
}

// The two entries give the same numbers, with and without the window; with
// A = 0 the window radius is 2 pi / Qmax everywhere, whatever W and r0.
TEST_F(SqTransform, BothEntriesAgreeAndAZeroAmplitudeIgnoresWAndR0) {
    PDF_Pattern& p = fitting_state().Current_Pattern;
    const auto s = data(300, [](float q) { return std::exp(-0.05f * q * q) * std::sin(2.3f * q); });
    for (bool modif : {false, true}) {
        p.use_modif = modif;
        ASSERT_TRUE(Sq_To_Gr_Transform(s));
        const std::vector<float> first = p.yobs;
        ASSERT_TRUE(Sq_To_Gr_Transform_2(s));
        EXPECT_EQ(p.yobs, first);
    }
    p.modif = {0.0f, 10.0f, 0.0f};
    ASSERT_TRUE(Sq_To_Gr_Transform(s));
    const std::vector<float> a_zero = p.yobs;
    p.modif = {0.0f, 3.0f, 4.0f};
    ASSERT_TRUE(Sq_To_Gr_Transform(s));
    EXPECT_EQ(p.yobs, a_zero);
}

TEST_F(SqTransform, OneRowIsRefused) {
    PDF_Pattern& p = fitting_state().Current_Pattern;
    p.yobs.assign(50, 3.0f);
    core::Matrix<float> d(1, 2);
    EXPECT_FALSE(Sq_To_Gr_Transform(d));
    EXPECT_EQ(p.yobs, std::vector<float>(50, 3.0f));
    EXPECT_NE(console.back().find("at least two rows"), std::string::npos);
}

// Case writer of tools/apps/radialsum_transform.py. Input, per case:
// "nq n use_modif A W r0", then nq lines "Q s", then one line of the n r
// values. Output per case: one line of the n G values of Sq_To_Gr_Transform
// and one of Sq_To_Gr_Transform_2.
TEST(SqTransformCheck, WritesTheCasesOfTheIndependentCheck) {
    const char* in_name = std::getenv("RADIALSUM_TRANSFORM_IN");
    const char* out_name = std::getenv("RADIALSUM_TRANSFORM_OUT");
    if (in_name == nullptr || out_name == nullptr) GTEST_SKIP() << "run by the python check";
    std::ifstream in(in_name);
    ASSERT_TRUE(in) << in_name;
    std::ofstream out(out_name);
    ASSERT_TRUE(out) << out_name;
    out.precision(9);
    int nq = 0, n = 0, modif = 0;
    float a = 0, w = 0, r0 = 0;
    std::vector<std::string> console;
    while (in >> nq >> n >> modif >> a >> w >> r0) {
        Reset_Fitting_State();
        fitting_state().console = &console;
        core::Matrix<float> d(nq, 2);
        for (int i = 0; i < nq; ++i) in >> d(i, 0) >> d(i, 1);
        PDF_Pattern& p = fitting_state().Current_Pattern;
        Allocate_PDF_Pattern(p, n);
        for (int q = 0; q < n; ++q) in >> p.x[q];
        p.use_modif = modif != 0;
        p.modif = {a, w, r0};
        for (bool second : {false, true}) {
            ASSERT_TRUE(second ? Sq_To_Gr_Transform_2(d) : Sq_To_Gr_Transform(d));
            for (int q = 0; q < n; ++q) out << (q ? " " : "") << p.yobs[q];
            out << '\n';
        }
    }
    fitting_state().console = nullptr;
}

}  // namespace
}  // namespace kestrel::radialsum
