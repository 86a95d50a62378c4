// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: the orthorhombic dichotomy search (edges a >= b >= c at level 1).
#include <cmath>
#include <cstdint>

#include "bisectix.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::bisectix {

namespace {

// Q coefficients of the three edges of a box, scaled by 10^8; products in 64 bits.
struct Box_Q {
    std::int64_t high[3]{}, low[3]{};
    // The lower end of the edge range gives the high coefficient and the upper end the low one,
    // because Q falls as an edge grows. An edge between 4 and 5 gives high = 6250000 and low =
    // 4000000. Both ends are divisors and must not be zero.
    void set(int e, float lo, float hi) {
        high[e] = static_cast<std::int64_t>(Q_Scale / (lo * lo));
        low[e] = static_cast<std::int64_t>(Q_Scale / (hi * hi));
    }
};

struct Sides {
    std::int64_t lo, hi;
};

// Smallest and largest Q that one hkl can take inside the box. With a first edge between 4 and 5,
// hkl 200 runs from 16000000 to 25000000. The indices are widened before they are squared, so the
// products stay in 64 bits.
inline Sides sides(const Box_Q& q, const Triple& t) {
    const std::int64_t h2 = std::int64_t(t.h) * t.h, k2 = std::int64_t(t.k) * t.k, l2 = std::int64_t(t.l) * t.l;
    return {h2 * q.low[0] + k2 * q.low[1] + l2 * q.low[2], h2 * q.high[0] + k2 * q.high[1] + l2 * q.high[2]};
}

// True when the calculated range, widened by the tolerance of line i, holds its observed Q.
inline bool admits(const Sides& s, int i) {
    const auto& o = state().obs;
    return s.lo - o.DQ[i] <= o.Q[i] && o.Q[i] <= s.hi + o.DQ[i];
}

bool Generate_Orthorhombic_Lists(const Box_Q& q, int level) {
    auto& st = state();
    auto& o = st.obs;
    auto& L = st.lists;
    const auto& par = st.par;
    const int U = par.U;
    L.NU[level] = 0;
    for (int i = 1; i <= o.n; ++i) L.NC[level][i] = 0;
    for (int h = 0; h <= par.h5; ++h)
        for (int k = 0; k <= par.k5; ++k) {
            if (sides(q, {h, k, 0}).lo - o.DQ[5] > o.Q[5]) break;
            for (int l = (h == 0 && k == 0) ? 1 : 0; l <= par.l5; ++l) {
                const Sides s = sides(q, {h, k, l});
                if (s.lo - o.DQ[5] > o.Q[5]) break;
                if (s.hi + o.DQ[1] < o.Q[1]) continue;
                for (int i = 1; i <= 5; ++i)
                    if (admits(s, i)) L.append(level, i, {h, k, l});
            }
        }
    for (int i = 1; i <= 5; ++i)
        if (L.NC[level][i] == 0 && ++L.NU[level] == U) return false;
    if (o.n > 5) {
        for (int h = 0; h <= par.hN; ++h)
            for (int k = 0; k <= par.kN; ++k) {
                if (sides(q, {h, k, 0}).lo - o.DQ[o.N] > o.Q[o.N]) break;
                for (int l = (h == 0 && k == 0) ? 1 : 0; l <= par.lN; ++l) {
                    const Sides s = sides(q, {h, k, l});
                    if (s.lo - o.DQ[o.N] > o.Q[o.N]) break;
                    if (o.n > o.N && s.hi + o.DQ[o.n] < o.Q[o.n]) continue;
                    if (o.N >= 6 && s.hi + o.DQ[6] >= o.Q[6])
                        for (int i = 6; i <= o.N; ++i)
                            if (admits(s, i)) L.append(level, i, {h, k, l});
                    if (o.n > o.N)
                        for (int i = o.n; i >= o.N + 1; --i)
                            if (admits(s, i)) L.append(level, i, {h, k, l});
                }
            }
        for (int i = 6; i <= o.n; ++i)
            if (L.NC[level][i] == 0 && ++L.NU[level] == U) return false;
    }
    return true;
}

bool Filter_Orthorhombic_Level(const Box_Q& q, int k) {
    auto& st = state();
    return st.lists.filter_level(k, st.obs.n, st.par.U,
                                 [&](const Triple& t, int i) { return admits(sides(q, t), i); });
}

// Halves the three edges of a surviving box and tests the eight parts, down to level 7. The width
// is p / 2^(k-1): with p = 0.4 it is 0.2 at level 2 and 0.00625 at level 7.
void descend(std::array<int, 8>& IT, float a_prev, float b_prev, float c_prev, int k) {
    auto& st = state();
    auto& par = st.par;
    const float w = par.p / static_cast<float>(1 << (k - 1));
    Box_Q q;
    for (int ia = 1; ia <= 2; ++ia) {
        const float a_k = a_prev + (ia - 1) * w;
        q.set(0, a_k, a_k + w);
        for (int ib = 1; ib <= 2; ++ib) {
            const float b_k = b_prev + (ib - 1) * w;
            q.set(1, b_k, b_k + w);
            for (int ic = 1; ic <= 2; ++ic) {
                const float c_k = c_prev + (ic - 1) * w;
                // The corner is close to the trial cell kept last on all three axes, so this part
                // would lead to nearly the same cell.
                if (std::fabs(a_k - par.trial_a) < 0.25f && std::fabs(b_k - par.trial_b) < 0.25f &&
                    std::fabs(c_k - par.trial_c) < 0.25f)
                    continue;
                // The second half of c is larger still, so the loop can end; a volume too small
                // only skips this half.
                if (a_k * b_k * c_k > par.V_high) break;
                if ((a_k + w) * (b_k + w) * (c_k + w) < par.V_low) continue;
                q.set(2, c_k, c_k + w);
                if (!Filter_Orthorhombic_Level(q, k)) continue;
                ++IT[k];
                if (k < 7) {
                    descend(IT, a_k, b_k, c_k, k + 1);
                } else {
                    // A merit of -1000 puts the former trial cell back, so that a failed trial
                    // does not make the test above skip its neighbours.
                    const float a_old = par.trial_a, b_old = par.trial_b, c_old = par.trial_c;
                    par.trial_a = a_k + w / 2.0f;
                    par.trial_b = b_k + w / 2.0f;
                    par.trial_c = c_k + w / 2.0f;
                    Test_Trial_Cell(4, 3);
                    if (st.sol.merit == -1000.0f) {
                        par.trial_a = a_old;
                        par.trial_b = b_old;
                        par.trial_c = c_old;
                    } else {
                        lst(" " + std::string(35, ' ') + std::string(9, '-'));
                        lst("");
                    }
                }
            }
        }
    }
}

// Index bounds of one axis from the upper edge of its level-1 box.
void axis_bounds(float e1, int& i5, int& iN, int& iall) {
    // An index h needs h * d <= edge, so the upper edge over the smallest d bounds it. With an
    // edge of 8.4 and d = 2.0 the bound is 4.
    const auto& o = state().obs;
    i5 = static_cast<int>(e1 / o.d[5]);
    iN = static_cast<int>(e1 / o.d[o.N]);
    iall = o.n < o.N_all ? static_cast<int>(e1 / o.d[o.N_all]) : iN;
}

}  // namespace

void Search_Orthorhombic(float a_min, float b_min, float c_min, int n_a, int n_b, int n_c) {
    auto& st = state();
    auto& par = st.par;
    std::array<int, 8> IT{};
    st.store.T = 0;
    // Far from the edges searched, so that the closeness test in descend passes over no box before
    // a first trial cell is kept.
    par.trial_a = par.trial_b = par.trial_c = 1000.0f;
    Box_Q q;
    for (int sa = 0; sa < n_a; ++sa) {
        const float a0 = a_min + sa * par.p, a1 = a0 + par.p;
        axis_bounds(a1, par.h5, par.hN, par.hall);
        q.set(0, a0, a1);
        for (int sb = 0; sb < n_b; ++sb) {
            const float b0 = b_min + sb * par.p, b1 = b0 + par.p;
            // Keeps a >= b, up to the width of a box; c is held against b in the same way below.
            // Boxes on the diagonal, where the two ranges overlap, are still searched.
            if (b0 > a1) break;
            axis_bounds(b1, par.k5, par.kN, par.kall);
            q.set(1, b0, b1);
            for (int sc = 0; sc < n_c; ++sc) {
                const float c0 = c_min + sc * par.p, c1 = c0 + par.p;
                if (c0 > b1) break;
                const float v0 = a0 * b0 * c0;
                if (par.OPTION == 0 && v0 > par.V_max) break;
                if (v0 > par.V_high) break;
                if (a1 * b1 * c1 < par.V_low) continue;
                axis_bounds(c1, par.l5, par.lN, par.lall);
                q.set(2, c0, c1);
                if (!Generate_Orthorhombic_Lists(q, 1)) continue;
                ++IT[1];
                descend(IT, a0, b0, c0, 2);
            }
        }
    }
    Report_Dichotomy_Iterations(IT, 1, 7);
    lst(std::string(16, ' ') + "ITERATION NUMBER AT EACH DICHOTOMY LEVEL :");
    std::string l(12, ' ');
    for (int k = 1; k <= 7; ++k) l += core::fmt_int(IT[k], 8);
    lst(l);
}

}  // namespace kestrel::bisectix
