// SPDX-License-Identifier: GPL-3.0-or-later
// Integration of the intensity along l on a rod (h, k): the 16-point
// Gauss-Legendre rule with form factors interpolated from three samples
// (GLQ16) and its adaptive bisection on a fixed stack (AGLQ16).
#include <cmath>
#include <string>

#include "engine.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::stackfit {

namespace {
// The positive nodes of the 16-point Gauss-Legendre rule, outermost first,
// and their weights (the standard double-precision table).
constexpr double Nodes[8] = {0.9894009349916499, 0.9445750230732326, 0.8656312023878318,
                             0.7554044083550030, 0.6178762444026438, 0.4580167776572274,
                             0.2816035507792589, 0.09501250983763744};
// Weights[i] serves Nodes[i] and its mirror image. The eight values sum to 1, so both halves
// together give 2, the length of the interval -1..1, and GLQ16 only has to scale by half the
// interval's width.
constexpr double Weights[8] = {0.027152459411754096, 0.06225352393864789, 0.09515851168249278,
                               0.12462897125553387, 0.14959598881657673, 0.16915651939500254,
                               0.18260341504492359, 0.1894506104550685};
// Each postponed interval takes three slots of aglq_stack: upper bound, lower bound and its
// integral.
constexpr int Aglq16_Max_Pending = Aglq16_Stack_Size / 3;  // 66

std::string interval_line(int h, int k, double l0, double l1) {
    return " h = " + core::fmt_int(h, 4) + ", k = " + core::fmt_int(k, 4) + ", l0 = " + core::fmt_fixed(l0, 12, 5) +
           ", l1 = " + core::fmt_fixed(l1, 12, 5);
}

// 1/d^2 at the point, the same quadratic form as S in PNTINT.
double q2_of(const Stack_Model& m, int h, int k, double l) {
    return h * h * m.a0 + k * k * m.b0 + h * k * m.d0 + l * l * m.c0;
}
}  // namespace

// Value at x of the polynomial through n points, with the last correction added returned in err. n
// must lie between 1 and 16, since P and M are not bounds-checked. ok is only ever cleared, so the
// caller sets it to true first; after a failure y holds a partial result.
void POLINT(const double* xp, const Complex* yp, int n, double x, Complex& y, Complex& err, bool& ok) {
    // Neville's scheme on at most the 16 points the integrator can pass.
    Complex P[16], M[16];
    // Starting from the nearest abscissa keeps the corrections added to y small.
    int r = 0;
    double nearest = std::fabs(x - xp[0]);
    for (int i = 0; i < n; ++i) {
        const double d = std::fabs(x - xp[i]);
        if (d < nearest) {
            r = i;
            nearest = d;
        }
        P[i] = yp[i];
        M[i] = yp[i];
    }
    // r is the 1-based index of the nearest abscissa minus one, as the
    // scheme's bookkeeping counts it.
    y = yp[r];
    int ns = r;  // 0-based position, so the 1-based "r - 1" of the scheme
    for (int mm = 1; mm <= n - 1; ++mm) {
        for (int i = 0; i < n - mm; ++i) {
            // P and M hold the corrections that raise the order by one, seen from the lower and
            // the upper end of each group of points. Going up in i lets both be overwritten in
            // place, because P[i + 1] still belongs to the previous order when it is read.
            const double u = xp[i] - x;
            const double v = xp[i + mm] - x;
            const double q = u - v;
            // q equals xp[i] - xp[i + mm], so it vanishes when two abscissas coincide, wherever x
            // lies.
            if (q == 0.0) {
                console_line(" ERROR: Zero denominator in POLINT.");
                ok = false;
                return;
            }
            const Complex t = (P[i + 1] - M[i]) / q;
            M[i] = v * t;
            P[i] = u * t;
        }
        // Picks the correction that keeps the path centred on x. With n = 3 and the middle point
        // nearest, ns = 1: the first pass takes M[0] and lowers ns to 0, the second takes P[0].
        // M[-1] is never read, since ns = 0 always satisfies the test.
        if (2 * ns < n - mm) {
            err = P[ns];
        } else {
            err = M[ns - 1];
            --ns;
        }
        y += err;
    }
}

// Computes true form factors at the sample points only and fills the 16 abscissas from them,
// separately for each layer type. column limits n_sample to 3, which gives a parabola in l.
void APPR_F(std::array<Layer_Vector, 16>& abscissa_ff, int h, int k, const double* sample_l,
            const std::array<double, 16>& abscissa_l, const int* sample_pos, int n_sample, bool& ok) {
    Stack_Model& m = stack_model();
    const int n = m.num_layer_types;
    for (int s = 0; s < n_sample; ++s)
        Layer_Form_Factors(m.sample_ff[s], q2_of(m, h, k, sample_l[s]), sample_l[s]);
    Complex column[3];
    for (int j = 0; j < 16; ++j) {
        // sample_pos counts from 1. An abscissa that is itself a sample is copied, so it carries
        // no interpolation error.
        int sample = -1;
        for (int s = 0; s < n_sample; ++s)
            if (sample_pos[s] == j + 1) sample = s;
        if (sample >= 0) {
            for (int t = 0; t < n; ++t) abscissa_ff[j][t] = m.sample_ff[sample][t];
            continue;
        }
        for (int t = 0; t < n; ++t) {
            for (int s = 0; s < n_sample; ++s) column[s] = m.sample_ff[s][t];
            Complex err;
            bool polint_ok = true;
            POLINT(sample_l, column, n_sample, abscissa_l[j], abscissa_ff[j][t], err, polint_ok);
            if (!polint_ok) {
                console_line(" POLINT returned an error to APPR_F.");
                ok = false;
                return;
            }
        }
    }
}

// Integral of the intensity over l0..l1, with the integral of l times the intensity left in
// m.l_moment. The atoms' h, k phases are not set here although Layer_Form_Factors reads them, so
// Set_Atom_HK_Phase must have run for this rod. An empty interval is a valid zero, a reversed one
// an error.
double GLQ16(int h, int k, double l0, double l1, bool& ok) {
    Stack_Model& m = stack_model();
    if (l1 < l0) {
        ok = false;
        console_line(" GLQ16: Illegal integration interval!");
        console_line(interval_line(h, k, l0, l1));
        return 0.0;
    }
    m.l_moment = 0.0;
    if (l1 == l0) {
        ok = true;
        return 0.0;
    }
    const double c2 = (l1 - l0) / 2.0;
    const double c1 = l0 + c2;
    // Fills the abscissas in ascending order from both ends. For l0 = 0 and l1 = 1, index 0 gets
    // 0.0053, index 7 gets 0.4525 and index 15 gets 0.9947.
    for (int i = 0; i < 8; ++i) {
        m.abscissa_l[i] = c1 - c2 * Nodes[i];
        m.abscissa_l[15 - i] = c1 + c2 * Nodes[i];
    }
    m.sample_pos = {1, 8, 16};
    m.sample_l = {m.abscissa_l[0], m.abscissa_l[7], m.abscissa_l[15]};
    const int n = m.num_layer_types;
    const double s1 = m.sample_l[0], s2 = m.sample_l[1], s3 = m.sample_l[2];
    // On so narrow an interval POLINT would divide by differences that are zero or mere rounding,
    // so one set of form factors serves all 16 points.
    if (std::fabs(s1 - s2) < 1e-14 || std::fabs(s2 - s3) < 1e-14 || std::fabs(s1 - s3) < 1e-14) {
        Layer_Form_Factors(m.abscissa_ff[0], q2_of(m, h, k, m.abscissa_l[0]), m.abscissa_l[0]);
        for (int j = 1; j < 16; ++j)
            for (int t = 0; t < n; ++t) m.abscissa_ff[j][t] = m.abscissa_ff[0][t];
    } else {
        APPR_F(m.abscissa_ff, h, k, m.sample_l.data(), m.abscissa_l, m.sample_pos.data(), 3, ok);
        if (!ok) {
            console_line(" GLQ16: ERROR returned from APPR_F");
            console_line(interval_line(h, k, l0, l1));
            return 0.0;
        }
    }
    ok = true;
    double value[16];
    // Only the form factors are interpolated; the stacking sum is evaluated in full at each
    // abscissa. A failed point counts as zero and the loop goes on, but ok stays false for the
    // caller.
    for (int j = 0; j < 16; ++j) {
        bool point_ok = true;
        value[j] = m.recursive_stacking ? INTENS(m.abscissa_ff[j], h, k, m.abscissa_l[j], point_ok)
                                        : INTEN2(m.abscissa_ff[j], h, k, m.abscissa_l[j], point_ok);
        if (!point_ok) {
            ok = false;
            value[j] = 0.0;
        }
    }
    double sum = 0, moment = 0;
    for (int i = 0; i < 8; ++i) {
        sum += Weights[i] * (value[i] + value[15 - i]);
        moment += Weights[i] * (m.abscissa_l[i] * value[i] + m.abscissa_l[15 - i] * value[15 - i]);
    }
    m.l_moment = c2 * moment;
    return c2 * sum;
}

// Bisects until the two halves agree with the estimate for the whole, working from left to right.
// On success m.l_moment covers the full range, like the returned integral.
double AGLQ16(int h, int k, double l0, double l1, bool& ok) {
    Stack_Model& m = stack_model();
    double a = l0, b = l1;
    double total = 0, total_moment = 0;
    int pending = 0;
    auto failure = [&]() {
        console_line(" GLQ16 returned an error to AGLQ16.");
        console_line("   at: h = " + core::fmt_int(h, 3) + " k = " + core::fmt_int(k, 3) + " l1 = " +
                     core::fmt_fixed(a, 12, 5) + " l2 = " + core::fmt_fixed((a + b) * 0.5, 12, 5));
        return 0.0;
    };
    double s = GLQ16(h, k, a, b, ok);
    if (!ok) return failure();
    for (;;) {
        const double c = (a + b) * 0.5;
        const double s1 = GLQ16(h, k, a, c, ok);
        // Must be saved at once: the next GLQ16 call overwrites m.l_moment.
        const double m1 = m.l_moment;
        if (!ok) return failure();
        const double s2 = GLQ16(h, k, c, b, ok);
        const double m2 = m.l_moment;
        if (!ok) return failure();
        // The tolerance is absolute up to an integral of 1 and relative above it: 5e-4 for a sum
        // of 0.2, 5e-3 for a sum of 10.
        if (std::fabs(s1 + s2 - s) > std::fmax(5e-4, 5e-4 * std::fabs(s1 + s2))) {
            if (pending == Aglq16_Max_Pending) {
                console_line(" Stack overflow in AGLQ16.");
                m.l_moment = 0.0;
                return 0.0;
            }
            // The right half waits with its estimate s2, so that it is not integrated again as a
            // whole. Splitting 0..1 stores 1, 0.5 and s2, and the loop continues on 0..0.5 with s1
            // as the value to confirm.
            m.aglq_stack[3 * pending] = b;
            m.aglq_stack[3 * pending + 1] = c;
            m.aglq_stack[3 * pending + 2] = s2;
            ++pending;
            b = c;
            s = s1;
        } else {
            total += s1 + s2;
            total_moment += m1 + m2;
            if (pending == 0) {
                m.l_moment = total_moment;
                return total;
            }
            // The entry last stored is the right-hand neighbour of the interval just accepted, so
            // a takes over where that one ended.
            --pending;
            b = m.aglq_stack[3 * pending];
            a = m.aglq_stack[3 * pending + 1];
            s = m.aglq_stack[3 * pending + 2];
        }
    }
}

}  // namespace kestrel::stackfit
