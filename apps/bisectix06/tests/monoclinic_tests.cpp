// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06 monoclinic search: the Q range of a triple over a box and the
// index bounds, both against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "bisectix.hpp"

namespace bx = kestrel::bisectix;

namespace {

constexpr double Rad = 3.14159265358979323846 / 180.0;

// Q (scaled by 10^8) of a triple for projected spacings a', c', edge b, angle beta.
double q_of(int h, int k, int l, double a, double b, double c, double beta) {
    return 1.0e8 * (double(h) * h / (a * a) + double(k) * k / (b * b) + double(l) * l / (c * c) -
                    2.0 * h * l * std::cos(beta) / (a * c));
}

struct Box {
    float a0, a1, b0, b1, c0, c1, be0, be1;
};

// Random boxes of every dichotomy level: edges from 2.5 to 15 A with widths
// 0.4/2^(k-1), angles from 90 to 175 degrees with widths 5/2^(k-1) degrees.
std::vector<Box> random_boxes(int count, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> edge(2.5f, 15.0f), angle(90.0f, 175.0f);
    std::uniform_int_distribution<int> level(1, 7);
    std::vector<Box> out;
    for (int i = 0; i < count; ++i) {
        const float s = float(1 << (level(gen) - 1)), w = 0.4f / s, h = 5.0f / s;
        const float a0 = edge(gen), b0 = edge(gen), c0 = edge(gen), be0 = angle(gen);
        out.push_back({a0, a0 + w, b0, b0 + w, c0, c0 + w, float(be0 * Rad), float((be0 + h) * Rad)});
    }
    return out;
}

}  // namespace

// Over a dense grid of (a', b, c', beta) inside each box, Q of every triple
// (hl < 0 included) lies within [Q_low, Q_high], up to the truncation of the
// integer coefficients (at most one unit per coefficient and index product)
// and single-precision rounding.
TEST(Monoclinic_Q_Range, Bounds_Q_Over_Dense_Grids_Of_Random_Boxes) {
    constexpr int G = 7;  // grid points per parameter
    int hl_negative = 0;
    for (const Box& B : random_boxes(120, 20261227u)) {
        bx::Monoclinic_Box box;
        box.set(B.a0, B.a1, B.b0, B.b1, B.c0, B.c1, B.be0, B.be1);
        auto at = [](float lo, float hi, int i) { return double(lo) + (double(hi) - lo) * i / (G - 1); };
        for (int h = 0; h <= 5; ++h)
            for (int k = 0; k <= 3; ++k)
                for (int l = h > 0 ? -5 : 0; l <= 5; ++l) {
                    if (h == 0 && k == 0 && l == 0) continue;
                    std::int64_t lo = 0, hi = 0;
                    bx::Monoclinic_Q_Range(box, h, k, l, lo, hi);
                    double qmin = 1e300, qmax = -1e300;
                    for (int ia = 0; ia < G; ++ia)
                        for (int ib = 0; ib < 2; ++ib)  // Q is monotonic in b
                            for (int ic = 0; ic < G; ++ic)
                                for (int ie = 0; ie < G; ++ie) {
                                    const double q = q_of(h, k, l, at(B.a0, B.a1, ia), ib ? B.b1 : B.b0,
                                                          at(B.c0, B.c1, ic), at(B.be0, B.be1, ie));
                                    qmin = std::min(qmin, q);
                                    qmax = std::max(qmax, q);
                                }
                    const double slack = double(h * h + k * k + l * l + 2 * std::abs(h * l) + 2) + 1.0e-6 * qmax;
                    if (h * l < 0) ++hl_negative;
                    EXPECT_LE(double(lo), qmin + slack) << "box a' " << B.a0 << " b " << B.b0 << " c' " << B.c0
                                                       << " beta " << B.be0 / Rad << " w " << B.a1 - B.a0 << " triple " << h << " " << k << " " << l;
                    EXPECT_GE(double(hi), qmax - slack) << "box a' " << B.a0 << " b " << B.b0 << " c' " << B.c0
                                                        << " beta " << B.be0 / Rad << " w " << B.a1 - B.a0 << " triple " << h << " " << k << " " << l;
                }
    }
    EXPECT_GT(hl_negative, 1000);
}

// The ceilings of the documented examples: with d(5) = 4.0 A the first-five
// bound of e1 = 12.0 is 3 (12/3 = 4.0), of 12.1 it is 4, of 60 the cap 11.
TEST(Monoclinic_Axis_Bounds, Ceilings_And_Caps) {
    auto& o = bx::state().obs;
    const auto saved = o;
    o.n = o.N = o.N_all = 5;
    for (int i = 1; i <= 5; ++i) o.d[i] = 4.0f + float(5 - i);
    struct Case {
        float e1;
        int i5;
    };
    for (const Case c : {Case{12.0f, 3}, Case{12.1f, 4}, Case{60.0f, 11}}) {
        int i5, iN, iall;
        bx::Monoclinic_Axis_Bounds(c.e1, i5, iN, iall);
        EXPECT_EQ(i5, c.i5) << "e1 " << c.e1;
        EXPECT_EQ(iall, iN) << "e1 " << c.e1;  // n = N_all: the bound of line N
    }
    o = saved;
}

// Every triple with d >= d(5), d(N) or d(N_all) of a cell inside a level-1
// box lies within the bounds taken from a'1/sin(beta) and c'1/sin(beta) (the
// smallest sine of the box): brute force over |h|, |k|, |l| <= 25 (the
// largest needed here is below 15). The bounds
// from a'1 and c'1 alone lose indices of oblique cells.
TEST(Monoclinic_Axis_Bounds, No_Index_Lost_Against_Brute_Force) {
    auto& o = bx::state().obs;
    const auto saved = o;
    o.n = 20;
    o.N = 20;
    o.N_all = 30;
    o.d[5] = 3.1f;
    o.d[20] = 1.45f;
    o.d[30] = 1.2f;
    std::mt19937 gen(7u);
    std::uniform_real_distribution<float> edge(3.0f, 12.0f), angle(90.0f, 120.0f), u(0.0f, 1.0f);
    int lost_by_projected = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const float a0 = edge(gen), b0 = edge(gen), c0 = edge(gen), be0 = float(angle(gen) * Rad);
        const float a1 = a0 + 0.4f, b1 = b0 + 0.4f, c1 = c0 + 0.4f, be1 = be0 + float(5.0 * Rad);
        const float s = std::fmin(std::sin(be0), std::sin(be1));
        int h[3], k[3], l[3], h_old[3], l_old[3];
        bx::Monoclinic_Axis_Bounds(a1 / s, h[0], h[1], h[2]);
        bx::Monoclinic_Axis_Bounds(b1, k[0], k[1], k[2]);
        bx::Monoclinic_Axis_Bounds(c1 / s, l[0], l[1], l[2]);
        bx::Monoclinic_Axis_Bounds(a1, h_old[0], h_old[1], h_old[2]);
        bx::Monoclinic_Axis_Bounds(c1, l_old[0], l_old[1], l_old[2]);
        // A cell inside the box.
        const double a = a0 + 0.4 * u(gen), b = b0 + 0.4 * u(gen), c = c0 + 0.4 * u(gen),
                     be = be0 + (be1 - be0) * double(u(gen));
        const float d_of[3] = {o.d[5], o.d[20], o.d[30]};
        const int cap[3] = {11, 21, 21};
        int need_h[3] = {}, need_k[3] = {}, need_l[3] = {};
        const double cb = std::cos(be);
        for (int x = -25; x <= 25; ++x)
            for (int y = 0; y <= 25; ++y)
                for (int z = -25; z <= 25; ++z) {
                    const double q = 1.0e8 * (x * x / (a * a) + y * y / (b * b) + z * z / (c * c) -
                                              2.0 * x * z * cb / (a * c));
                    for (int j = 0; j < 3; ++j)
                        if (q <= 1.0e8 / (double(d_of[j]) * d_of[j])) {
                            need_h[j] = std::max(need_h[j], std::abs(x));
                            need_k[j] = std::max(need_k[j], y);
                            need_l[j] = std::max(need_l[j], std::abs(z));
                        }
                }
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(testing::Message() << "cell a' " << a << " b " << b << " c' " << c << " beta " << be / Rad
                                            << " d " << d_of[j]);
            // A bound at its cap is the routine's limit, not a ceiling.
            EXPECT_TRUE(h[j] == cap[j] || h[j] >= need_h[j]) << "h bound " << h[j] << ", needed " << need_h[j];
            EXPECT_TRUE(k[j] == cap[j] || k[j] >= need_k[j]) << "k bound " << k[j] << ", needed " << need_k[j];
            EXPECT_TRUE(l[j] == cap[j] || l[j] >= need_l[j]) << "l bound " << l[j] << ", needed " << need_l[j];
            if (h_old[j] < need_h[j] || l_old[j] < need_l[j]) ++lost_by_projected;
        }
    }
    EXPECT_GT(lost_by_projected, 0);
    o = saved;
}
