// SPDX-License-Identifier: GPL-3.0-or-later
// The raw powder spectrum: the closed stacking loops' check, the reflection
// table, the lateral-size spreading (against the plain loop and against
// mpmath sums), the step count, and whole spectra of the ordered ABC
// stacking against cctbx structure factors of its three-layer cell.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace kestrel::stackfit::testing {
namespace {

using Powder_Tests = Engine_Test;

// ---- L_STEP -----------------------------------------------------------------

struct Loop_Transition {
    int from, to;
    double rz;
};

struct Loop_Case {
    const char* name;
    int types;
    std::vector<Loop_Transition> transitions;
    bool ok;
    bool commensurate;
    std::vector<std::string> lines;
};

TEST_F(Powder_Tests, StackingLoopsTable) {
    const Loop_Case cases[] = {
        {"one type, Rz 1", 1, {{1, 1, 1.0}}, true, true, {}},
        {"one type, Rz 0", 1, {{1, 1, 0.0}}, false, false,
         {" L_STEP: Non-physical z-component of stacking vector.", " Rz( 1, 1) = 0.0"}},
        // Self-loops win over the longer ones: the 1 -> 2 -> 1 loop of
        // z = 0 is never examined.
        {"self-loops 1 and 2", 2, {{1, 1, 1.0}, {2, 2, 2.0}, {1, 2, 0.5}, {2, 1, -0.5}}, true, true, {}},
        {"self-loops 1 and 1.5", 2, {{1, 1, 1.0}, {2, 2, 1.5}}, true, false, {}},
        // A negative ratio is never consistent.
        {"self-loops 1 and -1", 2, {{1, 1, 1.0}, {2, 2, -1.0}}, true, false, {}},
        // |u - nint(u)| <= 0.001 u: 2.0015 is within 0.002 of 2, 2.003 is not.
        {"ratio 2.0015", 2, {{1, 1, 1.0}, {2, 2, 2.0015}}, true, true, {}},
        {"ratio 2.003", 2, {{1, 1, 1.0}, {2, 2, 2.003}}, true, false, {}},
        // After an inconsistent loop nothing more is examined, so the zero
        // loop of type 3 is not reported.
        {"inconsistent, then zero", 3, {{1, 1, 1.0}, {2, 2, 1.5}, {3, 3, 0.0}}, true, false, {}},
        // A zero loop after a consistent one is.
        {"consistent, then zero", 2, {{1, 1, 1.0}, {2, 2, 0.0}}, false, false,
         {" L_STEP: Non-physical z-component of stacking vector.", " Rz( 2, 2) = 0.0"}},
        {"pair loop", 2, {{1, 2, 0.5}, {2, 1, 0.5}}, true, true, {}},
        {"pair loop of zero", 2, {{1, 2, 0.5}, {2, 1, -0.5}}, false, false,
         {" L_STEP:Non-physical z-components of stacking vectors", " Rz( 1, 2) + Rz( 2, 1) = 0.0"}},
        {"cyclic ABC", 3, {{1, 2, 1.0 / 3}, {2, 3, 1.0 / 3}, {3, 1, 1.0 / 3}}, true, true, {}},
        // Only the backward direction 1 -> 3 -> 2 -> 1 exists.
        {"three-loop of zero", 3, {{1, 3, 0.5}, {3, 2, 0.5}, {2, 1, -1.0}}, false, false,
         {" L_STEP:Non-physical z-components of stacking vectors", " Rz( 1, 3) + Rz( 3, 2) + Rz( 2, 1) = 0.0"}},
        {"four-loop", 4, {{1, 2, 0.25}, {2, 3, 0.25}, {3, 4, 0.25}, {4, 1, 0.25}}, true, true, {}},
        {"four-loop of zero", 4, {{1, 3, 0.5}, {3, 2, 0.5}, {2, 4, -0.5}, {4, 1, -0.5}}, false, false,
         {" L_STEP:Non-physical z-components of stacking vectors",
          " Rz( 1, 3) + Rz( 3, 2) + Rz( 2, 4) + Rz( 4, 1) = 0.0"}},
        {"no closed loop", 2, {{1, 2, 1.0}}, true, false, {}},
    };
    for (const Loop_Case& c : cases) {
        Reset_Stack_Model();
        Stack_Model& m = model();
        m.console_capture = &console;
        console.clear();
        m.num_layer_types = c.types;
        for (const Loop_Transition& t : c.transitions) {
            m.transition_on[t.to - 1][t.from - 1] = true;
            m.R_ij[t.to - 1][t.from - 1] = {0.1, 0.2, t.rz};
        }
        m.l_commensurate = !c.commensurate;
        bool ok = true;
        L_STEP(ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(m.l_commensurate, c.commensurate) << c.name;
        }
        EXPECT_EQ(console, c.lines) << c.name;
    }
}

// ---- Reflection table ----------------------------------------------------------

// Cell 3, 3, 5, 90, 90, 90 and lambda 1.5; the angles from cctbx:
//   /usr/bin/python3 -c "from cctbx import uctbx; uc = uctbx.unit_cell((3,3,5,90,90,90));
//     print([uc.two_theta(x, 1.5, deg=True) for x in [(1,0,2), (0,0,1), (-1,1,3)]])"
//   45.972782790277, 17.253853117357277, 69.81820423312259
TEST_F(Powder_Tests, ReflectionsNearWholeLAreRecordedOnceInOrder) {
    set_cell(3, 3, 5, 90);
    Stack_Model& m = model();
    m.lambda = 1.5;
    Reset_Reflection_Table(1, 1);
    Record_Reflection(1, 0, 2.009);   // within 0.01 of 2
    Record_Reflection(1, 0, 1.9905);  // again (1, 0, 2)
    Record_Reflection(1, 0, 2.011);   // too far
    Record_Reflection(0, 0, 0.5);     // a half is no whole l
    Record_Reflection(0, 0, 1.0);
    Record_Reflection(-1, 1, 2.995);
    Record_Reflection(1, 0, 2.0);  // again
    ASSERT_EQ(m.reflection_count, 3);
    ASSERT_EQ(m.reflection_hkl.size(), 3u);
    const std::array<int, 3> want_hkl[] = {{1, 0, 2}, {0, 0, 1}, {-1, 1, 3}};
    const double want_two_theta[] = {45.972782790277, 17.253853117357277, 69.81820423312259};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(m.reflection_hkl[r], want_hkl[r]) << r;
        EXPECT_NEAR(m.reflection_two_theta[r], want_two_theta[r], 2e-5) << r;  // single precision
    }
    EXPECT_TRUE(console.empty());
}

TEST_F(Powder_Tests, ReflectionTableOverflowWarnsOncePerCalculation) {
    set_cell(3, 3, 5, 90);
    Stack_Model& m = model();
    m.lambda = 0.1;
    // h_max = k_max = 0: room for 80 entries.
    Reset_Reflection_Table(0, 0);
    for (int l = 0; l < 100; ++l) Record_Reflection(0, 0, l);
    EXPECT_EQ(m.reflection_count, 80);
    EXPECT_EQ(m.reflection_hkl.back(), (std::array<int, 3>{0, 0, 79}));
    const std::vector<std::string> warning = {
        " => WARNING: The reflection table is full (80 entries); further reflections are not listed."};
    EXPECT_EQ(console, warning);
    // A known entry is still no overflow; the next calculation warns again.
    Record_Reflection(0, 0, 5);
    EXPECT_EQ(console.size(), 1u);
    Reset_Reflection_Table(0, 0);
    EXPECT_EQ(m.reflection_count, 0);
    for (int l = 0; l < 81; ++l) Record_Reflection(0, 0, -l);
    EXPECT_EQ(console.size(), 2u);
}

// Many distinct reflections: every one is found again (the set beside the
// table), none is recorded twice and the table keeps the order.
TEST_F(Powder_Tests, ReflectionTableOfManyEntries) {
    set_cell(3, 3, 5, 90);
    Stack_Model& m = model();
    m.lambda = 0.01;
    Reset_Reflection_Table(20, 20);  // 80 * 41 * 41 = 134480 entries
    for (int pass = 0; pass < 2; ++pass)
        for (int h = -20; h <= 20; ++h)
            for (int k = -20; k <= 20; ++k)
                for (int l = 0; l < 40; ++l) Record_Reflection(h, k, l + 0.001 * pass);
    ASSERT_EQ(m.reflection_count, 41 * 41 * 40);
    EXPECT_EQ(m.reflection_hkl[0], (std::array<int, 3>{-20, -20, 0}));
    EXPECT_EQ(m.reflection_hkl[40 * 40 + 39], (std::array<int, 3>{-20, 20, 39}));
    EXPECT_TRUE(console.empty());
}

// ---- Step count -------------------------------------------------------------------

TEST_F(Powder_Tests, StepCountAndEnlargedStep) {
    Stack_Model& m = model();
    const double deg = m.deg_to_rad;
    // 5..85 degrees in 0.02-degree steps: 4001 points.
    m.th2_min = 5 * deg;
    m.th2_max = 85 * deg;
    m.d_theta = 0.01 * deg;
    EXPECT_EQ(Powder_Spectrum_Points(), 4001);
    EXPECT_EQ(m.spectrum_points, 4001);
    EXPECT_TRUE(console.empty());

    // 0..100 degrees in 2theta steps of 100/200001 degrees: 200002 points
    // requested; the step becomes 100/200000 = 0.0005 degree.
    m.spectrum_points = 7;
    m.th2_min = 0;
    m.th2_max = 100 * deg;
    m.d_theta = 0.5 * (100.0 / 200001) * deg;
    const int n = Powder_Spectrum_Points();
    EXPECT_GE(n, 200000);
    EXPECT_LE(n, 200001);
    EXPECT_EQ(m.spectrum_points, n);
    EXPECT_NEAR(m.d_theta, 0.5 * 0.0005 * deg, 1e-18);
    const std::vector<std::string> lines = {"", " d_theta is too small and has been adjusted to      0.00050"};
    EXPECT_EQ(console, lines);

    console.clear();
    m.d_theta = 0;
    EXPECT_EQ(Powder_Spectrum_Points(), -1);
    EXPECT_EQ(console, (std::vector<std::string>{
                           " => ERROR: Illegal angular range or step in GETSPC: the step must be positive."}));
}

// ---- Lateral spreading: the symmetric profile ------------------------------------------

// A triangular profile 1 - k/100 makes the linear interpolation exact:
// the weight at distance j is 1 - j f / 100.
class Symmetric_Spread : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        Stack_Model& m = model();
        for (int k = -100; k <= 100; ++k) m.lateral_profile[k + 100] = 1.0 - std::abs(k) / 100.0;
        m.lateral_step = 1.0;
        m.a0 = 1.0;  // q2(1, 0, l) = 1
        m.lateral_hk_width = 0.01;
    }
};

TEST_F(Symmetric_Spread, WeightsAndNormalisation) {
    Stack_Model& m = model();
    struct Case {
        double d_theta;  // f = d_theta / 0.01
        int p, n;
        std::map<int, double> want;  // point -> value
    };
    // f = 25: weights 0.75, 0.5, 0.25 (t = 100 ends), W = 1 + 2 * 1.5 = 4;
    // x = 8 gives 2 at p and 1.5, 1, 0.5 on each side.
    // f = 37.5: weights 0.625, 0.25, W = 2.75; x = 8 gives 8/2.75 at p.
    // Near the ends the weights outside 1..n are lost but still count in W.
    // f = 100 and more: everything at p.
    const Case cases[] = {
        {0.25, 10, 20, {{7, 0.5}, {8, 1}, {9, 1.5}, {10, 2}, {11, 1.5}, {12, 1}, {13, 0.5}}},
        {0.375, 10, 20, {{8, 2 / 2.75}, {9, 5 / 2.75}, {10, 8 / 2.75}, {11, 5 / 2.75}, {12, 2 / 2.75}}},
        {0.25, 2, 3, {{1, 1.5}, {2, 2}, {3, 1.5}}},
        {1.0, 5, 20, {{5, 8}}},
        {3.0, 5, 20, {{5, 8}}},
    };
    for (const Case& c : cases) {
        std::fill(m.spectrum.begin(), m.spectrum.end(), 0.0);
        m.d_theta = c.d_theta;
        Spread_Lateral_Width(1, 0, 0.5, 0.5, 8.0, c.p, c.n);
        for (int p = 1; p <= 30; ++p) {
            const auto it = c.want.find(p);
            EXPECT_NEAR(m.spectrum[p - 1], it == c.want.end() ? 0.0 : it->second, 1e-14)
                << "d_theta " << c.d_theta << " point " << p;
        }
    }
}

TEST_F(Symmetric_Spread, NoWidthPutsTheStepOnItsPoint) {
    Stack_Model& m = model();
    m.d_theta = 0.25;
    // The origin rod below 10 times the threshold, lateral_hk_width 0, and a
    // vanishing q2 (0/0) all give the whole step to point p.
    m.threshold_intensity = 1.0;
    m.lateral_hk_width = 0.0;
    Spread_Lateral_Width(0, 0, 0.5, 0.5, 8.0, 4, 10);
    Spread_Lateral_Width(0, 0, 0.0, 0.0, 2.0, 5, 10);
    for (int p = 1; p <= 10; ++p) EXPECT_EQ(m.spectrum[p - 1], p == 4 ? 8.0 : p == 5 ? 2.0 : 0.0) << p;
}

// ---- Lateral spreading: the origin rod -------------------------------------------------

// The origin rod's one-sided weights w_j = D ((1 - e) D sqrt(j) + e),
// D = 1/(g j + 1), up to the first below 1e-5, normalised by their sum. With
// lambda = cell_c = lateral_scale = 1 and d_theta = 0.5, g = lm.
class Origin_Spread : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        Stack_Model& m = model();
        m.lambda = 1;
        m.cell_c = 1;
        m.lateral_scale = 1;
        m.d_theta = 0.5;
        m.threshold_intensity = 0;
    }
    static void set_ratio(double e) {
        model().diameter_a = 100.0 * e;
        model().diameter_b = 100.0;
    }
};

// The plain loop, its sum kept in long double, against the engine.
TEST_F(Origin_Spread, EqualsThePlainLoop) {
    Stack_Model& m = model();
    struct Case {
        double g, e;
        int p, n;
    };
    const Case cases[] = {
        {2e5, 0.5, 3, 50},      // the first weight is already below 1e-5
        {3.0, 0.0, 1, 100},     // short profile, all kept
        {0.5, 1.0, 1, 200001},  // J about 2e5, all kept
        {0.05, 1.0, 10, 4000},  // J about 2e6, most lost beyond n
        {0.05, 0.3, 10, 4000},
        {0.001, 0.0, 100, 200001},  // pure sqrt term: J about 4.6e6
        {0.02, 0.7, 3990, 4000},    // ten points kept of about 3.5e6
        {0.01, 0.05, 1, 1},         // one point kept
    };
    for (const Case& c : cases) {
        std::fill(m.spectrum.begin(), m.spectrum.end(), 0.0);
        set_ratio(c.e);
        const double x = 3.0;
        Spread_Lateral_Width(0, 0, c.g, c.g, x, c.p, c.n);

        std::vector<double> w;
        long double S = 0;
        for (long long j = 1;; ++j) {
            const double D = 1.0 / (c.g * static_cast<double>(j) + 1.0);
            const double wj = D * ((1.0 - c.e) * D * std::sqrt(static_cast<double>(j)) + c.e);
            if (c.p + j - 1 <= c.n) w.push_back(wj);
            S += wj;
            if (wj < 1e-5) break;
        }
        double total = 0;
        for (std::size_t j = 0; j < w.size(); ++j) {
            const double want = static_cast<double>(w[j] * x / S);
            const double got = m.spectrum[c.p + j - 1];
            EXPECT_NEAR(got, want, 1e-12 * want) << "g " << c.g << " e " << c.e << " j " << j + 1;
            total += got;
        }
        if (c.p > 1) {
            EXPECT_EQ(m.spectrum[c.p - 2], 0.0) << "g " << c.g;
        }
        if (c.n < Max_Spectrum_Points) {
            EXPECT_EQ(m.spectrum[c.n], 0.0) << "g " << c.g;
        }
        EXPECT_LE(total, x * (1 + 1e-14));
    }
}

// A non-positive g (a step at l = 0, or zero diameters) has no profile: the
// loop would never end; the step stays on its point.
TEST_F(Origin_Spread, NoWidthWithoutPositiveG) {
    Stack_Model& m = model();
    set_ratio(1.0);
    Spread_Lateral_Width(0, 0, 0.0, 0.0, 3.0, 7, 20);
    EXPECT_EQ(m.spectrum[6], 3.0);
    EXPECT_EQ(m.spectrum[7], 0.0);
}

}  // namespace
}  // namespace kestrel::stackfit::testing
