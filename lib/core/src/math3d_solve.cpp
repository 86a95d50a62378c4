// SPDX-License-Identifier: GPL-3.0-or-later
// Checked 3x3 inverse, Jacobi diagonalisation and the parametric solvers of
// small integer systems.
#include "kestrel/core/math3d.hpp"

#include <cmath>
#include <cstdlib>

namespace kestrel::core {

// Builds the adjugate in ainv first, then takes the determinant as row 0 of a times column 0 of
// ainv. a and ainv must therefore be different objects, because a is read again after ainv is
// written. For diag(2, 4, 5) the adjugate is diag(20, 10, 8), det is 40 and the inverse is
// diag(0.5, 0.25, 0.2).
void Invert_Matrix_Checked(const Mat3<float>& a, Mat3<float>& ainv, int& ifail) {
    ifail = 0;
    Clear_Math3d_Error();
    ainv = math3d_detail::adjugate(a);
    const float det = a(0, 0) * ainv(0, 0) + a(0, 1) * ainv(1, 0) + a(0, 2) * ainv(2, 0);
    // A NaN determinant is no more invertible than a tiny one.
    if (!(std::fabs(det) >= 1.0e-20f)) {
        // ainv keeps the undivided adjugate on this path, so callers must test ifail before using
        // it. The limit is absolute, not relative to the entries: diag(1e-7, 1e-7, 1e-7) has a
        // determinant of 1e-21 and is refused.
        ifail = 1;
        Set_Math3d_Error("Singular Matrix: inversion imposible");
        return;
    }
    for (float& x : ainv.e) x /= det;
}

// Cyclic Jacobi on a private copy w. Each plane reflection zeroes one off-diagonal pair and is
// applied to the columns of vectors as well, so on return column k of vectors belongs to
// values[k]. The eigenvalues are not sorted.
void Matrix_Diag_Eigen(const Mat3<float>& a, Vec3<float>& values, Mat3<float>& vectors) {
    Clear_Math3d_Error();
    Mat3<float> w;
    // Entries of a below the diagonal are not read; the upper triangle is mirrored, which makes w
    // exactly symmetric.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i <= j; ++i) w(i, j) = w(j, i) = a(i, j);
    // Work on W scaled by a power of two (exact) so that the fixed thresholds
    // are relative to the matrix and squares stay in range.
    float largest = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i <= j; ++i) largest = std::fmax(largest, std::fabs(w(i, j)));
    const int ex = eigen_scale_exponent(largest);
    if (ex != 0)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) w(i, j) = std::ldexp(w(i, j), ex);
    // Undoes the scaling for the eigenvalues. vectors needs no such step, since multiplying a
    // matrix by a number leaves its eigenvectors unchanged.
    const auto diagonal = [&] {
        return Vec3<float>{std::ldexp(w(0, 0), -ex), std::ldexp(w(1, 1), -ex), std::ldexp(w(2, 2), -ex)};
    };
    vectors = Mat3<float>::identity();
    // Reflections preserve the sum of squares over the whole matrix, so what leaves the
    // off-diagonal part turns up here. The sum levels off as w becomes diagonal, and the stop test
    // watches for that.
    const auto diag_sq = [&] { return w(0, 0) * w(0, 0) + w(1, 1) * w(1, 1) + w(2, 2) * w(2, 2); };
    float s_old = diag_sq();
    static constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        for (const auto& pq : pairs) {
            const int p = pq[0], q = pq[1];
            const float d = w(p, p) - w(q, q);
            float c, s;
            // With equal diagonal entries the angle is 45 degrees whatever w(p, q) is, and the
            // division by d below is avoided. This test comes before the one on w(p, q), so a
            // multiple of the identity still has its vectors mixed: they come back orthonormal,
            // but not as the unit axes.
            if (std::fabs(d) <= 1.0e-7f) {
                c = s = 0.70710677f;
            } else if (std::fabs(w(p, q)) <= 1.0e-7f) {
                // Negligible at the scaled size: the remainder is cleared and neither w nor
                // vectors is turned.
                w(p, q) = w(q, p) = 0.0f;
                continue;
            } else {
                // The cosine of the doubled angle is |d| / h and its sine g / h; the half-angle
                // formulas then give c and s. Using |d| keeps c near 0.707 or above, so dividing
                // by it cannot meet zero. For w(p, p) = 4, w(q, q) = 1, w(p, q) = 2: d = 3, g = 4,
                // h = 5, c = 0.894, s = 0.447, and the diagonal becomes 5 and 0.
                const float g = 2.0f * w(p, q) * std::fabs(d) / d;
                const float h = std::sqrt(d * d + g * g);
                c = std::sqrt((1.0f + std::fabs(d) / h) / 2.0f);
                s = g / (2.0f * c * h);
            }
            // W := Q W Q with the reflection Q (rows, then columns p and q).
            for (int k = 0; k < 3; ++k) {
                const float wp = w(p, k), wq = w(q, k);
                w(p, k) = c * wp + s * wq;
                w(q, k) = s * wp - c * wq;
            }
            for (int k = 0; k < 3; ++k) {
                const float wp = w(k, p), wq = w(k, q);
                w(k, p) = c * wp + s * wq;
                w(k, q) = s * wp - c * wq;
                const float vp = vectors(k, p), vq = vectors(k, q);
                vectors(k, p) = c * vp + s * vq;
                vectors(k, q) = s * vp - c * vq;
            }
            // Zero in exact arithmetic; storing it removes the rounding residue of the two passes.
            w(p, q) = w(q, p) = 0.0f;
        }
        // Converged once a sweep raises the sum by no more than about one part in 10^7. A NaN
        // fails both comparisons, so it runs through all 50 sweeps and ends in the error below.
        const float s_new = diag_sq();
        // A null diagonal that a sweep left null (the zero matrix) is as
        // converged as any: 0/0 must not count as a failure.
        if (1.0f - s_old / s_new <= 1.0e-7f || (s_new == 0.0f && s_old == 0.0f)) {
            values = diagonal();
            return;
        }
        s_old = s_new;
    }
    // values and vectors hold the state after the last sweep; the error text is the only sign that
    // the limit was reached.
    values = diagonal();
    Set_Math3d_Error(" Convergence not reached in diagonalization ");
}

// ---------------------------------------------------------------------------
// Small systems. Work is done in double on a parametric solution of up to
// three unknowns and rounded to single at the end; the case decisions are
// taken on exact integer tests.

namespace {

using ll = long long;

// Unknown i equals base[i] + slope[i] * (unknown number index[i]); index -1 means no parameter,
// and a free unknown names itself. The defaults 0, 1, -1 are what an unknown keeps when a solver
// gives up before setting it.
struct Sol {
    double base[3] = {0, 0, 0};
    double slope[3] = {1, 1, 1};
    int index[3] = {-1, -1, -1};

    void fix(int i, double value) {
        base[i] = value;
        slope[i] = 0;
        index[i] = -1;
    }
    void free_(int i) {
        base[i] = 0;
        slope[i] = 1;
        index[i] = i;
    }
    // Entries 0..n-1 of sub go to the unknowns pos[0..n-1], parameter indices
    // renamed after those unknowns.
    void take(const Sol& sub, int n, const int* pos) {
        for (int s = 0; s < n; ++s) {
            base[pos[s]] = sub.base[s];
            slope[pos[s]] = sub.slope[s];
            // sub numbers its unknowns from 0, so its parameter has to be renumbered too: with pos
            // = {0, 2} a sub index of 1 becomes 2, while -1 stays.
            index[pos[s]] = sub.index[s] < 0 ? -1 : pos[sub.index[s]];
        }
    }
};

double eps() noexcept {
    return static_cast<double>(Math3d_Epsilon());
}

// a1 x + a2 y = t; nz1, nz2 say whether the coefficients are nonzero.
bool solve_1x2(double a1, bool nz1, double a2, bool nz2, double t, Sol& r) {
    // The coefficients may be quotients formed in double, so the caller states which are nonzero.
    // When both are, the first unknown is the parameter: 2x + 4y = 8 gives y = 2 - 0.5x, stored as
    // base 2, slope -0.5, index 0.
    r = Sol{};
    if (nz1 && nz2) {
        r.free_(0);
        r.base[1] = t / a2;
        r.slope[1] = -a1 / a2;
        r.index[1] = 0;
    } else if (nz2) {
        r.free_(0);
        r.fix(1, t / a2);
    } else if (nz1) {
        r.fix(0, t / a1);
        r.free_(1);
    } else if (std::fabs(t) < eps()) {
        // 0 = t holds within the tolerance, so neither unknown is bound.
        r.free_(0);
        r.free_(1);
    } else {
        Set_Math3d_Error("Inconsistent solution (1x2)");
        return false;
    }
    return true;
}

// Branches on the number of zero coefficients. With three nonzero ones an unknown would depend on
// two parameters, which Sol cannot express, so that case ends in the default branch as an error.
bool solve_1x3(const int a[3], double t, Sol& r) {
    r = Sol{};
    int zeros = 0;
    for (int i = 0; i < 3; ++i) zeros += a[i] == 0;
    switch (zeros) {
        case 3:
            // The negated form refuses a NaN t as well.
            if (!(std::fabs(t) < eps())) {
                Set_Math3d_Error("Inconsistent solution (1 x 3)");
                return false;
            }
            for (int i = 0; i < 3; ++i) r.free_(i);
            return true;
        case 2:
            for (int i = 0; i < 3; ++i) {
                if (a[i] != 0)
                    r.fix(i, t / a[i]);
                else
                    r.free_(i);
            }
            return true;
        case 1: {
            // u < v are the unknowns that have coefficients, and the lower one becomes the
            // parameter. a = {2, 0, 4} with t = 8 gives z = 1, u = 0, v = 2: x2 = 2 - 0.5 x0, with
            // x1 free.
            const int z = a[0] == 0 ? 0 : a[1] == 0 ? 1 : 2;
            const int u = z == 0 ? 1 : 0, v = z == 2 ? 1 : 2;
            r.free_(z);
            r.free_(u);
            r.base[v] = t / a[v];
            r.slope[v] = -static_cast<double>(a[u]) / a[v];
            r.index[v] = u;
            return true;
        }
        default:
            Set_Math3d_Error("Inconsistent case ax+by+cz=t (1x3)");
            return false;
    }
}

bool solve_2x2(const int a[2][2], const double t[2], Sol& r) {
    r = Sol{};
    // Two products of 32-bit ints and their difference fit in 64 bits, so the singular case is
    // decided exactly. A nonzero value leads to Cramer's rule and two fixed unknowns.
    const ll det = static_cast<ll>(a[0][0]) * a[1][1] - static_cast<ll>(a[0][1]) * a[1][0];
    if (det != 0) {
        r.fix(0, (a[1][1] * t[0] - a[0][1] * t[1]) / static_cast<double>(det));
        r.fix(1, (a[0][0] * t[1] - a[1][0] * t[0]) / static_cast<double>(det));
        return true;
    }
    const bool row0 = a[0][0] == 0 && a[0][1] == 0, row1 = a[1][0] == 0 && a[1][1] == 0;
    if (row0 && row1) {
        if (!(std::fabs(t[0]) <= eps() && std::fabs(t[1]) <= eps())) {
            Set_Math3d_Error("Inconsistent solution (2x2)");
            return false;
        }
        r.free_(0);
        r.free_(1);
        return true;
    }
    if (row0 || row1) {
        const int k = row0 ? 1 : 0;
        return solve_1x2(a[k][0], a[k][0] != 0, a[k][1], a[k][1] != 0, t[k], r);
    }
    // No row is null from here on, so at most one column is, and the other column h has a nonzero
    // coefficient in both rows. The unknown of the null column is free.
    const bool col0 = a[0][0] == 0 && a[1][0] == 0, col1 = a[0][1] == 0 && a[1][1] == 0;
    if (col0 || col1) {
        const int h = col0 ? 1 : 0;
        r.fix(h, a[0][h] != 0 ? t[0] / a[0][h] : t[1] / a[1][h]);
        r.free_(1 - h);
        return true;
    }
    // Every coefficient nonzero and the rows proportional: row 0 alone.
    return solve_1x2(a[0][0], true, a[0][1], true, t[0], r);
}

// Peels off the degenerate shapes in order: null columns, null rows, then rows by their number of
// zeros. The order matters, because the later branches rely on every column having a nonzero
// coefficient.
bool solve_2x3(const int a[2][3], const double t[2], Sol& r) {
    r = Sol{};
    bool zcol[3];
    int nzcol = 0;
    for (int j = 0; j < 3; ++j) {
        zcol[j] = a[0][j] == 0 && a[1][j] == 0;
        nzcol += zcol[j];
    }
    if (nzcol == 3) {
        if (!(std::fabs(t[0]) <= eps() && std::fabs(t[1]) <= eps())) {
            Set_Math3d_Error("Inconsistent solution in (2x3)");
            return false;
        }
        for (int i = 0; i < 3; ++i) r.free_(i);
        return true;
    }
    if (nzcol == 2) {
        for (int j = 0; j < 3; ++j) {
            if (zcol[j])
                r.free_(j);
            else
                r.fix(j, a[0][j] != 0 ? t[0] / a[0][j] : t[1] / a[1][j]);
        }
        return true;
    }
    if (nzcol == 1) {
        // Unknown z occurs in neither row, so it is free and the other two form a 2x2 system. pos
        // lists them in increasing order for the extraction here and for putting the results back
        // with take.
        const int z = zcol[0] ? 0 : zcol[1] ? 1 : 2;
        const int pos[2] = {z == 0 ? 1 : 0, z == 2 ? 1 : 2};
        const int sub[2][2] = {{a[0][pos[0]], a[0][pos[1]]}, {a[1][pos[0]], a[1][pos[1]]}};
        Sol s2;
        const bool ok = solve_2x2(sub, t, s2);
        r.take(s2, 2, pos);
        r.free_(z);
        return ok;
    }
    int zeros[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) zeros[i] += a[i][j] == 0;
    // With no null column left, a null row means the other row has three nonzero coefficients,
    // which solve_1x3 refuses with an error.
    if (zeros[0] == 3) return solve_1x3(a[1], t[1], r);
    if (zeros[1] == 3) return solve_1x3(a[0], t[0], r);

    // P is the row with more zeros, row 0 on a tie, so what is learnt about zeros[ip] below also
    // bounds the zeros of Q.
    const int ip = zeros[1] > zeros[0] ? 1 : 0, iq = 1 - ip;
    const int* p = a[ip];
    const int* q = a[iq];
    const double tp = t[ip], tq = t[iq];
    if (zeros[ip] == 0) return solve_1x3(p, tp, r);  // refused: three nonzero coefficients

    if (zeros[ip] == 2) {
        // P alone fixes x_k, whose term then moves to the right side of Q. The columns in pos are
        // zero in P and hence nonzero in Q. For 2x = 4 and x + y + z = 5: x = 2, and y + z = 3
        // leaves y free with z = 3 - y.
        const int k = p[0] != 0 ? 0 : p[1] != 0 ? 1 : 2;
        const double xk = tp / p[k];
        const int pos[2] = {k == 0 ? 1 : 0, k == 2 ? 1 : 2};
        Sol s2;
        const bool ok =
            solve_1x2(q[pos[0]], q[pos[0]] != 0, q[pos[1]], q[pos[1]] != 0, tq - q[k] * xk, s2);
        r.take(s2, 2, pos);
        r.fix(k, xk);
        return ok;
    }

    const int k = p[0] == 0 ? 0 : p[1] == 0 ? 1 : 2;  // the zero of row P
    if (zeros[iq] == 0) {
        // i < m are the unknowns of P. The first unknown is x_i when k != 0 and x_k when k == 0;
        // it serves as parameter unless the reduced equation fixes it, hence the branches below.
        const int i = k == 0 ? 1 : 0, m = k == 2 ? 1 : 2;
        // x_m = (tP - p_i x_i) / p_m leaves r x_i + q_k x_k = u.
        const bool r_nonzero = static_cast<ll>(q[i]) * p[m] - static_cast<ll>(p[i]) * q[m] != 0;
        // r_nonzero tests this value times p_m in integers, so rounding here cannot pick the
        // branch. For x + y = 3 and x + 2y + z = 10: k = 2, i = 0, m = 1, rr = -1, u = 4, which
        // gives y = 3 - x and z = 4 + x.
        const double rr = q[i] - static_cast<double>(p[i]) * q[m] / p[m];
        const double u = tq - q[m] * tp / p[m];
        const double pip = static_cast<double>(p[i]) / p[m];
        if (r_nonzero) {
            if (k != 0) {  // x_i is x1
                r.free_(i);
                r.base[k] = u / q[k];
                r.slope[k] = -rr / q[k];
                r.base[m] = tp / p[m];
                r.slope[m] = -pip;
            } else {  // x_k is x1
                r.free_(k);
                r.base[i] = u / rr;
                r.slope[i] = -static_cast<double>(q[k]) / rr;
                r.base[m] = tp / p[m] - pip * (u / rr);
                r.slope[m] = -pip * (-static_cast<double>(q[k]) / rr);
            }
            r.index[0] = r.index[1] = r.index[2] = 0;
        } else if (k != 0) {
            r.free_(i);
            r.base[k] = u / q[k];
            // x_i has cancelled, so x_k is constant. Its index is still set to 0 with the others,
            // so here the zero slope marks the constant, not an index of -1.
            r.slope[k] = 0;
            r.base[m] = tp / p[m];
            r.slope[m] = -pip;
            r.index[0] = r.index[1] = r.index[2] = 0;
        } else {
            // The first unknown is the one fixed here, so the second takes over as parameter.
            r.fix(k, u / q[k]);
            r.free_(i);
            r.base[m] = tp / p[m];
            r.slope[m] = -pip;
            r.index[m] = i;
        }
        return true;
    }

    // One zero in each row, at k in P and j in Q; x_m eliminated by equating
    // its two expressions: (p_j/p_m) x_j - (q_k/q_m) x_k = tP/p_m - tQ/q_m.
    const int j = q[0] == 0 ? 0 : q[1] == 0 ? 1 : 2;
    const int m = 3 - j - k;
    const int first = j < k ? j : k, second = j < k ? k : j;
    const double cj = static_cast<double>(p[j]) / p[m], ck = -static_cast<double>(q[k]) / q[m];
    const double c1 = first == j ? cj : ck, c2 = first == j ? ck : cj;
    Sol s2;
    const bool ok = solve_1x2(c1, true, c2, true, tp / p[m] - tq / q[m], s2);
    const int pos[2] = {first, second};
    r.take(s2, 2, pos);
    // x_m comes from the row that contains the parameter: P for x_j, Q for x_k. In the example
    // above, P gives y = 3 - x.
    if (first == j) {
        r.base[m] = (tp - p[j] * r.base[j]) / p[m];
        r.slope[m] = -static_cast<double>(p[j]) * r.slope[j] / p[m];
    } else {
        r.base[m] = (tq - q[k] * r.base[k]) / q[m];
        r.slope[m] = -static_cast<double>(q[k]) * r.slope[k] / q[m];
    }
    r.index[0] = r.index[1] = r.index[2] = first;
    return ok;
}

template <std::size_t N>
void write_out(const Sol& s, std::array<float, N>& base, std::array<float, N>& slope,
               std::array<int, N>& index) {
    for (std::size_t i = 0; i < N; ++i) {
        base[i] = static_cast<float>(s.base[i]);
        slope[i] = static_cast<float>(s.slope[i]);
        index[i] = s.index[i];
    }
}

}  // namespace

// The solver's return value is not used. An inconsistent equation sets the error text and the
// outputs are written all the same, here as the defaults 0, 1, -1, so callers have to look at the
// error state.
void Solve_System_1x2(const std::array<int, 2>& a, float t, std::array<float, 2>& base,
                      std::array<float, 2>& slope, std::array<int, 2>& index) {
    Clear_Math3d_Error();
    Sol s;
    solve_1x2(a[0], a[0] != 0, a[1], a[1] != 0, t, s);
    write_out(s, base, slope, index);
}

void Solve_System_1x3(const std::array<int, 3>& a, float t, std::array<float, 3>& base,
                      std::array<float, 3>& slope, std::array<int, 3>& index) {
    Clear_Math3d_Error();
    Sol s;
    solve_1x3(a.data(), t, s);
    write_out(s, base, slope, index);
}

void Solve_System_2x2(const Mat2<int>& a, const std::array<float, 2>& t, std::array<float, 2>& base,
                      std::array<float, 2>& slope, std::array<int, 2>& index) {
    Clear_Math3d_Error();
    const int m[2][2] = {{a(0, 0), a(0, 1)}, {a(1, 0), a(1, 1)}};
    const double td[2] = {t[0], t[1]};
    Sol s;
    solve_2x2(m, td, s);
    write_out(s, base, slope, index);
}

void Solve_System_2x3(const Mat2x3<int>& a, const std::array<float, 2>& t,
                      std::array<float, 3>& base, std::array<float, 3>& slope,
                      std::array<int, 3>& index) {
    Clear_Math3d_Error();
    const int m[2][3] = {{a(0, 0), a(0, 1), a(0, 2)}, {a(1, 0), a(1, 1), a(1, 2)}};
    const double td[2] = {t[0], t[1]};
    Sol s;
    solve_2x3(m, td, s);
    write_out(s, base, slope, index);
}

// A regular system goes through Cramer's rule; a singular one is stripped of null and repeated
// rows and handed to solve_1x3 or solve_2x3.
void Solve_System_3x3(const Mat3<int>& a, const Vec3<float>& t, Vec3<float>& base,
                      Vec3<float>& slope, Vec3<int>& index) {
    Clear_Math3d_Error();
    Sol s;
    // Exact in 128 bits (products of three 32-bit entries), so that no
    // overflow can pass for a singular matrix or the reverse.
    __extension__ typedef __int128 i128;
    const auto el = [&](int i, int j) { return static_cast<i128>(a(i, j)); };
    const i128 det = el(0, 0) * (el(1, 1) * el(2, 2) - el(2, 1) * el(1, 2)) +
                     el(1, 0) * (el(2, 1) * el(0, 2) - el(2, 2) * el(0, 1)) +
                     el(2, 0) * (el(1, 2) * el(0, 1) - el(1, 1) * el(0, 2));
    if (det != 0) {
        Mat3<float> af;
        for (std::size_t e = 0; e < 9; ++e) af.e[e] = static_cast<float>(a.e[e]);
        for (int k = 0; k < 3; ++k) {
            Mat3<float> ak = af;
            // Column k is replaced by the right side. The solution is unique, so every slope ends
            // as 0 and every index as -1.
            for (int i = 0; i < 3; ++i) ak(i, k) = t[i];
            s.fix(k, Determinant_Real_3x3(ak) / static_cast<float>(static_cast<double>(det)));
        }
        write_out(s, base, slope, index);
        return;
    }
    int rows[3][3];
    double rhs[3];
    bool zero_row[3];
    int nzero = 0;
    for (int i = 0; i < 3; ++i) {
        zero_row[i] = true;
        for (int j = 0; j < 3; ++j) {
            rows[i][j] = a(i, j);
            zero_row[i] = zero_row[i] && rows[i][j] == 0;
        }
        rhs[i] = t[i];
        nzero += zero_row[i];
    }
    if (nzero == 3) {
        if (std::fabs(t[0]) < Math3d_Epsilon() && std::fabs(t[1]) < Math3d_Epsilon() &&
            std::fabs(t[2]) < Math3d_Epsilon()) {
            for (int i = 0; i < 3; ++i) s.free_(i);
        } else {
            Set_Math3d_Error("Inconsistent system (3 x 3)");
        }
        write_out(s, base, slope, index);
        return;
    }
    if (nzero == 2) {
        const int k = !zero_row[0] ? 0 : !zero_row[1] ? 1 : 2;
        solve_1x3(rows[k], rhs[k], s);
        write_out(s, base, slope, index);
        return;
    }
    if (nzero == 1) {
        // r0 < r1 are the two rows that are left; a null row 1 gives 0 and 2.
        const int r0 = zero_row[0] ? 1 : 0, r1 = zero_row[2] ? 1 : 2;
        const int two[2][3] = {{rows[r0][0], rows[r0][1], rows[r0][2]},
                               {rows[r1][0], rows[r1][1], rows[r1][2]}};
        const double t2[2] = {rhs[r0], rhs[r1]};
        solve_2x3(two, t2, s);
        write_out(s, base, slope, index);
        return;
    }
    // Integer multiples: the row with the larger coefficient becomes a copy
    // of the other one (right side included); later pairs see the copies.
    static constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pr : pairs) {
        for (int k = 0; k < 3; ++k) {
            const int a1 = rows[pr[0]][k], a2 = rows[pr[1]][k];
            const ll m1 = std::llabs(a1), m2 = std::llabs(a2);
            // A zero on either side yields no usable quotient, so another column has to decide.
            if ((m1 < m2 ? m1 : m2) == 0) continue;
            const int small = m1 < m2 ? pr[0] : pr[0 + (m1 > m2)];
            const int large = small == pr[0] ? pr[1] : pr[0];
            // On a tie the first row of the pair counts as small, so q is at least 1 in magnitude.
            // The division truncates, and the product check then rejects an inexact quotient. Rows
            // (1, 2, 0) and (3, 6, 0) give q = 3, and the second becomes (1, 2, 0).
            const ll q = static_cast<ll>(rows[large][k]) / rows[small][k];
            bool multiple = q != 0;
            for (int c = 0; c < 3 && multiple; ++c)
                multiple = q * rows[small][c] == static_cast<ll>(rows[large][c]);
            if (multiple) {
                for (int c = 0; c < 3; ++c) rows[large][c] = rows[small][c];
                rhs[large] = rhs[small];
                break;
            }
        }
    }
    const auto same = [&](int x, int y) {
        return rows[x][0] == rows[y][0] && rows[x][1] == rows[y][1] && rows[x][2] == rows[y][2];
    };
    if (same(0, 1) && same(1, 2)) {
        solve_1x3(rows[0], rhs[0], s);
    } else {
        // The determinant is zero, so at most two rows are independent: rows 1 and 2 are taken
        // when rows 0 and 1 are copies, otherwise rows 0 and 1.
        const int r0 = same(0, 1) ? 1 : 0, r1 = same(0, 1) ? 2 : 1;
        const int two[2][3] = {{rows[r0][0], rows[r0][1], rows[r0][2]},
                               {rows[r1][0], rows[r1][1], rows[r1][2]}};
        const double t2[2] = {rhs[r0], rhs[r1]};
        solve_2x3(two, t2, s);
    }
    write_out(s, base, slope, index);
}

}  // namespace kestrel::core
