// SPDX-License-Identifier: GPL-3.0-or-later
// The layer wavefunctions of a crystal of l_cnt layers stacked by transition
// probabilities: the stacking matrix raised to N = trunc(l_cnt + 1) by the
// squares its binary digits select, then two solves with GET_S, which give
// s = (1/L) sum over m < L of (L - m) M^m f for a whole L. The matrices are
// fixed 20 x 20 fields of the model; nothing is allocated per point.
#include <cmath>
#include <string>

#include "engine.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::stackfit {

namespace {

inline Complex cmul(Complex a, Complex b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline void add_to(Complex& y, Complex p) { y = {y.real() + p.real(), y.imag() + p.imag()}; }

void clear_block(Complex_Matrix& a, int n) {
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) a[r][c] = {0.0, 0.0};
}

// a += w b over the leading n x n blocks; every element sums its products
// in the order k = 1..n.
void accumulate_product(Complex_Matrix& a, const Complex_Matrix& w, const Complex_Matrix& b, int n) {
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < n; ++k) {
            const Complex wk = w[r][k];
            for (int c = 0; c < n; ++c) add_to(a[r][c], cmul(wk, b[k][c]));
        }
}

std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

}  // namespace

void Matrix_Multiply_Into(Complex_Matrix& a, const Complex_Matrix& b, int n) {
    Stack_Model& m = stack_model();
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) m.mat_work[r][c] = a[r][c];
    clear_block(a, n);
    accumulate_product(a, m.mat_work, b, n);
}

void Matrix_Square(Complex_Matrix& a, const Complex_Matrix& b, int n) {
    clear_block(a, n);
    accumulate_product(a, b, b, n);
}

bool Matrix_Power(Complex_Matrix& p) {
    Stack_Model& m = stack_model();
    const int n = m.num_layer_types;
    // The digits are indexed 1..power_count; anything else means the set-up
    // has not derived them.
    if (m.power_count < 1 || m.power_count > Layer_Count_Digits) return false;
    clear_block(p, n);
    for (int i = 0; i < n; ++i) p[i][i] = {1.0, 0.0};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) m.mat_squares[0][r][c] = m.stack_mat[r][c];
    for (int i = 1; i <= m.power_count - 1; ++i) {
        if (m.layer_count_powers[i - 1] == 1) Matrix_Multiply_Into(p, m.mat_squares[i - 1], n);
        Matrix_Square(m.mat_squares[i], m.mat_squares[i - 1], n);
    }
    if (m.layer_count_powers[m.power_count - 1] == 1) Matrix_Multiply_Into(p, m.mat_squares[m.power_count - 1], n);
    return true;
}

bool GET_S2(const Layer_Vector& f, Layer_Vector& s, int h, int k, double l) {
    Stack_Model& m = stack_model();
    const int n = m.num_layer_types;

    // The sum below divides by the layer count; below one layer (or not a number)
    // there is no crystal to sum over.
    if (!(m.l_cnt >= 1.0f)) {
        console_line(" => ERROR: GET_S2 needs at least one layer; the layer count is " +
                     trimmed(core::fmt_general(m.l_cnt, 12, 5)));
        return false;
    }
    if (!Matrix_Power(m.mat_product)) {
        console_line(" => ERROR: GET_S2: the binary digits of the layer count are not set up");
        return false;
    }

    // mat_product = M^N - I; s = (M^N - I) f.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) m.mat_saved[r][c] = m.stack_mat[r][c];
    for (int i = 0; i < n; ++i) m.mat_product[i][i] = {m.mat_product[i][i].real() - 1.0, m.mat_product[i][i].imag()};
    for (int i = 0; i < n; ++i) {
        Complex sum{0.0, 0.0};
        for (int j = 0; j < n; ++j) add_to(sum, cmul(m.mat_product[i][j], f[j]));
        s[i] = sum;
    }

    bool ok = GET_S(f, s, h, k, l);
    if (ok) {
        // l_cnt + 1 is formed in single precision, as the digits of N were.
        const double count_plus_one = static_cast<double>(m.l_cnt + 1.0f);
        const double count = static_cast<double>(m.l_cnt);
        for (int i = 0; i < n; ++i) {
            s[i] = {(s[i].real() - count_plus_one * f[i].real()) / count,
                    (s[i].imag() - count_plus_one * f[i].imag()) / count};
            for (int r = 0; r < n; ++r) m.stack_mat[r][i] = m.mat_saved[r][i];
        }
        ok = GET_S(f, s, h, k, l);
    }
    if (ok) return true;
    Report_Singular_Solve("GET_S2:Solving for sequence produces a singular matrix.", f, h, k, l);
    return false;
}

}  // namespace kestrel::stackfit
