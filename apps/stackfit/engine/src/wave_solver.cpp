// SPDX-License-Identifier: GPL-3.0-or-later
// The layer wavefunctions of an infinitely thick crystal stacked by
// transition probabilities: (M - I) s = b solved in place on stack_mat, with
// the complex BLAS-1 style helpers and the LINPACK style factor/solve pair
// behind it. Pivots are chosen on |Re| + |Im| (upper row on ties) and a
// system is singular only when a pivot is exactly zero; complex quotients are
// written out as a conj(b) / (Re b^2 + Im b^2), so results do not depend on
// the library's complex division.
#include <cmath>
#include <string>

#include "engine.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::stackfit {

namespace {

// The factorisation walks columns of the [row][column] storage with a
// stride of one row; the 20 x 20 block is one contiguous run of elements.
static_assert(sizeof(Complex_Matrix) == sizeof(Complex) * Max_Layer_Types * Max_Layer_Types);
constexpr int Column_Stride = Max_Layer_Types;

inline double abs1(Complex z) { return std::fabs(z.real()) + std::fabs(z.imag()); }

inline Complex cmul(Complex a, Complex b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// a / b as a conj(b) / (Re b^2 + Im b^2), without rescaling.
inline Complex cdiv(Complex a, Complex b) {
    const double d = b.real() * b.real() + b.imag() * b.imag();
    return {(a.real() * b.real() + a.imag() * b.imag()) / d, (a.imag() * b.real() - a.real() * b.imag()) / d};
}

inline Complex* element(Complex_Matrix& a, int i, int j) { return a[0].data() + (i - 1) * Column_Stride + (j - 1); }
inline const Complex* element(const Complex_Matrix& a, int i, int j) {
    return a[0].data() + (i - 1) * Column_Stride + (j - 1);
}

// 1-based start offset of a strided walk over n elements (a negative
// stride starts from the far end).
inline int start_of(int n, int inc) { return inc < 0 ? (1 - n) * inc : 0; }

}  // namespace

// ---- Complex BLAS-1 helpers ------------------------------------------------------

int Max_Abs1_Index_C(int n, const Complex* x, int incx) {
    if (n <= 0 || incx <= 0) return 0;
    if (n == 1) return 1;
    int best = 1;
    double big = abs1(x[0]);
    for (int i = 2; i <= n; ++i) {
        const double v = abs1(x[(i - 1) * incx]);
        if (v > big) {
            big = v;
            best = i;
        }
    }
    return best;
}

void Scale_Vector_C(int n, Complex a, Complex* x, int incx) {
    if (n <= 0 || incx <= 0) return;
    for (int i = 0; i < n; ++i) x[i * incx] = cmul(a, x[i * incx]);
}

void Axpy_C(int n, Complex a, const Complex* x, int incx, Complex* y, int incy) {
    if (n <= 0 || abs1(a) == 0.0) return;
    int ix = start_of(n, incx);
    int iy = start_of(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy) {
        const Complex p = cmul(a, x[ix]);
        y[iy] = {y[iy].real() + p.real(), y[iy].imag() + p.imag()};
    }
}

Complex Dot_Conj_C(int n, const Complex* x, int incx, const Complex* y, int incy) {
    Complex sum{0.0, 0.0};
    if (n <= 0) return sum;
    int ix = start_of(n, incx);
    int iy = start_of(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy) {
        const Complex p = cmul(std::conj(x[ix]), y[iy]);
        sum = {sum.real() + p.real(), sum.imag() + p.imag()};
    }
    return sum;
}

// ---- Factor and solve --------------------------------------------------------------

void LU_Factorize_C(Complex_Matrix& a, int n, std::array<int, Max_Layer_Types>& pivot, int& info) {
    info = 0;
    for (int k = 1; k <= n - 1; ++k) {
        const int p = Max_Abs1_Index_C(n - k + 1, element(a, k, k), Column_Stride) + k - 1;
        pivot[k - 1] = p;
        if (abs1(*element(a, p, k)) == 0.0) {
            info = k;
            continue;
        }
        if (p != k) std::swap(*element(a, p, k), *element(a, k, k));
        const Complex t = cdiv({-1.0, 0.0}, *element(a, k, k));
        Scale_Vector_C(n - k, t, element(a, k + 1, k), Column_Stride);
        for (int j = k + 1; j <= n; ++j) {
            const Complex tj = *element(a, p, j);
            if (p != k) {
                *element(a, p, j) = *element(a, k, j);
                *element(a, k, j) = tj;
            }
            Axpy_C(n - k, tj, element(a, k + 1, k), Column_Stride, element(a, k + 1, j), Column_Stride);
        }
    }
    if (n >= 1) {
        pivot[n - 1] = n;
        if (abs1(*element(a, n, n)) == 0.0) info = n;
    }
}

void LU_Solve_C(const Complex_Matrix& a, int n, const std::array<int, Max_Layer_Types>& pivot, Layer_Vector& b,
                int job) {
    Complex* x = b.data();
    if (job == 0) {
        // L y = b with the interchanges, then U x = y.
        for (int k = 1; k <= n - 1; ++k) {
            const int p = pivot[k - 1];
            const Complex t = x[p - 1];
            if (p != k) {
                x[p - 1] = x[k - 1];
                x[k - 1] = t;
            }
            Axpy_C(n - k, t, element(a, k + 1, k), Column_Stride, x + k, 1);
        }
        for (int k = n; k >= 1; --k) {
            x[k - 1] = cdiv(x[k - 1], *element(a, k, k));
            const Complex t = -x[k - 1];
            Axpy_C(k - 1, t, element(a, 1, k), Column_Stride, x, 1);
        }
        return;
    }
    // conj(A)^T x = b: first conj(U)^T, then conj(L)^T with the interchanges
    // undone in reverse order.
    for (int k = 1; k <= n; ++k) {
        const Complex t = Dot_Conj_C(k - 1, element(a, 1, k), Column_Stride, x, 1);
        const Complex r{x[k - 1].real() - t.real(), x[k - 1].imag() - t.imag()};
        x[k - 1] = cdiv(r, std::conj(*element(a, k, k)));
    }
    for (int k = n - 1; k >= 1; --k) {
        const Complex t = Dot_Conj_C(n - k, element(a, k + 1, k), Column_Stride, x + k, 1);
        x[k - 1] = {x[k - 1].real() + t.real(), x[k - 1].imag() + t.imag()};
        const int p = pivot[k - 1];
        if (p != k) std::swap(x[p - 1], x[k - 1]);
    }
}

// ---- The wavefunction solve ------------------------------------------------------

void Report_Singular_Solve(std::string_view title, const Layer_Vector& f, int h, int k, double l) {
    console_line(std::string(" ") + std::string(title));
    console_line(" h = " + core::fmt_int(h, 3) + " k = " + core::fmt_int(k, 3) + " l = " + core::fmt_general(l, 12, 5));
    const int n = stack_model().num_layer_types;
    for (int i = 1; i <= n && i <= Max_Layer_Types; ++i)
        console_line("     f(" + core::fmt_int(i, 2) + ") = (" + core::fmt_general(f[i - 1].real(), 12, 5) + "," +
                     core::fmt_general(f[i - 1].imag(), 12, 5) + ")");
}

bool GET_S(const Layer_Vector& f, Layer_Vector& s, int h, int k, double l) {
    Stack_Model& m = stack_model();
    const int n = m.num_layer_types;
    Complex_Matrix& a = m.stack_mat;
    for (int i = 0; i < n; ++i) a[i][i] = {a[i][i].real() - 1.0, a[i][i].imag()};

    bool singular = false;
    if (n <= 0) {
        return true;
    } else if (n == 1) {
        if (a[0][0].real() == 0.0 && a[0][0].imag() == 0.0)
            singular = true;
        else
            s[0] = cdiv(s[0], a[0][0]);
    } else if (n == 2) {
        const Complex p = cmul(a[0][0], a[1][1]);
        const Complex q = cmul(a[0][1], a[1][0]);
        const Complex det{p.real() - q.real(), p.imag() - q.imag()};
        if (det.real() == 0.0 && det.imag() == 0.0) {
            singular = true;
        } else {
            const Complex u1 = cmul(a[1][1], s[0]), v1 = cmul(a[0][1], s[1]);
            const Complex u2 = cmul(a[0][0], s[1]), v2 = cmul(a[1][0], s[0]);
            const Complex s1 = cdiv({u1.real() - v1.real(), u1.imag() - v1.imag()}, det);
            const Complex s2 = cdiv({u2.real() - v2.real(), u2.imag() - v2.imag()}, det);
            s[0] = s1;
            s[1] = s2;
        }
    } else {
        int info = 0;
        LU_Factorize_C(a, n, m.lu_pivot, info);
        if (info != 0)
            singular = true;
        else
            LU_Solve_C(a, n, m.lu_pivot, s, 0);
    }
    if (!singular) return true;
    Report_Singular_Solve("GET_S: Solving for sequence produces a singular matrix.", f, h, k, l);
    return false;
}

}  // namespace kestrel::stackfit
