// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: the trial-cell test: refinement on the uniquely indexed lines,
// indexing with the refined cell, figures of merit, the solution report and
// the reordered listing.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bisectix.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/program_end.hpp"

namespace kestrel::bisectix {

using core::fmt_exp;
using core::fmt_fixed;
using core::fmt_int;

namespace {

// Floors of the mean discrepancies: lines that fit to the last bit would
// otherwise give infinite figures of merit.
constexpr float Min_Mean_dQ = 1.0e-7f;
constexpr float Min_Mean_d2t = 1.0e-5f;


// Q = 1/d^2 from the reciprocal cell, with lengths first and angles in degrees. In systems 2 and
// 3, r[1] is the c term; in system 5, r[3] is the only angle. The hexagonal h*k term is 2 h k
// cos(60 deg) with equal lengths. Example: cubic r[0] = 0.1 and triple 2 1 0 give 5 * 0.01 = 0.05.
// A change here needs the same change in q_derivatives.
float q_calc(int system, const std::array<float, 6>& r, const Triple& t) {
    const float h = float(t.h), k = float(t.k), l = float(t.l);
    switch (system) {
    case 1: return (h * h + k * k + l * l) * r[0] * r[0];
    case 2: return (h * h + k * k) * r[0] * r[0] + l * l * r[1] * r[1];
    case 3: return (h * h + k * k + h * k) * r[0] * r[0] + l * l * r[1] * r[1];
    case 4: return h * h * r[0] * r[0] + k * k * r[1] * r[1] + l * l * r[2] * r[2];
    case 5:
        return h * h * r[0] * r[0] + k * k * r[1] * r[1] + l * l * r[2] * r[2] +
               2.0f * h * l * r[0] * r[2] * std::cos(r[3] * Rad);
    default:
        return h * h * r[0] * r[0] + k * k * r[1] * r[1] + l * l * r[2] * r[2] +
               2.0f * k * l * r[1] * r[2] * std::cos(r[3] * Rad) + 2.0f * h * l * r[0] * r[2] * std::cos(r[4] * Rad) +
               2.0f * h * k * r[0] * r[1] * std::cos(r[5] * Rad);
    }
}

// Derivatives of Q_calc with respect to the reciprocal parameters.
void q_derivatives(int system, const std::array<float, 6>& r, const Triple& t, float* g) {
    // Writes only the entries that the system has. The caller must clear the array first, because
    // refine places the zero-shift derivative and the residual in the slots behind them.
    const float h = float(t.h), k = float(t.k), l = float(t.l);
    switch (system) {
    case 1: g[0] = 2.0f * r[0] * (h * h + k * k + l * l); break;
    case 2: g[0] = 2.0f * r[0] * (h * h + k * k); g[1] = 2.0f * r[1] * l * l; break;
    case 3: g[0] = 2.0f * r[0] * (h * h + k * k + h * k); g[1] = 2.0f * r[1] * l * l; break;
    case 4: g[0] = 2.0f * r[0] * h * h; g[1] = 2.0f * r[1] * k * k; g[2] = 2.0f * r[2] * l * l; break;
    case 5: {
        const float cb = std::cos(r[3] * Rad), sb = std::sin(r[3] * Rad);
        g[0] = 2.0f * r[0] * h * h + 2.0f * h * l * r[2] * cb;
        g[1] = 2.0f * r[1] * k * k;
        g[2] = 2.0f * r[2] * l * l + 2.0f * h * l * r[0] * cb;
        // The angles are held in degrees, so the derivative carries a factor Rad; without it the
        // angle shifts would come out in radians.
        g[3] = -2.0f * h * l * r[0] * r[2] * sb * Rad;
        break;
    }
    default: {
        const float ca = std::cos(r[3] * Rad), cb = std::cos(r[4] * Rad), cg = std::cos(r[5] * Rad);
        g[0] = 2.0f * r[0] * h * h + 2.0f * h * l * r[2] * cb + 2.0f * h * k * r[1] * cg;
        g[1] = 2.0f * r[1] * k * k + 2.0f * k * l * r[2] * ca + 2.0f * h * k * r[0] * cg;
        g[2] = 2.0f * r[2] * l * l + 2.0f * h * l * r[0] * cb + 2.0f * k * l * r[1] * ca;
        g[3] = -2.0f * k * l * r[1] * r[2] * std::sin(r[3] * Rad) * Rad;
        g[4] = -2.0f * h * l * r[0] * r[2] * std::sin(r[4] * Rad) * Rad;
        g[5] = -2.0f * h * k * r[0] * r[1] * std::sin(r[5] * Rad) * Rad;
        break;
    }
    }
}

// Tells Test_Trial_Cell why a refinement ended. Too_Few means no degree of freedom is left,
// Singular a pivot that is too small, Not_Converged more than 400 cycles, and Conversion a cell
// that Convert_Cell could not turn round. In the review pass the first two fall back on the first
// solution; in the first pass, Too_Few can let a trial go on unrefined.
enum class Refine_Outcome { Refined, Too_Few, Singular, Not_Converged, Conversion };

// What one trial carries between refine, index_all, evaluate and write_report. It lives only for
// one call of Test_Trial_Cell, while results for the callers go into the shared solution record.
struct Trial_Work {
    int system = 1, p = 1;
    std::array<float, 6> work{};      // working direct cell
    // Set once from the trial cell before the first pass. Repeated passes and the review pass copy
    // it back into work, so they start from the trial and not from a refined cell.
    std::array<float, 6> prev{};      // previous direct cell
    std::array<float, 6> recip{};     // refined reciprocal cell
    float Z = 0;                       // zero parameter, radians of theta
    bool review = false;
    // The line loops of refine, evaluate and the change test run from 1 to N_pass: n in the first
    // pass, N_all in the review.
    int N_pass = 0;
    std::array<int, Max_Lines + 1> NC_ref{};  // candidate counts used by the refinement
    // The first candidate of each line as refine saw it. index_all overwrites the lists, so the
    // change test needs this copy.
    std::array<Triple, Max_Lines + 1> T_ref{};
    // For a line without a candidate, the signed 2-theta difference to the nearest triple found,
    // with that triple in best_t; both serve the rows of unindexed lines in the report.
    std::array<float, Max_Lines + 1> best{};
    std::array<Triple, Max_Lines + 1> best_t{};
    // Set for neighbouring lines that have the same single triple; the report puts a star on them.
    std::array<bool, Max_Lines + 1> paired{};
    float Q_lim = 0, Q_lim_all = 0;
    int L_first = 0;  // last indexed line of the first pass
    // Holds the first part of the condensed row, because the figures of merit are known only after
    // the line table has been evaluated.
    std::string ucp_row;
};

// Lower-triangular Cholesky factor of the m x m matrix A; false on a pivot <= 1e-8.
bool cholesky(int m, float A[8][8], float Lf[8][8]) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j <= i; ++j) {
            float s = A[j][i];  // the upper triangle holds the sums
            for (int k = 0; k < j; ++k) s -= Lf[i][k] * Lf[j][k];
            if (i == j) {
                // A parameter on which no used line depends gives a zero pivot: if every uniquely
                // indexed line has l = 0, the c term cannot be found and the refinement ends here
                // instead of dividing by zero.
                if (s <= 1.0e-8f) return false;
                Lf[i][i] = std::sqrt(s);
            } else {
                Lf[i][j] = s / Lf[j][j];
            }
        }
    return true;
}

// Solves for the inverse column by column by forward substitution. Li is cleared first because
// refine later sums over full rows, including the part above the diagonal.
void invert_lower(int m, float Lf[8][8], float Li[8][8]) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) Li[i][j] = 0;
    for (int j = 0; j < m; ++j) {
        Li[j][j] = 1.0f / Lf[j][j];
        for (int i = j + 1; i < m; ++i) {
            float s = 0;
            for (int k = j; k < i; ++k) s -= Lf[i][k] * Li[k][j];
            Li[i][j] = s / Lf[i][i];
        }
    }
}

// Weighted least squares on Q, repeated until the direct cell settles. Only lines with exactly one
// candidate take part, as the others have no definite triple. It starts from w.work and, on
// success, fills work, the direct and reciprocal cells and the standard deviations. On failure
// w.recip may already hold shifted values, so the caller must not rely on it.
Refine_Outcome refine(Trial_Work& w) {
    auto& st = trial_state();
    auto& o = st.obs;
    auto& L = st.lists;
    auto& sol = st.sol;
    const bool zero = st.par.ZERO_refinement == 1;
    const int p = w.p;
    int m = zero ? p + 1 : p;
    std::array<float, 7> tol{};
    for (int i = 0; i < 6; ++i) tol[i] = i < 3 ? 1.0e-4f : 1.0e-3f;
    // The zero shift sits just behind the p cell parameters, so its tolerance goes in slot p; with
    // p = 6 this needs the seventh element. The limit is 0.0001 degree of theta, in radians like
    // Z.
    tol[p] = Rad * 1.0e-4f;
    int N_u = 0;
    for (int i = 1; i <= w.N_pass; ++i) {
        // Recorded before the early return below, so the counts are those of the lists that this
        // refinement had.
        w.NC_ref[i] = L.NC[8][i];
        if (L.NC[8][i] >= 1) w.T_ref[i] = L.t[8][i][0];
        if (L.NC[8][i] == 1) ++N_u;
    }
    // At least one line more than there are parameters is required. A monoclinic cell with zero
    // refinement has m = 5, so five unique lines give f = 0 and Too_Few, and six are enough. This
    // also keeps the later division by f away from zero.
    int f = N_u - m;
    if (f <= 0) return Refine_Outcome::Too_Few;
    std::array<float, 6> direct{};
    // Converting to the reciprocal cell and back gives the direct cell as Convert_Cell produces
    // it, so the first convergence test compares like with like.
    if (!Convert_Cell(w.system, p, w.work, w.recip) || !Convert_Cell(w.system, p, w.recip, direct))
        return Refine_Outcome::Conversion;
    // The first pass starts with no zero shift in each refinement; the review keeps the shift
    // found so far.
    if (!w.review) w.Z = 0;
    const float hl2 = o.half_lambda * o.half_lambda;
    float A[8][8], Lf[8][8];
    int cycles = 0;
    bool final_cycle = false;
    for (;;) {
        // The closing cycle with a fixed zero shift is not counted against the limit.
        if (!final_cycle && ++cycles > 400) return Refine_Outcome::Not_Converged;
        for (auto& row : A)
            for (float& x : row) x = 0;
        for (int i = 1; i <= w.N_pass; ++i) {
            if (L.NC[8][i] != 1) continue;
            const Triple& t = L.t[8][i][0];
            // Z is a shift of theta, so the 2-theta angle moves by twice as much.
            const float x = o.tth[i] * Rad + 2.0f * w.Z;
            const float s = std::sin(x / 2.0f) / o.half_lambda;
            const float Qobs = s * s;
            // Weighting by the inverse tolerance lets sharply known lines count for more: half the
            // dQf gives twice the weight on the residual and four times on its square.
            const float wi = 1.0f / o.dQf[i];
            float v[8] = {};
            q_derivatives(w.system, w.recip, t, v);
            // The shift moves the observed Q, not the calculated one. The derivative of
            // sin^2(theta)/hl2 is sin(2 theta)/hl2, and the minus sign comes from moving it to the
            // calculated side of the residual.
            if (m > p) v[p] = -std::sin(x) / hl2;
            for (int j = 0; j < m; ++j) v[j] *= wi;
            const float r = wi * (Qobs - q_calc(w.system, w.recip, t));
            // The residual is put in as an extra column m. One accumulation then gives the normal
            // matrix, the right-hand side in A[i][m] and the weighted sum of squares in A[m][m].
            v[m] = r;
            for (int a = 0; a <= m; ++a)
                for (int b = a; b <= m; ++b) A[a][b] += v[a] * v[b];
            if (m > p) A[p][p] += r * (-2.0f * wi * std::cos(x) / hl2);
        }
        if (!cholesky(m, A, Lf)) return Refine_Outcome::Singular;
        // Forward and back substitution for the shifts.
        float y[8], s[8];
        for (int i = 0; i < m; ++i) {
            float acc = A[i][m];
            for (int k = 0; k < i; ++k) acc -= Lf[i][k] * y[k];
            y[i] = acc / Lf[i][i];
        }
        for (int i = m - 1; i >= 0; --i) {
            float acc = y[i];
            for (int k = i + 1; k < m; ++k) acc -= Lf[k][i] * s[k];
            s[i] = acc / Lf[i][i];
        }
        for (int j = 0; j < p; ++j) w.recip[j] += s[j];
        if (m > p) w.Z += s[p];
        std::array<float, 6> nd{};
        if (!Convert_Cell(w.system, p, w.recip, nd)) return Refine_Outcome::Conversion;
        // Convergence is judged by the change of the direct cell, 0.0001 for edges and 0.001 for
        // angles, and by the zero shift itself while it is still refined.
        bool more = false;
        for (int j = 0; j < p; ++j)
            if (std::fabs(nd[j] - direct[j]) > tol[j]) more = true;
        if (m > p && std::fabs(s[p]) > tol[p]) more = true;
        direct = nd;
        if (final_cycle) break;
        if (more) continue;
        // Once cell and zero shift have settled, one more cycle runs with the shift held fixed, so
        // the standard deviations below belong to the cell parameters alone. Tetragonal with 8
        // unique lines has m = 3 and f = 5 before, then m = 2 and f = 6.
        if (m > p) {
            m = p;
            f += 1;
            final_cycle = true;
            continue;
        }
        break;
    }
    // Standard deviations of the direct parameters.
    const float s2 = A[m][m] / static_cast<float>(f);
    float Li[8][8];
    invert_lower(m, Lf, Li);
    // J[r][j] is the change of direct parameter r per unit of reciprocal parameter j. It is found
    // numerically, which spares a set of formulas for each system.
    float J[6][6] = {};
    for (int j = 0; j < p; ++j) {
        std::array<float, 6> rr = w.recip, dd{};
        if (j < 3) {
            rr[j] *= 1.001f;
            if (!Convert_Cell(w.system, p, rr, dd)) return Refine_Outcome::Conversion;
            // The factor is close to 1/1.001 and brings the length back to its starting value, so
            // that the difference divided by 0.001 times that length is the slope.
            rr[j] *= 0.999001f;
            for (int r = 0; r < p; ++r) J[r][j] = (dd[r] - direct[r]) * 1000.0f / rr[j];
        } else {
            // Angles get a fixed step of 0.01 degree instead of a relative one, hence the factor
            // 100 below.
            rr[j] += 0.01f;
            if (!Convert_Cell(w.system, p, rr, dd)) return Refine_Outcome::Conversion;
            for (int r = 0; r < p; ++r) J[r][j] = (dd[r] - direct[r]) * 100.0f;
        }
    }
    // The covariance of the reciprocal parameters is s2 times Li transposed times Li. Multiplying
    // each row of J by Li and summing the squares gives the variance of a direct parameter without
    // forming that matrix.
    for (int r = 0; r < p; ++r) {
        float acc = 0;
        for (int j = 0; j < m; ++j) {
            float x = 0;
            for (int i = 0; i < m; ++i) x += J[r][i] * Li[j][i];
            acc += x * x;
        }
        sol.sigma[r] = std::sqrt(s2 * acc);
    }
    w.work = direct;
    sol.direct = direct;
    sol.reciprocal = w.recip;
    return Refine_Outcome::Refined;
}

// Gives degrees. The argument of asin must not exceed 1; index_all drops the triples beyond that
// limit before it calls this.
float two_theta_of(float Qc) { return 2.0f * std::asin(std::sqrt(Qc) * trial_state().obs.half_lambda) * Deg; }

// Every counting triple of the system's ranges with its bounds and Q limit.
template <class F> void generate(int system, int hmax, int kmax, int lmax, F&& visit) {
    // Visits one triple of each set that the system's symmetry makes equal in Q, and leaves out 0
    // 0 0. The same function serves indexing and the count of calculated lines, so a changed range
    // alters both the lists and the figures of merit.
    for (int h = (system == 1 ? 1 : 0); h <= hmax; ++h) {
        switch (system) {
        case 1:
            // Cubic Q does not depend on the order of the indices, so h >= k >= l is enough; kmax
            // and lmax are not used.
            for (int k = 0; k <= h; ++k)
                for (int l = 0; l <= k; ++l) visit(Triple{h, k, l});
            break;
        case 2: case 3:
            // Exchanging h and k leaves Q unchanged, so k stops at h and kmax is not used.
            for (int k = 0; k <= h; ++k)
                for (int l = (h == 0 && k == 0) ? 1 : 0; l <= lmax; ++l) visit(Triple{h, k, l});
            break;
        case 4:
            for (int k = 0; k <= kmax; ++k)
                for (int l = (h == 0 && k == 0) ? 1 : 0; l <= lmax; ++l) visit(Triple{h, k, l});
            break;
        case 5:
            // In the monoclinic case h l and h -l differ through the beta term, so l runs through
            // both signs when h is not 0. For h = 0 the sign has no effect and would only count
            // lines twice.
            for (int k = 0; k <= kmax; ++k)
                for (int l = (h != 0 ? -lmax : (k == 0 ? 1 : 0)); l <= lmax; ++l) visit(Triple{h, k, l});
            break;
        default:
            // A triple and its negative have the same Q. The first index that is not zero is
            // therefore kept positive: 0 1 -2 is visited, 0 -1 2 is not.
            for (int k = (h != 0 ? -kmax : 0); k <= kmax; ++k)
                for (int l = ((h != 0 || k != 0) ? -lmax : 1); l <= lmax; ++l) visit(Triple{h, k, l});
            break;
        }
    }
}

// Which = 0 gives the index limits for line N, other values those for line N_all. They were set by
// the search, or by Test_Trial_Cell itself for a triclinic cell.
void bounds(int which, int& h, int& k, int& l) {
    const auto& par = trial_state().par;
    if (which == 0) { h = par.hN; k = par.kN; l = par.lN; }
    else { h = par.hall; k = par.kall; l = par.lall; }
}

// Rebuilds the level 8 lists from the refined cell w.recip and the zero shift. Each line gets the
// triples that fall within err_max in 2-theta; a line that gets none keeps its nearest miss for
// the report. Lines beyond n are indexed in the first pass too, so the review has lists to refine
// on.
void index_all(Trial_Work& w) {
    auto& st = trial_state();
    auto& o = st.obs;
    auto& L = st.lists;
    const float Dmax = o.err_max, z = st.sol.zero_2theta;
    for (int i = 1; i <= o.N_all; ++i) {
        L.NC[8][i] = 0;
        // If no triple comes nearer than this, the value stays and is what the report prints as
        // the difference.
        w.best[i] = 89.98f;
        w.best_t[i] = {};
    }
    auto run = [&](int which, float Qlim, int first, int last) {
        int h, k, l;
        bounds(which, h, k, l);
        generate(w.system, h, k, l, [&](const Triple& t) {
            const float Qc = q_calc(w.system, w.recip, t);
            // Skips triples beyond the last line wanted, those whose sin(theta) would exceed 1,
            // and values of Q that are zero, negative or nearly so.
            if (Qc > Qlim || Qc * o.half_lambda * o.half_lambda > 1.0f || Qc < 1.0e-6f) return;
            const float tc = two_theta_of(Qc);
            for (int j = first; j <= last; ++j) {
                // The zero shift is taken off the calculated angle, so the observed one can be
                // used as measured. This matches refine, which adds 2 Z to the observed angle
                // instead.
                const float D = tc - z - o.tth[j];
                if (std::fabs(D) <= Dmax) {
                    L.append(8, j, t);
                } else if (L.NC[8][j] == 0 && std::fabs(D) < std::fabs(w.best[j])) {
                    w.best[j] = D;
                    w.best_t[j] = t;
                }
            }
        });
    };
    run(0, w.Q_lim, 1, o.n);
    if (o.N_all != o.n) run(1, w.Q_lim_all, o.n + 1, o.N_all);
}

// Last indexed line of the current lists; 0 when none.
int last_indexed(bool review_count) {
    const auto& o = trial_state().obs;
    const auto& L = trial_state().lists;
    if (review_count && o.N_all > o.n)
        for (int i = o.N_all; i >= o.n + 1; --i)
            if (L.NC[8][i] >= 1) return i;
    for (int i = o.N; i >= 2; --i)
        if (L.NC[8][i] >= 1) return i;
    for (int i = o.N + 1; i <= o.n; ++i)
        if (L.NC[8][i] >= 1) return i;
    return 0;
}

int display_line(int u) {
    const auto& o = trial_state().obs;
    if (o.N < o.n && u <= o.n) {
        if (u == 1) return 1;
        if (u <= o.n - o.N + 1) return o.n - (u - 2);
        return u - (o.n - o.N);
    }
    return u;
}

// Figures of merit of the current lists; prints the line table when report.
bool evaluate(Trial_Work& w, bool report) {
    // Runs twice per reported pass: silently from Test_Trial_Cell to decide on the trial, then
    // from write_report to print the table. Both runs work on the same lists and fill the same
    // figures. sol.n_indexed must be set and positive before the call, since the means divide by
    // it.
    auto& st = trial_state();
    auto& o = st.obs;
    auto& L = st.lists;
    auto& sol = st.sol;
    const Merit_Lines ml = Last_Indexed_Lines(w.review, w.L_first);
    const int Lc = ml.count, Lm = ml.merit;
    // The review may need this line later as the limit of its count, if it indexes nothing beyond
    // n.
    if (!w.review) w.L_first = Lc;
    // No line after line 1 indexed: no figure of merit, the trial is rejected.
    if (Lc <= 1 || Lm <= 1) return false;
    // The tolerance is added so that calculated lines belonging to the last indexed line are still
    // counted.
    const float QM = o.Qf[Lc] + o.dQf[Lc];
    int n_ind_count = 0, L20 = 0;
    // L20 becomes the line at which the count of lines with candidates reaches 20; it stays 0 when
    // there are fewer.
    for (int i = 1; i <= w.N_pass; ++i)
        if (L.NC[8][i] >= 1 && ++n_ind_count == 20) L20 = i;
    const bool has21 = n_ind_count > 20;
    // The figures for 20 lines are wanted only in the review and only if more than 20 lines have a
    // candidate; otherwise they would repeat the general ones.
    const bool with20 = w.review && has21;
    const float Q20 = with20 ? o.Qf[L20] + o.dQf[L20] : 0.0f;
    int h, k, l;
    bounds(w.review ? 1 : 0, h, k, l);
    int n_calc = 0, n_calc20 = 0;
    // Each triple counts, also when several have the same Q. This raises n_calc and so lowers M
    // and F for cells with many overlapping reflections.
    generate(w.system, h, k, l, [&](const Triple& t) {
        const float Qc = q_calc(w.system, w.recip, t);
        if (Qc >= 0.0f && Qc <= QM) ++n_calc;
        if (with20 && Qc >= 0.0f && Qc <= Q20) ++n_calc20;
    });
    sol.n_calc = n_calc;
    sol.n_calc20 = n_calc20;
    float sdQ = 0, sa = 0, ss = 0, sdQ20 = 0, sa20 = 0;
    const float z = sol.zero_2theta, hl = o.half_lambda;
    for (int u = 1; u <= w.N_pass; ++u) {
        const int i = display_line(u);
        if (L.NC[8][i] >= 1) {
            float bdq = 0, bdt = 0;
            for (int c = 0; c < L.NC[8][i]; ++c) {
                const Triple& t = L.t[8][i][c];
                const float tc = two_theta_of(q_calc(w.system, w.recip, t));
                const float ts = tc - z;
                // The spacing is taken from the shifted angle, so it compares directly with the
                // spacing from the observed angle, which is not corrected.
                const float dcal = hl / std::sin(ts / 2.0f * Rad);
                const float sq = std::sin(o.tth[i] / 2.0f * Rad) / hl;
                const float Qo = sq * sq;
                const float dQ = std::fabs(Qo - 1.0f / (dcal * dcal));
                const float dobs = 1.0f / std::sqrt(Qo);
                const float dt = o.tth[i] - ts;
                // A line with several candidates enters the means once, with the triple nearest in
                // Q; the angle difference is taken from that same triple.
                if (c == 0 || dQ < bdq) {
                    bdq = dQ;
                    bdt = dt;
                }
                if (report) {
                    std::string r;
                    if (c == 0) {
                        const bool star = L.NC[8][i] == 1 && w.paired[i];
                        r = (star ? " *" : "  ") + fmt_int(t.h, 3) + fmt_int(t.k, 4) + fmt_int(t.l, 4) +
                            fmt_fixed(o.d[i], 10, 5) + fmt_fixed(dcal, 9, 5) + fmt_fixed(dobs - dcal, 10, 5) +
                            fmt_fixed(o.tth[i], 9, 3) + fmt_fixed(ts, 9, 3) + fmt_fixed(dt, 8, 3) + (star ? " *" : "");
                    } else {
                        r = "  " + fmt_int(t.h, 3) + fmt_int(t.k, 4) + fmt_int(t.l, 4) + sp(11) + fmt_fixed(dcal, 8, 5) +
                            fmt_fixed(dobs - dcal, 10, 5) + sp(10) + fmt_fixed(ts, 8, 3) + fmt_fixed(dt, 8, 3);
                    }
                    lst(r);
                }
            }
            sdQ += bdq;
            sa += std::fabs(bdt);
            ss += bdt;
            if (with20 && i <= L20) {
                sdQ20 += bdq;
                sa20 += std::fabs(bdt);
            }
        } else if (report) {
            // For a neighbouring line, its first candidate, or its nearest miss when it has none.
            auto triple_of = [&](int j) -> Triple {
                return L.NC[8][j] >= 1 ? L.t[8][j][0] : w.best_t[j];
            };
            const Triple bt = w.best_t[i];
            // Marks an unindexed line whose nearest triple also belongs to the line before or
            // after it, a sign that two observed lines compete for one calculated line.
            const bool same = (u < w.N_pass && i + 1 <= o.N_all && triple_of(i + 1) == bt) ||
                              (i > 1 && triple_of(i - 1) == bt);
            const std::string body = fmt_int(bt.h, 3) + fmt_int(bt.k, 4) + fmt_int(bt.l, 4) + ")" +
                                     fmt_fixed(o.d[i], 9, 5) + sp(2) + rep(16, '*') + fmt_fixed(o.tth[i], 10, 3) + sp(9) +
                                     fmt_fixed(w.best[i], 8, 3);
            lst(same ? "*(" + body + "*" : " (" + body);
        }
    }
    const int n_ind = sol.n_indexed;
    // Without the floors a perfect fit would divide by zero below.
    sol.mean_dQ = std::fmax(sdQ / n_ind, Min_Mean_dQ);
    sol.mean_d2t = std::fmax(sa / n_ind, Min_Mean_d2t);
    sol.mean_signed = ss / n_ind;
    // M = Q / (2 n_calc <dQ>). With Q = 0.1, 25 calculated lines and a mean of 0.0001 this is 0.1
    // / 0.005 = 20. F = n / (<d2t> n_calc), so 20 indexed lines with a mean of 0.01 degree give 20
    // / 0.25 = 80.
    sol.M = o.Qf[Lm] / (2.0f * n_calc * sol.mean_dQ);
    sol.F = n_ind / (sol.mean_d2t * n_calc);
    if (with20 && n_ind > 20) {
        const float m20 = std::fmax(sdQ20 / 20.0f, Min_Mean_dQ);
        sol.mean_d2t20 = std::fmax(sa20 / 20.0f, Min_Mean_d2t);
        // Uses the sums, the calculated lines and the Q limit up to the twentieth indexed line, so
        // the value can be compared between patterns with different numbers of lines.
        sol.M20 = Q20 / (2.0f * n_calc20 * m20);
        sol.F20 = 20.0f / (sol.mean_d2t20 * n_calc20);
    }
    // Without a calculated line M and F are not usable, and false makes Test_Trial_Cell reject the
    // trial.
    return n_calc > 0;
}

// Prints the direct cell in the layout of its system, with the heading only in the first pass; the
// review prints below the same heading. The place of a value in d depends on the system: d[1] is C
// in the tetragonal and hexagonal cases, and d[3] is BETA in the monoclinic one.
void write_parameters(const Trial_Work& w, bool title) {
    const auto& sol = trial_state().sol;
    const auto& d = sol.direct;
    if (w.system == 1) {
        if (title) {
            lst("");
            lst(sp(20) + " C U B I C    S Y S T E M ");
        }
        lst(sp(6) + "DIRECT PARAMETERS :" + sp(4) + "A=" + fmt_fixed(d[0], 9, 5) + sp(4) + "VOLUME=" +
            fmt_fixed(sol.volume, 9, 2));
    } else if (w.system == 2 || w.system == 3) {
        if (title) {
            lst("");
            lst(sp(20) + (w.system == 2 ? "T E T R A G O N A L   S Y S T E M  " : "H E X A G O N A L    S Y S T E M "));
        }
        lst(sp(6) + "DIRECT PARAMETERS :" + sp(4) + "A=" + fmt_fixed(d[0], 9, 5) + sp(2) + "C=" + fmt_fixed(d[1], 9, 5) +
            sp(4) + "VOLUME=" + fmt_fixed(sol.volume, 9, 2));
    } else if (w.system == 4) {
        if (title) {
            lst("");
            lst(sp(20) + "O R T H O R H O M B I C    S Y S T E M ");
        }
        lst(sp(2) + "DIRECT PARAMETERS :" + sp(4) + "A=" + fmt_fixed(d[0], 9, 5) + sp(2) + "B=" + fmt_fixed(d[1], 9, 5) +
            sp(2) + "C=" + fmt_fixed(d[2], 9, 5) + sp(3) + "VOLUME=" + fmt_fixed(sol.volume, 8, 2));
    } else if (w.system == 5) {
        if (title) {
            lst("");
            lst(sp(20) + "M O N O C L I N I C    S Y S T E M ");
        }
        lst(sp(1) + "DIRECT PARAMETERS :" + sp(1) + "A=" + fmt_fixed(d[0], 7, 4) + " B=" + fmt_fixed(d[1], 7, 4) +
            " C=" + fmt_fixed(d[2], 7, 4) + sp(1) + "BETA=" + fmt_fixed(d[3], 7, 3) + sp(1) + "VOLUME=" +
            fmt_fixed(sol.volume, title ? 7 : 8, 2));
    } else if (w.system == 6) {
        if (title) {
            lst("");
            lst(sp(20) + "T R I C L I N I C    S Y S T E M ");
        } else {
            lst("");
        }
        lst(sp(1) + "DIRECT PARAMETERS AND THEIR STANDARD DEVIATIONS :");
        lst(sp(1) + "A=" + fmt_fixed(d[0], 7, 4) + " B=" + fmt_fixed(d[1], 7, 4) + " C=" + fmt_fixed(d[2], 7, 4) + sp(2) +
            "ALP=" + fmt_fixed(d[3], 7, 3) + sp(1) + "BET=" + fmt_fixed(d[4], 7, 3) + " GAM=" + fmt_fixed(d[5], 7, 3) +
            sp(1) + "VOL=" + fmt_fixed(sol.volume, title ? 7 : 8, 2));
    }
}

// Appends the report of one pass to the listing. The order matters: the row for the condensed
// results is begun from the cell, evaluate prints the table and sets the figures, and only then is
// the row completed and written. The review pass prints its report but adds no condensed row.
void write_report(Trial_Work& w, bool first_pass) {
    auto& st = trial_state();
    auto& sol = st.sol;
    const auto& par = st.par;
    auto& o = st.obs;
    write_parameters(w, first_pass);
    if (first_pass) {
        // Monoclinic rows hold the refined cell, not the reduced one.
        const std::array<float, 6> c = w.system == 5 ? std::array<float, 6>{sol.direct[0], sol.direct[1],
                                                                            sol.direct[2], 90, sol.direct[3], 90}
                                                     : sol.conventional;
        static const char* words[] = {"", "Cubic   ", "Tetrag. ", "Hexag.  ", "Orthorh.", "Monocl. ", "Tricl.  "};
        std::string row;
        for (int i = 0; i < 3; ++i) row += fmt_fixed(c[i], 8, 4);
        for (int i = 3; i < 6; ++i) row += fmt_fixed(c[i], 8, 3);
        // The system word is one word followed by the volume and zero shift, the order that
        // Read_Summary_Entry expects.
        row += sp(4) + words[w.system] + fmt_fixed(sol.volume, 11, 2) + sp(5) + fmt_fixed(sol.zero_2theta, 8, 4);
        w.ucp_row = row;  // completed after the figures of merit
    }
    if (w.system == 1)
        lst(sp(6) + "STANDARD DEVIATIONS :" + sp(5) + fmt_fixed(sol.sigma[0], 8, 5));
    else if (w.system == 2)
        lst(sp(6) + "STANDARD DEVIATIONS :" + sp(5) + fmt_fixed(sol.sigma[0], 8, 5) + sp(5) + fmt_fixed(sol.sigma[1], 8, 5));
    else if (w.system == 3)
        lst(sp(6) + "STANDARD DEVIATIONS :" + sp(7) + fmt_fixed(sol.sigma[0], 8, 5) + sp(7) + fmt_fixed(sol.sigma[1], 8, 5));
    else if (w.system == 4)
        lst(sp(2) + "STANDARD DEVIATIONS :" + sp(5) + fmt_fixed(sol.sigma[0], 8, 5) + sp(2) + fmt_fixed(sol.sigma[1], 8, 5) +
            sp(2) + fmt_fixed(sol.sigma[2], 8, 5));
    else if (w.system == 5)
        lst(sp(1) + "STANDARD DEVIATIONS:" + sp(2) + fmt_fixed(sol.sigma[0], 7, 4) + sp(4) + fmt_fixed(sol.sigma[1], 7, 4) +
            sp(4) + fmt_fixed(sol.sigma[2], 7, 4) + sp(7) + fmt_fixed(sol.sigma[3], 7, 3));
    else if (w.system == 6)
        lst(sp(4) + fmt_fixed(sol.sigma[0], 7, 4) + sp(4) + fmt_fixed(sol.sigma[1], 7, 4) + sp(4) +
            fmt_fixed(sol.sigma[2], 7, 4) + sp(7) + fmt_fixed(sol.sigma[3], 6, 3) + sp(6) + fmt_fixed(sol.sigma[4], 6, 3) +
            sp(6) + fmt_fixed(sol.sigma[5], 6, 3));
    if (par.ZERO_refinement == 1) {
        // Indent of the zero line: 6 up to hexagonal, 2 orthorhombic, 1 oblique.
        const int j = w.system <= 3 ? 6 : w.system == 4 ? 2 : 1;
        lst(sp(j) + "REFINED ZERO-POINT SHIFT :" + fmt_fixed(sol.zero_2theta, 7, 4) + " deg. 2-theta");
    }
    if (w.system == 5) {
        const auto& r = sol.reduced;
        lst("");
        lst(sp(1) + "REDUCED CELL :" + sp(1) + "A=" + fmt_fixed(r[0], 7, 4) + " B=" + fmt_fixed(r[1], 7, 4) + " C=" +
            fmt_fixed(r[2], 7, 4) + sp(1) + "BETA=" + fmt_fixed(r[4], 7, 3) + sp(1) + "VOLUME=" + fmt_fixed(r[6], 7, 2));
    } else if (w.system == 6) {
        const auto& r = sol.reduced;
        lst("");
        lst(sp(1) + "REDUCED CELL :");
        lst(sp(1) + "A=" + fmt_fixed(r[0], 7, 4) + " B=" + fmt_fixed(r[1], 7, 4) + " C=" + fmt_fixed(r[2], 7, 4) + sp(2) +
            "ALP=" + fmt_fixed(r[3], 7, 3) + sp(1) + "BET=" + fmt_fixed(r[4], 7, 3) + " GAM=" + fmt_fixed(r[5], 7, 3) +
            sp(1) + "VOL=" + fmt_fixed(r[6], 7, 2));
    }
    if (par.density == 2) {
        // Volume of one molecule in cubic angstroms, 0.602253 being Avogadro's number times
        // 10^-24. POIMOL = 120 and DENS = 2 give 99.6, so a cell of 398.5 holds Z = 4 after
        // rounding.
        const float V1 = par.POIMOL / (0.602253f * par.DENS);
        lst("");
        lst(sp(6) + "NUMBER OF MOLECULES IN THE UNIT CELL :  " + sp(7) + "Z=" +
            fmt_int(std::lround(sol.volume / V1), 3));
    }
    lst("");
    lst(sp(4) + "H" + sp(3) + "K" + sp(3) + "L" + sp(4) + "DOBS" + sp(5) + "DCAL" + sp(4) + "DOBS-DCAL" + sp(1) +
        "2TH.OBS" + sp(2) + "2TH.CAL" + sp(2) + "DIF.2TH.");
    lst("");
    // The return value is not needed here, because Test_Trial_Cell has already run the same
    // evaluation with success.
    evaluate(w, true);
    lst("");
    lst(sp(10) + "* NUMBER OF LINES");
    lst(sp(15) + ".- LINES INPUT      =" + fmt_int(w.N_pass, 5));
    lst(sp(15) + ".- LINES INDEXED    =" + fmt_int(sol.n_indexed, 5));
    lst(sp(15) + ".- LINES CALCULATED =" + fmt_int(sol.n_calc, 5));
    if (!first_pass)
        lst(sp(10) + "* AVERAGE 2-Theta DIFFERENCE FOR INDEXED LINES =" + fmt_fixed(sol.mean_signed, 7, 4));
    lst(sp(10) + "* MEAN ABSOLUTE DISCREPANCIES");
    lst(sp(46) + "<Q> =" + fmt_exp(sol.mean_dQ, 11, 4));
    lst(sp(33) + "<DELTA(2-THETA)> =" + fmt_exp(sol.mean_d2t, 11, 4));
    lst(sp(15) + "MAX. ERROR ACCEPTED (DEG. 2-THETA) =" + fmt_exp(o.err_max, 11, 4));
    // Only the review fills M20 and F20, so the first pass prints the figures for its own number
    // of indexed lines. The review prints both kinds of F when more than 20 lines are indexed.
    if (!first_pass && sol.n_indexed > 20) {
        lst(sp(10) + "* FIGURES OF MERIT");
        lst(sp(17) + "1.- M(" + fmt_int(20, 3) + ") =" + fmt_fixed(sol.M20, 7, 1));
        lst(sp(17) + "2.- F(" + fmt_int(20, 3) + ") =" + fmt_fixed(sol.F20, 7, 1) + "(" + fmt_fixed(sol.mean_d2t20, 7, 4) +
            "," + fmt_int(sol.n_calc20, 5) + ")");
        lst(sp(17) + "3.- F(" + fmt_int(sol.n_indexed, 3) + ") =" + fmt_fixed(sol.F, 7, 1) + "(" +
            fmt_fixed(sol.mean_d2t, 7, 4) + "," + fmt_int(sol.n_calc, 5) + ")");
        lst("");
    } else {
        lst("");
        lst("");
        lst(sp(10) + "* FIGURES OF MERIT");
        lst(sp(17) + "1.- M(" + fmt_int(sol.n_indexed, 3) + ") =" + fmt_fixed(sol.M, 7, 1));
        lst(sp(17) + "2.- F(" + fmt_int(sol.n_indexed, 3) + ") =" + fmt_fixed(sol.F, 7, 1) + "(" +
            fmt_fixed(sol.mean_d2t, 7, 4) + "," + fmt_int(sol.n_calc, 5) + ")");
        lst("");
    }
    if (first_pass) {
        Report_Cell_Volume(sol.volume, sol.n_indexed, sol.M, sol.F, sol.mean_d2t, sol.n_calc);
        std::string row = w.ucp_row;
        row += ' ';
        row += fmt_fixed(sol.M, 10, 1);
        row += ' ';
        row += fmt_fixed(sol.F, 10, 1);
        row += fmt_int(sol.n_indexed, 8);
        row += fmt_int(o.N - sol.n_indexed, 8);
        Write_Condensed_Record(row);
    }
    // Moved on after each report, so the text of the review belongs to the same solution when the
    // listing is reordered.
    st.store.P_end[st.store.S] = st.listing.size();
}

}  // namespace

Merit_Lines Last_Indexed_Lines(bool review, int first_pass_line) {
    const auto& o = trial_state().obs;
    Merit_Lines r;
    // M(N) takes the last indexed line of the current lists: in the review
    // pass a line beyond n, else the search among N..2 and N+1..n.
    r.merit = last_indexed(review);
    r.count = r.merit;
    // The calculated lines of a review pass that indexes no line beyond n
    // are counted up to the first pass's line.
    if (review && (o.N_all <= o.n || r.count <= o.n)) r.count = first_pass_line ? first_pass_line : last_indexed(false);
    return r;
}

namespace {

bool same_cell(const std::array<float, 6>& stored, const std::array<float, 6>& trial) {
    constexpr float Lt = 0.03f, Gt = 0.15f;
    auto sorted = [](const std::array<float, 6>& c, float* e, float* a) {
        for (int i = 0; i < 3; ++i) { e[i] = c[i]; a[i] = c[i + 3]; }
        // Each angle moves together with the edge of the same position; otherwise the angles would
        // be compared for the wrong axes.
        for (int i = 0; i < 2; ++i)
            for (int j = i + 1; j < 3; ++j)
                if (e[i] > e[j]) { std::swap(e[i], e[j]); std::swap(a[i], a[j]); }
    };
    float S[3], T[3], C[3], U[3];
    sorted(stored, S, T);
    sorted(trial, C, U);
    auto pairing = [&](int p0, int p1, int p2) {
        const int q[3] = {p0, p1, p2};
        // Written as a negated less-than, so a value that is not a number counts as a difference.
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(S[k] - C[q[k]]) < Lt) || !(std::fabs(T[k] - U[q[k]]) < Gt)) return false;
        return true;
    };
    if (pairing(0, 1, 2)) return true;
    const float d01 = std::fabs(S[0] - S[1]), d12 = std::fabs(S[1] - S[2]), d02 = std::fabs(S[0] - S[2]);
    // Stored edges 5.00, 5.01 and 9.00 may meet a trial in which the first two have changed
    // places, so that pair is exchanged. The third edge must be clearly different, as the case of
    // three similar edges follows below.
    if (d01 < Lt && d02 > Lt && d12 > Lt && pairing(1, 0, 2)) return true;
    if (d12 < Lt && d01 > Lt && d02 > Lt && pairing(0, 2, 1)) return true;
    // With three nearly equal edges the sorted order says nothing about the axes. The edges are
    // compared once in sorted order, then the angles may match in one of the six arrangements.
    if (d01 < Lt && d12 < Lt && d02 < Lt) {
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(S[k] - C[k]) < Lt)) return false;
        const int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (const auto& pm : perm) {
            bool ok = true;
            for (int k = 0; k < 3; ++k)
                if (!(std::fabs(T[k] - U[pm[k]]) < Gt)) ok = false;
            if (ok) return true;
        }
    }
    return false;
}

// Ends the whole program with exit code 0 when the solution store is full. It does not return to
// the search, so the closing text, the listings and the open units are dealt with here.
[[noreturn]] void stop_at_full_store() {
    auto& st = trial_state();
    const long now = [] {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        return static_cast<long>(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    }();
    const float t = static_cast<float>(now - st.start_seconds);
    lst(sp(2) + "--- T O T A L   CALCULATION TIME : " + fmt_fixed(t, 10, 3) + " SEC");
    Put_Message_Line("");
    Put_Message_Line(sp(2) + "--- T O T A L   CALCULATION TIME : " + fmt_fixed(t, 10, 3) + " SEC");
    // The closing text is bracketed by two positions in the listing, so Reorder_Solution_Listing
    // can copy it behind the sorted solutions.
    st.store.P_close_start = st.listing.size();
    const std::string l1 = sp(10) + "W A R N I N G   :";
    const std::string l2 = sp(6) + "THE NUMBER OF SOLUTIONS FOUND,WITH M(" + fmt_int(st.obs.n, 2) + ") .GT." +
                           fmt_fixed(st.par.FOM, 5, 2) + ", IS GREATER THAN " + fmt_int(Max_Solutions, 3);
    const std::string l3 = sp(29) + "THE CALCULATION HAS BEEN STOPPED.";
    const std::string l4 = sp(29) + "PLEASE, CHECK YOUR INPUT DATA!";
    for (const auto* l : {&l1, &l2, &l3, &l4}) Put_Message_Line(*l);
    lst("");
    lst("");
    for (const auto* l : {&l1, &l2, &l3, &l4}) lst(*l);
    lst("");
    lst(sp(8) + "Bisectix04 : USEFUL REFERENCES");
    lst(sp(8) + "--------");
    lst(sp(10) + "* D. Louer and M. Louer, J. Appl. Cryst. 5 (1972) 271-275");
    lst(sp(10) + "* D. Louer and R. Vargas, J. Appl. Cryst. 15 (1982) 542-545");
    lst(sp(10) + "* A. Boultif and D. Louer, J. Appl. Cryst. 24 (1991) 987-993");
    st.store.P_close_end = st.listing.size();
    // Must come after the closing text and its end position, and before the exit, which returns to
    // no caller that could do it.
    Commit_Listings();
    core::close_all_units();
    std::exit(0);
}

}  // namespace

void Test_Trial_Cell(int system, int p) {
    auto& st = trial_state();
    auto& o = st.obs;
    auto& par = st.par;
    auto& L = st.lists;
    auto& sol = st.sol;
    auto& store = st.store;
    // Cleared so that nothing of the trial before, such as its merit or the unrefined mark,
    // reaches this one.
    sol = Indexing_Solution{};
    sol.system = system;
    sol.p = p;
    Trial_Work w;
    w.system = system;
    w.p = p;
    // Triples beyond the last line, widened by its tolerance, need not be looked at. Without lines
    // behind n both limits are equal.
    w.Q_lim = o.Qf[o.N] + o.dQf_N;
    w.Q_lim_all = o.n < o.N_all ? o.Qf[o.N_all] + o.dQf_all : w.Q_lim;
    // A trial from the last dichotomy level brings its candidates in the level 7 lists. They are
    // copied because index_all overwrites level 8, and the search may still need level 7. Lines
    // beyond n start empty. Otherwise the level 8 lists are used as they stand.
    if (par.final_box) {
        for (int i = 1; i <= o.N_all; ++i) {
            L.NC[8][i] = i <= o.n ? L.NC[7][i] : 0;
            for (int j = 0; j < L.NC[8][i]; ++j) L.t[8][i][j] = L.t[7][i][j];
        }
        L.NU[8] = L.NU[7];
    }
    // Both counts are raised in advance. A rejection takes F_count back at once, and T is put
    // right at the exit.
    store.F_count += 1;
    store.T += 1;
    if (system == 5) {
        // The search hands over projected spacings a sin(beta) and c sin(beta).
        const float sb = std::sin(par.trial_beta * Rad);
        // The shared trial values are changed in place, so the caller finds the true edges there.
        // With beta = 100 degrees, sin(beta) is 0.985 and a projected 9.85 becomes a = 10.
        par.trial_a /= sb;
        par.trial_c /= sb;
    }
    w.work = {par.trial_a, 0, 0, 0, 0, 0};
    if (system == 2 || system == 3) w.work[1] = par.trial_c;
    if (system == 4) w.work = {par.trial_a, par.trial_b, par.trial_c, 0, 0, 0};
    if (system == 5) w.work = {par.trial_a, par.trial_b, par.trial_c, par.trial_beta, 0, 0};
    // Triclinic: index bounds of lines N and N_all from the trial edges, put
    // back on every exit.
    struct Kept_Bounds {
        Search_Parameters& p;
        int v[6];
        bool on;
        ~Kept_Bounds() {
            if (on) { p.hN = v[0]; p.kN = v[1]; p.lN = v[2]; p.hall = v[3]; p.kall = v[4]; p.lall = v[5]; }
        }
    } kept{par, {par.hN, par.kN, par.lN, par.hall, par.kall, par.lall}, system == 6};
    if (system == 6) {
        w.work = triclinic_trial().direct;
        // Rounds to the nearest integer instead of cutting off: an edge of 10 and d = 2.05 give
        // 4.88 and a limit of 5, where a plain cast would give 4.
        auto nint = [](float x) { return static_cast<int>(std::lround(x)); };
        par.hN = nint(w.work[0] / o.d[o.N]);
        par.kN = nint(w.work[1] / o.d[o.N]);
        par.lN = nint(w.work[2] / o.d[o.N]);
        const float d_all = o.n < o.N_all ? o.d[o.N_all] : o.d[o.N];
        par.hall = nint(w.work[0] / d_all);
        par.kall = nint(w.work[1] / d_all);
        par.lall = nint(w.work[2] / d_all);
    }
    w.prev = w.work;
    w.N_pass = o.n;
    bool rejected = false, review_started = false, review_reported = false, skip_change = false;
    Indexing_Solution first_sol;
    float first_Z = 0;
    std::array<float, 6> first_recip{};
    int counter = 1;
    // Only marks the trial; the caller has to leave its loop with break. The merit set here is the
    // signal the search tests.
    auto reject = [&] {
        sol.merit = -1000.0f;
        store.F_count -= 1;
        rejected = true;
    };
    for (;;) {  // the first pass, then the review pass
        bool go_conventional = false;
        // Refining can move lines to other triples, and new triples ask for a new refinement. The
        // loop therefore alternates the two until the indexing stays the same, the trial is
        // rejected or the limit on passes is reached.
        for (;;) {  // index-refine passes
            const Refine_Outcome out = refine(w);
            bool use_first = false;
            if (out == Refine_Outcome::Too_Few && !w.review) {
                // The first trial of a search goes on unrefined in any
                // index-refine pass before the review, keeping the lists of
                // the pass before (or the search's, in the first).
                if (store.T <= 1) {
                    std::array<float, 6> r{}, dd{};
                    if (!Convert_Cell(system, p, w.work, r) || !Convert_Cell(system, p, r, dd)) {
                        reject();
                        break;
                    }
                    // A trial taken unrefined keeps the search's trial
                    // count raised: a copy leaves it to the search's thread.
                    if (st.trial_copy) {
                        st.trial_deferred = true;
                        reject();
                        break;
                    }
                    w.recip = r;
                    sol.direct = dd;
                    sol.reciprocal = r;
                    sol.unrefined = true;
                    store.unrefined_first = true;
                    // index_all has not run here, so the unindexed lines are counted from the
                    // lists that are kept.
                    int nu = 0;
                    for (int i = 1; i <= w.N_pass; ++i)
                        if (L.NC[8][i] == 0) ++nu;
                    sol.n_unindexed = nu;
                    go_conventional = true;
                    break;
                }
                reject();
                break;
            }
            // The review has too little to refine on, but the solution itself is already accepted.
            // The cell, its standard deviations and the zero shift of the first pass are put back,
            // and the lines are indexed with them.
            if ((out == Refine_Outcome::Too_Few || out == Refine_Outcome::Singular) && w.review) {
                lst(sp(4) + "SINGULAR MATRIX: The review of all input data is carried out  ");
                lst("    with the solution found from the first" + fmt_int(o.n, 3) + " lines");
                lst("");
                sol.direct = first_sol.direct;
                sol.reciprocal = first_sol.reciprocal;
                sol.sigma = first_sol.sigma;
                sol.zero_2theta = first_sol.zero_2theta;
                w.recip = first_recip;
                w.Z = first_Z;
                // Without this flag a changed indexing would start another refinement, which has
                // just proved impossible.
                skip_change = true;
                use_first = true;
            } else if (out != Refine_Outcome::Refined) {
                if (out == Refine_Outcome::Conversion && w.review)
                    lst_free("Divergence of the program. Calculation Stopped for this solution!");
                reject();
                break;
            }
            if (!use_first) {
                sol.zero_2theta = 2.0f * w.Z * Deg;
                // A zero shift beyond 2 degrees of 2-theta rejects the trial. The fallback skips
                // this test because its shift passed it in the first pass.
                if (std::fabs(sol.zero_2theta) > 2.0f) {
                    reject();
                    break;
                }
            }
            index_all(w);
            int nu = 0;
            for (int i = 1; i <= w.N_pass; ++i) {
                w.paired[i] = false;
                if (L.NC[8][i] == 0) ++nu;
            }
            // Two neighbouring lines with the same single triple explain only one calculated line,
            // so one of them counts as unindexed. Three such lines in a row count as two.
            for (int i = 1; i <= w.N_pass - 1; ++i)
                if (L.NC[8][i] == 1 && L.NC[8][i + 1] == 1 && L.t[8][i][0] == L.t[8][i + 1][0]) {
                    ++nu;
                    w.paired[i] = w.paired[i + 1] = true;
                }
            sol.n_unindexed = nu;
            bool changed = false;
            // The indexing has changed if a line used in the refinement lost its triple or now has
            // another single one, or if a line with several candidates has become unique. A line
            // that only gained further candidates does not count as a change.
            if (!skip_change)
                for (int i = 1; i <= w.N_pass; ++i) {
                    if (w.NC_ref[i] == 1 && (L.NC[8][i] == 0 || (L.NC[8][i] == 1 && !(L.t[8][i][0] == w.T_ref[i]))))
                        changed = true;
                    if (w.NC_ref[i] >= 2 && L.NC[8][i] == 1) changed = true;
                }
            if (changed) {
                // The counter starts at 1, so up to eight changes lead to a new refinement; at the
                // ninth it reaches 10 and the present result is taken as it is.
                ++counter;
                if (nu >= par.U && !w.review) {
                    reject();
                    break;
                }
                if (counter < 10) {
                    // The next refinement starts from the trial cell again but uses the new lists,
                    // so a poor intermediate cell is not carried along.
                    w.work = w.prev;
                    continue;
                }
            } else if (nu >= par.U && !w.review) {
                reject();
                break;
            }
            go_conventional = true;
            break;
        }
        if (!go_conventional) break;
        // Conventional cell and volume.
        const auto& d = sol.direct;
        if (system == 1) sol.conventional = {d[0], d[0], d[0], 90, 90, 90};
        if (system == 2) sol.conventional = {d[0], d[0], d[1], 90, 90, 90};
        if (system == 3) sol.conventional = {d[0], d[0], d[1], 90, 90, 120};
        if (system == 4) sol.conventional = {d[0], d[1], d[2], 90, 90, 90};
        // The reduced cell takes the place of the conventional one here, so the same lattice found
        // with other axes can be recognised by same_cell. The reduced volume stays in r[6] for the
        // report.
        if (system == 5) {
            float a = d[0], b = d[1], c = d[2], al = 90, be = d[3], ga = 90;
            auto& r = sol.reduced;
            Compute_Reduced_Cell(a, b, c, al, be, ga, r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
            sol.conventional = {r[0], r[1], r[2], r[3], r[4], r[5]};
        }
        sol.volume = Cell_Volume(system, sol.direct);
        if (system == 6) {
            float a = d[0], b = d[1], c = d[2], al = d[3], be = d[4], ga = d[5];
            auto& r = sol.reduced;
            Compute_Reduced_Cell(a, b, c, al, be, ga, r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
            for (int i = 0; i < 6; ++i) sol.conventional[i] = r[i];
        }
        // Only the first pass looks for duplicates. In the review the cell's own entry is already
        // in the store and would match itself.
        if (!w.review && store.S > 0)
            for (int s = 1; s <= store.S; ++s)
                if (same_cell(store.cell[s], sol.conventional)) {
                    reject();
                    break;
                }
        // The break above leaves only the loop over the stored cells, so the rejection has to be
        // tested again here.
        if (rejected) break;
        // Must be set before evaluate, which divides by it; the test for zero comes first for the
        // same reason.
        sol.n_indexed = w.N_pass - sol.n_unindexed;
        if (sol.n_indexed <= 0 || !evaluate(w, false)) {
            reject();
            break;
        }
        if (!w.review) {
            // A trial whose M just equals FOM is rejected as well.
            if (sol.M <= par.FOM) {
                reject();
                break;
            }
            // A solution: a copy leaves its store and report to the
            // search's thread.
            if (st.trial_copy) {
                st.trial_deferred = true;
                reject();
                break;
            }
            sol.merit = sol.M;
            // Slots are numbered from 1, so S is raised before the entry is filled. The merit kept
            // for sorting is that of the first pass; the review does not replace it.
            store.S += 1;
            store.cell[store.S] = sol.conventional;
            store.system[store.S] = system;
            store.M[store.S] = sol.M;
            if (system == 6) {
                auto& tt = triclinic_trial();
                const auto& r = w.recip;
                constexpr float Rd = 3.1415927f / 180.0f;
                tt.direct = sol.direct;
                // The coefficients of Q for the search, in the order hh, kk, ll, hk, kl, hl. The
                // angles in r follow alpha, beta, gamma, so the hk term takes r[5], the kl term
                // r[3] and the hl term r[4].
                tt.coef = {r[0] * r[0], r[1] * r[1], r[2] * r[2], 2.0f * r[0] * r[1] * std::cos(r[5] * Rd),
                           2.0f * r[1] * r[2] * std::cos(r[3] * Rd), 2.0f * r[0] * r[2] * std::cos(r[4] * Rd)};
            }
            if (sol.unrefined && store.F_count == 1) {
                lst("");
                lst(sp(10) + "WARNING ! THE FOLLOWING SOLUTION IS NOT REFINED !");
            }
            // Taken after the warning above, so the warning is not part of the text that is copied
            // with the solution.
            store.P_start[store.S] = st.listing.size();
        }
        write_report(w, !w.review);
        if (w.review) {
            review_reported = true;
            break;
        }
        // A trial taken unrefined gets its review pass too: the refinement on
        // all lines may find enough uniquely indexed ones.
        if (o.N_all != o.n) {
            lst(sp(3) + "THE SOLUTION IS NOW USED TO TRY TO INDEX ALL INPUT " + fmt_int(o.N_all, 3) + " LINES :");
            lst(sp(3) + rep(62, '='));
            // Kept for the case that the review cannot refine; the lines above that restore
            // direct, sigma and the zero shift read it.
            first_sol = sol;
            first_Z = w.Z;
            first_recip = w.recip;
            w.review = true;
            review_started = true;
            w.N_pass = o.N_all;
            // The review starts from the trial cell and a fresh count of passes, but keeps the
            // zero shift and the lists that the first pass left.
            w.work = w.prev;
            counter = 1;
            continue;
        }
        break;
    }
    if (!rejected) {
        // The volume bound of the remaining search.
        par.V_max = par.OPTION == 1 ? sol.volume : std::fmin(par.V_max, sol.volume);
        // An unrefined solution is reported and bounds the volume, but it does not keep its place
        // in the store. The next solution takes the same slot, and the caller sees a rejection.
        if (sol.unrefined) {
            store.S -= 1;
            store.F_count -= 1;
            sol.merit = -1000.0f;
        }
    }
    // Exit.
    if (store.S == Max_Solutions) stop_at_full_store();
    // The review was begun but gave no report. The solution of the first pass stays in the store
    // with its report, and this note closes its text in the listing.
    if (review_started && !review_reported) {
        lst_free("    The refinement of this solution has been stopped due to a divergence!");
        lst(" " + sp(35) + rep(9, '-'));
        lst("");
    }
    // An unrefined trial leaves T raised, so a later trial of the same search no longer counts as
    // the first and cannot go on unrefined.
    if (sol.merit == -1000.0f && !sol.unrefined) store.T -= 1;
}

// Builds the .ord text from pieces of the listing held in memory: the header, the solutions by
// falling M, then the closing text. The positions recorded while the reports were written decide
// what is copied, so text between the solutions is left out. False means the file could not be
// opened or written.
bool Reorder_Solution_Listing() {
    auto& st = trial_state();
    const auto& store = st.store;
    const std::string& src = st.listing;
    std::string out;
    std::array<int, Max_Solutions + 1> p{};
    // Only the numbers in p are sorted; the store keeps the order of discovery. Merits 12, 30 and
    // 25 give p = 2, 3, 1, so solution 2 is printed as number 1.
    for (int i = 1; i <= store.S; ++i) p[i] = i;
    for (int u = 1; u <= store.S - 1; ++u)
        for (int w = u + 1; w <= store.S; ++w)
            if (store.M[p[w]] > store.M[p[u]]) std::swap(p[u], p[w]);
    out.append(src, 0, store.P_header);
    for (int i = 1; i <= store.S; ++i) {
        out += "        SOLUTION NUMBER " + fmt_int(i, 3) + " /" + fmt_int(store.S, 3) + "\n";
        const std::size_t a = store.P_start[p[i]], b = store.P_end[p[i]];
        // The positions are unsigned, so an end before the start would give a huge length; such a
        // range is skipped.
        if (b > a) out.append(src, a, b - a);
        out += " " + sp(35) + rep(9, '-') + "\n\n";
        out += "\n\n \n";
    }
    if (store.P_close_end > store.P_close_start)
        out.append(src, store.P_close_start, store.P_close_end - store.P_close_start);
    std::string msg;
    const std::string name = st.code + ".ord";
    if (core::unit_open_staged(9, name, &msg) != 0) {
        Put_Message_Line("");
        Put_Message_Line(" Error in writing at end of task !");
        return false;
    }
    // The text ends with a line end; write it as records.
    std::size_t pos = 0;
    // Each line becomes one record without its line end. Empty lines give empty records, which
    // keeps the spacing of the listing.
    while (pos < out.size()) {
        const auto e = out.find('\n', pos);
        if (e == std::string::npos) {
            core::unit_write_record(9, std::string_view(out).substr(pos));
            break;
        }
        if (core::unit_write_record(9, std::string_view(out).substr(pos, e - pos)) != 0) {
            Put_Message_Line("");
            Put_Message_Line(" Error in writing at end of task !");
            core::unit_close(9, false);
            return false;
        }
        pos = e + 1;
    }
    // Put in place with the condensed results and the listing.
    return true;
}

}  // namespace kestrel::bisectix
