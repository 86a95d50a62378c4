// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: the monoclinic dichotomy search over the projected edges
// a' = a sin(beta), c' = c sin(beta), the edge b and the angle beta, with the
// Q range of an index triple over a box.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bisectix.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::bisectix {

namespace {

constexpr float Beta_Step = 5.0f * Rad;  // angle width of a level-1 box


}  // namespace

void Monoclinic_Box::set(float a0_, float a1_, float b0, float b1, float c0_, float c1_, float beta0, float beta1) {
    a0 = a0_;
    a1 = a1_;
    c0 = c0_;
    c1 = c1_;
    cb0 = std::cos(beta0);
    cb1 = std::cos(beta1);
    // Truncated toward zero; a coefficient beyond 10^15 (edges of a thousandth
    // of an angstrom) already puts every triple far beyond the lines, and the
    // cap keeps its products with the indices within 64 bits.
    auto cut = [](double v) { return static_cast<std::int64_t>(std::clamp(v, -1.0e15, 1.0e15)); };
    auto q = [&](float e) { return cut(double(Q_Scale / (e * e))); };
    qa_high = q(a0);
    qa_low = q(a1);
    qb_high = q(b0);
    qb_low = q(b1);
    qc_high = q(c0);
    qc_low = q(c1);
    const float C2 = 2.0f * Q_Scale;
    x00 = cut(C2 / (a0 * c0));
    x01 = cut(C2 / (a0 * c1));
    x10 = cut(C2 / (a1 * c0));
    x11 = cut(C2 / (a1 * c1));
    g_low = cut(C2 * cb0 / (a1 * c1));
    g_high = cut(C2 * cb1 / (a0 * c0));
    x00_cb0 = double(x00) * cb0;
    x01_cb0 = double(x01) * cb0;
    x10_cb0 = double(x10) * cb0;
    x11_cb0 = double(x11) * cb0;
    x_lo = 1.0 / a1;
    x_hi = 1.0 / a0;
    y_lo = 1.0 / c1;
    y_hi = 1.0 / c0;
}

void Monoclinic_Q_Range(const Monoclinic_Box& b, int h, int k, int l, std::int64_t& Q_low, std::int64_t& Q_high) {
    const std::int64_t h2 = std::int64_t(h) * h, k2 = std::int64_t(k) * k, l2 = std::int64_t(l) * l;
    const std::int64_t hl = std::int64_t(h) * l;
    const std::int64_t A_lo = b.qa_low * h2, A_hi = b.qa_high * h2, B_lo = b.qb_low * k2, B_hi = b.qb_high * k2,
                       C_lo = b.qc_low * l2, C_hi = b.qc_high * l2;
    if (hl >= 0) {
        Q_low = A_lo + B_lo + C_lo - b.g_low * hl;
        Q_high = A_hi + B_hi + C_hi - b.g_high * hl;
        return;
    }
    const double m = -double(hl);  // |hl|; the cross term is +|hl| x cos(beta)
    auto trunc = [](double v) { return static_cast<std::int64_t>(v); };
    // For hl < 0 Q is largest at beta0 (cos beta0 is the least negative) and
    // is a convex quadratic form in (1/a', 1/c'), so its maximum over the box
    // is the largest of the four beta0 corners.
    Q_high = std::max({trunc(double(A_hi + B_hi + C_hi) + m * b.x00_cb0),
                       trunc(double(A_hi + B_hi + C_lo) + m * b.x01_cb0),
                       trunc(double(A_lo + B_hi + C_hi) + m * b.x10_cb0),
                       trunc(double(A_lo + B_hi + C_lo) + m * b.x11_cb0)});
    // The minimum is at beta1. The form h^2 x^2 + l^2 y^2 + 2|hl| cos(beta1) x y
    // (x = 1/a', y = 1/c') has its unconstrained minimum at the origin, so over
    // the box it lies on the edge x = 1/a'1 or on the edge y = 1/c'1: at the
    // stationary point of that edge, or at the edge's nearer end.
    const double H = double(h) * h, Lq = double(l) * l, g = m * double(b.cb1);
    const double x_lo = b.x_lo, x_hi = b.x_hi, y_lo = b.y_lo, y_hi = b.y_hi;
    auto form = [&](double x, double y) { return H * x * x + Lq * y * y + 2.0 * g * x * y; };
    const double f1 = form(std::clamp(-g * y_lo / H, x_lo, x_hi), y_lo);
    const double f2 = form(x_lo, std::clamp(-g * x_lo / Lq, y_lo, y_hi));
    Q_low = trunc(double(B_lo) + double(Q_Scale) * std::min(f1, f2));
}

void Monoclinic_Axis_Bounds(float e1, int& i5, int& iN, int& iall) {
    const auto& o = state().obs;
    // Smallest m in [from, cap - 1] with e1 / m <= d, else cap.
    auto ceiling = [e1](float d, int from, int cap) {
        for (int m = from; m < cap; ++m)
            if (e1 / float(m) <= d) return m;
        return cap;
    };
    i5 = ceiling(o.d[5], 1, 11);
    iN = ceiling(o.d[o.N], i5, 21);
    iall = o.n < o.N_all ? ceiling(o.d[o.N_all], i5, 21) : iN;
}

namespace {

inline bool admits(std::int64_t lo, std::int64_t hi, int i) {
    const auto& o = state().obs;
    return lo - o.DQ[i] <= o.Q[i] && o.Q[i] <= hi + o.DQ[i];
}

// Two adjacent lines indexed only by the same triple count as one more
// unindexed line; true when the box is then rejected.
bool twin_lines_reject(int k) {
    const auto& st = state();
    const auto& L = st.lists;
    int pairs = 0;
    for (int i = 1; i <= st.obs.n - 1; ++i)
        if (L.NC[k][i] == 1 && L.NC[k][i + 1] == 1 && L.t[k][i][0] == L.t[k][i + 1][0]) ++pairs;
    return L.NU[k] + pairs >= st.par.U;
}

bool Generate_Monoclinic_Lists(const Monoclinic_Box& box, int level) {
    auto& st = state();
    auto& o = st.obs;
    auto& L = st.lists;
    const auto& par = st.par;
    const int U = par.U;
    L.NU[level] = 0;
    for (int i = 1; i <= o.n; ++i) L.NC[level][i] = 0;
    std::int64_t lo, hi;
    for (int h = 0; h <= par.h5; ++h)
        for (int k = 0; k <= par.k5; ++k) {
            // k^2/b^2 alone bounds Q from below.
            if (box.qb_low * k * k - o.DQ[5] > o.Q[5]) break;
            for (int l = h > 0 ? -par.l5 : 0; l <= par.l5; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                Monoclinic_Q_Range(box, h, k, l, lo, hi);
                if (lo - o.DQ[5] > o.Q[5]) {
                    if (l >= 0) break;
                    continue;
                }
                if (hi + o.DQ[1] < o.Q[1]) continue;
                for (int i = 1; i <= 5; ++i)
                    if (admits(lo, hi, i)) L.append(level, i, {h, k, l});
            }
        }
    for (int i = 1; i <= 5; ++i)
        if (L.NC[level][i] == 0 && ++L.NU[level] == U) return false;
    if (o.n > 5) {
        for (int h = 0; h <= par.hN; ++h)
            for (int k = 0; k <= par.kN; ++k) {
                if (box.qb_low * k * k - o.DQ[o.N] > o.Q[o.N]) break;
                for (int l = h > 0 ? -par.lN : 0; l <= par.lN; ++l) {
                    if (h == 0 && k == 0 && l == 0) continue;
                    Monoclinic_Q_Range(box, h, k, l, lo, hi);
                    if (lo - o.DQ[o.N] > o.Q[o.N]) {
                        if (l >= 0) break;
                        continue;
                    }
                    if (o.n > o.N && hi + o.DQ[o.n] < o.Q[o.n]) continue;
                    if (o.N >= 6 && hi + o.DQ[6] >= o.Q[6])
                        for (int i = 6; i <= o.N; ++i)
                            if (admits(lo, hi, i)) L.append(level, i, {h, k, l});
                    if (o.n > o.N)
                        for (int i = o.n; i >= o.N + 1; --i)
                            if (admits(lo, hi, i)) L.append(level, i, {h, k, l});
                }
            }
        for (int i = 6; i <= o.n; ++i)
            if (L.NC[level][i] == 0 && ++L.NU[level] == U) return false;
    }
    return true;
}

bool Filter_Monoclinic_Level(const Monoclinic_Box& box, int k) {
    auto& st = state();
    return st.lists.filter_level(k, st.obs.n, st.par.U, [&](const Triple& t, int i) {
        std::int64_t lo, hi;
        Monoclinic_Q_Range(box, t.h, t.k, t.l, lo, hi);
        return admits(lo, hi, i);
    });
}

struct Mono_Frame {
    std::array<int, 8> IT{};
};

// A box near the last accepted solution in all four parameters is skipped.
inline bool excluded(const Search_Parameters& par, float a, float b, float c, float beta) {
    return std::fabs(a - par.trial_a) < 0.1f && std::fabs(b - par.trial_b) < 0.1f &&
           std::fabs(c - par.trial_c) < 0.1f && std::fabs(beta - par.trial_beta_rad) < 0.009f;
}

// In an extension stage, a box within the previous stage's limits was searched already.
inline bool searched_before(const Search_Parameters& par, float a1, float b1, float c1) {
    return par.mono_first_stage == 0 && a1 <= par.mono_prev_a && b1 <= par.mono_prev_b && c1 <= par.mono_prev_c;
}

void trial(float a7, float b7, float c7, float beta7, float w, float h) {
    auto& st = state();
    auto& par = st.par;
    if (++par.mono_trials > Max_Monoclinic_Trials) {
        par.mono_stopped = true;
        return;
    }
    const float a_old = par.trial_a, b_old = par.trial_b, c_old = par.trial_c, be_old = par.trial_beta_rad,
                deg_old = par.trial_beta;
    par.trial_a = a7 + w / 2.0f;
    par.trial_b = b7 + w / 2.0f;
    par.trial_c = c7 + w / 2.0f;
    par.trial_beta_rad = beta7 + h / 2.0f;
    par.trial_beta = par.trial_beta_rad * Deg;
    Test_Trial_Cell(5, 4);
    if (st.sol.merit == -1000.0f) {
        par.trial_a = a_old;
        par.trial_b = b_old;
        par.trial_c = c_old;
        par.trial_beta_rad = be_old;
        par.trial_beta = deg_old;
    } else {
        // Back to projected spacings for the exclusion test.
        const float s = std::sin(par.trial_beta_rad);
        par.trial_a *= s;
        par.trial_c *= s;
        lst(" " + sp(35) + std::string(9, '-'));
        lst("");
    }
}

void descend(Mono_Frame& f, float beta_p, float a_p, float b_p, float c_p, int k) {
    auto& st = state();
    auto& par = st.par;
    const float scale = static_cast<float>(1 << (k - 1));
    const float w = par.p / scale, hk = Beta_Step / scale;
    Monoclinic_Box box;
    for (int ib = 0; ib <= 1 && !par.mono_stopped; ++ib) {
        const float be = beta_p + ib * hk, be1 = be + hk;
        const float sb0 = std::sin(be), sb1 = std::sin(be1);
        for (int ia = 0; ia <= 1; ++ia) {
            const float a = a_p + ia * w;
            if (k == 2 && a / sb0 >= par.mono_a_limit) break;
            for (int jb = 0; jb <= 1; ++jb) {
                const float b = b_p + jb * w;
                for (int ic = 0; ic <= 1; ++ic) {
                    const float c = c_p + ic * w;
                    if (c >= a + w) break;
                    if (excluded(par, a, b, c, be)) continue;
                    if (a * b * c / sb0 > par.V_high) break;
                    if (searched_before(par, a + w, b + w, c + w)) continue;
                    if ((a + w) * (b + w) * (c + w) / sb1 < par.V_low) continue;
                    box.set(a, a + w, b, b + w, c, c + w, be, be1);
                    if (!Filter_Monoclinic_Level(box, k)) continue;
                    if (twin_lines_reject(k)) continue;
                    ++f.IT[k];
                    if (k < 7)
                        descend(f, be, a, b, c, k + 1);
                    else
                        trial(a, b, c, be, w, hk);
                }
            }
        }
    }
}

}  // namespace

void Search_Monoclinic(float a_min, int n_a, int n_b, float c_min, int n_c, float beta_max, float beta_min,
                       float b_min) {
    auto& st = state();
    auto& par = st.par;
    const auto& o = st.obs;
    if (par.mono_stopped) return;
    Mono_Frame f;
    st.store.T = 0;
    par.trial_a = par.trial_b = par.trial_c = 100.0f;
    par.trial_beta_rad = 3.0f;
    par.trial_beta = 3.0f * Deg;
    // The angle steps of a sane range are few; an absurd one stays bounded.
    const int n_beta = static_cast<int>(std::clamp((beta_max - beta_min) / Beta_Step, -1.0f, 1000.0f));
    const int Ul = std::clamp(par.U, 1, std::max(o.N, 1));
    const float d_first = o.d[Ul] - o.dd[Ul];
    Monoclinic_Box box;
    for (int s_beta = 0; s_beta <= n_beta && !par.mono_stopped; ++s_beta) {
        const float be0 = beta_min + s_beta * Beta_Step;
        if (be0 >= beta_max - 1.0e-12f) break;
        const float be1 = be0 + Beta_Step;
        const std::string angle = core::fmt_fixed(be0 * Deg, 7, 3) + " Deg.  BETA MAX=" +
                                  core::fmt_fixed(be1 * Deg, 7, 3) + " Deg.";
        Put_Message_Line("  ANGLE RANGE SCANNED :  BETA MIN=" + core::fmt_fixed(be0 * Deg, 7, 3) + "  Deg.  BETA MAX=" +
                         core::fmt_fixed(be1 * Deg, 7, 3) + " Deg.");
        lst("   ANGLE RANGE SCANNED :  BETA MIN=" + angle);
        const float sb0 = std::sin(be0), sb1 = std::sin(be1);
        // |h| <= a'/(d sin(beta)): the bounds take the smallest sine of the box.
        const float s_min = std::fmin(sb0, sb1);
        // The smallest volume of the boxes from (a'0, b0) on; once it is above
        // the limits, no further box of the loop passes the volume test.
        const float v_limit = par.OPTION == 0 ? std::fmin(par.V_max, par.V_high) : par.V_high;
        auto beyond = [&](float a0, float b0) { return a0 > 0 && c_min > 0 && a0 * b0 * c_min / sb0 > v_limit; };
        for (int s_a = 0; s_a <= n_a && !par.mono_stopped; ++s_a) {
            const float a0 = a_min + s_a * par.p, a1 = a0 + par.p;
            if (a0 / sb0 >= par.mono_a_limit) break;
            if (beyond(a0, b_min)) break;
            if (a0 <= 0.0f) continue;  // no cell: a lower bound at or below zero
            Monoclinic_Axis_Bounds(a1 / s_min, par.h5, par.hN, par.hall);
            for (int s_b = 0; s_b <= n_b && !par.mono_stopped; ++s_b) {
                const float b0 = b_min + s_b * par.p, b1 = b0 + par.p;
                if (beyond(a0, b0)) break;
                if (a1 / sb1 < d_first && b1 < d_first) continue;
                Monoclinic_Axis_Bounds(b1, par.k5, par.kN, par.kall);
                for (int s_c = 0; s_c <= n_c; ++s_c) {
                    if (++par.mono_boxes > Max_Monoclinic_Boxes) {
                        par.mono_stopped = true;
                        break;
                    }
                    const float c0 = c_min + s_c * par.p, c1 = c0 + par.p;
                    if (c0 >= a1) break;
                    if (c0 <= 0.0f) continue;
                    if (excluded(par, a0, b0, c0, be0)) continue;
                    if (searched_before(par, a1, b1, c1)) continue;
                    const float v0 = a0 * b0 * c0 / sb0;
                    if (par.OPTION == 0 && v0 > par.V_max) break;
                    if (v0 > par.V_high) break;
                    if (a1 * b1 * c1 / sb1 < par.V_low) continue;
                    Monoclinic_Axis_Bounds(c1 / s_min, par.l5, par.lN, par.lall);
                    box.set(a0, a1, b0, b1, c0, c1, be0, be1);
                    if (!Generate_Monoclinic_Lists(box, 1)) continue;
                    if (twin_lines_reject(1)) continue;
                    ++f.IT[1];
                    descend(f, be0, a0, b0, c0, 2);
                }
            }
        }
    }
    Report_Dichotomy_Iterations(f.IT, 1, 7);
    lst(sp(16) + "ITERATION NUMBER AT EACH DICHOTOMY LEVEL :");
    std::string l(12, ' ');
    for (int k = 1; k <= 7; ++k) l += core::fmt_int(f.IT[k], 8);
    lst(l);
}

void Report_Monoclinic_Limits(float a, float b, float c) {
    Put_Message_Line("");
    Put_Message_Line("   SEARCH OF MONOCLINIC SOLUTION(S) WITHIN THE LIMITS ON LINEAR PARAMETERS");
    Put_Message_Line(sp(3) + std::string(71, '*'));
    Put_Message_Line(sp(3) + "(SLIGHT TOLERANCE ACCEPTED): A MAX=" + core::fmt_fixed(a, 7, 3) + "   B MAX=" +
                     core::fmt_fixed(b, 7, 3) + "   C MAX=" + core::fmt_fixed(c, 7, 3));
}

void Report_Monoclinic_Extension(float a, float b, float c) {
    Put_Message_Line("");
    Put_Message_Line(sp(12) + "====> EXTENSION OF THE SEARCH OF MONOCLINIC SOLUTIONS(S)");
    Put_Message_Line("");
    Put_Message_Line(sp(20) + "WITHIN THE LIMITS ON LINEAR PARAMETERS :");
    Put_Message_Line("");
    Put_Message_Line(sp(14) + "A MAX =" + core::fmt_fixed(a, 8, 3) + sp(6) + "B MAX =" + core::fmt_fixed(b, 8, 3) +
                     sp(6) + "C MAX =" + core::fmt_fixed(c, 8, 3));
}

}  // namespace kestrel::bisectix
