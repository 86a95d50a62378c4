// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06 triclinic search: bounds of det(G*) over a box of the reciprocal
// form and the volume test built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bisectix.hpp"

namespace bx = kestrel::bisectix;

namespace {

using Box = std::array<float, 6>;  // A, B, C, D, E, F

// det of G* = [[A, D/2, F/2], [D/2, B, E/2], [F/2, E/2, C]] by cofactors, the
// metric of Q = h2 A + k2 B + l2 C + hk D + kl E + hl F.
double metric_det(const std::array<double, 6>& x) {
    const double g[3][3] = {{x[0], x[3] / 2, x[5] / 2}, {x[3] / 2, x[1], x[4] / 2}, {x[5] / 2, x[4] / 2, x[2]}};
    return g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
           g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
}

}  // namespace

// Random boxes shaped as the hypotheses make them: edges of a level-1 box or
// finer, line windows, derived cross terms on either side of 0 (D from A and
// B, E from B and C), F >= 0. At random points, at the corners and at the
// points where cross terms straddling 0 vanish, det stays within the bounds;
// a box refused as not positive has no point with det > 0.
TEST(Triclinic_Volume, Det_Bounds_Hold_Over_Random_Boxes) {
    std::mt19937 rng(20261227);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const float widths[] = {0.0027f, 0.00135f, 4.21875e-5f, 2.0e-4f, 0.02f};
    int checked = 0, refused = 0;
    for (int n = 0; n < 3000; ++n) {
        Box lo{}, hi{};
        const float w = widths[n % 5];
        for (int p = 0; p < 3; ++p) {
            lo[p] = static_cast<float>(0.01 + 0.25 * u(rng));
            hi[p] = lo[p] + w * static_cast<float>(u(rng) < 0.2 ? 0.1 : 1.0);
        }
        for (int p = 3; p < 6; ++p) {
            // cross term at most sqrt(4 X Y) of its two axial terms
            const int x = p == 3 ? 0 : p == 4 ? 1 : 0, y = p == 3 ? 1 : 2;
            const double lim = 2.0 * std::sqrt(double(hi[x]) * hi[y]);
            double c = lim * (2.0 * u(rng) - 1.0);
            if (p == 5) c = std::fabs(c);          // F >= 0 in every hypothesis
            if (n % 3 == 0 && p != 5) c = -w * u(rng);  // straddling 0
            lo[p] = static_cast<float>(c);
            hi[p] = static_cast<float>(c + w * (p == 5 ? 1.0 : 1.0 + u(rng)));
        }
        double det_lo = 0, det_hi = 0;
        const bool positive = bx::Triclinic_Det_Bounds(lo, hi, det_lo, det_hi);
        std::array<std::array<double, 6>, 200> pts{};
        int np = 0;
        for (int c = 0; c < 64; ++c) {
            for (int p = 0; p < 6; ++p) pts[np][p] = (c >> p) & 1 ? hi[p] : lo[p];
            ++np;
        }
        for (int r = 0; r < 100; ++r, ++np)
            for (int p = 0; p < 6; ++p) pts[np][p] = lo[p] + (double(hi[p]) - lo[p]) * u(rng);
        for (int r = 0; r < 8; ++r, ++np)
            for (int p = 0; p < 6; ++p) {
                pts[np][p] = p < 3 ? hi[p] : ((r >> (p - 3)) & 1 ? lo[p] : hi[p]);
                if (p >= 3 && lo[p] <= 0 && hi[p] >= 0 && ((r + p) & 1)) pts[np][p] = 0.0;
            }
        for (int i = 0; i < np; ++i) {
            const double d = metric_det(pts[i]);
            SCOPED_TRACE(testing::Message() << "box " << n << " point " << i);
            if (!positive) {
                ASSERT_LE(d, 1e-12) << "refused box holds a positive form";
                continue;
            }
            ASSERT_LE(d, det_hi + 1e-12 * std::fabs(det_hi) + 1e-15);
            // det_lo is floored at 1e-7 (volumes above 3162 A^3 are not told apart)
            if (det_lo > 1e-7) {
                ASSERT_GE(d, det_lo - 1e-12 * std::fabs(det_lo) - 1e-15);
            }
        }
        positive ? ++checked : ++refused;
    }
    EXPECT_GT(checked, 1500);
    EXPECT_GT(refused, 15);
}

// The level-1 walk passes over a run of boxes when the bounds over its hull
// fail the volume test, which is sound only if the bounds of any box inside
// a hull lie within the hull's: det_hi never grows and det_lo never falls as
// the box shrinks, across the change between the bounds of positive boxes
// and the term-by-term ones. Hulls of up to 40 level-1 pieces per coefficient
// (some reaching non-positive forms), boxes of one piece or less inside them.
TEST(Triclinic_Volume, Det_Bounds_Only_Tighten_Inside_A_Hull) {
    std::mt19937 rng(20261228);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int inside = 0, kinds[2] = {0, 0};
    for (int n = 0; n < 2000; ++n) {
        Box lo{}, hi{};
        for (int p = 0; p < 3; ++p) {
            lo[p] = static_cast<float>(0.01 + 0.25 * u(rng));
            hi[p] = lo[p] + static_cast<float>(0.0027 * (1 + static_cast<int>(40 * u(rng))));
        }
        for (int p = 3; p < 6; ++p) {
            const int x = p == 3 ? 0 : p == 4 ? 1 : 0, y = p == 3 ? 1 : 2;
            const double lim = 2.0 * std::sqrt(double(hi[x]) * hi[y]);
            const double c = p == 5 ? lim * u(rng) : lim * (2.0 * u(rng) - 1.0);
            lo[p] = static_cast<float>(c);
            hi[p] = static_cast<float>(c + 0.0027 * (1 + static_cast<int>(40 * u(rng))));
        }
        double hull_lo = 0, hull_hi = 0;
        const bool hull_positive = bx::Triclinic_Det_Bounds(lo, hi, hull_lo, hull_hi);
        ++kinds[hull_positive ? 1 : 0];
        for (int m = 0; m < 20; ++m) {
            Box a{}, b{};
            for (int p = 0; p < 6; ++p) {
                const double w = (double(hi[p]) - lo[p]) * (m % 2 ? u(rng) : 0.0027 / (double(hi[p]) - lo[p]));
                const double start = lo[p] + (double(hi[p]) - lo[p] - w) * u(rng);
                a[p] = static_cast<float>(start);
                b[p] = std::fmin(static_cast<float>(start + w), hi[p]);
            }
            double sub_lo = 0, sub_hi = 0;
            const bool sub_positive = bx::Triclinic_Det_Bounds(a, b, sub_lo, sub_hi);
            SCOPED_TRACE(testing::Message() << "hull " << n << " box " << m);
            if (!hull_positive) {
                // returned before its lower bound: no box inside may be positive
                EXPECT_TRUE(!sub_positive || sub_hi <= 1e-12);
                continue;
            }
            if (!sub_positive) continue;
            ++inside;
            EXPECT_LE(sub_hi, hull_hi + 1e-12);
            EXPECT_GE(sub_lo, hull_lo - 1e-12);
        }
    }
    EXPECT_GT(inside, 10000);
    EXPECT_GT(kinds[0], 10);
}

// D and E both across 0 (hypothesis 13): the largest det has D = E = 0 and F at
// its lower end, det = A B C - B F^2/4, which no corner or single stationary
// point reaches. Hand: A = B = C = 0.1027, F = 0.05:
// 0.1027^3 - 0.1027 * 0.0025 / 4 = 1.0832067e-3 - 6.41875e-5 = 1.0190192e-3; the best
// single stationary point (E = 0.03, D = E F / 2C) lies lower by about A E^2/4 = 2.3e-5.
TEST(Triclinic_Volume, Det_High_Covers_Both_Cross_Terms_At_Zero) {
    const Box lo{0.1f, 0.1f, 0.1f, -0.02f, -0.03f, 0.05f}, hi{0.1027f, 0.1027f, 0.1027f, 0.02f, 0.03f, 0.0527f};
    double det_lo = 0, det_hi = 0;
    ASSERT_TRUE(bx::Triclinic_Det_Bounds(lo, hi, det_lo, det_hi));
    const double at_zero = metric_det({hi[0], hi[1], hi[2], 0.0, 0.0, lo[5]});
    EXPECT_NEAR(at_zero, 1.0190192e-3, 1e-9);
    EXPECT_GE(det_hi, at_zero * (1 - 1e-12));
}

// A box holding the single form of a 5 A cube (A = B = C = 0.04, D = E = F = 0):
// V = 1/sqrt(0.04^3) = 125 A^3. Accepted while 125 lies in the shell and
// within 1.02 V_max; rejected above the shell, below it and above 1.02 V_max.
TEST(Triclinic_Volume, Check_Box_Volume_Against_The_Limits) {
    const Box f{0.04f, 0.04f, 0.04f, 0, 0, 0};
    const double v = 1.0 / std::sqrt(double(f[0]) * f[1] * f[2]);  // 125 A^3 up to float rounding of 0.04
    struct Case {
        double V_low, V_high, V_max;
        bool accepted;
    } cases[] = {
        {100, 130, 2500, true},          // inside the shell
        {100, 120, 2500, false},         // smallest volume above the shell
        {130, 400, 2500, false},         // largest volume below the shell
        {100, 130, v / 1.02 * 1.0001, true},   // just within 1.02 V_max
        {100, 130, v / 1.02 * 0.999, false},   // beyond 1.02 V_max
    };
    for (const auto& c : cases) {
        bx::Triclinic_Volume_Limits L{c.V_high * c.V_high, c.V_low * c.V_low, c.V_max * c.V_max};
        EXPECT_EQ(bx::Check_Box_Volume(f, f, L), c.accepted)
            << "shell " << c.V_low << ".." << c.V_high << " V_max " << c.V_max;
    }
    // A form that is not positive (D^2 > 4AB) is refused whatever the limits.
    const Box bad{0.04f, 0.04f, 0.04f, 0.09f, 0, 0};
    bx::Triclinic_Volume_Limits all{1e12, 0, 1e12};
    EXPECT_FALSE(bx::Check_Box_Volume(bad, bad, all));
}

// The level-1 positivity pre-test on E: for fixed A..D and F the metric is
// positive only for E between the roots of det = 0 in E, which need
// E^2 < 4 B C at least. Hand cases, edges of one level-1 piece (0.0027):
// - A = B = C = 0.04.., D, F = 0.., E = 0.05..: at the lower corner
//   det = 0.04^3 - 0.04 * 0.05^2 / 4 = 6.4e-5 - 2.5e-5 > 0: kept;
// - the same with E = 0.2..: E^2 = 0.04 > 4 B C <= 4 * 0.0427^2 = 0.0073: passed over;
// - A = C = 0.01.., F = 0.02.. (F^2 >= 4 A C at the lower corner), B = 0.04..,
//   D = 0..: the highest upper root is (D+ F+ + W)/(2 A-) with W^2 = 4 A- (-B- F-^2)
//   + 16 A+^2 B+ C+ + F+^2 D+^2 = 1.36e-6, W = 1.17e-3, so E+ <= 0.061 / 0.02 =
//   0.061 A^-2; E = 0.2.. lies above it: the F loop ends; E = -0.2027..-0.2 lies
//   below the lowest lower root (F- D- - W)/(2 A+) = -0.046: passed over.
TEST(Triclinic_Pretest, Hand_Boxes) {
    using P = bx::Positivity_Pretest;
    constexpr float s = 0.0027f;
    struct Case {
        Box lo;
        P expected;
    } cases[] = {
        {{0.04f, 0.04f, 0.04f, 0.0f, 0.05f, 0.0f}, P::Pass},
        {{0.04f, 0.04f, 0.04f, 0.0f, 0.2f, 0.0f}, P::Skip_Box},
        {{0.01f, 0.04f, 0.01f, 0.0f, 0.2f, 0.02f}, P::End_F_Loop},
        {{0.01f, 0.04f, 0.01f, 0.0f, -0.2027f, 0.02f}, P::Skip_Box},
        {{0.01f, 0.04f, 0.01f, 0.0f, 0.0f, 0.02f}, P::Pass},
    };
    for (const auto& c : cases) {
        Box hi = c.lo;
        for (auto& x : hi) x += s;
        EXPECT_EQ(bx::Triclinic_Positivity_Pretest(c.lo, hi), c.expected) << "A " << c.lo[0] << " E " << c.lo[4];
    }
}

// The pre-test passes over only boxes without a positive form: random level-1
// boxes (A, B, C of 0.0005 to 0.1, D and F >= 0, E of either sign, often near the
// roots) passed over hold no point with det > 0, and when the F loop ends
// neither do the boxes of the next F pieces of the same A..E box.
TEST(Triclinic_Pretest, Passes_Over_Only_Boxes_Without_Positive_Forms) {
    using P = bx::Positivity_Pretest;
    constexpr float s = 0.0027f;
    std::mt19937 rng(152);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int skipped = 0, ended = 0;
    for (int n = 0; n < 20000; ++n) {
        Box lo{}, hi{};
        for (int p = 0; p < 3; ++p) lo[p] = float(0.0005 * std::pow(200.0, u(rng)));  // 0.0005..0.1
        for (int p = 0; p < 3; ++p) hi[p] = lo[p] + s;
        // Within the limits of the walk's D, E and F loops.
        const double Z = 1.9829607;
        const double Dmax = std::sqrt(Z * hi[0] * hi[1]), Fmax = std::sqrt(Z * hi[0] * hi[2]);
        const double Eneg = std::sqrt(4.0 * hi[1] * hi[2]);
        lo[3] = float(Dmax * u(rng));
        lo[5] = float(Fmax * u(rng));
        // (E also beyond its loop's limit, where the F loop can end.)
        lo[4] = float(u(rng) < 0.5 ? 1.5 * Eneg * u(rng) : -Eneg * u(rng));
        for (int p = 3; p < 6; ++p) hi[p] = lo[p] + s;
        if (lo[4] < 0 && -lo[4] > Eneg + s) continue;
        const P r = bx::Triclinic_Positivity_Pretest(lo, hi);
        if (r == P::Pass) continue;
        (r == P::Skip_Box ? skipped : ended) += 1;
        int pieces = 1;
        while (r == P::End_F_Loop && pieces < 6 && std::pow(lo[5] + pieces * s - 1e-8, 2) <= Z * hi[0] * hi[2]) ++pieces;
        for (int j = 0; j < pieces; ++j)
            for (int m = 0; m < 400; ++m) {
                std::array<double, 6> x{};
                for (int p = 0; p < 6; ++p) {
                    const double a = lo[p] + (p == 5 ? j * s : 0.0);
                    x[p] = m < 64 ? a + ((m >> p) & 1) * s : a + u(rng) * s;  // corners, then random points
                }
                ASSERT_LE(metric_det(x), 1e-12) << "box " << n << (r == P::Skip_Box ? " passed over" : " ending F")
                                                << ", F piece " << j << ": A " << x[0] << " B " << x[1] << " C "
                                                << x[2] << " D " << x[3] << " E " << x[4] << " F " << x[5];
            }
    }
    EXPECT_GT(skipped, 100);
    EXPECT_GT(ended, 10);
}

// The calculated-Q table of a triclinic trial: Q = h2 A + k2 B + l2 C + hk D +
// kl E + hl F of each candidate of a line, -1 where a line has fewer than 20,
// the first 20 of a line with more. Hand values for A..F = 0.1, 0.2, 0.3,
// 0.01, 0.02, 0.03: (1 -1 2) 0.1 + 0.2 + 1.2 - 0.01 - 0.04 + 0.06 = 1.51;
// (0 0 1) 0.3; (2 1 0) 0.4 + 0.2 + 0.02 = 0.62; (1 0 -1) 0.1 + 0.3 - 0.03 = 0.37.
TEST(TriclinicTrial, QCalcTableHoldsTheCandidatesOfEachLine) {
    auto& st = bx::state();
    const auto saved_obs = st.obs;
    st.obs.N = 3;
    auto& L = st.lists;
    const int level = 8;
    L.NC[level][1] = 2;
    L.t[level][1][0] = {1, -1, 2};
    L.t[level][1][1] = {0, 0, 1};
    L.NC[level][2] = 0;
    L.NC[level][3] = 25;  // more candidates than rows
    for (int j = 0; j < 25; ++j) L.t[level][3][j] = j % 2 == 0 ? bx::Triple{2, 1, 0} : bx::Triple{1, 0, -1};
    auto& table = bx::q_calc_table().q;
    table[4].fill(7.0f);  // a line beyond N stays as it was
    bx::Fill_Q_Calc_Table({0.1f, 0.2f, 0.3f, 0.01f, 0.02f, 0.03f}, level);
    EXPECT_NEAR(table[1][0], 1.51f, 1e-6f);
    EXPECT_NEAR(table[1][1], 0.3f, 1e-6f);
    for (int j = 2; j < bx::Q_Calc_Rows; ++j) EXPECT_EQ(table[1][j], -1.0f) << "line 1 row " << j;
    for (int j = 0; j < bx::Q_Calc_Rows; ++j) EXPECT_EQ(table[2][j], -1.0f) << "line 2 row " << j;
    for (int j = 0; j < bx::Q_Calc_Rows; ++j)
        EXPECT_NEAR(table[3][j], j % 2 == 0 ? 0.62f : 0.37f, 1e-6f) << "line 3 row " << j;
    EXPECT_EQ(table[4][0], 7.0f);
    st.obs = saved_obs;
    L.NC[level][1] = L.NC[level][3] = 0;
}

namespace {

// The lines of a triclinic cell for the trial-cell test: the reflections of
// indices up to 3 whose two-theta lies 0.1 deg or more from that of every
// other reflection, in order of increasing Q, each line's level-8 list
// holding its own triple (and a second one when ambiguous). Q = h G* h^T
// with G* the inverse of the direct metric, worked out here by cofactors.
struct Trial_Fixture {
    std::array<float, 6> cell{5.12f, 6.37f, 7.48f, 82.3f, 76.8f, 86.1f};
    // (The state holds 3 MB of lists: on the heap.)
    std::unique_ptr<bx::Bisectix_State> saved = std::make_unique<bx::Bisectix_State>(bx::state());
    ~Trial_Fixture() { bx::state() = *saved; }
    void set_up(bool ambiguous) {
        auto& st = bx::state();
        constexpr double pi = 3.14159265358979323846, lambda = 1.540598;
        const double a = cell[0], b = cell[1], c = cell[2];
        const double ca = std::cos(cell[3] * pi / 180), cb = std::cos(cell[4] * pi / 180),
                     cg = std::cos(cell[5] * pi / 180);
        const double g[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
        const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                           g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                           g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
        double gs[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
                gs[i][j] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
            }
        struct R {
            double tth;
            bx::Triple t;
        };
        std::vector<R> all;
        for (int h = 0; h <= 3; ++h)
            for (int k = -3; k <= 3; ++k)
                for (int l = -3; l <= 3; ++l) {
                    if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
                    const double x[3] = {double(h), double(k), double(l)};
                    double q = 0;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j) q += x[i] * gs[i][j] * x[j];
                    all.push_back({2 * std::asin(lambda * std::sqrt(q) / 2) * 180 / pi, {h, k, l}});
                }
        std::sort(all.begin(), all.end(), [](const R& x, const R& y) { return x.tth < y.tth; });
        auto& o = st.obs;
        auto& L = st.lists;
        int n = 0;
        for (std::size_t i = 0; i < all.size() && n < 12; ++i) {
            const bool alone = (i == 0 || all[i].tth - all[i - 1].tth >= 0.1) &&
                               (i + 1 == all.size() || all[i + 1].tth - all[i].tth >= 0.1);
            if (!alone) continue;
            ++n;
            const double d = lambda / (2 * std::sin(all[i].tth * pi / 360));
            o.tth[n] = static_cast<float>(all[i].tth);
            o.d[n] = static_cast<float>(d);
            o.Qf[n] = static_cast<float>(1 / (d * d));
            o.dQf[n] = 2.0e-4f;
            L.NC[8][n] = ambiguous ? 2 : 1;
            L.t[8][n][0] = all[i].t;
            L.t[8][n][1] = {4, 4, 4};
        }
        o.n = o.N = o.N_all = n;
        o.lambda = static_cast<float>(lambda);
        o.half_lambda = static_cast<float>(lambda / 2);
        o.err_max = 0.03f;
        o.dQf_N = o.dQf_all = 2.0e-4f;
        auto& par = st.par;
        par.U = 2;
        par.FOM = 10.0f;
        par.ZERO_refinement = 0;
        par.OPTION = 0;
        par.density = 1;
        par.V_max = 2500.0f;
        par.final_box = false;
        st.store = bx::Solution_Store{};
        st.listing.clear();
        bx::triclinic_trial().direct = cell;
    }
};

}  // namespace

// The threads walking the triclinic stage ahead test trials on copies of the
// state. A trial that would change the solution store stops there, leaving
// the copy's store, search parameters and listing as they were, for the
// search's own thread to make in order; the same trial on the program's state
// changes the store. A trial with no uniquely indexed line, the first of its
// search, is taken unrefined and keeps the search's trial count raised (the
// trials after it are then rejected): on a copy it is left to the search's
// thread too. A rejected trial leaves a copy unchanged and is not kept.
TEST(TriclinicTrial, ACopyLeavesTrialsThatChangeTheStoreToTheSearch) {
    Trial_Fixture f;
    for (const bool ambiguous : {false, true}) {
        SCOPED_TRACE(ambiguous ? "no uniquely indexed line" : "every line indexed once");
        f.set_up(ambiguous);
        ASSERT_GE(bx::state().obs.n, 8);
        auto copy_ptr = std::make_unique<bx::Bisectix_State>(bx::state());
        auto& copy = *copy_ptr;
        copy.trial_copy = true;
        bx::Use_Thread_State(&copy);
        bx::Test_Trial_Cell(6, 6);
        bx::Use_Thread_State(nullptr);
        EXPECT_TRUE(copy.trial_deferred);
        EXPECT_EQ(copy.store.S, 0);
        EXPECT_EQ(copy.store.T, 0);
        EXPECT_EQ(copy.store.F_count, 0);
        EXPECT_FALSE(copy.store.unrefined_first);
        EXPECT_EQ(copy.par.V_max, 2500.0f);
        EXPECT_EQ(copy.par.hN, bx::state().par.hN);
        EXPECT_TRUE(copy.listing.empty());
        // The program's own state: stored, or taken unrefined.
        bx::Test_Trial_Cell(6, 6);
        const auto& st = bx::state();
        EXPECT_FALSE(st.trial_deferred);
        if (ambiguous) {
            EXPECT_TRUE(st.sol.unrefined);
            EXPECT_TRUE(st.store.unrefined_first);
            EXPECT_EQ(st.store.T, 1);
        } else {
            EXPECT_EQ(st.store.S, 1);
            EXPECT_GT(st.sol.merit, 10.0f);
            EXPECT_FALSE(st.listing.empty());
        }
    }
    // Rejected: the figure of merit required is out of reach.
    f.set_up(false);
    bx::state().par.FOM = 1.0e30f;
    auto copy_ptr = std::make_unique<bx::Bisectix_State>(bx::state());
    auto& copy = *copy_ptr;
    copy.trial_copy = true;
    bx::Use_Thread_State(&copy);
    bx::Test_Trial_Cell(6, 6);
    bx::Use_Thread_State(nullptr);
    EXPECT_FALSE(copy.trial_deferred);
    EXPECT_EQ(copy.sol.merit, -1000.0f);
    EXPECT_EQ(copy.store.S, 0);
    EXPECT_EQ(copy.store.T, 0);
    EXPECT_EQ(copy.store.F_count, 0);
}

// Too few uniquely indexed lines in a later index-refine pass of the first
// pass is the same case as in the first one. Lines 1 to 3 start ambiguous and
// the nine others refine the cell; indexed again within 0.8 deg, the low lines
// become unique (the indexing changed) and all but two of the rest ambiguous,
// so the next refinement has two lines for six parameters. The first trial of
// the search goes on unrefined: reported with the warning, then counted as
// rejected with the search's trial count kept raised. A second such trial of
// the search is rejected silently.
TEST(TriclinicTrial, TooFewLinesInALaterPassOfTheFirstTrialGoesOnUnrefined) {
    Trial_Fixture f;
    f.set_up(false);
    auto& st = bx::state();
    st.obs.err_max = 0.8f;
    const auto lists = st.lists;
    auto start = [&] {
        st.lists = lists;
        for (int i = 1; i <= 3; ++i) st.lists.NC[8][i] = 2;
    };
    start();
    bx::Test_Trial_Cell(6, 6);
    int unique = 0;
    for (int i = 1; i <= st.obs.n; ++i) unique += st.lists.NC[8][i] == 1;
    ASSERT_LE(unique, 6) << "the second pass must have too few lines";
    EXPECT_TRUE(st.sol.unrefined);
    EXPECT_TRUE(st.store.unrefined_first);
    EXPECT_EQ(st.sol.merit, -1000.0f);
    EXPECT_EQ(st.store.S, 0);
    EXPECT_EQ(st.store.F_count, 0);
    EXPECT_EQ(st.store.T, 1);
    EXPECT_NE(st.listing.find(std::string(10, ' ') + "WARNING ! THE FOLLOWING SOLUTION IS NOT REFINED !"),
              std::string::npos);
    // The reported cell is the trial's.
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(st.sol.direct[j], f.cell[j], 1e-3f * f.cell[j]) << j;

    const std::size_t listed = st.listing.size();
    start();
    bx::Test_Trial_Cell(6, 6);
    EXPECT_FALSE(st.sol.unrefined);
    EXPECT_EQ(st.sol.merit, -1000.0f);
    EXPECT_EQ(st.store.T, 1);
    EXPECT_EQ(st.store.F_count, 0);
    EXPECT_EQ(st.listing.size(), listed);
}
