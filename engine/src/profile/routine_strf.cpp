// SPDX-License-Identifier: GPL-3.0-or-later
// The structure factor of the routine calculation modes: per atom the
// operator sums of the reflection (cosines, sines and their index-weighted
// sums), the totals A, B, A'', B'', the stored or returned structure factor,
// its phase, F^2 and the derivatives of F^2 by the atomic parameters.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "../structure_factors/kernel_common.hpp"
#include "kestrel/engine/profile/routine_mode.hpp"

namespace kestrel::engine {
namespace {

using namespace strf_shared;

// The sums of one atom over the operators, and its weights.
template <class R>
struct Atom_Sums {
    R SA = 0, SB = 0;                      // sum of c_j, of s_j
    std::array<R, 3> Sm{}, Cm{};           // sum of h'_m s_j, of h'_m c_j
    std::array<R, 6> Cab{}, Sab{};         // sum of c_j h'_a h'_b, of s_j h'_a h'_b
    R wf = 0, wf2 = 0, Tf = 0, Tf2 = 0;    // occ T f, occ T f'', and without occ
};

template <class R>
void routine_strf(Engine_Job& job, int n, int k, int p, int Nsym, int Nat, int N0, int Cen,
                  const std::array<R, 3>& h, R s2, R& F2, std::span<R> deriv) {
    F2 = R(0);
    if (!valid_call(job, n, p, Nat, N0)) return;
    const Engine_State& st = job.state;
    const auto pa = static_cast<std::size_t>(n - 1), ph = static_cast<std::size_t>(p - 1);
    const Phase_Symmetry& ps = st.r.symmetry[ph];
    const Phase_Pattern& pp = st.r.phase_pattern[pa][ph];
    const R cmf = R(st.kept.phase[ph].Centring_Multiplier != 0 ? st.kept.phase[ph].Centring_Multiplier : 1);
    const R cmf2 = R(st.r.phase[ph].Centring_Multiplier_Sq != 0 ? st.r.phase[ph].Centring_Multiplier_Sq : 1);
    Nsym = std::clamp(Nsym, 0, N_EQ);
    const bool acentric = Cen == 1;
    const R two_pi = two_pi_of<R>;

    // The operators: h' = h R and h.t.
    // Scratch kept per thread, so that the per-reflection calls allocate
    // only when a phase larger than any before is met.
    thread_local std::vector<std::array<R, 3>> hr;
    thread_local std::vector<double> ht;
    thread_local std::vector<Atom_Sums<R>> sums;
    hr.clear();
    ht.clear();
    for (int j = 0; j < Nsym; ++j) {
        core::Mat3<int> rot;
        if (!rotation_of(ps.Operator_Code[static_cast<std::size_t>(j)], rot)) continue;
        hr.push_back(row_times(h, rot));
        const auto& t = ps.Operator_Translation[static_cast<std::size_t>(j)];
        ht.push_back(double(h[0]) * exact_translation(t[0]) + double(h[1]) * exact_translation(t[1]) +
                     double(h[2]) * exact_translation(t[2]));
    }

    // Per atom sums and weights; the totals.
    sums.assign(static_cast<std::size_t>(Nat), Atom_Sums<R>{});
    R A = 0, B = 0, A2 = 0, B2 = 0;
    for (int a = 0; a < Nat; ++a) {
        const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(N0 + a)];
        const auto& V = at.Atom_Value;
        const R T = std::exp(-R(V[Slot_Biso]) * s2);
        R f, f2;
        scattering_factor<R>(job, n, p, Species_Index(at, n, 0), s2, f, f2);
        const std::array<R, 3> x{R(V[0]), R(V[1]), R(V[2])};
        const std::array<R, 6> beta{R(V[12]), R(V[13]), R(V[14]), R(V[15]), R(V[16]), R(V[17])};
        Atom_Sums<R>& S = sums[static_cast<std::size_t>(a)];
        for (std::size_t j = 0; j < hr.size(); ++j) {
            const auto& q = hr[j];
            const double cycles = reduced_cycles(double(q[0]) * double(x[0]) + double(q[1]) * double(x[1]) +
                                                 double(q[2]) * double(x[2]) + ht[j]);
            const R phi = two_pi * R(cycles);
            const R Tj = aniso_weight(beta, q);
            const R c = Tj * std::cos(phi), s = Tj * std::sin(phi);
            const std::array<R, 6> pr{q[0] * q[0], q[1] * q[1], q[2] * q[2], q[0] * q[1], q[0] * q[2], q[1] * q[2]};
            S.SA += c;
            for (int m = 0; m < 3; ++m) S.Sm[static_cast<std::size_t>(m)] += q[static_cast<std::size_t>(m)] * s;
            for (int m = 0; m < 6; ++m) S.Cab[static_cast<std::size_t>(m)] += c * pr[static_cast<std::size_t>(m)];
            if (acentric) {
                S.SB += s;
                for (int m = 0; m < 3; ++m) S.Cm[static_cast<std::size_t>(m)] += q[static_cast<std::size_t>(m)] * c;
                for (int m = 0; m < 6; ++m) S.Sab[static_cast<std::size_t>(m)] += s * pr[static_cast<std::size_t>(m)];
            }
        }
        const R occ = R(V[Slot_Occ]);
        S.Tf = T * f;
        S.Tf2 = T * f2;
        S.wf = occ * S.Tf;
        S.wf2 = occ * S.Tf2;
        A += S.wf * S.SA;
        A2 += S.wf2 * S.SA;
        B += S.wf * S.SB;
        B2 += S.wf2 * S.SB;
    }

    // The stored partial structure factor, or the structure factor stored.
    float* asfa = stored(job.arrays.ASFA, k, n);
    float* bsfa = stored(job.arrays.BSFA, k, n);
    if (pp.Irf == 3 || pp.Irf == -4) {
        if (asfa) A += R(*asfa) / cmf;
        if (bsfa) B += R(*bsfa) / cmf;
    } else {
        if (asfa) *asfa = static_cast<float>((A - B2) * cmf);
        if (bsfa) *bsfa = static_cast<float>((A2 + B) * cmf);
    }
    // The Friedel mean, the phase, the Friedel difference.
    R f2sum = A * A + B * B + A2 * A2 + B2 * B2;
    const R diff = R(2) * (A2 * B - B2 * A);
    if (st.r.pattern[pa].Fou != 0 || st.r.run.Rpa == -1)
        if (float* fh = stored(job.arrays.FHASEN, k, n)) *fh = phase_angle(double(A - B2), double(A2 + B));
    const int kind = pp.Intensity_Data_Kind;
    const bool single = std::abs(pp.Irf) == 4 && kind >= -1 && kind <= 1;
    if (single) f2sum += diff;
    F2 = f2sum * cmf2;

    // Derivatives: dF^2 = 2 (A dA + B dB + A'' dA'' + B'' dB''), plus
    // d(2 (A'' B - B'' A)) for the reflection's own |F|^2.
    if (st.r.run.Refined_Parameter_Count == 0 || std::abs(st.r.run.Cry) == 2 || Nat <= 0 || deriv.empty()) return;
    const auto term = [&](R dA, R dB, R dA2, R dB2) {
        R d = R(2) * (A * dA + B * dB + A2 * dA2 + B2 * dB2);
        if (single) d += R(2) * (dA2 * B + A2 * dB - dB2 * A - B2 * dA);
        return d * cmf2;
    };
    for (int a = 0; a < Nat; ++a) {
        const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(N0 + a)];
        const Atom_Sums<R>& S = sums[static_cast<std::size_t>(a)];
        for (int m = 0; m < 3; ++m) {
            const R sm = S.Sm[static_cast<std::size_t>(m)], cm = S.Cm[static_cast<std::size_t>(m)];
            add_deriv<R>(deriv, at, m, term(-two_pi * S.wf * sm, two_pi * S.wf * cm, -two_pi * S.wf2 * sm,
                                             two_pi * S.wf2 * cm));
        }
        add_deriv<R>(deriv, at, Slot_Biso,
                     term(-s2 * S.wf * S.SA, -s2 * S.wf * S.SB, -s2 * S.wf2 * S.SA, -s2 * S.wf2 * S.SB));
        add_deriv<R>(deriv, at, Slot_Occ, term(S.Tf * S.SA, S.Tf * S.SB, S.Tf2 * S.SA, S.Tf2 * S.SB));
        if (at.N_t < 2) continue;
        for (int m = 0; m < 6; ++m) {
            const R g = m < 3 ? R(1) : R(2);
            const R cab = S.Cab[static_cast<std::size_t>(m)], sab = S.Sab[static_cast<std::size_t>(m)];
            add_deriv<R>(deriv, at, Slot_Beta + m,
                         term(-g * S.wf * cab, -g * S.wf * sab, -g * S.wf2 * cab, -g * S.wf2 * sab));
        }
    }
}

}  // namespace

void Calc_Strf_Routine(Engine_Job& job, int n, int k, int p, int Nsym, int Nat, int N0, int Cen,
                       const std::array<float, 3>& hkl, float s2, float& F2, std::span<float> deriv) {
    routine_strf<float>(job, n, k, p, Nsym, Nat, N0, Cen, hkl, s2, F2, deriv);
}

void Calc_Strf_Routine_Double(Engine_Job& job, int n, int k, int p, int Nsym, int Nat, int N0, int Cen,
                              const std::array<double, 3>& hkl, double s2, double& F2, std::span<double> deriv) {
    routine_strf<double>(job, n, k, p, Nsym, Nat, N0, Cen, hkl, s2, F2, deriv);
}

}  // namespace kestrel::engine
