// SPDX-License-Identifier: GPL-3.0-or-later
// What the magnetic kernels share: the phase's cell in the pattern, the
// operators and magnetic matrices, the propagation-vector rules (sign sigma,
// the atom's vector test), the squared perpendicular component of a vector
// and its gradient, and the addition to DERIV.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <span>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"

namespace kestrel::engine::magnetic_detail {

using V3 = std::array<float, 3>;
using M3 = std::array<std::array<float, 3>, 3>;  // [row][column]

inline constexpr float Two_Pi = 6.2831855f;
inline constexpr float Deg = 0.017453292f;
inline constexpr double Mag_Amplitude = 0.26954200863838196;
inline constexpr double Mag_Amplitude_Half = 0.13477100431919098;

// The cell of a phase in a pattern: lengths and the cosines of the angles
// (the pattern's cell parameters, or the phase's cell when they are unset).
struct Cell_View {
    V3 L{};
    M3 g{};  // metric of the unit axis vectors
};
Cell_View cell_of(const Engine_State& st, int pattern, int phase);

// |V_perp|^2 of a real vector V along the unit axis vectors at scattering
// vector h (|h|^2 = 4 s2), and its gradient.
inline float perp_sq(const V3& v, const V3& h, const Cell_View& c, float s2) {
    float m2 = 0.0f, p = 0.0f;
    for (int j = 0; j < 3; ++j) {
        for (int l = 0; l < 3; ++l) m2 += c.g[j][l] * v[j] * v[l];
        p += h[j] * v[j] / c.L[j];
    }
    return m2 - p * p / (4.0f * s2);
}
inline V3 perp_grad(const V3& v, const V3& h, const Cell_View& c, float s2) {
    float p = 0.0f;
    for (int j = 0; j < 3; ++j) p += h[j] * v[j] / c.L[j];
    V3 g{};
    for (int j = 0; j < 3; ++j) {
        float s = 0.0f;
        for (int l = 0; l < 3; ++l) s += c.g[j][l] * v[l];
        g[j] = 2.0f * (s - (h[j] / c.L[j]) * p / (4.0f * s2));
    }
    return g;
}

// The integer rotation of a signed standard-rotation code as reals (0: the
// zero matrix; the control-file reader refuses such codes for magnetic matrices).
M3 code_matrix(int code);
inline M3 mat_mul(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}
inline V3 mat_vec(const M3& a, const V3& v) {
    return {a[0][0] * v[0] + a[0][1] * v[1] + a[0][2] * v[2],
            a[1][0] * v[0] + a[1][1] * v[1] + a[1][2] * v[2],
            a[2][0] * v[0] + a[2][1] * v[1] + a[2][2] * v[2]};
}
inline M3 int_matrix(const core::Mat3<int>& m) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = static_cast<float>(m(i, j));
    return r;
}

// Operator m (0-based) of the phase's reduced list: rotation and translation;
// m >= NSYM are the operators of the inversion-related half (-R, -t).
struct Operator {
    M3 R{};
    V3 t{};
};
std::vector<Operator> operators_of(const Engine_State& st, int phase, int nsym, int n_op);

// The reflection's propagation-vector number: the option, else IHKL.
int kvec_of(const Engine_Job& job, const Kernel_Call& call, const std::optional<int>& kvec);

// The vector number of a kernel call: a row call takes IHKL, a single call
// the option's vector when it gives one.
inline int call_kvec(const Engine_Job& job, const Kernel_Call& call, const Magnetic_Options& opt, bool row) {
    return row ? kvec_of(job, call, std::nullopt) : kvec_of(job, call, opt.Kvec_Number);
}

// Phases of Jbt 10 and 15 hold the crystal and the magnetic structure in one.
inline bool crystal_and_magnetic(int jbt) {
    const int j = std::abs(jbt);
    return j == 10 || j == 15;
}
// Such a phase whose time-reversal entry after the reduced operators (0-based
// index NSYM) is -1: its reflections are taken as acentric.
inline bool time_reversed_centre(const Phase_Control& pc, const Phase_Symmetry& ps, int nsym) {
    return crystal_and_magnetic(pc.Jbt) && ps.Time_Reversal[static_cast<std::size_t>(nsym)] == -1;
}
// The magnetic scattering amplitude, halved for a centric reflection of such a phase.
inline double magnetic_amplitude(const Phase_Control& pc, int icent) {
    return (crystal_and_magnetic(pc.Jbt) && icent == 2) ? Mag_Amplitude_Half : Mag_Amplitude;
}

// The phase's centring factors: on the intensity and on the amplitude (1 where unset).
struct Centring_Factors {
    float intensity = 1.0f;
    float amplitude = 1.0f;
};
inline Centring_Factors centring_factors(const Engine_State& st, std::size_t pk) {
    const int sq = st.r.phase[pk].Centring_Multiplier_Sq;
    const int amp = st.kept.phase[pk].Centring_Multiplier;
    return {static_cast<float>(sq > 0 ? sq : 1), amp > 0 ? static_cast<float>(amp) : 1.0f};
}

// Whether a row call's form factors cover its reflections (Nat values for
// each of rows Reflection_Row..First_Reflection).
inline bool row_form_factors_fit(int First_Reflection, const Kernel_Call& call, std::span<const float> form_factors) {
    const long need = static_cast<long>(First_Reflection - call.Reflection_Row + 1) * call.Nat;
    return First_Reflection >= call.Reflection_Row && static_cast<long>(form_factors.size()) >= need;
}

inline bool minus_k_equivalent(const Magnetic_Phase_Prep& prep, int c) {
    return c >= 1 && c <= static_cast<int>(prep.Minus_K_Equivalent.size()) &&
           prep.Minus_K_Equivalent[static_cast<std::size_t>(c - 1)] != 0;
}
// +1 when c lies in the second half of the list (c > Nvk div 2) and is not
// equivalent to -c; -1 otherwise.
inline int sigma_of(const Magnetic_Phase_Prep& prep, int c, int nvk) {
    return (c > nvk / 2 && !minus_k_equivalent(prep, c)) ? 1 : -1;
}
// Whether an atom with propagation vector vek contributes to reflections of vector c.
inline bool vek_fits(int vek, int c, int nvk, bool minus_k_added) {
    if (vek == 0) return true;
    if (vek > 0) return c == vek;
    const int u = -vek;
    return c == u || c == (minus_k_added ? nvk / 2 + u : u + 1);
}

// The scattering vector of the call after the domain option, and the letter.
inline char option_letter(const Magnetic_Options& o) {
    return (o.Domain_Matrix && o.Domain_Option) ? *o.Domain_Option : 'N';
}
inline V3 scattering_vector(const Kernel_Call& call, const Magnetic_Options& o) {
    V3 h{call.Hvec[0], call.Hvec[1], call.Hvec[2]};
    if (option_letter(o) == 'T') {
        const core::Mat3<int>& T = *o.Domain_Matrix;
        V3 r{};
        for (int i = 0; i < 3; ++i) r[i] = T(0, i) * h[0] + T(1, i) * h[1] + T(2, i) * h[2];
        h = r;
    }
    return h;
}
// The position of an atom under the domain shift (T r + shift).
inline V3 domain_position(const V3& r, const Magnetic_Options& o) {
    if (!o.Domain_Shift) return r;
    V3 p = r;
    if (o.Domain_Matrix) p = mat_vec(int_matrix(*o.Domain_Matrix), r);
    for (int i = 0; i < 3; ++i) p[i] += (*o.Domain_Shift)[i];
    return p;
}

inline void add_deriv(std::span<float> deriv, int number, float value) {
    if (number >= 1 && static_cast<std::size_t>(number) <= deriv.size())
        deriv[static_cast<std::size_t>(number - 1)] += value;
}

inline float aniso_factor(const std::array<float, NAT_P>& xl, const V3& k) {
    const float e = xl[12] * k[0] * k[0] + xl[13] * k[1] * k[1] + xl[14] * k[2] * k[2] +
                    2.0f * xl[15] * k[0] * k[1] + 2.0f * xl[16] * k[0] * k[2] +
                    2.0f * xl[17] * k[1] * k[2];
    return e == 0.0f ? 1.0f : std::exp(-e);
}

// Crystal components along the unit axis vectors of a Cartesian vector.
V3 crystal_components(const Engine_State& st, int phase, const Cell_View& c, const V3& cart);

}  // namespace kestrel::engine::magnetic_detail
