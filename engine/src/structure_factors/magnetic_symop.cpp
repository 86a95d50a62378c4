// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic kernels of phases described by magnetic matrices: the
// general kernel (moments as crystal components or as modulus and angles),
// its row variant, and the helix kernel (Mr u + i Mi v). Both sum, per atom
// and operator, the matrix times the moment with the phase factor
// exp(i phi_m), phi_m = 2 pi [h_m.r + h.t_m + sigma (Ph + MagPh)].
//
// The cosine and sine operator sums C' and S' of each atom are both formed
// for the derivatives whatever ICENT is, so that the derivatives of a
// centric phase are those of its F2: its position and phase derivatives
// come from the real part 2 C' R alone.
#include <algorithm>
#include <cmath>

#include "kestrel/engine/job/job.hpp"
#include "magnetic_common.hpp"

namespace kestrel::engine {

using namespace magnetic_detail;

namespace {

enum class Model { Symop, Symop_Row, Helix };

// Per contributing atom, what the derivative pass needs.
struct Atom_Sums {
    int atom = 0;                  // atom of the phase, 0-based
    int set = 0;                   // magnetic-matrix set, 1-based
    float Fa = 0.0f;               // the atom's amplitude (occupancy, temperature, form factor)
    float Fa1 = 0.0f;              // the same at unit occupancy
    M3 C{}, S{};                   // sum over operators of tau cos(phi) M and tau sin(phi) M
    std::array<M3, 3> DC{}, DS{};  // the same weighted by component p of h_m
};

void add_scaled(M3& a, const M3& m, float f) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] += f * m[i][j];
}

struct Vector_Pair {
    V3 R{}, I{};
};

// dM of an atom for changes dC, dS of its operator sums and dR, dI of its
// moment (the derivative rule of the kernels), times fac.
Vector_Pair atom_terms(const M3& C, const M3& S, const V3& R, const V3& I, float q, int icent,
                       float fac, float half) {
    Vector_Pair out;
    const V3 CR = mat_vec(C, R), SI = mat_vec(S, I), SR = mat_vec(S, R), CI = mat_vec(C, I);
    for (int j = 0; j < 3; ++j) {
        out.R[j] =
            fac * half * (static_cast<float>(icent) * CR[j] + (icent == 1 ? q * SI[j] : 0.0f));
        out.I[j] = icent == 1 ? fac * half * (SR[j] - q * CI[j]) : 0.0f;
    }
    return out;
}

Magnetic_Result matrix_kernel(Model model, const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                              const Kernel_Call& call, const Magnetic_Options& opt,
                              Magnetic_Context& ctx, std::span<float> deriv, int first_reflection,
                              std::span<const float> form_factors) {
    const Engine_State& st = job.state;
    const std::size_t pk = static_cast<std::size_t>(call.Phase - 1);
    const Phase_Control& pc = st.r.phase[pk];
    const Phase_Symmetry& ps = st.r.symmetry[pk];
    const bool row = model == Model::Symop_Row;
    const bool helix = model == Model::Helix;
    Magnetic_Result res;

    const V3 h = scattering_vector(call, opt);
    const int c = call_kvec(job, call, opt, row);
    const int nsym = std::clamp(call.NSYM, 0, N_EQ);
    int n_op = nsym, icent = call.ICENT;
    float w = 1.0f;
    if (time_reversed_centre(pc, ps, nsym)) {
        icent = 1;
        if (model == Model::Symop && 2 * nsym <= N_EQ) {
            n_op = 2 * nsym;
            w = 0.5f;
        }
    }
    if (!helix && pc.Nvk != 0 && (pc.Hel == 1 || !minus_k_equivalent(prep, c))) w = 0.5f;
    const float half = helix ? 0.5f : 1.0f;
    const int sigma = sigma_of(prep, c, pc.Nvk);
    const float q = static_cast<float>((opt.Chirality_Flag ? -1 : 1) * sigma);
    const bool minus_k_added = pc.Nvk_Sign_Marker == "Y";
    const double K = magnetic_amplitude(pc, icent);
    const Cell_View cell = cell_of(st, call.Pattern, call.Phase);
    const int nsets = std::clamp(pc.MagMat, 0, NMAGM);

    // Operators, rotated scattering vectors and magnetic matrices.
    const std::vector<Operator> ops = operators_of(st, call.Phase, nsym, n_op);
    std::vector<V3> hm(static_cast<std::size_t>(n_op));
    std::vector<float> ht(static_cast<std::size_t>(n_op));
    std::vector<std::array<M3, NMAGM>> mm(static_cast<std::size_t>(n_op));
    const bool moment_domain = opt.Domain_Matrix && option_letter(opt) != 'T';
    const M3 T = opt.Domain_Matrix ? int_matrix(*opt.Domain_Matrix) : M3{};
    const bool shifted = opt.Domain_Shift && opt.Domain_Matrix;
    for (int m = 0; m < n_op; ++m) {
        const Operator& o = ops[static_cast<std::size_t>(m)];
        V3& k = hm[static_cast<std::size_t>(m)];
        if (m == 0) {
            k = h;
            ht[0] = 0.0f;
        } else {
            for (int i = 0; i < 3; ++i)
                k[i] = h[0] * o.R[0][i] + h[1] * o.R[1][i] + h[2] * o.R[2][i];
            ht[static_cast<std::size_t>(m)] = h[0] * o.t[0] + h[1] * o.t[1] + h[2] * o.t[2];
        }
        for (int s = 0; s < nsets; ++s) {
            M3 M = code_matrix(
                ps.Mag_Matrix_Code[static_cast<std::size_t>(m)][static_cast<std::size_t>(s)]);
            if (moment_domain) M = mat_mul(M, T);
            mm[static_cast<std::size_t>(m)][static_cast<std::size_t>(s)] = M;
        }
    }

    const bool derivs = !row && !deriv.empty() && Magnetic_Derivatives_Wanted(st, call.Phase);
    std::vector<Atom_Sums> sums;
    V3 MR{}, MI{};
    const int nat =
        std::min({call.Nat, static_cast<int>(prep.Moment_Re.size()), NATS - call.Atom_Offset});
    ctx.tau_cos.resize(static_cast<std::size_t>(n_op));
    ctx.tau_sin.resize(static_cast<std::size_t>(n_op));
    for (int i = 0; i < nat; ++i) {
        const int a = call.Atom_Offset + i;
        const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(a)];
        if (at.N_t == 0 || at.N_t == 2) continue;
        if (!vek_fits(at.Vek, c, pc.Nvk, minus_k_added)) continue;
        const int s = at.Mag;
        if (s < 1 || s > nsets) continue;  // no matrix set: no moment
        const auto& xl = at.Atom_Value;
        const V3 r = domain_position({xl[0], xl[1], xl[2]}, opt);
        const float phase_shift = static_cast<float>(sigma) * xl[11];
        Atom_Sums as;
        as.atom = i;
        as.set = s;
        for (int m = 0; m < n_op; ++m) {
            const V3& k = hm[static_cast<std::size_t>(m)];
            const float ph =
                ps.Mag_Matrix_Phase[static_cast<std::size_t>(m)][static_cast<std::size_t>(s - 1)];
            const float phi = Two_Pi * (k[0] * r[0] + k[1] * r[1] + k[2] * r[2] +
                                        ht[static_cast<std::size_t>(m)] +
                                        static_cast<float>(sigma) * ph + phase_shift);
            const float tau = aniso_factor(xl, k);
            const float tc = tau * std::cos(phi), ts = tau * std::sin(phi);
            const M3& M = mm[static_cast<std::size_t>(m)][static_cast<std::size_t>(s - 1)];
            add_scaled(as.C, M, tc);
            add_scaled(as.S, M, ts);
            if (derivs) {
                // The phase holds h_m.(T r + shift) under a domain shift:
                // its derivative with respect to r is the row h_m T.
                V3 kd = k;
                if (shifted)
                    for (int p = 0; p < 3; ++p)
                        kd[p] = k[0] * T[0][p] + k[1] * T[1][p] + k[2] * T[2][p];
                for (int p = 0; p < 3; ++p) {
                    add_scaled(as.DC[p], M, kd[p] * tc);
                    add_scaled(as.DS[p], M, kd[p] * ts);
                }
            }
        }
        const float f = row ? form_factors[static_cast<std::size_t>(
                                  (first_reflection - call.Reflection_Row) * call.Nat + i)]
                            : Magnetic_Atom_Form_Factor(st, call.Pattern, a + 1, call.S2);
        const float tiso = std::exp(-xl[3] * call.S2);
        if (row) {
            as.Fa = static_cast<float>(K) * xl[4] * tiso * f;
            as.Fa1 = static_cast<float>(K) * tiso * f;
        } else {
            as.Fa = static_cast<float>(K * xl[4] * static_cast<double>(tiso) * f);
            as.Fa1 = static_cast<float>(K * static_cast<double>(tiso) * f);
        }
        const Vector_Pair t =
            atom_terms(as.C, as.S, prep.Moment_Re[static_cast<std::size_t>(i)],
                       prep.Moment_Im[static_cast<std::size_t>(i)], q, icent, as.Fa * w, half);
        for (int j = 0; j < 3; ++j) {
            MR[j] += t.R[j];
            MI[j] += t.I[j];
        }
        if (derivs) sums.push_back(as);
    }

    const float perp =
        perp_sq(MR, h, cell, call.S2) + (icent == 1 ? perp_sq(MI, h, cell, call.S2) : 0.0f);
    const Centring_Factors centring = centring_factors(st, pk);
    const float int_factor = centring.intensity, amp_factor = centring.amplitude;
    res.F2 = int_factor * perp;
    for (int j = 0; j < 3; ++j)
        res.Mhv[static_cast<std::size_t>(j)] = {amp_factor * MR[j], amp_factor * MI[j]};
    if (!derivs) return res;

    // Derivatives of F2.
    const V3 GR = perp_grad(MR, h, cell, call.S2);
    const V3 GI = icent == 1 ? perp_grad(MI, h, cell, call.S2) : V3{};
    const bool spherical = !helix && pc.Jbt < 0;
    for (const Atom_Sums& as : sums) {
        const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(call.Atom_Offset + as.atom)];
        const V3& R = prep.Moment_Re[static_cast<std::size_t>(as.atom)];
        const V3& I = prep.Moment_Im[static_cast<std::size_t>(as.atom)];
        const auto& dir = prep.Moment_Directions[static_cast<std::size_t>(as.atom)];
        const float fw = as.Fa * w;
        auto project = [&](const Vector_Pair& d) {
            float v = 0.0f;
            for (int j = 0; j < 3; ++j) v += GR[j] * d.R[j] + GI[j] * d.I[j];
            return v;
        };
        auto neg = [](const M3& m, float f) {
            M3 r{};
            add_scaled(r, m, f);
            return r;
        };
        for (int p = 1; p <= 12; ++p) {
            const int n = at.Atom_Number[static_cast<std::size_t>(p - 1)];
            if (n == 0) continue;
            const float mult = at.Atom_Code[static_cast<std::size_t>(p - 1)];
            Vector_Pair d;
            bool any = true;
            if (p <= 3) {
                // dphi/dx_p = 2 pi (h_m)_p: dC = -2 pi DS_p, dS = 2 pi DC_p.
                d = atom_terms(neg(as.DS[p - 1], -Two_Pi), neg(as.DC[p - 1], Two_Pi), R, I, q,
                               icent, fw, half);
            } else if (p == 4) {
                d = atom_terms(as.C, as.S, R, I, q, icent, -call.S2 * fw, half);
            } else if (p == 5) {
                d = atom_terms(as.C, as.S, R, I, q, icent, as.Fa1 * w, half);
            } else if (p == 12) {
                const float f = Two_Pi * static_cast<float>(sigma);
                d = atom_terms(neg(as.S, -f), neg(as.C, f), R, I, q, icent, fw, half);
            } else if (helix) {
                // 6 Mr, 7 Mi, 8..10 Chi, Phi, Theta; 11 has no role.
                if (p == 6)
                    d = atom_terms(as.C, as.S, dir[0], {}, q, icent, fw, half);
                else if (p == 7)
                    d = atom_terms(as.C, as.S, {}, dir[1], q, icent, fw, half);
                else if (p <= 10)
                    d = atom_terms(as.C, as.S, dir[static_cast<std::size_t>(p - 6)],
                                   dir[static_cast<std::size_t>(p - 3)], q, icent, fw, half);
                else
                    any = false;
            } else if (spherical) {
                // 6 Rm, 7 Rphi, 8 Rtheta, 9 Im, 10 Iphi, 11 Itheta.
                static constexpr int slot[6] = {0, 2, 3, 1, 4, 5};
                const V3& v = dir[static_cast<std::size_t>(slot[p - 6])];
                d = p <= 8 ? atom_terms(as.C, as.S, v, {}, q, icent, fw, half)
                           : atom_terms(as.C, as.S, {}, v, q, icent, fw, half);
            } else {
                V3 e{};
                e[static_cast<std::size_t>((p - 6) % 3)] = 1.0f;
                d = p <= 8 ? atom_terms(as.C, as.S, e, {}, q, icent, fw, half)
                           : atom_terms(as.C, as.S, {}, e, q, icent, fw, half);
            }
            if (any) add_deriv(deriv, n, mult * int_factor * project(d));
        }
    }
    return res;
}

}  // namespace

Magnetic_Result Calc_Strf_Mag_Symop(const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                                    const Kernel_Call& call, const Magnetic_Options& opt,
                                    Magnetic_Context& ctx, std::span<float> deriv) {
    return matrix_kernel(Model::Symop, job, prep, call, opt, ctx, deriv, 0, {});
}

Magnetic_Result Calc_Strf_Mag_Symop_Row(const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                                        int First_Reflection, const Kernel_Call& call,
                                        const Magnetic_Options& opt,
                                        std::span<const float> form_factors,
                                        Magnetic_Context& ctx) {
    if (!row_form_factors_fit(First_Reflection, call, form_factors)) return {};
    return matrix_kernel(Model::Symop_Row, job, prep, call, opt, ctx, {}, First_Reflection,
                         form_factors);
}

Magnetic_Result Calc_Strf_Mag_Helix(const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                                    const Kernel_Call& call, const Magnetic_Options& opt,
                                    Magnetic_Context& ctx, std::span<float> deriv) {
    return matrix_kernel(Model::Helix, job, prep, call, opt, ctx, deriv, 0, {});
}

}  // namespace kestrel::engine
