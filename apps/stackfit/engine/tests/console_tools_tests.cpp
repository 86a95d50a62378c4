// SPDX-License-Identifier: GPL-3.0-or-later
// The point and interval dialogues driven by scripted answers on a scratch
// input unit, on the one-layer crystal whose rod intensity has a closed form.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::stackfit::testing {
namespace {

constexpr int Script_Unit = 391;

// One layer type that always follows itself (r = 0.999, b = 2): along the
// rod (0, 0) I(l) = f^2 (1 - r^2) / |1 - r e^{2 pi i l}|^2 and the solved
// wave is s = f / (1 - r e^{2 pi i l}) (then 2 Re(f* s) - |f|^2 = I). With
// phi = 2 pi l, the integral of (1 - r^2) / (1 - 2 r cos phi + r^2) dphi is
// 2 atan((1 + r) / (1 - r) tan(phi / 2)), so for 0 <= l < 1/2
// F(l) = int_0^l I = f^2 / pi * atan((1 + r) / (1 - r) tan(pi l)).
constexpr double R = 0.999, F2 = 4.0;
double closed_intensity(double l) {
    const std::complex<double> z = R * std::exp(std::complex<double>(0, 2 * std::numbers::pi * l));
    return F2 * (1 - R * R) / std::norm(1.0 - z);
}
double closed_integral(double l) {
    return F2 / std::numbers::pi * std::atan((1 + R) / (1 - R) * std::tan(std::numbers::pi * l));
}

class Console_Tools : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        set_one_layer_crystal(2.0);
    }
    void TearDown() override {
        core::unit_close(Script_Unit);
        model().input_unit = core::Stdin_Unit;
        for (const std::string& p : paths) std::remove(p.c_str());
        Engine_Test::TearDown();
    }
    // The answers the dialogue will read, as a file on the scratch unit.
    void script(const std::string& text) {
        // One file per test and process: ctest runs the tests side by side.
        const std::string path = ::testing::TempDir() + "console_tools_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                 std::to_string(::getpid()) + ".txt";
        paths.push_back(path);
        std::ofstream(path, std::ios::binary) << text;
        ASSERT_EQ(core::unit_open(Script_Unit, path, core::Open_Status::Old, core::Open_Action::Read), 0);
        model().input_unit = Script_Unit;
    }
    std::vector<std::string> paths;
    int count(const std::string& line) const { return static_cast<int>(std::count(console.begin(), console.end(), line)); }
    // The last number of the last line that starts with prefix.
    double value_after(const std::string& prefix) const {
        for (auto it = console.rbegin(); it != console.rend(); ++it)
            if (it->rfind(prefix, 0) == 0) return std::stod(it->substr(prefix.size()));
        ADD_FAILURE() << "no line " << prefix;
        return NAN;
    }
    // The two parts of "(re,im)" at the end of the line that starts with prefix.
    std::complex<double> pair_after(const std::string& prefix) const {
        for (const std::string& s : console)
            if (s.rfind(prefix, 0) == 0) {
                const std::size_t open = s.find('(', prefix.size() - 1), comma = s.find(',', open);
                return {std::stod(s.substr(open + 1)), std::stod(s.substr(comma + 1))};
            }
        ADD_FAILURE() << "no line " << prefix;
        return {};
    }
};

// --- POINT -----------------------------------------------------------------

TEST_F(Console_Tools, PointListsTheQuantitiesOfTheClosedForm) {
    script("0 0 0.25\nn\n");
    bool ok = false;
    POINT(ok);
    EXPECT_TRUE(ok);
    // c = 2.04 normal to the layers: 1/d = l / c = 0.25 / 2.04; 2 theta =
    // 2 asin(lambda / (2 d)) with lambda = 1.5: asin(0.0919117647) = 5.27381
    // degrees (python3 -c "import math;print(2*math.degrees(math.asin(.75*.25/2.04)))").
    const std::vector<std::string> head = {"  ", " Enter h, k, l : "};
    ASSERT_GE(console.size(), 2u);
    EXPECT_EQ(console[0], head[0]);
    EXPECT_EQ(console[1], head[1]);
    EXPECT_NEAR(value_after(" 2theta = "), 10.547628, 1e-3);  // G12.5: five digits
    EXPECT_NEAR(value_after(" d = "), 8.16, 1e-4);
    EXPECT_NEAR(value_after(" 1/d = "), 0.25 / 2.04, 1e-6);
    EXPECT_EQ(count(" Layer scattering factors"), 1);
    EXPECT_EQ(count(" Average scattered wavefunctions"), 1);
    EXPECT_EQ(console[console.size() - 1], "Another point? (y/n)");
    // f = b = 2 exactly, written G14.7.
    EXPECT_EQ(count(" f( 1) = (  2.000000    ,  0.000000    )"), 1);
    const std::complex<double> want_psi = 2.0 / (1.0 - R * std::exp(std::complex<double>(0, 2 * std::numbers::pi * 0.25)));
    const std::complex<double> psi = pair_after(" psi( 1) = ");
    EXPECT_NEAR(psi.real(), want_psi.real(), 1e-6 * std::abs(want_psi));
    EXPECT_NEAR(psi.imag(), want_psi.imag(), 1e-6 * std::abs(want_psi));
    const std::string intensity_head = " Intensity at   0  0 0.25000     = ";
    EXPECT_NEAR(value_after(intensity_head), closed_intensity(0.25), 1e-6 * closed_intensity(0.25));
}

TEST_F(Console_Tools, PointExplicitSequencePrintsTheCrystalWave) {
    // A sequence of three layers A A A with R = (0, 0, 1): psi = f (1 + e + e^2)
    // with e = exp(2 pi i l); at l = 1/4 that is 2 (1 + i - 1) = 2i.
    Stack_Model& m = model();
    m.recursive_stacking = m.infinite_stacking = false;
    m.l_cnt = 3;
    for (int i = 0; i < 3; ++i) m.layer_sequence[i] = 1;
    script("0,0,0.25\n\n");
    bool ok = false;
    POINT(ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(count(" Average scattered wavefunctions"), 0);
    const std::complex<double> psi = pair_after(" Crystal wavefunction psi = ");
    EXPECT_NEAR(std::abs(psi), 2.0, 1e-6);
}

TEST_F(Console_Tools, PointAtTheOriginHasNoSpacingLine) {
    // Neutrons at (0, 0, 0): 1/d^2 = 0, so no "d = " line; 2 theta and 1/d
    // are 0 and the intensity is the rod's peak 1999 f^2 = 7996.
    script("0 0 0\n");
    bool ok = false;
    POINT(ok);
    EXPECT_TRUE(ok);
    for (const std::string& s : console) EXPECT_NE(s.rfind(" d = ", 0), 0u) << s;
    EXPECT_EQ(value_after(" 1/d = "), 0.0);
    EXPECT_EQ(value_after(" 2theta = "), 0.0);
    EXPECT_NEAR(value_after(" Intensity at   0  0  0.0000     = "), 1999.0 * F2, 1e-3);
    EXPECT_EQ(count(" End of input: the dialogue ends."), 1);
}

TEST_F(Console_Tools, PointWrongAnswersAskAgain) {
    // lambda = 1.5, Qmax = (2/1.5)^2 = 1.778; l = 3: Q = 9/4.1616 = 2.16 beyond.
    // "nan" reads as a number but no point has it: asked again as well.
    script("a b c\n0 0 nan\n0 0 3\n1\n0 0.25\ny\n0 0 0.5\nY\n0 0 0.75\nno\n");
    bool ok = false;
    POINT(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(count(" Enter h, k, l : "), 6);  // bad, nan, beyond, two lines, then two more points
    EXPECT_EQ(count("   0  0  3.0000     exceeds 180 degree scattering angle!"), 1);
    EXPECT_EQ(count(" Re-enter. . . "), 1);
    EXPECT_EQ(count("Another point? (y/n)"), 3);
    EXPECT_NEAR(value_after(" Intensity at   0  0 0.75000     = "), closed_intensity(0.75), 1e-6 * closed_intensity(0.75));
}

TEST_F(Console_Tools, PointElectronsAtTheOriginAskAgain) {
    Stack_Model& m = model();
    m.radiation_kind = Radiation_Electron;
    // l = 0.01: Q = 1e-4 / 4.1616 < 1e-4.
    script("0 0 0.01\n");
    bool ok = true;
    POINT(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(count(" Cannot integrate across the origin for electron radiation"), 1);
    EXPECT_EQ(count(" Re-enter. . ."), 1);
    EXPECT_EQ(count(" End of input: the dialogue ends."), 1);
}

TEST_F(Console_Tools, PointNegativeInverseSquareFails) {
    model().c0 = -1.0;  // not a metric: 1/d^2 = -0.25 at l = 0.5
    script("0 0 0.5\n");
    bool ok = true;
    POINT(ok);
    EXPECT_FALSE(ok);
    EXPECT_NEAR(value_after(" ERROR: In POINT(), 1/d**2 = "), -0.25, 1e-9);
}

// End of input at every read ends the dialogue with one line, never
// asking again (a loop here would hang the test).
TEST_F(Console_Tools, PointEndsOnEndOfInput) {
    for (const std::string& text : {std::string(), std::string("x y z\n"), std::string("0 0 0.25\n"),
                                    std::string("0 0\n")}) {
        console.clear();
        script(text);
        bool ok = true;
        POINT(ok);
        EXPECT_TRUE(ok) << text;
        EXPECT_EQ(count(" End of input: the dialogue ends."), 1) << text;
        EXPECT_LE(count(" Enter h, k, l : "), 2) << text;
        core::unit_close(Script_Unit);
    }
}

// --- Integrate_Interval and Interval_Dialogue -----------------------------

struct Interval_Case {
    const char* answer;
    double want;
};

TEST_F(Console_Tools, IntervalFollowsTheClosedForm) {
    // I(-l) = I(l) on the rod (0, 0); each bound order and sign gives
    // F(|l1|) - F(|l0|) on one side and F(|lo|) + F(hi) across 0.
    const Interval_Case cases[] = {
        {"0 0 0.1 0.3\n", closed_integral(0.3) - closed_integral(0.1)},
        {"0 0 0.3 0.1\n", closed_integral(0.3) - closed_integral(0.1)},
        {"0 0 -0.3 -0.1\n", closed_integral(0.3) - closed_integral(0.1)},
        {"0 0 -0.1 0.2\n", closed_integral(0.1) + closed_integral(0.2)},
        {"0 0 0.2 -0.1\n", closed_integral(0.1) + closed_integral(0.2)},
    };
    for (const Interval_Case& c : cases) {
        console.clear();
        script(c.answer);
        bool ok = false;
        Integrate_Interval(GLQ16, ok);
        ASSERT_TRUE(ok) << c.answer;
        EXPECT_NEAR(value_after(" Integrated intensity = "), c.want, 2e-5 * c.want) << c.answer;
        core::unit_close(Script_Unit);
    }
}

std::vector<std::array<double, 2>> calls;
double recording(int, int, double l0, double l1, bool& ok) {
    calls.push_back({l0, l1});
    ok = true;
    return 1.0;
}
double failing(int, int, double, double, bool& ok) {
    ok = false;
    return 0.0;
}

TEST_F(Console_Tools, IntervalStepsOfAThousandthDegree) {
    // On the rod (0, 0) l = 2 sin(theta) / (lambda sqrt(c0)) = 2.72 sin theta;
    // from theta 10 degrees over 2.5 steps of 0.001 degree: three steps, the
    // last of half a step, ending at l1.
    const double c = 2.04 / 0.75, d2r = std::numbers::pi / 180;
    const double l0 = c * std::sin(10.0 * d2r), l1 = c * std::sin(10.0025 * d2r);
    calls.clear();
    script("0 0 " + core::fmt_fixed(l0, 22, 17) + " " + core::fmt_fixed(l1, 22, 17) + "\n");
    bool ok = false;
    Integrate_Interval(recording, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_NEAR(calls[0][0], l0, 1e-12);
    EXPECT_NEAR(calls[0][1], c * std::sin(10.001 * d2r), 1e-9);
    EXPECT_NEAR(calls[1][0], calls[0][1], 0);
    EXPECT_NEAR(calls[1][1], c * std::sin(10.002 * d2r), 1e-9);
    EXPECT_NEAR(calls[2][0], calls[1][1], 0);
    EXPECT_NEAR(calls[2][1], l1, 1e-12);
    EXPECT_NEAR(value_after(" Integrated intensity = "), 3.0, 1e-7);  // neutrons: no polarisation
}

TEST_F(Console_Tools, IntervalXraysWeighEachStepAtItsMiddleAngle) {
    // The same three steps from theta = 10 degrees with X-rays: each unit
    // value is weighed by (1 + cos^2 2 theta_mid) / 2 at the step's middle,
    // 2 theta_mid = 20.001, 20.003 and 20.0045 degrees.
    model().radiation_kind = Radiation_Xray;
    const double c = 2.04 / 0.75, d2r = std::numbers::pi / 180;
    const double l0 = c * std::sin(10.0 * d2r), l1 = c * std::sin(10.0025 * d2r);
    calls.clear();
    script("0 0 " + core::fmt_fixed(l0, 22, 17) + " " + core::fmt_fixed(l1, 22, 17) + "\n");
    bool ok = false;
    Integrate_Interval(recording, ok);
    ASSERT_TRUE(ok);
    double want = 0;
    for (double two_theta : {20.001, 20.003, 20.0045}) want += 0.5 * (1 + std::pow(std::cos(two_theta * d2r), 2));
    EXPECT_NEAR(value_after(" Integrated intensity = "), want, 1e-7);
}

TEST_F(Console_Tools, IntervalWrongAnswersAskAgain) {
    // Equal bounds; l = 3 beyond 180 degrees (Q = 2.16 > 1.778) for both
    // bounds; an unreadable line; then a good interval.
    script("0 0 0.2 0.2\n0 0 3 -3\n0 0 x 1\n0 0 0.1 0.3\n");
    bool ok = false;
    Integrate_Interval(GLQ16, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(count(" Enter h, k, l0, l1: "), 4);
    EXPECT_EQ(count(" Illegal input: l1 equals l0"), 1);
    EXPECT_EQ(count("   0  0  3.0000     exceeds 180 degree scattering angle!"), 1);
    EXPECT_EQ(count("   0  0 -3.0000     exceeds 180 degree scattering angle!"), 1);
    EXPECT_NEAR(value_after(" Integrated intensity = "), closed_integral(0.3) - closed_integral(0.1), 1e-4);
}

TEST_F(Console_Tools, IntervalElectronsAcrossTheOriginAskAgain) {
    model().radiation_kind = Radiation_Electron;
    script("0 0 -0.1 0.1\n");
    bool ok = true;
    Integrate_Interval(GLQ16, ok);
    EXPECT_EQ(count(" Cannot integrate across the origin for electron radiation"), 1);
    EXPECT_EQ(count(" Re-enter. . . "), 1);
    EXPECT_EQ(count(" End of input: the dialogue ends."), 1);
}

TEST_F(Console_Tools, IntervalIntegratorFailureEndsWithoutResult) {
    script("0 0 0.1 0.2\n1\n");
    bool ok = true;
    Integrate_Interval(failing, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(count(" Enter h, k, l0, l1: "), 1);
    for (const std::string& s : console) EXPECT_EQ(s.find("Integrated intensity"), std::string::npos);
}

TEST_F(Console_Tools, DialogueRunsTwoIntervalsThenStops) {
    // Adaptive first, then the fixed rule; both equal the closed form.
    script("1\n0 0 0.1 0.3\n1\n2\n0 0 0.1 0.3\n0\n");
    bool ok = false;
    Interval_Dialogue(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(count(" INTEGRATING INTENSITY IN AN INTERVAL ALONG l. . ."), 2);
    EXPECT_EQ(count(" Enter 1 for adaptive quadrature."), 2);
    EXPECT_EQ(count(" Enter 1 to integrate another interval."), 2);
    EXPECT_EQ(count(" End of input: the dialogue ends."), 0);
    int results = 0;
    for (const std::string& s : console)
        if (s.rfind(" Integrated intensity = ", 0) == 0) {
            ++results;
            const double want = closed_integral(0.3) - closed_integral(0.1);
            EXPECT_NEAR(std::stod(s.substr(24)), want, 1e-3 * want);
        }
    EXPECT_EQ(results, 2);
    EXPECT_EQ(console[0], "  ");
}

TEST_F(Console_Tools, DialogueEndsOnEndOfInputAtEveryRead) {
    for (const std::string& text : {std::string(), std::string("q\n"), std::string("1\n"),
                                    std::string("1\n0 0 0.1 0.2\n"), std::string("1\n0 0 0.1 0.2\nz\n")}) {
        console.clear();
        script(text);
        bool ok = true;
        Interval_Dialogue(ok);
        EXPECT_TRUE(ok) << text;
        EXPECT_EQ(count(" End of input: the dialogue ends."), 1) << text;
        EXPECT_LE(count(" Enter 1 for adaptive quadrature."), 2) << text;
        core::unit_close(Script_Unit);
    }
}

}  // namespace
}  // namespace kestrel::stackfit::testing
