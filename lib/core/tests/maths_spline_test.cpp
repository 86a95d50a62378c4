// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/maths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kc = kestrel::core;

namespace {

class MathsSpline : public ::testing::Test {
protected:
    void SetUp() override { kc::Clear_Math_Error(); }
    void TearDown() override { kc::Clear_Math_Error(); }
};

struct SplineCase {
    std::string name, kind;
    float yp1 = 0, ypn = 0;
    std::vector<float> x, y;
    std::vector<double> y2, cd;
    std::vector<std::pair<float, double>> eval;
};

std::vector<double> rest(std::istringstream& s) {
    std::vector<double> v;
    double t;
    while (s >> t) v.push_back(t);
    return v;
}

std::vector<float> to_float(const std::vector<double>& v) { return {v.begin(), v.end()}; }

// tools/lu_spline_reference.py: scipy.interpolate.CubicSpline with the
// bc_type of each kind (chord: clamped to the end chords' slopes; slopes:
// clamped to yp1/ypn, or natural where a slope is above 1e30).
std::vector<SplineCase> load_reference() {
    std::ifstream in(std::string(KESTREL_CORE_TEST_DATA) + "/maths/spline_reference.txt");
    std::vector<SplineCase> cases;
    std::map<std::string, std::size_t> at;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string name, tag;
        s >> name >> tag;
        if (tag == "spline") {
            SplineCase c;
            c.name = name;
            int n = 0;
            s >> c.kind >> c.yp1 >> c.ypn >> n;
            at[name] = cases.size();
            cases.push_back(c);
            continue;
        }
        SplineCase& c = cases.at(at.at(name));
        if (tag == "x") c.x = to_float(rest(s));
        if (tag == "y") c.y = to_float(rest(s));
        if (tag == "y2") c.y2 = rest(s);
        if (tag == "cd") c.cd = rest(s);
        if (tag == "eval") {
            float x;
            double v;
            s >> x >> v;
            c.eval.emplace_back(x, v);
        }
    }
    return cases;
}

}  // namespace

// Second derivatives, centred differences and values against scipy, for the
// chord-slope, clamped, natural and mixed ends, extrapolation included.
TEST_F(MathsSpline, AgreesWithScipy) {
    const std::vector<SplineCase> cases = load_reference();
    ASSERT_EQ(cases.size(), 9u);
    for (const SplineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.x.size());
        ASSERT_EQ(c.y.size(), c.x.size());
        ASSERT_EQ(c.y2.size(), c.x.size());
        std::vector<float> y2(c.x.size(), 99.0f);
        if (c.kind == "chord")
            kc::Spline_Coefficients(c.x, c.y, n, y2);
        else
            kc::Spline_Coefficients_Slopes(c.x, c.y, n, c.yp1, c.ypn, y2);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(y2[i], c.y2[i], 2e-5 * (1 + std::fabs(c.y2[i]))) << i;
        std::vector<float> d(c.x.size());
        kc::Spline_Centred_Difference(c.x, c.y, n, y2, d);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(d[i], c.cd[i], 2e-5 * (1 + std::fabs(c.cd[i]))) << i;
        ASSERT_FALSE(c.eval.empty());
        for (const auto& [x, v] : c.eval) {
            float y = 0;
            kc::Spline_Interpolate(c.x, c.y, y2, n, x, y);
            EXPECT_NEAR(y, v, 2e-5 * (1 + std::fabs(v))) << "at " << x;
        }
        EXPECT_FALSE(kc::Math_Error_Flag());
    }
}

// On a straight line y = 3x + 1 every end condition is met by the line
// itself, so all second derivatives vanish and the centred difference is the
// slope, the last knot included.
TEST_F(MathsSpline, StraightLineIsReproduced) {
    const std::vector<float> x = {-1, 0, 0.5f, 2, 2.25f, 4};
    std::vector<float> y;
    for (float t : x) y.push_back(3 * t + 1);
    const int n = 6;
    struct Case {
        const char* name;
        bool chord;
        float yp1, ypn;
    } const cases[] = {{"chord", true, 0, 0},
                       {"line's slopes", false, 3, 3},
                       {"natural", false, 2e30f, 2e30f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> y2(n, 99.0f), d(n);
        if (c.chord)
            kc::Spline_Coefficients(x, y, n, y2);
        else
            kc::Spline_Coefficients_Slopes(x, y, n, c.yp1, c.ypn, y2);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(y2[i], 0.0f, 1e-5) << i;
        kc::Spline_Centred_Difference(x, y, n, y2, d);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(d[i], 3.0f, 1e-5) << i;
        for (int i = 0; i < n; ++i) {
            float v = 0;
            kc::Spline_Interpolate(x, y, y2, n, x[i], v);
            EXPECT_NEAR(v, y[i], 1e-5) << "knot " << i;
        }
    }
    // Two knots: the chord, extrapolated on both sides.
    const std::vector<float> x2 = {1, 3}, yv = {2, -1};
    std::vector<float> y2(2, 99.0f);
    kc::Spline_Coefficients(x2, yv, 2, y2);
    EXPECT_EQ(y2, (std::vector<float>{0, 0}));
    for (float t : {-1.0f, 2.0f, 5.0f}) {
        float v = 0;
        kc::Spline_Interpolate(x2, yv, y2, 2, t, v);
        EXPECT_NEAR(v, 2 - 1.5f * (t - 1), 1e-6) << t;
    }
}

// A start slope above 1e30 is natural (y2[0] = 0); exactly 1e30 is a slope.
TEST_F(MathsSpline, NaturalEndThreshold) {
    const std::vector<float> x = {0, 1, 2, 3}, y = {0, 1, 0, 1};
    std::vector<float> y2(4);
    kc::Spline_Coefficients_Slopes(x, y, 4, 2e30f, 0.0f, y2);
    EXPECT_EQ(y2[0], 0.0f);
    kc::Spline_Coefficients_Slopes(x, y, 4, 1e30f, 0.0f, y2);
    EXPECT_GT(std::fabs(y2[0]), 1e20f);
}

// One pass on a spike of 32 at point 4 of 7 (0-based 3), from the end
// formulas: (32)/16 = 2, (5*32)/26, (10*32)/31, 0 at the spike, symmetric.
// On (1, 2, 4, 8, 16, 32), n = 6, only end formulas apply:
// (10*2 + 5*4 + 8)/16 = 3, (10*5 + 5*8 + 16)/26 = 106/26,
// (10*10 + 5*17 + 32)/31 = 7, (10*20 + 5*34 + 1)/31 = 371/31,
// (10*40 + 5*4 + 2)/26 = 422/26, (10*16 + 5*8 + 4)/16 = 12.75.
TEST_F(MathsSpline, SmoothingHandComputed) {
    struct Case {
        const char* name;
        std::vector<float> in;
        int passes;
        std::vector<double> out;
    } const cases[] = {
        {"spike", {0, 0, 0, 32, 0, 0, 0}, 1, {2, 160.0 / 26, 320.0 / 31, 0, 320.0 / 31, 160.0 / 26, 2}},
        {"six points", {1, 2, 4, 8, 16, 32}, 1, {3, 106.0 / 26, 7, 371.0 / 31, 422.0 / 26, 12.75}},
        // Linear data stay linear in the middle (10+5+1 each side over 32).
        {"ramp middle", {0, 1, 2, 3, 4, 5, 6, 7}, 1, {}},
        {"constant", {2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f}, 3,
         {2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5}},
        {"no pass", {1, 5, 2, 8, 3, 9}, 0, {1, 5, 2, 8, 3, 9}},
        // Three points, missing neighbours dropped: (10*2 + 5*4)/15,
        // 10*(1+4)/20, (10*2 + 5*1)/15.
        {"three points", {1, 2, 4}, 1, {40.0 / 15, 2.5, 25.0 / 15}},
        {"one point", {7}, 4, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.in.size());
        std::vector<float> y = c.in;
        kc::Smooth_Neighbours(y, n, c.passes);
        if (c.out.empty()) {
            EXPECT_NEAR(y[3], 3.0f, 1e-6);
            EXPECT_NEAR(y[4], 4.0f, 1e-6);
            continue;
        }
        for (int i = 0; i < n; ++i) EXPECT_NEAR(y[i], c.out[i], 1e-5 * (1 + std::fabs(c.out[i]))) << i;
    }

    // With out: y unchanged, out holds both passes (the second smooths the
    // first: point 0 of pass two is (10*160/26 + 5*320/31 + 0)/16).
    std::vector<float> y = {0, 0, 0, 32, 0, 0, 0}, out(7, -1.0f);
    kc::Smooth_Neighbours(y, 7, 2, kc::VecView<float>(out));
    EXPECT_EQ(y, (std::vector<float>{0, 0, 0, 32, 0, 0, 0}));
    EXPECT_NEAR(out[0], (10 * 160.0 / 26 + 5 * 320.0 / 31) / 16, 1e-5);
    std::vector<float> ref = y;
    kc::Smooth_Neighbours(ref, 7, 2);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], ref[i]) << i;

    // A short out gets the leading part and the error pair.
    std::vector<float> shorter(4, -1.0f);
    kc::Smooth_Neighbours(y, 7, 2, kc::VecView<float>(shorter));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shorter[i], ref[i]) << i;
    EXPECT_EQ(kc::Math_Error_Message(), " Dimension of OUT exceeded in Smooth_Neighbours");
}

TEST_F(MathsSpline, SegmentPoints) {
    struct Case {
        const char* name;
        float ax, ay, bx, by;
        int n;
        std::vector<float> xs, ys;  // empty: P all zero
    } const cases[] = {
        {"horizontal", 0, 0, 4, 0, 5, {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}},
        {"reversed", 4, 0, 0, 0, 5, {4, 3, 2, 1, 0}, {0, 0, 0, 0, 0}},
        {"vertical down", 1, 2, 1, -2, 3, {1, 1, 1}, {2, 0, -2}},
        // Distances 0, 1.25, 2.5, 3.75, 5 along (3, 4)/5.
        {"oblique", 0, 0, 3, 4, 5, {0, 0.75f, 1.5f, 2.25f, 3}, {0, 1, 2, 3, 4}},
        {"two points", 1, 1, 2, 3, 2, {1, 2}, {1, 3}},
        {"A equals B", 1, 1, 1, 1, 4, {}, {}},
        {"one point", 0, 0, 3, 4, 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three rows: the third coordinate is copied at the ends only.
        const std::vector<float> A = {c.ax, c.ay, 7}, B = {c.bx, c.by, 9};
        kc::Matrix<float> P(3, 6, -5.0f);
        kc::Segment_Points(A, B, c.n, P);
        for (int j = 0; j < 6; ++j) {
            const bool point = j < static_cast<int>(c.xs.size());
            EXPECT_NEAR(P(0, j), point ? c.xs[j] : 0.0f, 1e-5) << j;
            EXPECT_NEAR(P(1, j), point ? c.ys[j] : 0.0f, 1e-5) << j;
            const float third = !point ? 0.0f : j == 0 ? 7.0f : j == c.n - 1 ? 9.0f : 0.0f;
            EXPECT_EQ(P(2, j), third) << j;
        }
        EXPECT_FALSE(kc::Math_Error_Flag());
    }
}

// Counts beyond an operand are refused with the error pair; nothing is
// written past an array.
TEST_F(MathsSpline, CountsBeyondOperandsAreRefused) {
    const std::vector<float> x = {0, 1, 2}, y = {1, 2, 0};
    std::vector<float> y2(3, 5.0f), d(2, 5.0f);
    kc::Spline_Coefficients(x, y, 4, y2);
    EXPECT_EQ(kc::Math_Error_Message(), " N exceeds the dimension of a vector in Spline_Coefficients");
    EXPECT_EQ(y2, std::vector<float>(3, 5.0f));
    kc::Clear_Math_Error();
    kc::Spline_Coefficients_Slopes(x, y, 4, 0, 0, y2);
    EXPECT_EQ(kc::Math_Error_Message(), " N exceeds the dimension of a vector in Spline_Coefficients_Slopes");
    kc::Clear_Math_Error();
    float v = 3;
    kc::Spline_Interpolate(x, y, y2, 4, 0.5f, v);
    EXPECT_EQ(kc::Math_Error_Message(), " N exceeds the dimension of a vector in Spline_Interpolate");
    EXPECT_EQ(v, 0.0f);
    kc::Clear_Math_Error();
    kc::Spline_Centred_Difference(x, y, 3, y2, d);
    EXPECT_EQ(kc::Math_Error_Message(), " N exceeds the dimension of a vector in Spline_Centred_Difference");
    EXPECT_EQ(d, std::vector<float>(2, 5.0f));
    kc::Clear_Math_Error();
    std::vector<float> s = {1, 2, 3};
    kc::Smooth_Neighbours(s, 4, 1);
    EXPECT_EQ(kc::Math_Error_Message(), " N exceeds the dimension of a vector in Smooth_Neighbours");
    EXPECT_EQ(s, (std::vector<float>{1, 2, 3}));

    // P of three columns for five points: the first three, then the message.
    kc::Clear_Math_Error();
    kc::Matrix<float> P(2, 3);
    const std::vector<float> A = {0, 0}, B = {4, 0};
    kc::Segment_Points(A, B, 5, P);
    EXPECT_EQ(kc::Math_Error_Message(), " Dimension of P exceeded in Segment_Points");
    EXPECT_EQ(P(0, 2), 2.0f);
    kc::Clear_Math_Error();
    kc::Matrix<float> P3(3, 5, 1.0f);
    kc::Segment_Points(A, B, 5, P3);
    EXPECT_EQ(kc::Math_Error_Message(), " Dimension of A or B too small in Segment_Points");
    EXPECT_EQ(P3, kc::Matrix<float>(3, 5));
}

// Non-finite and repeated abscissae are outside the domain: the routines
// still stay inside their operands (checked under the sanitizers).
TEST_F(MathsSpline, DegenerateKnotsAreSurvived) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> x = {0, 1, 1, nan, 3}, y = {1, nan, 2, 0, 1};
    std::vector<float> y2(5), d(5);
    kc::Spline_Coefficients(x, y, 5, y2);
    kc::Spline_Coefficients_Slopes(x, y, 5, nan, 1e31f, y2);
    kc::Spline_Centred_Difference(x, y, 5, y2, d);
    float v = 0;
    for (float t : {nan, -1e38f, 1e38f, 1.0f}) kc::Spline_Interpolate(x, y, y2, 5, t, v);
    std::vector<float> s = {nan, 1, 2, 3, 4, 5, 6};
    kc::Smooth_Neighbours(s, 7, 2);
    kc::Matrix<float> P(2, 4);
    const std::vector<float> a1 = {nan, 0}, b1 = {1, 1}, a2 = {0, 0}, b2 = {1e30f, 1e-30f};
    kc::Segment_Points(a1, b1, 4, P);
    kc::Segment_Points(a2, b2, 4, P);
    EXPECT_FALSE(kc::Math_Error_Flag());
}
