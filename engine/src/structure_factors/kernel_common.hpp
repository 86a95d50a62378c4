// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces shared by the crystal, symmetry-mode and modulated structure-factor
// kernels: the scattering factor of an atom's species, the rotated
// reflection and shift of an operator, the anisotropic weight, the phase
// angle of A + iB, the reflection arrays and the derivative vector. Each is
// written over the real type (single precision for the cycles, double for
// the derivative checks), with the conventions of the crystal kernels.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <type_traits>
#include <vector>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

namespace kestrel::engine::strf_shared {

// Parameter slots (0-based) of the atom table.
inline constexpr int Slot_Biso = 3, Slot_Occ = 4, Slot_Beta = 12, Slot_Object = 18, Slot_Object_End = 46;

// The derivative accumulators of one atom: x, y, z, the six betas and the
// 28 object slots, packed, four sums each (d Ac, d Aci, d Bs, d Bsi).
inline constexpr int Packed_Slots = 3 + 6 + (Slot_Object_End - Slot_Object);
constexpr int packed_of(int slot) {
    return slot < 3 ? slot : slot < Slot_Object ? 3 + (slot - Slot_Beta) : 9 + (slot - Slot_Object);
}

// Per atom values the crystal and mode kernels keep for the derivative pass.
namespace crystal_values {
enum { V_fr, V_fi, V_w0, V_occ, V_Ac, V_Aci, V_Bs, V_Bsi, V_Count };
}

// The context's per-atom values and derivative accumulators of the real type.
template <class R>
std::vector<R>& values_of(Strf_Context& c) {
    if constexpr (std::is_same_v<R, float>) return c.atom_values;
    else return c.atom_values_d;
}
template <class R>
std::vector<R>& sums_of(Strf_Context& c) {
    if constexpr (std::is_same_v<R, float>) return c.slot_sums;
    else return c.slot_sums_d;
}

// Keeps an atom's values for the derivative pass in v and adds its terms
// (weight w, factor fr + i fi, cosine and sine sums with and without f'')
// to the eight partial sums P.
template <class R>
void add_atom_sums(R* v, R fr, R fi, R w0, R occ, R Ac, R Aci, R Bs, R Bsi, R w, bool acentric, R (&P)[8]) {
    using namespace crystal_values;
    v[V_fr] = fr;
    v[V_fi] = fi;
    v[V_w0] = w0;
    v[V_occ] = occ;
    v[V_Ac] = Ac;
    v[V_Aci] = Aci;
    v[V_Bs] = Bs;
    v[V_Bsi] = Bsi;
    P[0] += w * fr * Ac;
    P[3] += w * fi * Aci;
    P[4] += w * fi * Ac;
    P[7] += w * fr * Aci;
    if (acentric) {
        P[1] += w * fr * Bsi;
        P[2] += w * fi * Bs;
        P[5] += w * fi * Bsi;
        P[6] += w * fr * Bs;
    }
}

template <class R>
inline constexpr R two_pi_of = R(6.283185307179586);
template <>
inline constexpr float two_pi_of<float> = 6.2831855f;

// The scattering factor (fr, fi) of an atom's nuclear species s in the
// pattern: (1, 0) for s < 1; a user table (Nsc < 0) at 2000 sin(theta)/lambda
// plus f'; else the Gaussian sum plus f' (Mott-Bethe for electrons).
template <class R>
void scattering_factor(const Engine_Job& job, int Pattern, int Phase, int s, R S2, R& fr, R& fi) {
    const Engine_State& st = job.state;
    fr = R(1);
    fi = R(0);
    if (s < 1 || s > N_SPE) return;
    const Species_Table& table = st.r.species[static_cast<std::size_t>(Pattern - 1)];
    const Species_Slot& sp = table.Slot[static_cast<std::size_t>(s - 1)];
    const int nsc = st.r.pattern[static_cast<std::size_t>(Pattern - 1)].Nsc;
    if (nsc < 0 && s <= -nsc && sp.Tab_N > 0) {
        float f = 1.0f;
        Interpolate_Form_Table(table, static_cast<float>(R(2000) * std::sqrt(S2)), s, f);
        fr = R(f) + R(sp.Dfp);
        fi = R(sp.Dfpp);
        return;
    }
    const auto& c = sp.Coeff;
    fr = R(c[0]) * std::exp(-R(c[1]) * S2) + R(c[2]) * std::exp(-R(c[3]) * S2) +
         R(c[4]) * std::exp(-R(c[5]) * S2) + R(c[6]) * std::exp(-R(c[7]) * S2) + R(c[8]) + R(sp.Dfp);
    fi = R(sp.Dfpp);
    const auto& pp = st.r.phase_pattern[static_cast<std::size_t>(Pattern - 1)][static_cast<std::size_t>(Phase - 1)];
    if (std::abs(pp.Jtyp) == 4) fr = S2 > R(0) ? (R(c[10]) - fr) * R(0.023934) / S2 : R(0);
}

// The matrix of a signed code into the 36 standard rotations; false for a
// code that names none.
inline bool rotation_of(int code, core::Mat3<int>& r) {
    const int n = std::abs(code);
    if (n < 1 || n > 36) return false;
    r = symmetry::Standard_Rotations[static_cast<std::size_t>(n - 1)];
    if (code < 0)
        for (auto& e : r.e) e = -e;
    return true;
}

// Row vector times matrix: out_i = sum_j h_j M_ji.
template <class R>
std::array<R, 3> row_times(const std::array<R, 3>& h, const core::Mat3<int>& m) {
    std::array<R, 3> o{};
    for (int i = 0; i < 3; ++i) o[i] = h[0] * R(m(0, i)) + h[1] * R(m(1, i)) + h[2] * R(m(2, i));
    return o;
}

// A space-group translation within single-precision rounding of a multiple
// of 1/24 taken exactly (a stored 1/3 is 1e-8 off).
inline double exact_translation(float t) {
    const double u = 24.0 * double(t);
    return std::abs(u - std::nearbyint(u)) < 1e-5 ? std::nearbyint(u) / 24.0 : double(t);
}

// The fractional part of a bracket in cycles, in [-1/2, 1/2] (formed in
// double so that a single-precision angle keeps its digits at large indices).
inline double reduced_cycles(double b) {
    constexpr double magic = 6755399441055744.0;
    return b - ((b + magic) - magic);
}

template <class R>
R aniso_weight(const std::array<R, 6>& b, const std::array<R, 3>& h) {
    return std::exp(-(b[0] * h[0] * h[0] + b[1] * h[1] * h[1] + b[2] * h[2] * h[2] + R(2) * b[3] * h[0] * h[1] +
                      R(2) * b[4] * h[0] * h[2] + R(2) * b[5] * h[1] * h[2]));
}

// d(h'Bh')/d beta of the six betas (off-diagonal ones doubled).
template <class R>
std::array<R, 6> beta_factors(const std::array<R, 3>& h) {
    return {h[0] * h[0], h[1] * h[1], h[2] * h[2], R(2) * h[0] * h[1], R(2) * h[0] * h[2], R(2) * h[1] * h[2]};
}

// The phase angle of A + iB in [0, 2 pi) by asin with its clamps.
inline float phase_angle(double A, double B) {
    const float a = static_cast<float>(A), b = static_cast<float>(B);
    const float m = a * a + b * b;
    float x = m >= 1.0e-5f ? b / std::sqrt(m) : 0.0f;
    x = std::clamp(x, -1.0f, 1.0f);
    float psi = std::asin(x);
    if (a < 0.0f) psi = 3.1415927f - psi;
    if (psi < 0.0f) psi += 6.2831855f;
    return psi;
}

inline bool valid_call(const Engine_Job& job, int Pattern, int Phase, int Nat, int Atom_Offset) {
    return Pattern >= 1 && Pattern <= NPATT && Phase >= 1 && Phase <= NPHT && Nat >= 0 && Atom_Offset >= 0 &&
           Atom_Offset + Nat <= static_cast<int>(job.state.r.atoms.size());
}

// The reflection's stored value at (row, pattern), when the array holds it.
inline float* stored(Engine_Array<float>& a, int row, int Pattern) {
    if (!a.allocated || row < 1 || row > a.extent[0] || Pattern > a.columns()) return nullptr;
    return &Reflection_At(a, row - 1, Pattern - 1);
}

// deriv[n - 1] += sign(multiplier) value for parameter number n (a sign of
// 0 counts as positive; a number outside the vector is ignored).
template <class R>
void add_numbered(std::span<R> deriv, int n, float multiplier, R value) {
    if (n < 1 || n > static_cast<int>(deriv.size())) return;
    deriv[static_cast<std::size_t>(n - 1)] += (multiplier < 0.0f ? R(-1) : R(1)) * value;
}

template <class R>
void add_deriv(std::span<R> deriv, const Atom_Entry& a, int slot, R value) {
    add_numbered(deriv, a.Atom_Number[static_cast<std::size_t>(slot)], a.Atom_Code[static_cast<std::size_t>(slot)],
                 value);
}

// What the kernels make of their eight partial sums P (the cosine and sine
// sums with f and f''): A and B (with the stored parts of Irf 3 and -4
// added, or A and B stored for the others), the phase in FHASEN when the
// job asks for it, and the intensity I with dI/dP_i in G.
template <class R>
R intensity_of_sums(Engine_Job& job, int Pattern, int Reflection_Row, const Phase_Pattern& pp, R amp, R (&P)[8],
                    R& A, R& B, R (&G)[8]) {
    const Engine_State& st = job.state;
    A = P[0] - P[1] - P[2] - P[3];
    B = P[4] - P[5] + P[6] + P[7];
    float* asfa = stored(job.arrays.ASFA, Reflection_Row, Pattern);
    float* bsfa = stored(job.arrays.BSFA, Reflection_Row, Pattern);
    if (pp.Irf == 3 || pp.Irf == -4) {
        const R pa_ = asfa ? R(*asfa) / amp : R(0), pb_ = bsfa ? R(*bsfa) / amp : R(0);
        A += pa_;
        P[0] += pa_;
        B += pb_;
        P[4] += pb_;
    } else {
        if (asfa) *asfa = static_cast<float>(A * amp);
        if (bsfa) *bsfa = static_cast<float>(B * amp);
    }
    const bool single = std::abs(pp.Irf) == 4 && std::abs(pp.Intensity_Data_Kind) < 2;
    R I = 0;
    // dI/dP_i: of the Friedel mean with its cross terms, or of A^2 + B^2.
    if (single) {
        I = A * A + B * B;
        G[0] = R(2) * A;
        G[1] = G[2] = G[3] = -R(2) * A;
        G[4] = G[6] = G[7] = R(2) * B;
        G[5] = -R(2) * B;
    } else {
        for (R p : P) I += p * p;
        I += R(2) * (P[1] * P[2] - P[0] * P[3] + P[4] * P[7] - P[5] * P[6]);
        G[0] = R(2) * (P[0] - P[3]);
        G[1] = G[2] = R(2) * (P[1] + P[2]);
        G[3] = R(2) * (P[3] - P[0]);
        G[4] = G[7] = R(2) * (P[4] + P[7]);
        G[5] = R(2) * (P[5] - P[6]);
        G[6] = R(2) * (P[6] - P[5]);
    }
    if (st.r.pattern[static_cast<std::size_t>(Pattern - 1)].Fou != 0 || st.r.run.Rpa == -1)
        if (float* f = stored(job.arrays.FHASEN, Reflection_Row, Pattern)) *f = phase_angle(double(A), double(B));
    return I;
}

}  // namespace kestrel::engine::strf_shared
