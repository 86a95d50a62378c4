// SPDX-License-Identifier: GPL-3.0-or-later
// The raw powder spectrum: the closed stacking loops' check, the reflection
// table, the lateral-size spreading (against the plain loop and against
// mpmath sums), the step count, and whole spectra of the ordered ABC
// stacking against cctbx structure factors of its three-layer cell.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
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
    // 20..80 degrees in 0.04-degree steps: 60 / 0.04 + 1 = 1501 points,
    // although the quotient of the radian values falls just below 1500.
    m.th2_min = 20 * deg;
    m.th2_max = 80 * deg;
    m.d_theta = 0.02 * deg;
    ASSERT_LT((m.th2_max - m.th2_min) / (2 * m.d_theta), 1500.0);
    EXPECT_EQ(Powder_Spectrum_Points(), 1501);

    // 0..100 degrees in 2theta steps of 100/200001 degrees: 200002 points
    // requested; the step becomes 100/200000 = 0.0005 degree.
    m.spectrum_points = 7;
    m.th2_min = 0;
    m.th2_max = 100 * deg;
    m.d_theta = 0.5 * (100.0 / 200001) * deg;
    const int n = Powder_Spectrum_Points();
    EXPECT_EQ(n, 200001);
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

// ---- Reference table ---------------------------------------------------------------

// The rows of tests/data/powder_reference.txt written by
//   /usr/bin/python3 tools/apps/stackfit_powder_reference.py
// (mpmath sums, cctbx structure factors, the numpy layer recursion; see the
// script). Each row is its keyword and its numbers.
struct Reference_Row {
    std::string key;
    std::vector<std::string> words;
    double num(std::size_t i) const { return std::stod(words.at(i)); }
};

std::vector<Reference_Row> reference_rows(const std::string& key) {
    std::ifstream in(std::string(STACKFIT_TEST_DATA) + "/powder_reference.txt");
    EXPECT_TRUE(in.good()) << "powder_reference.txt missing";
    std::vector<Reference_Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        Reference_Row row;
        words >> row.key;
        if (row.key != key) continue;
        for (std::string w; words >> w;) row.words.push_back(w);
        rows.push_back(row);
    }
    EXPECT_FALSE(rows.empty()) << key;
    return rows;
}

// Long profiles (J = 2e8 to 3e9, too long for the plain loop in a test):
// the point p receives w_1 x / S, so S = w_1 x / spectrum(p), against the
// mpmath sums of the table to 1e-12.
TEST_F(Origin_Spread, LongProfilesAgainstMpmath) {
    Stack_Model& m = model();
    for (const Reference_Row& row : reference_rows("lateral")) {
        const double g = row.num(0), e = row.num(1), S = row.num(3);
        std::fill(m.spectrum.begin(), m.spectrum.end(), 0.0);
        set_ratio(e);
        const double x = 2.0;
        Spread_Lateral_Width(0, 0, g, g, x, 1, Max_Spectrum_Points);
        const double D = 1.0 / (g + 1.0);
        const double w1 = D * ((1.0 - e) * D + e);
        const double got_S = w1 * x / m.spectrum[0];
        EXPECT_NEAR(got_S, S, 1e-12 * S) << "g " << g << " e " << e << " J " << row.words[2];
    }
}

// ---- The ordered ABC stacking -------------------------------------------------------

// Three layer types of one fundamental layer (one atom at the origin,
// neutron b = 1), each followed by the next with probability 1 and the
// stacking vector (1/3, 2/3, 1): the cyclic A -> B -> C -> A of an ordered
// ABC crystal, a = 2.5, c = 2.04, gamma = 120. Its a-priori probabilities
// are 1/3 each (the stationary vector of a cyclic permutation).
class Abc_Powder : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        set_abc_crystal();
        set_sector(1);
    }

    // The integration sector of a diffraction point group, as the set-up
    // derives it: edges (h1, k1), (h2, k2), multiplicity, edge weight.
    static void set_sector(int code) {
        Stack_Model& m = model();
        m.symmetry_code = code;
        const double S = std::sqrt(m.a0 * m.b0 - m.d0 * m.d0 / 4);
        auto angle = [&](double h, double k) { return std::atan2(k * S, h * m.a0 + 0.5 * m.d0 * k); };
        switch (code) {
            case 1:
                m.wedge_angle1 = -m.pi, m.wedge_angle2 = m.pi, m.wedge_count = 1, m.edge_weight = 1;
                m.rotations_only = true;
                break;
            case 6:  // "-3M": (1, 0) to (0, 1)
                m.wedge_angle1 = angle(1, 0), m.wedge_angle2 = angle(0, 1), m.wedge_count = 6;
                m.edge_weight = 0.5, m.rotations_only = false;
                break;
            case 10:  // "6/MMM": (1, 0) to (1, 1)
                m.wedge_angle1 = angle(1, 0), m.wedge_angle2 = angle(1, 1), m.wedge_count = 12;
                m.edge_weight = 0.5, m.rotations_only = false;
                break;
            default:
                FAIL() << code;
        }
    }

    // 2theta range and step in degrees.
    static void set_range(double from, double to, double step) {
        Stack_Model& m = model();
        m.th2_min = from * m.deg_to_rad;
        m.th2_max = to * m.deg_to_rad;
        m.d_theta = 0.5 * step * m.deg_to_rad;
    }

    // Sum of the points whose steps' centres lie in [lo, hi) (2theta, degrees).
    static double window_sum(double lo, double hi) {
        const Stack_Model& m = model();
        const double from = m.th2_min * m.rad_to_deg, step = 2 * m.d_theta * m.rad_to_deg;
        double sum = 0;
        for (int p = 1; p <= m.spectrum_points; ++p) {
            const double centre = from + (p - 0.5) * step;
            if (centre >= lo && centre < hi) sum += m.spectrum[p - 1];
        }
        return sum;
    }
};

// The intensity along a rod against cctbx: over +-1/6 about l = m/3 the
// integral is |F(h,k,m)|^2/9 of the three-layer cell but for the
// Lorentzian tails of the 0.999 factor (half width (1 - 0.999^3)/(6 pi) =
// 1.6e-4 in l, about 6e-4 of a peak beyond +-1/6); over one whole period of
// l the tails are all inside and the integral is the sum of its peaks, to
// the integrator's 5e-4.
TEST_F(Abc_Powder, RodIntegralsAgainstCctbx) {
    std::map<std::pair<int, int>, std::map<int, double>> rods;
    for (const Reference_Row& row : reference_rows("rod"))
        rods[{static_cast<int>(row.num(0)), static_cast<int>(row.num(1))}][static_cast<int>(row.num(2))] = row.num(3);
    for (const auto& [hk, peaks] : rods) {
        const auto [h, k] = hk;
        Set_Atom_HK_Phase(h, k);
        Prepare_Stacking_Matrix(h, k);
        for (const auto& [mm, want] : peaks) {
            bool ok = true;
            const double got = AGLQ16(h, k, mm / 3.0 - 1.0 / 6, mm / 3.0 + 1.0 / 6, ok);
            ASSERT_TRUE(ok);
            EXPECT_NEAR(got, want, 1e-3) << h << " " << k << " " << mm;
            if (want > 0.5) {
                EXPECT_LT(got, want) << h << " " << k << " " << mm;
            } else {
                EXPECT_GT(got, want) << h << " " << k << " " << mm;
            }
        }
        bool ok = true;
        const double period = AGLQ16(h, k, -1.0 / 6, 5.0 / 6, ok);
        const double want = peaks.at(0) + peaks.at(1) + peaks.at(2);
        EXPECT_NEAR(period, want, 5e-4 * want) << h << " " << k;
    }
    EXPECT_TRUE(console.empty()) << console_text();
}

// The powder spectrum over each peak against cctbx. Per rod (h, k) the
// spectrum collects y = 2 x / (sin theta sin 2 theta) (neutrons) for l >= 0,
// x the integral of the intensity per layer over the step: a reflection
// (h, k, m) of the three-layer cell adds |F|^2/9. With every rod (code 1):
// an m > 0 reflection is met on its own rod only, its Friedel mate (-h, -k,
// -m) lies at l < 0 and is never integrated, so the pair adds
// 2 |F|^2/9 = (|F|^2 + |F-|^2)/9; an m = 0 reflection is cut in half at
// l = 0 and its mate's rod gives the other half, so each adds |F|^2/9. The
// sum over a peak is then
//   sum_p y = 2 / (sin theta sin 2 theta) * (1/18) * sum |F|^2
// over all the indices of the peak's d, Friedel mates included, theta the
// centre of the step the reflection falls in. Here theta is the centre of
// the reflection's point; a rod's steps start at its own theta0, so the
// factor at its step's centre lies within half a step of that (a few 1e-4
// of the factor at these angles). The window runs half-way to
// the neighbouring peaks; the Lorentzian tails of the 0.999 factor leave
// about 1e-3 of a peak outside it (half width 1.6e-4 in l, windows 0.03 to
// 0.1 wide in l); the sums agree to 1e-3 (6e-4 at most, found).
TEST_F(Abc_Powder, PeakSumsAgainstCctbx) {
    Stack_Model& m = model();
    const Reference_Row range = reference_rows("powder").at(0);
    ASSERT_EQ(range.num(0), m.lambda);
    set_range(range.num(1), range.num(2), range.num(3));
    ASSERT_TRUE(GETSPC(AGLQ16)) << console_text();
    EXPECT_EQ(m.spectrum_points, 2251);
    const double from = m.th2_min * m.rad_to_deg, step = 2 * m.d_theta * m.rad_to_deg;
    for (const Reference_Row& peak : reference_rows("peak")) {
        const double lo = peak.num(0), hi = peak.num(1);
        const int members = static_cast<int>(peak.num(3));
        double want = 0, sum_f2 = 0;
        for (int r = 0; r < members; ++r) {
            const double two_theta = peak.num(4 + 2 * r), f2 = peak.num(5 + 2 * r);
            const double centre = from + (std::floor((two_theta - from) / step) + 0.5) * step;
            const double theta = 0.5 * centre * m.deg_to_rad;
            want += 2.0 / (std::sin(theta) * std::sin(2 * theta)) * f2 / 18.0;
            sum_f2 += f2;
        }
        EXPECT_NEAR(sum_f2, peak.num(2), 1e-9);  // P 1 sums = multiplicities times |F|^2
        const double got = window_sum(lo, hi);
        EXPECT_NEAR(got, want, 1e-3 * want) << "window " << lo << " " << hi << " ratio " << got / want;
    }
    EXPECT_TRUE(console.empty()) << console_text();
}

// The sector of the model's point group against the whole circle. The
// numpy recursion of the table keeps the intensity under the turn by 120
// degrees and the mirror line through a*, but not under the turn by 60
// degrees, the mirror through a* + b* or l -> -l: the point group is -3m
// (code 6, the sector (1,0)..(0,1) six times, edges half), not 6/mmm. The
// engine's own intensities show the same. With code 6 the peak sums equal
// those of code 1 to 1e-3; code 10 counts the rod (1, 0) for (0, 1), whose
// l profiles differ ((1,0,l) and (0,1,l) are not equivalent), and moves
// intensity between the peaks.
TEST_F(Abc_Powder, SectorOfThePointGroupAgainstTheWholeCircle) {
    std::map<std::string, bool> holds;
    for (const Reference_Row& row : reference_rows("symmetry")) holds[row.words.at(0)] = row.num(1) != 0;
    ASSERT_EQ(holds.size(), 5u);
    EXPECT_TRUE(holds["rotation120"] && holds["mirror_a"]);
    EXPECT_FALSE(holds["rotation60"] || holds["mirror_a_plus_b"] || holds["mirror_l"]);
    // The engine's point intensities agree on the two that decide the sector.
    bool ok = true;
    const double I10 = PNTINT(1, 0, 0.3, ok), I11 = PNTINT(1, 1, 0.3, ok);
    EXPECT_NEAR(PNTINT(-1, 1, 0.3, ok), I10, 1e-9 * I10);   // 120 degrees: (h, k) -> (-h-k, h)
    EXPECT_NEAR(PNTINT(2, -1, 0.3, ok), I11, 1e-9 * I11);   // mirror through a*: (h, k) -> (h+k, -k)
    EXPECT_GT(std::fabs(PNTINT(0, 1, 0.3, ok) - I10), 0.1 * I10);  // 60 degrees: (1, 0) -> (0, 1)
    ASSERT_TRUE(ok);

    const Reference_Row range = reference_rows("powder").at(0);
    set_range(range.num(1), range.num(2), range.num(3));
    const std::vector<Reference_Row> peaks = reference_rows("peak");
    auto window_sums = [&](int code) {
        set_sector(code);
        EXPECT_TRUE(GETSPC(AGLQ16)) << code;
        std::vector<double> sums;
        for (const Reference_Row& peak : peaks) sums.push_back(window_sum(peak.num(0), peak.num(1)));
        return sums;
    };
    const std::vector<double> circle = window_sums(1);
    const std::vector<double> sector = window_sums(6);
    const std::vector<double> wrong = window_sums(10);
    double worst_wrong = 0;
    for (std::size_t w = 0; w < peaks.size(); ++w) {
        EXPECT_NEAR(sector[w], circle[w], 1e-3 * circle[w]) << "window " << w;
        worst_wrong = std::max(worst_wrong, std::fabs(wrong[w] / circle[w] - 1));
    }
    EXPECT_GT(worst_wrong, 0.1);
}

// ---- GETSPC on one rod family -------------------------------------------------------

// One layer type on itself (probability 1, stacking vector (0, 0, 1)), one
// atom at the origin, neutron b = 1: the ordered one-layer crystal.
class One_Type_Powder : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        Stack_Model& m = model();
        set_one_layer_crystal();
        set_full_circle_sector();
        m.th2_min = 20 * m.deg_to_rad;
        m.th2_max = 60 * m.deg_to_rad;
        m.d_theta = 0.05 * m.deg_to_rad;
    }
};

TEST_F(One_Type_Powder, FailuresAreReported) {
    struct Case {
        const char* name;
        void (*change)(Stack_Model&);
        std::vector<std::string> lines;
        bool spectrum_cleared;
    };
    const Case cases[] = {
        {"zero stacking loop", [](Stack_Model& m) { m.R_ij[0][0][2] = 0; },
         {" L_STEP: Non-physical z-component of stacking vector.", " Rz( 1, 1) = 0.0"}, true},
        // 4 a0 b0 - d0^2 = 4 - 9 = -5.
        {"cell", [](Stack_Model& m) { m.a0 = m.b0 = 1, m.d0 = 3; },
         {" Illegal cell parameters in GETSPC.", " 4*a0*b0-d0*d0 =     -5.00000"}, true},
        {"radiation", [](Stack_Model& m) { m.radiation_kind = 7; },
         {" ERROR: Radiation type is undefined in GETSPC"}, true},
        {"step", [](Stack_Model& m) { m.d_theta = -1e-4; },
         {" => ERROR: Illegal angular range or step in GETSPC: the step must be positive."}, true},
    };
    for (const Case& c : cases) {
        SetUp();
        console.clear();
        Stack_Model& m = model();
        std::fill(m.spectrum.begin(), m.spectrum.end(), 1.0);
        c.change(m);
        EXPECT_FALSE(GETSPC(AGLQ16)) << c.name;
        EXPECT_EQ(console, c.lines) << c.name;
        const bool cleared = std::all_of(m.spectrum.begin(), m.spectrum.end(), [](double v) { return v == 0.0; });
        EXPECT_EQ(cleared, c.spectrum_cleared) << c.name;
    }
}

// The rods: code 11 integrates the origin rod alone; code 1 every rod inside
// the Qmax circle, each starting at l = 0 (and recording (h, k, 0)) when it
// enters the range from below. With a = 2.5 and gamma = 120, 1/d^2 of
// (h, k, l) is (4/3)(h^2 + k^2 + hk)/6.25 + l^2/2.04^2; at lambda 1.5 the
// range 20..60 degrees holds d from 4.33 down to 1.5: the rod (1, 0) starts
// at l = 0 (d = 2.165, 2theta = 40.5), the rods (1, 1) (d = 1.25) lie
// beyond, and on the origin rod l = 1 (d = 2.04, 2theta 43.1) only.
TEST_F(One_Type_Powder, RodsOfTheSectorAndTheirReflections) {
    Stack_Model& m = model();
    m.symmetry_code = Symmetry_Axial;
    ASSERT_TRUE(GETSPC(AGLQ16));
    ASSERT_EQ(m.reflection_count, 1);
    EXPECT_EQ(m.reflection_hkl[0], (std::array<int, 3>{0, 0, 1}));
    EXPECT_NEAR(m.reflection_two_theta[0], 2 * std::asin(1.5 / (2 * 2.04)) * m.rad_to_deg, 1e-4);
    const std::vector<double> axial(m.spectrum.begin(), m.spectrum.end());

    m.symmetry_code = 1;
    ASSERT_TRUE(GETSPC(AGLQ16));
    std::set<std::array<int, 3>> got(m.reflection_hkl.begin(), m.reflection_hkl.end());
    // The six rods of d = 2.165 start at l = 0; (0, 0, 1) as before.
    const std::set<std::array<int, 3>> want = {{0, 0, 1},  {1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                               {0, -1, 0}, {1, -1, 0}, {-1, 1, 0}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(m.reflection_hkl[0], (std::array<int, 3>{-1, 0, 0}));  // h outer, k inner
    double more = 0;
    for (int p = 0; p < m.spectrum_points; ++p) {
        EXPECT_GE(m.spectrum[p], axial[p] * (1 - 1e-12)) << p;
        more += m.spectrum[p] - axial[p];
    }
    EXPECT_GT(more, 0.0);
    EXPECT_TRUE(console.empty()) << console_text();
}

// The end of the range. With T = (theta_max - theta_min)/d_theta the
// spectrum has n = int(T + 1) points; when the fraction of T is 1/2 or more
// the step count of a rod starting on a point boundary rounds up and its
// last step would start beyond theta_max, at point n + 1 (past the end of
// the spectrum when n = 200001). It is no step: nothing is written there,
// the calculation succeeds, and the last point holds the short last step.
TEST_F(One_Type_Powder, EndOfTheRange) {
    Stack_Model& m = model();
    m.symmetry_code = Symmetry_Axial;  // the origin rod alone
    m.th2_min = 0.1 * m.deg_to_rad;
    for (double T : {40.5, 40.75, 41.999, 123.6, 987.9}) {
        m.d_theta = 0.02 * m.deg_to_rad;
        m.th2_max = m.th2_min + 2 * T * m.d_theta;
        console.clear();
        ASSERT_TRUE(GETSPC(AGLQ16)) << T << "\n" << console_text();
        const int n = static_cast<int>(T + 1);
        EXPECT_EQ(m.spectrum_points, n) << T;
        EXPECT_EQ(m.spectrum[n], 0.0) << T;
        EXPECT_GT(m.spectrum[n - 1], 0.0) << T;
        EXPECT_TRUE(console.empty()) << console_text();
    }
}

// X-rays differ from neutrons by (1 + cos^2 2 theta) at every step's centre
// and nothing else (the form factor here is a constant 1 for both). On the
// origin rod, which starts at theta_min here, the steps are the points.
TEST_F(One_Type_Powder, XrayAngularFactor) {
    Stack_Model& m = model();
    m.symmetry_code = Symmetry_Axial;
    ASSERT_TRUE(GETSPC(AGLQ16));
    const std::vector<double> neutron(m.spectrum.begin(), m.spectrum.begin() + m.spectrum_points);
    m.radiation_kind = Radiation_Xray;
    m.xray_sf_coeffs[0] = {0, 0, 0, 0, 0, 0, 0, 0, 1.0};
    ASSERT_TRUE(GETSPC(AGLQ16));
    // The steps booked to point p have their centroids within a step of its
    // label, so the X-ray point is the neutron one times a mean of
    // 1 + cos^2 2theta over 2theta within two steps of the label (the factor
    // falls monotonically there below 90 degrees).
    int compared = 0;
    for (int p = 1; p <= m.spectrum_points; ++p) {
        if (neutron[p - 1] < 1e-6) continue;
        const double label = m.th2_min + 2 * (p - 1) * m.d_theta;
        const double c_lo = std::cos(label - 2 * m.d_theta), c_hi = std::cos(label + 2 * m.d_theta);
        const double f_lo = 1 + c_hi * c_hi, f_hi = 1 + c_lo * c_lo;
        const double ratio = m.spectrum[p - 1] / neutron[p - 1];
        EXPECT_GE(ratio, f_lo * (1 - 1e-12)) << p;
        EXPECT_LE(ratio, f_hi * (1 + 1e-12)) << p;
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

// The same at the spectrum's capacity: 200002.5 points requested, the step
// enlarged to a 200000th of the range, whose quotient then falls a rounding
// below or above 200000: the last step of the origin rod ends at theta_max
// within a rounding, and the rounded-up count would add a step of no width
// at point n + 1. Without a closed stacking loop GETSPC integrates with the
// routine it is given, here one that counts its calls and marks an empty or
// reversed interval: no step of no width is integrated or written.
struct Counting_Integrator {
    static inline long long calls = 0;
    static inline bool bad_interval = false;
    static double integrate(int, int, double l0, double l1, bool& ok) {
        ++calls;
        if (!(l1 > l0)) bad_interval = true;
        ok = true;
        return 1.0;
    }
};

TEST_F(One_Type_Powder, EndOfTheRangeAtCapacity) {
    Stack_Model& m = model();
    m.transition_on[0][0] = false;  // no closed loop: the given integrator
    m.symmetry_code = Symmetry_Axial;
    for (double from : {1.0, 7.3, 12.9}) {
        for (double span : {40.0, 37.77, 61.3}) {
            console.clear();
            m.th2_min = from * m.deg_to_rad;
            m.th2_max = (from + span) * m.deg_to_rad;
            m.d_theta = 0.5 * (m.th2_max - m.th2_min) / 200001.5;
            Counting_Integrator::calls = 0;
            Counting_Integrator::bad_interval = false;
            ASSERT_TRUE(GETSPC(Counting_Integrator::integrate)) << console_text();
            EXPECT_FALSE(m.l_commensurate);
            ASSERT_EQ(console.size(), 2u);
            const int n = m.spectrum_points;
            EXPECT_TRUE(n == 200000 || n == 200001) << n;
            EXPECT_FALSE(Counting_Integrator::bad_interval) << from << " " << span;
            // The origin rod starts at theta_min: one step per point, up to
            // the end of the range, which is the start of point n when the
            // quotient is whole. A step from theta_min + (i - 1) d_theta
            // (no centroid from this integrator: its middle) is shared
            // by points i and i + 1; nothing lies beyond the last step's
            // second point, and no point beyond n is written.
            const long long steps = Counting_Integrator::calls;
            EXPECT_TRUE(steps == n || steps == n - 1) << from << " " << span << " " << steps;
            EXPECT_GT(m.spectrum[steps - 1], 0.0);
            for (int p = static_cast<int>(steps) + 2; p <= Max_Spectrum_Points; ++p)
                EXPECT_EQ(m.spectrum[p - 1], 0.0) << from << " " << span << " point " << p;
        }
    }
}

// The same through the set-up: OPTIMZ derives the transitions, the
// threshold and the sector of code 6 (edges a* and b*, 60 degrees apart in
// this cell) and of code 1; the two spectra agree over both peaks of
// 40..55 degrees.
TEST_F(Abc_Powder, SectorFromTheSetUp) {
    Stack_Model& m = model();
    set_range(40, 55, 0.04);
    auto window_sums = [&](int code) {
        m.symmetry_code = code;
        bool ok = true;
        OPTIMZ(ok);
        EXPECT_TRUE(ok) << console_text();
        EXPECT_TRUE(GETSPC(AGLQ16)) << console_text();
        return std::vector<double>{window_sum(40, 46.68), window_sum(46.68, 55)};
    };
    const std::vector<double> sector = window_sums(6);
    EXPECT_NEAR(m.wedge_angle1, 0.0, 1e-15);
    EXPECT_NEAR(m.wedge_angle2, m.pi / 3, 1e-15);
    EXPECT_EQ(m.wedge_count, 6);
    EXPECT_EQ(m.edge_weight, 0.5);
    const std::vector<double> circle = window_sums(1);
    for (int w = 0; w < 2; ++w) EXPECT_NEAR(sector[w], circle[w], 1e-3 * circle[w]) << w;
}

// Layers of finite lateral width: each step is spread over its neighbours
// by normalised weights, so the spectrum keeps its sum but for what is
// spread beyond the range, and the peaks become wider.
TEST_F(Abc_Powder, FiniteLateralWidthKeepsThePeakSums) {
    Stack_Model& m = model();
    set_range(35, 60, 0.04);
    bool ok = true;
    OPTIMZ(ok);
    ASSERT_TRUE(ok) << console_text();
    ASSERT_TRUE(GETSPC(AGLQ16));
    const std::vector<double> sharp(m.spectrum.begin(), m.spectrum.begin() + m.spectrum_points);
    m.finite_lateral = true;
    m.diameter_a = m.diameter_b = 300;
    OPTIMZ(ok);
    ASSERT_TRUE(ok) << console_text();
    ASSERT_GT(m.lateral_scale, 0.0);
    ASSERT_TRUE(GETSPC(AGLQ16));
    const double all_sharp = std::accumulate(sharp.begin(), sharp.end(), 0.0);
    const double all_spread = std::accumulate(m.spectrum.begin(), m.spectrum.begin() + m.spectrum_points, 0.0);
    // Nothing is made: the weights are normalised, and those beyond the
    // range are lost (5 % here, mostly the long one-sided tail of the origin
    // rod's (0, 0, 1) at 43 degrees, whose weights fall as 1/j).
    EXPECT_LT(all_spread, all_sharp);
    EXPECT_GT(all_spread, 0.9 * all_sharp);
    // Points above 40 % of the highest: more of them with the spread.
    auto wide = [](const std::vector<double>& v) {
        const double top = *std::max_element(v.begin(), v.end());
        return std::count_if(v.begin(), v.end(), [top](double x) { return x > 0.4 * top; });
    };
    const std::vector<double> spread(m.spectrum.begin(), m.spectrum.begin() + m.spectrum_points);
    EXPECT_GT(wide(spread), 2 * wide(sharp));
    EXPECT_TRUE(console.empty()) << console_text();
}

}  // namespace
}  // namespace kestrel::stackfit::testing
