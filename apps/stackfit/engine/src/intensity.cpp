// SPDX-License-Identifier: GPL-3.0-or-later
// The diffracted intensity at one reciprocal point (h, k, l): the point's
// preparation, the recursive-stacking sum over the layer wavefunctions
// (INTENS) and the explicit-sequence sum (INTEN2).
#include <cmath>
#include <string>

#include "engine.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::stackfit {

namespace {
// Nearest whole number, halves away from zero.
long nint(double x) { return std::lround(x); }
}  // namespace

// The part of each atom's phase that does not depend on l, so one call serves a whole rod.
// Layer_Form_Factors adds z * l and takes the sum as radians; no factor 2 pi is applied in either
// place.
void Set_Atom_HK_Phase(int h, int k) {
    Stack_Model& m = stack_model();
    for (int u = 0; u < m.n_unique; ++u)
        for (int a = 0; a < m.layer_atom_count[u]; ++a)
            m.atom_hk_phase[u][a] = m.atom_xyz[u][a][0] * h + m.atom_xyz[u][a][1] * k;
}

// Intensity at a single point from directly computed form factors, without the interpolation of
// GLQ16. Both preparation calls come first because the form factors and the stacking sums use what
// they leave in the model.
double PNTINT(int h, int k, double l, bool& ok) {
    Stack_Model& m = stack_model();
    Set_Atom_HK_Phase(h, k);
    Prepare_Stacking_Matrix(h, k);
    const double S = h * h * m.a0 + h * k * m.d0 + k * k * m.b0 + l * l * m.c0;
    Layer_Form_Factors(m.layer_ff, S, l);
    double x = m.recursive_stacking ? INTENS(m.layer_ff, h, k, l, ok) : INTEN2(m.layer_ff, h, k, l, ok);
    if (!ok) {
        console_line(" ERROR returned from INTENS in subroutine PNTINT");
        console_line(" h,k,l = " + core::fmt_int(h, 3) + "," + core::fmt_int(k, 3) + "," + core::fmt_general(l, 12, 5));
        return 0.0;
    }
    if (m.radiation_kind == Radiation_Xray) {
        // Inside the limiting sphere only; beyond it the point has no
        // scattering angle and no polarisation factor is applied.
        const double sin_theta = m.lambda * std::sqrt(S) / 2.0;
        // At 2 theta = 90 degrees the cosine is 0 and the intensity is halved; at S = 0 the factor
        // is 1.
        if (sin_theta <= 1.0) {
            const double c = std::cos(2.0 * std::asin(sin_theta));
            x *= 0.5 * (1.0 + c * c);
        }
    }
    return x;
}

double INTENS(const Layer_Vector& f, int h, int k, double l, bool& ok) {
    Stack_Model& m = stack_model();
    const int n = m.num_layer_types;
    Stacking_Matrix(h, k, l);
    if (m.infinite_stacking) {
        // GET_S receives the negated form factors in the same array from which the wavefunctions
        // are read afterwards.
        for (int i = 0; i < n; ++i) m.layer_wave[i] = -f[i];
        ok = GET_S(f, m.layer_wave, h, k, l);
    } else {
        ok = GET_S2(f, m.layer_wave, h, k, l);
    }
    if (!ok) return 0.0;
    const Layer_Vector& s = m.layer_wave;
    double twice = 0, self = 0;
    // Centrosymmetric layers have purely real form factors (Layer_Form_Factors sets the imaginary
    // part to 0), so the imaginary products can be left out.
    if (m.all_centro) {
        for (int i = 0; i < n; ++i) {
            const double g = m.existence_prob[i];
            twice += g * f[i].real() * s[i].real();
            self += g * f[i].real() * f[i].real();
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const double g = m.existence_prob[i];
            twice += g * (f[i].real() * s[i].real() + f[i].imag() * s[i].imag());
            self += g * (f[i].real() * f[i].real() + f[i].imag() * f[i].imag());
        }
    }
    // Each wavefunction includes its own layer's form factor, so doubling counts the self term
    // twice and one is taken off. If s equals f, the result is the sum of g * |f|^2.
    return 2.0 * twice - self;
}

// Sums the amplitudes of the given layer sequence and returns the intensity per layer; ok is
// always true, even for an empty sequence, which yields 0.
double INTEN2(const Layer_Vector& f, int h, int k, double l, bool& ok) {
    Stack_Model& m = stack_model();
    ok = true;
    const double L = m.l_cnt;
    long N = nint(m.l_cnt);
    // The set-up refuses sequences longer than the sequence's capacity or
    // shorter than one layer; never index past them here either.
    if (N > Max_Sequence_Layers) N = Max_Sequence_Layers;
    if (N < 1 || L <= 0.0) {
        m.seq_wave = 0.0;
        return 0.0;
    }
    Complex wave;
    if (N == 1) {
        wave = f[m.layer_sequence[0] - 1];
    } else if (m.one_type_seq) {
        const int t = m.layer_sequence[0] - 1;
        const Vector3& r = m.R_ij[t][t];
        const double phi = m.two_pi * (h * r[0] + k * r[1] + l * r[2]);
        const double turns = phi / m.two_pi;
        // Near a whole number of turns 1 - z tends to 0 and the closed geometric sum becomes 0/0.
        // All layers then scatter in phase, so the sum is L equal terms.
        if (std::fabs(turns - static_cast<double>(nint(turns))) <= 1e-5) {
            wave = L * f[t];
        } else {
            const Complex z(std::cos(phi), std::sin(phi));
            const Complex zl(std::cos(L * phi), std::sin(L * phi));
            wave = f[t] * (1.0 - zl) / (1.0 - z);
        }
    } else {
        const int n = m.num_layer_types;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // Phases are taken once per pair of types, indexed [to][from], so the walk along
                // the sequence needs no sine or cosine.
                const double phi = m.two_pi * l * m.R_ij[j][i][2];
                m.pair_phase[j][i] = m.hk_phase[j][i] * Complex(std::cos(phi), std::sin(phi));
            }
        // Horner's scheme from the last layer back: for layers a, b, c the result is f[a] + p(b,a)
        // * (f[b] + p(c,b) * f[c]), one multiplication per transition.
        wave = f[m.layer_sequence[N - 1] - 1];
        for (long p = N - 2; p >= 0; --p) {
            const int from = m.layer_sequence[p] - 1;
            const int to = m.layer_sequence[p + 1] - 1;
            wave = f[from] + wave * m.pair_phase[to][from];
        }
    }
    m.seq_wave = wave;
    // std::norm is the squared modulus, not the modulus.
    return std::norm(wave) / L;
}

}  // namespace kestrel::stackfit
