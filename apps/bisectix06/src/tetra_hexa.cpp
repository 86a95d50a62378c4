// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: the tetragonal and hexagonal dichotomy search (edges a and c).
#include <cmath>
#include <cstdint>

#include "bisectix.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::bisectix {

namespace {

// Q coefficients of the a and c terms of a box, scaled by 10^8; products in
// 64 bits so that large indices cannot overflow.
struct Box_Q {
    // The high values come from the lower edge of the box and the low values from its upper edge,
    // because Q falls as the cell edge grows.
    std::int64_t a_high = 0, a_low = 0, c_high = 0, c_low = 0;
};

// The part of Q that goes with the a edge. For h = 2, k = 1 it is 4 + 2 + 1 = 7 in the hexagonal
// case and 4 + 1 = 5 in the tetragonal one.
inline std::int64_t index_term(bool hexagonal, int h, int k) {
    return hexagonal ? std::int64_t(h) * h + std::int64_t(h) * k + std::int64_t(k) * k
                     : std::int64_t(h) * h + std::int64_t(k) * k;
}

// Tests whether the Q interval of the triple over the whole box, widened by the line's tolerance
// DQ, contains the observed Q of line i. Both ends count as inside.
inline bool admits(const Box_Q& q, std::int64_t X, std::int64_t l2, int i) {
    const auto& o = state().obs;
    return X * q.a_low + l2 * q.c_low - o.DQ[i] <= o.Q[i] && o.Q[i] <= X * q.a_high + l2 * q.c_high + o.DQ[i];
}

// Builds the candidate lists of a box in two stages. The first five lines need only the small
// ranges h5 and l5, so most of the work is saved when they already leave U lines without a triple.
// False means the box is dropped, with its lists possibly incomplete.
bool Generate_Tetra_Hexa_Lists(const Box_Q& q, bool hexagonal, int level) {
    auto& st = state();
    auto& o = st.obs;
    auto& L = st.lists;
    const int U = st.par.U;
    L.NU[level] = 0;
    for (int i = 1; i <= o.n; ++i) L.NC[level][i] = 0;
    const int h5 = st.par.h5, l5 = st.par.l5;
    for (int h = 0; h <= h5; ++h)
        for (int k = 0; k <= h; ++k) {
            const std::int64_t X = index_term(hexagonal, h, k);
            for (int l = (h == 0 && k == 0) ? 1 : 0; l <= l5; ++l) {
                const std::int64_t l2 = std::int64_t(l) * l;
                if (X * q.a_low + l2 * q.c_low - o.DQ[5] > o.Q[5]) break;
                if (X * q.a_high + l2 * q.c_high + o.DQ[1] < o.Q[1]) continue;
                for (int i = 1; i <= 5; ++i)
                    if (admits(q, X, l2, i)) L.append(level, i, {h, k, l});
            }
        }
    // NU rises only for lines with an empty list. With U = 2, one such line is tolerated and the
    // second ends the box.
    for (int i = 1; i <= 5; ++i)
        if (L.NC[level][i] == 0 && ++L.NU[level] == U) return false;
    if (o.n > 5) {
        const int hN = st.par.hN, lN = st.par.lN;
        for (int h = 0; h <= hN; ++h)
            for (int k = 0; k <= h; ++k) {
                const std::int64_t X = index_term(hexagonal, h, k);
                for (int l = (h == 0 && k == 0) ? 1 : 0; l <= lN; ++l) {
                    const std::int64_t l2 = std::int64_t(l) * l;
                    if (X * q.a_low + l2 * q.c_low - o.DQ[o.N] > o.Q[o.N]) break;
                    const std::int64_t hi = X * q.a_high + l2 * q.c_high;
                    if (o.n > o.N && hi + o.DQ[o.n] < o.Q[o.n]) continue;
                    if (o.N >= 6 && hi + o.DQ[6] >= o.Q[6])
                        for (int i = 6; i <= o.N; ++i)
                            if (admits(q, X, l2, i)) L.append(level, i, {h, k, l});
                    if (o.n > o.N)
                        for (int i = o.n; i >= o.N + 1; --i)
                            if (admits(q, X, l2, i)) L.append(level, i, {h, k, l});
                }
            }
        for (int i = 6; i <= o.n; ++i)
            if (L.NC[level][i] == 0 && ++L.NU[level] == U) return false;
    }
    return true;
}

bool Filter_Tetra_Hexa_Level(const Box_Q& q, bool hexagonal, int k) {
    auto& st = state();
    return st.lists.filter_level(k, st.obs.n, st.par.U, [&](const Triple& t, int i) {
        return admits(q, index_term(hexagonal, t.h, t.k), std::int64_t(t.l) * t.l, i);
    });
}

// IT[k] counts the boxes kept at level k, with slot 0 unused. f turns c*a*a into the cell volume,
// and C_a is the scale of the a term of Q.
struct Frame {
    std::array<int, 8> IT{};
    bool hexagonal = false;
    float f = 1.0f, C_a = Q_Scale;
};

// Splits the parent box into four by halving both edges and follows each surviving part down to
// level 7. With p = 0.4 the width w is 0.2 at level 2 and 0.00625 at level 7.
void descend(Frame& fr, float a_prev, float c_prev, int k) {
    auto& st = state();
    auto& par = st.par;
    const float w = par.p / static_cast<float>(1 << (k - 1));
    for (int ia = 1; ia <= 2; ++ia) {
        const float a_k = a_prev + (ia - 1) * w;
        Box_Q q;
        q.a_high = static_cast<std::int64_t>(fr.C_a / (a_k * a_k));
        q.a_low = static_cast<std::int64_t>(fr.C_a / ((a_k + w) * (a_k + w)));
        for (int ic = 1; ic <= 2; ++ic) {
            const float c_k = c_prev + (ic - 1) * w;
            // Leaves out the surroundings of the last accepted trial. Search_Tetra_Hexa starts
            // both trial edges at 1000 so that this excludes nothing at first.
            if (std::fabs(a_k - par.trial_a) < 0.25f && std::fabs(c_k - par.trial_c) < 0.25f) continue;
            const float v0 = c_k * fr.f * a_k * a_k;
            // The volume grows with c, so the second half cannot pass either. Level 7 uses V_max,
            // which Test_Trial_Cell may change after a solution.
            if (v0 > (k == 7 ? par.V_max : par.V_high)) break;
            if ((c_k + w) * fr.f * (a_k + w) * (a_k + w) < par.V_low) continue;
            q.c_high = static_cast<std::int64_t>(Q_Scale / (c_k * c_k));
            q.c_low = static_cast<std::int64_t>(Q_Scale / ((c_k + w) * (c_k + w)));
            if (!Filter_Tetra_Hexa_Level(q, fr.hexagonal, k)) continue;
            ++fr.IT[k];
            if (k < 7) {
                descend(fr, a_k, c_k, k + 1);
            } else {
                // The trial edges are passed through shared state. After a rejection, marked by
                // merit -1000, the old values return, so the exclusion above stays around the last
                // accepted cell.
                const float a_old = par.trial_a, c_old = par.trial_c;
                par.trial_a = a_k + w / 2.0f;
                par.trial_c = c_k + w / 2.0f;
                Test_Trial_Cell(fr.hexagonal ? 3 : 2, 2);
                if (st.sol.merit == -1000.0f) {
                    par.trial_a = a_old;
                    par.trial_c = c_old;
                } else {
                    lst(" " + std::string(35, ' ') + rep(9, '-'));
                    lst("");
                }
            }
        }
    }
}

}  // namespace

void Search_Tetra_Hexa(float e_min, int n_a, int n_c, int system_flag) {
    auto& st = state();
    auto& par = st.par;
    auto& o = st.obs;
    Frame fr;
    fr.hexagonal = system_flag >= 1;
    fr.f = fr.hexagonal ? 0.8660254f : 1.0f;
    // The hexagonal Q is 4/3 (h*h + h*k + k*k)/(a*a) + l*l/(c*c), hence the factor 4/3 for the a
    // term only.
    fr.C_a = fr.hexagonal ? Q_Scale * 1.3333334f : Q_Scale;
    const float g_c = o.d[1] - o.dd[1];
    const float g_a = fr.hexagonal ? g_c / 0.8660254f : g_c;
    // Test_Trial_Cell treats a trial specially while T is at most 1, so the count must restart
    // with the search.
    st.store.T = 0;
    par.trial_a = par.trial_c = 1000.0f;
    for (int sa = 0; sa < n_a; ++sa) {
        const float a0 = e_min + sa * par.p, a1 = a0 + par.p;
        // Index limits come from the upper edge a1, so they cover the whole box: a1 = 10 and d = 3
        // give h up to 3.
        par.h5 = static_cast<int>(a1 / o.d[5]);
        par.hN = static_cast<int>(a1 / o.d[o.N]);
        par.hall = o.n < o.N_all ? static_cast<int>(a1 / o.d[o.N_all]) : par.hN;
        Box_Q q;
        q.a_high = static_cast<std::int64_t>(fr.C_a / (a0 * a0));
        q.a_low = static_cast<std::int64_t>(fr.C_a / (a1 * a1));
        for (int sc = 0; sc < n_c; ++sc) {
            const float c0 = e_min + sc * par.p, c1 = c0 + par.p;
            if (a1 < g_a && c1 < g_c) continue;
            const float v0 = c0 * fr.f * a0 * a0;
            if (par.OPTION == 0 && v0 > par.V_max) break;
            if (v0 > par.V_high) break;
            if (c1 * fr.f * a1 * a1 < par.V_low) continue;
            par.l5 = static_cast<int>(c1 / o.d[5]);
            par.lN = static_cast<int>(c1 / o.d[o.N]);
            par.lall = o.n < o.N_all ? static_cast<int>(c1 / o.d[o.N_all]) : par.lN;
            q.c_high = static_cast<std::int64_t>(Q_Scale / (c0 * c0));
            q.c_low = static_cast<std::int64_t>(Q_Scale / (c1 * c1));
            if (!Generate_Tetra_Hexa_Lists(q, fr.hexagonal, 1)) continue;
            ++fr.IT[1];
            descend(fr, a0, c0, 2);
        }
    }
    Report_Dichotomy_Iterations(fr.IT, 1, 7);
    lst(std::string(16, ' ') + "ITERATION NUMBER AT EACH DICHOTOMY LEVEL :");
    std::string l(12, ' ');
    for (int k = 1; k <= 7; ++k) l += core::fmt_int(fr.IT[k], 8);
    lst(l);
}

}  // namespace kestrel::bisectix
