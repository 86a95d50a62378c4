// SPDX-License-Identifier: GPL-3.0-or-later
// The a-priori probabilities of the layer types: the stationary distribution
// of the chain whose step from type i to type j has probability alpha_ij,
// from n - 1 balance rows and the normalisation, solved by an LU
// factorisation with implicit row scaling (LUDCMP) and substitution
// (LU_Solve).
#include <cmath>
#include <string>

#include "engine.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::stackfit {

namespace {
constexpr double Tiny_Pivot = 1e-20;
}  // namespace

bool LUDCMP(std::array<std::array<double, Max_Layer_Types>, Max_Layer_Types>& a,
            std::array<int, Max_Layer_Types>& indx, int n, int np, double& d) {
    (void)np;  // the storage is fixed; np only documents the leading dimension
    Stack_Model& m = stack_model();
    d = 1.0;
    // The order is bounded by the row-scale table and, below it, by the
    // fixed storage of the matrix.
    if (n > Max_Ludcmp_Order || n > Max_Layer_Types) {
        console_line(" Matrix too large for LUDCMP");
        return false;
    }
    // Implicit scaling; a row of zeros keeps the scale of an earlier call.
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) big = std::fmax(big, std::fabs(a[i][j]));
        if (big != 0.0) m.lu_row_scale[i] = 1.0 / big;
    }
    // Crout's method, column by column.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double figure = m.lu_row_scale[i] * std::fabs(sum);
            if (figure >= big) {
                big = figure;
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 0; k < n; ++k) std::swap(a[imax][k], a[j][k]);
            d = -d;
            m.lu_row_scale[imax] = m.lu_row_scale[j];
        }
        indx[j] = imax + 1;
        if (a[j][j] == 0.0) a[j][j] = Tiny_Pivot;
        if (j < n - 1)
            for (int i = j + 1; i < n; ++i) a[i][j] = a[i][j] / a[j][j];
    }
    return true;
}

void LU_Solve(const std::array<std::array<double, Max_Layer_Types>, Max_Layer_Types>& a,
              std::array<double, Max_Layer_Types>& b, const std::array<int, Max_Layer_Types>& indx, int n, int np) {
    (void)np;
    int first = -1;  // first row with a non-zero right-hand side (0-based), -1 until found
    for (int i = 0; i < n; ++i) {
        const int p = indx[i] - 1;
        double sum = b[p];
        b[p] = b[i];
        if (first >= 0) {
            for (int j = first; j < i; ++j) sum -= a[i][j] * b[j];
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

bool GET_G() {
    Stack_Model& m = stack_model();
    const int n = m.num_layer_types;
    if (n < 1) {
        console_line(" => ERROR: No layer types in GET_G");
        return false;
    }
    if (n > Max_Layer_Types) {
        // The tables hold 20 types; the report is the one of an order the
        // factorisation refuses.
        console_line(" Matrix too large for LUDCMP");
        console_line(" => ERROR: Stacking probabilities give a singular matrix in GET_G");
        return false;
    }

    if (n >= 2) {
        // A type that is never left gives no balance row and no sequence:
        // refuse the model before anything is divided by its outflow.
        for (int i = 0; i < n; ++i) {
            double outflow = 0.0;
            for (int k = 0; k < n; ++k) outflow += m.alpha_ij[k][i];
            if (outflow == 0.0) {
                console_line(" => ERROR: Layer type " + core::fmt_int(i + 1, 2) +
                             " has no outgoing stacking probability in GET_G");
                return false;
            }
        }
    }

    for (int i = 0; i < n - 1; ++i) {
        m.existence_prob[i] = 0.0;
        double outflow = 0.0;
        for (int k = 0; k < n; ++k) outflow += m.alpha_ij[k][i];
        for (int c = 0; c < n; ++c) m.prob_matrix[i][c] = m.alpha_ij[i][c] / outflow;
        m.prob_matrix[i][i] = m.prob_matrix[i][i] - 1.0;
    }
    m.existence_prob[n - 1] = 1.0;
    for (int c = 0; c < n; ++c) m.prob_matrix[n - 1][c] = 1.0;

    // Types always followed by themselves make the system singular; they
    // share the probability equally.
    int self_repeating = 0;
    for (int i = 0; i < n; ++i)
        if (m.alpha_ij[i][i] == 1.0) ++self_repeating;
    if (self_repeating > 0) {
        for (int i = 0; i < n; ++i)
            m.existence_prob[i] = m.alpha_ij[i][i] == 1.0 ? 1.0 / self_repeating : 0.0;
        return true;
    }

    double parity = 1.0;
    if (!LUDCMP(m.prob_matrix, m.prob_pivot, n, Max_Layer_Types, parity)) {
        console_line(" => ERROR: Stacking probabilities give a singular matrix in GET_G");
        return false;
    }
    LU_Solve(m.prob_matrix, m.existence_prob, m.prob_pivot, n, Max_Layer_Types);
    return true;
}

}  // namespace kestrel::stackfit
