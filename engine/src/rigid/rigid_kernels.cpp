// SPDX-License-Identifier: GPL-3.0-or-later
// The structure-factor kernels of rigid-body phases, written once over the
// real type: single precision for the cycles, double for the derivative
// checks. Both read the groups the once-per-cycle set-up built; the
// refinement kernel adds the derivatives of every refined slot, taken
// exactly through each atom's four operator sums (with f'' and the
// non-spherical factor), and for group parameters through the chain of the
// placement: fractional gradient d, Cartesian gradient P^T d, the position
// derivatives of the group atoms, and for TLS atoms the dependence of the
// displacement tensor on the atom's position.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/rigid/rigid_body.hpp"
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "rigid_internal.hpp"
#include "../structure_factors/kernel_common.hpp"

namespace kestrel::engine {

namespace {

using namespace strf_shared;
using namespace strf_shared::crystal_values;
using rigid_detail::ix;

// Packed derivative slots of one atom, four sums each (d Ac, d Aci, d Bs,
// d Bsi): x y z, the six betas, the 28 object slots (19..46), the 21 TLS
// values, and the three Cartesian components of the TLS position.
constexpr int K_Pos = 0, K_Beta = 3, K_Obj = 9, K_TLS = 37, K_TLS_R = 58, K_Count = 61;

template <class R>
using V3 = std::array<R, 3>;

// The per-call weights and group gradients of the kernel, kept in the
// thread's scratch so that a reflection allocates nothing.
template <class R>
std::vector<R>& weights_of(Strf_Context& c) {
    if constexpr (std::is_same_v<R, float>) return c.trip_values;
    else return c.trip_values_d;
}

template <class R>
R dot(const V3<R>& a, const Rigid_Vec3& b) {
    return a[0] * R(b[0]) + a[1] * R(b[1]) + a[2] * R(b[2]);
}

template <class R>
void rigid_kernel(Engine_Job& job, Strf_Context& ctx, int Pattern, int Row, int Phase, int NSYM, int Nat, int Off,
                  int ICENT, const V3<R>& hv, R S2, R& result, std::span<R> deriv, bool simple) {
    result = R(0);
    if (!valid_call(job, Pattern, Phase, Nat, Off)) return;
    Prepare_Rigid_Body_Phase(job, Pattern, Phase, !simple);
    const Engine_State& st = job.state;
    const auto ph = static_cast<std::size_t>(Phase - 1);
    const auto pa = static_cast<std::size_t>(Pattern - 1);
    const Phase_Symmetry& ps = st.r.symmetry[ph];
    const Phase_Pattern& pp = st.r.phase_pattern[pa][ph];
    const Rigid_Group_Table& t = st.r.rigid;
    const Rigid_Mat3& Pm = st.r.cell_matrices[ph].Orth_Cr;
    const Rigid_Mat3& Cm = st.r.cell_matrices[ph].Cr_Orth;
    const R amp = R(st.kept.phase[ph].Centring_Multiplier != 0 ? st.kept.phase[ph].Centring_Multiplier : 1);
    const R int_factor = R(st.r.phase[ph].Centring_Multiplier_Sq != 0 ? st.r.phase[ph].Centring_Multiplier_Sq : 1);
    NSYM = std::clamp(NSYM, 0, N_EQ);
    const bool acentric = ICENT == 1;
    const bool derivs = !simple && st.r.run.Refined_Parameter_Count != 0 && std::abs(st.r.run.Cry) < 2 &&
                        !st.r.codes.phase[ph].Structure_Fixed && !deriv.empty();
    const R two_pi = two_pi_of<R>;
    const R two_pi2 = R(19.739208802178716);

    // The operators: h R and h.t, four values each (invalid codes skipped).
    std::vector<double>& ops = ctx.operator_terms;
    ops.clear();
    for (int k = 0; k < NSYM; ++k) {
        core::Mat3<int> rot;
        if (!rotation_of(ps.Operator_Code[static_cast<std::size_t>(k)], rot)) continue;
        const V3<R> h = row_times(hv, rot);
        const auto& tr = ps.Operator_Translation[static_cast<std::size_t>(k)];
        ops.insert(ops.end(), {double(h[0]), double(h[1]), double(h[2]),
                               double(hv[0]) * exact_translation(tr[0]) + double(hv[1]) * exact_translation(tr[1]) +
                                   double(hv[2]) * exact_translation(tr[2])});
    }
    const std::size_t n_ops = ops.size() / 4;

    std::vector<R>& vals = values_of<R>(ctx);
    std::vector<R>& sums = sums_of<R>(ctx);
    vals.resize(static_cast<std::size_t>(Nat) * V_Count);
    if (derivs) sums.assign(static_cast<std::size_t>(Nat) * K_Count * 4, R(0));
    // Per atom: its group (0 free) and its TLS group (0 none).
    std::vector<int>& groups = ctx.trips;
    groups.assign(static_cast<std::size_t>(Nat) * 2, 0);
    std::array<float, NAT_P> dOr{}, dOi{};
    R P[8] = {};
    int gi = t.Phase[ph].Groups_Before;
    const int n_groups = static_cast<int>(t.Groups.size());

    for (int j = 0; j < Nat; ++j) {
        const int i = Off + j + 1;
        const Atom_Entry& a = st.r.atoms[ix(i)];
        const auto& V = a.Atom_Value;
        const int num = t.Label_Number[ix(i)];
        if (num == 1) ++gi;
        const int group = num != 0 && gi >= 1 && gi <= n_groups ? gi : 0;
        const bool free_atom = num == 0;
        const R occ = R(V[Slot_Occ]);
        const R w0 = std::exp(-R(V[Slot_Biso]) * S2);
        const R w = occ * w0;
        const int s = Species_Index(a, Pattern, 0);
        R fr, fi;
        scattering_factor<R>(job, Pattern, Phase, s, S2, fr, fi);
        const double x[3] = {double(V[0]), double(V[1]), double(V[2])};
        const std::array<R, 6> beta{R(V[12]), R(V[13]), R(V[14]), R(V[15]), R(V[16]), R(V[17])};
        const bool aniso = free_atom && beta != std::array<R, 6>{};
        const bool higher = free_atom && a.N_t > 1;
        const bool object = s < 0 && ctx.object_form_factor;
        // TLS atoms: the fractional tensor V = P U P^T of their position.
        int tg = 0;
        Rigid_Vec3 r{};
        const bool tls = !simple && group != 0 && Rigid_TLS_Atom(job, group, i, tg, r);
        R Vt[3][3] = {};
        const Rigid_Group* G = tls ? &t.Groups[ix(tg)] : nullptr;
        if (tls) {
            const Rigid_Mat3 U = Tls_U_Tensor(*G, r);
            for (int m = 0; m < 3; ++m)
                for (int n = 0; n < 3; ++n) {
                    R v = 0;
                    for (int p = 0; p < 3; ++p)
                        for (int q = 0; q < 3; ++q) v += R(Pm[m][p]) * R(U[p][q]) * R(Pm[n][q]);
                    Vt[m][n] = v;
                }
        }
        groups[static_cast<std::size_t>(2 * j)] = group;
        groups[static_cast<std::size_t>(2 * j + 1)] = tls ? tg : 0;
        R* acc = derivs ? &sums[static_cast<std::size_t>(j) * K_Count * 4] : nullptr;
        R Ac = 0, Aci = 0, Bs = 0, Bsi = 0;
        for (std::size_t k = 0; k < n_ops; ++k) {
            const double* o = &ops[4 * k];
            const V3<R> h{R(o[0]), R(o[1]), R(o[2])};
            const double frac = reduced_cycles(o[0] * x[0] + o[1] * x[1] + o[2] * x[2] + o[3]);
            const R alpha = two_pi * R(frac);
            const R sn = std::sin(alpha), cs = std::cos(alpha);
            R Tw = 1;
            if (aniso) Tw = aniso_weight(beta, h);
            if (tls) {
                R q = 0;
                for (int m = 0; m < 3; ++m)
                    for (int n = 0; n < 3; ++n) q += h[m] * Vt[m][n] * h[n];
                Tw = std::exp(-two_pi2 * q);
            }
            R Or = 1, Oi = 0;
            if (object) {
                float fo_r = 1.0f, fo_i = 0.0f;
                dOr.fill(0.0f);
                dOi.fill(0.0f);
                ctx.object_form_factor(job, Pattern, Phase, s, i, static_cast<float>(S2),
                                       {static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])},
                                       fo_r, fo_i, dOr, dOi);
                Or = R(fo_r);
                Oi = R(fo_i);
            }
            const R tc = Tw * cs, ts = Tw * sn;
            Ac += tc * Or;
            Aci += tc * Oi;
            if (acentric) {
                Bs += ts * Or;
                Bsi += ts * Oi;
            }
            if (!acc) continue;
            // A factor e of W (d W = e W): the four sums' derivatives.
            auto weight_term = [&](int slot, R e) {
                R* d = acc + 4 * slot;
                d[0] += e * tc * Or;
                d[1] += e * tc * Oi;
                if (acentric) {
                    d[2] += e * ts * Or;
                    d[3] += e * ts * Oi;
                }
            };
            for (int c = 0; c < 3; ++c) {
                const R g = two_pi * h[c];
                R* d = acc + 4 * (K_Pos + c);
                d[0] -= g * ts * Or;
                d[1] -= g * ts * Oi;
                if (acentric) {
                    d[2] += g * tc * Or;
                    d[3] += g * tc * Oi;
                }
            }
            if (higher) {
                const std::array<R, 6> bf = beta_factors(h);
                for (int c = 0; c < 6; ++c) weight_term(K_Beta + c, -bf[static_cast<std::size_t>(c)]);
                if (object)
                    for (int c = Slot_Object; c < Slot_Object_End; ++c) {
                        R* d = acc + 4 * (K_Obj + c - Slot_Object);
                        const R dr = R(dOr[static_cast<std::size_t>(c)]), di = R(dOi[static_cast<std::size_t>(c)]);
                        d[0] += tc * dr;
                        d[1] += tc * di;
                        if (acentric) {
                            d[2] += ts * dr;
                            d[3] += ts * di;
                        }
                    }
            }
            if (tls) {
                const auto e = Tls_Exponent_Derivatives({float(h[0]), float(h[1]), float(h[2])}, Pm, r);
                for (int c = 0; c < Rigid_TLS_Values; ++c) weight_term(K_TLS + c, R(e[static_cast<std::size_t>(c)]));
                // d W / d r = -2 pi^2 W (w x g), w = P^T h', a = r x w, g = 2 L a + 2 S w.
                R wv[3], av[3], gv[3];
                for (int m = 0; m < 3; ++m) wv[m] = R(Pm[0][m]) * h[0] + R(Pm[1][m]) * h[1] + R(Pm[2][m]) * h[2];
                const R rx = R(r[0]), ry = R(r[1]), rz = R(r[2]);
                av[0] = ry * wv[2] - rz * wv[1];
                av[1] = rz * wv[0] - rx * wv[2];
                av[2] = rx * wv[1] - ry * wv[0];
                const auto& L = G->L;
                const auto& S = G->S;
                const R Lm[3][3] = {{R(L[0]), R(L[3]), R(L[4])}, {R(L[3]), R(L[1]), R(L[5])}, {R(L[4]), R(L[5]), R(L[2])}};
                const R Sm[3][3] = {{R(S[0]), R(S[3]), R(S[4])}, {R(S[6]), R(S[1]), R(S[5])}, {R(S[7]), R(S[8]), R(S[2])}};
                for (int m = 0; m < 3; ++m) {
                    gv[m] = 0;
                    for (int n = 0; n < 3; ++n) gv[m] += R(2) * (Lm[m][n] * av[n] + Sm[m][n] * wv[n]);
                }
                const R cr[3] = {wv[1] * gv[2] - wv[2] * gv[1], wv[2] * gv[0] - wv[0] * gv[2], wv[0] * gv[1] - wv[1] * gv[0]};
                for (int c = 0; c < 3; ++c) weight_term(K_TLS_R + c, -two_pi2 * cr[c]);
            }
        }
        add_atom_sums<R>(&vals[static_cast<std::size_t>(j) * V_Count], fr, fi, w0, occ, Ac, Aci, Bs, Bsi, w, acentric, P);
    }
    R A = 0, B = 0, Gd[8];
    const R I = intensity_of_sums(job, Pattern, Row, pp, amp, P, A, B, Gd);
    result = I * int_factor;
    if (!derivs) return;

    // dI/d(packed slot) of an atom, with the intensity factor.
    // The thread's scratch: per atom its four weights, then per group the
    // summed TLS position gradient and the origin gradient (3 each).
    std::vector<R>& scratch = weights_of<R>(ctx);
    const std::size_t group_terms = (static_cast<std::size_t>(n_groups) + 1) * 3;
    scratch.assign(static_cast<std::size_t>(Nat) * 4 + 2 * group_terms, R(0));
    R* const gw = scratch.data();
    R* const tls_base = gw + static_cast<std::size_t>(Nat) * 4;
    R* const origin_base = tls_base + group_terms;
    auto tls_sum_at = [tls_base](int g) { return tls_base + 3 * static_cast<std::size_t>(g); };
    auto origin_at = [origin_base](int g) { return origin_base + 3 * static_cast<std::size_t>(g); };
    for (int j = 0; j < Nat; ++j) {
        const R* v = &vals[static_cast<std::size_t>(j) * V_Count];
        const R fr = v[V_fr], fi = v[V_fi], w = v[V_occ] * v[V_w0];
        R* g = &gw[static_cast<std::size_t>(j) * 4];
        g[0] = int_factor * w * (Gd[0] * fr + Gd[4] * fi);
        g[1] = int_factor * w * (Gd[3] * fi + Gd[7] * fr);
        g[2] = int_factor * w * (Gd[2] * fi + Gd[6] * fr);
        g[3] = int_factor * w * (Gd[1] * fr + Gd[5] * fi);
    }
    auto slot_value = [&](int j, int slot) {
        const R* d = &sums[(static_cast<std::size_t>(j) * K_Count + static_cast<std::size_t>(slot)) * 4];
        const R* g = &gw[static_cast<std::size_t>(j) * 4];
        return g[0] * d[0] + g[1] * d[1] + g[2] * d[2] + g[3] * d[3];
    };
    const Phase_Params_Block& block = st.r.phase_params[pa].get();

    // The TLS position gradients, summed per TLS group (the centre of mass
    // moves with every atom's internal coordinates).
    for (int j = 0; j < Nat; ++j) {
        const int tgj = groups[static_cast<std::size_t>(2 * j + 1)];
        if (tgj == 0) continue;
        for (int c = 0; c < 3; ++c) tls_sum_at(tgj)[c] += slot_value(j, K_TLS_R + c);
    }
    auto group_of_atom = [&](int atom) {
        const int j = atom - Off - 1;
        return j >= 0 && j < Nat ? groups[static_cast<std::size_t>(2 * j)] : 0;
    };
    auto opener = [&](const Rigid_Group& g) -> const Atom_Entry& { return st.r.atoms[ix(g.First_Atom)]; };
    auto add_vec = [&](const Atom_Entry& a, int slot, const std::array<float, 3>& D, const V3<R>& Gc) {
        add_deriv<R>(deriv, a, slot, Gc[0] * R(D[0]) + Gc[1] * R(D[1]) + Gc[2] * R(D[2]));
    };

    for (int j = 0; j < Nat; ++j) {
        const int i = Off + j + 1;
        const Atom_Entry& a = st.r.atoms[ix(i)];
        const R* v = &vals[static_cast<std::size_t>(j) * V_Count];
        const R* g4 = &gw[static_cast<std::size_t>(j) * 4];
        // dI/dw: the atom's contribution at unit weight (w = occ exp(-B s2)).
        const R fr = v[V_fr], fi = v[V_fi];
        const R Uw = (Gd[0] * fr * v[V_Ac] + Gd[1] * fr * v[V_Bsi] + Gd[2] * fi * v[V_Bs] + Gd[3] * fi * v[V_Aci] +
                      Gd[4] * fi * v[V_Ac] + Gd[5] * fi * v[V_Bsi] + Gd[6] * fr * v[V_Bs] + Gd[7] * fr * v[V_Aci]) *
                     int_factor;
        (void)g4;
        add_deriv<R>(deriv, a, Slot_Biso, -S2 * v[V_occ] * v[V_w0] * Uw);
        add_deriv<R>(deriv, a, Slot_Occ, v[V_w0] * Uw);
        const int group = groups[static_cast<std::size_t>(2 * j)];
        if (group == 0) {
            for (int c = 0; c < 3; ++c) add_deriv<R>(deriv, a, c, slot_value(j, K_Pos + c));
            if (a.N_t > 1) {
                for (int c = 0; c < 6; ++c) add_deriv<R>(deriv, a, Slot_Beta + c, slot_value(j, K_Beta + c));
                if (Species_Index(a, Pattern, 0) < 0)
                    for (int c = Slot_Object; c < Slot_Object_End; ++c)
                        add_deriv<R>(deriv, a, c, slot_value(j, K_Obj + c - Slot_Object));
            }
            continue;
        }
        const Rigid_Group& g = t.Groups[ix(group)];
        const int type = std::abs(g.Type);
        // Fractional gradient d and Cartesian gradient P^T d.
        const V3<R> d{slot_value(j, K_Pos), slot_value(j, K_Pos + 1), slot_value(j, K_Pos + 2)};
        V3<R> Gc{};
        for (int c = 0; c < 3; ++c) Gc[c] = R(Pm[0][c]) * d[0] + R(Pm[1][c]) * d[1] + R(Pm[2][c]) * d[2];
        const bool sat = type == 2 && g.Reference_Group >= 1 && g.Reference_Group <= n_groups;
        const int home = sat ? g.Reference_Group : group;
        for (int c = 0; c < 3; ++c) origin_at(home)[c] += d[c];
        const int tgj = groups[static_cast<std::size_t>(2 * j + 1)];
        V3<R> gr{};
        Rigid_Vec3 r{};
        if (tgj != 0) {
            int tg_again = 0;
            Rigid_TLS_Atom(job, group, i, tg_again, r);
            for (int c = 0; c < 3; ++c) gr[c] = slot_value(j, K_TLS_R + c);
        }
        std::array<std::array<float, 3>, 6> D{};
        Group_Atom_Derivatives(job, group, i, D);
        if (type != 4) {
            // Internal coordinates: the position, and for a TLS atom its
            // displacement tensor (with the shift of the centre of mass).
            V3<R> Gi = Gc;
            if (tgj != 0) {
                const Rigid_Group& T = t.Groups[ix(tgj)];
                R share = 0;
                if (T.Total_Mass > 0.0f) {
                    std::string symbol = a.Typ.substr(0, std::min<std::size_t>(2, a.Typ.size()));
                    float m = 0.0f;
                    int missing = 0;
                    Mass_Table_Lookup(symbol, m, missing);
                    if (!missing) share = R(m) / R(T.Total_Mass);
                }
                for (int c = 0; c < 3; ++c) Gi[c] += gr[c] - share * tls_sum_at(tgj)[c];
            }
            for (int m = 0; m < 3; ++m) add_vec(a, 8 + m, D[static_cast<std::size_t>(3 + m)], Gi);
        }
        if (!sat) {
            // The group's own angles; a TLS atom's tensor turns with the group.
            const Atom_Entry& o = opener(g);
            V3<R> Ga = Gc;
            const bool own_tls = tgj == group;
            const Rigid_Mat3* dR[3] = {&g.dR_dTheta, &g.dR_dPhi, &g.dR_dChi};
            const int slots[3] = {6, 7, 14};
            for (int p = 0; p < 3; ++p) {
                R val = Ga[0] * R(D[static_cast<std::size_t>(p)][0]) + Ga[1] * R(D[static_cast<std::size_t>(p)][1]) +
                        Ga[2] * R(D[static_cast<std::size_t>(p)][2]);
                if (own_tls) {
                    // d r / d angle = dR R^T r.
                    const Rigid_Vec3 rt = rigid_detail::mul(rigid_detail::transpose(g.Rotation), r);
                    const Rigid_Vec3 dr = rigid_detail::mul(*dR[p], rt);
                    val += dot(gr, dr);
                }
                add_deriv<R>(deriv, o, slots[p], val);
            }
            continue;
        }
        // A satellite: its own CHI, the reference group's angles through
        // atom A (and through the satellite's frame when it copies the
        // reference's angles or is oriented along A-B).
        const Rigid_Group& ref = t.Groups[ix(g.Reference_Group)];
        add_vec(opener(g), 14, D[2], Gc);
        std::array<std::array<float, 3>, 6> DA{};
        Group_Atom_Derivatives(job, g.Reference_Group, g.Reference_Atom_A, DA);
        const Atom_Entry& ro = opener(ref);
        const Atom_Entry& atom_a = st.r.atoms[ix(g.Reference_Atom_A)];
        const int slots[3] = {6, 7, 14};
        if (g.Reference_Atom_B == 0) {
            for (int p = 0; p < 3; ++p) {
                std::array<float, 3> sum = DA[static_cast<std::size_t>(p)];
                if (p < 2)
                    for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += D[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)];
                add_vec(ro, slots[p], sum, Gc);
            }
            // The satellite's origin is atom A: A's internal coordinates move it.
            for (int m = 0; m < 3; ++m) add_vec(atom_a, 8 + m, DA[static_cast<std::size_t>(3 + m)], Gc);
            continue;
        }
        // Oriented along v = C (A - B): theta and phi of v.
        const Rigid_Vec3 vv = rigid_detail::mul(Cm, rigid_detail::sub(g.Position_A, g.Position_B));
        const R vx = R(vv[0]), vy = R(vv[1]), vz = R(vv[2]);
        const R rho2 = vx * vx + vy * vy, rho = std::sqrt(rho2), r2 = rho2 + vz * vz;
        V3<R> dth{}, dph{};
        if (rho > R(1e-6) && r2 > R(0)) {
            dth = {vx * vz / (r2 * rho), vy * vz / (r2 * rho), -rho / r2};
            dph = {-vy / rho2, vx / rho2, R(0)};
        }
        const R gt = Gc[0] * R(D[0][0]) + Gc[1] * R(D[0][1]) + Gc[2] * R(D[0][2]);
        const R gp = Gc[0] * R(D[1][0]) + Gc[1] * R(D[1][1]) + Gc[2] * R(D[1][2]);
        // dI/dv through the satellite's angles.
        V3<R> gv{};
        for (int c = 0; c < 3; ++c) gv[c] = gt * dth[c] + gp * dph[c];
        const bool b_in_ref = group_of_atom(g.Reference_Atom_B) == g.Reference_Group;
        std::array<std::array<float, 3>, 6> DB{};
        if (b_in_ref) Group_Atom_Derivatives(job, g.Reference_Group, g.Reference_Atom_B, DB);
        for (int p = 0; p < 3; ++p) {
            const auto& a3 = DA[static_cast<std::size_t>(p)];
            const auto& b3 = DB[static_cast<std::size_t>(p)];
            const std::array<float, 3> dv{a3[0] - b3[0], a3[1] - b3[1], a3[2] - b3[2]};
            R val = Gc[0] * R(a3[0]) + Gc[1] * R(a3[1]) + Gc[2] * R(a3[2]);
            val += gv[0] * R(dv[0]) + gv[1] * R(dv[1]) + gv[2] * R(dv[2]);
            add_deriv<R>(deriv, ro, slots[p], val);
        }
        // Atom A's internal coordinates move the satellite's origin and v;
        // B's (in the reference group) or its coordinates (a free atom) move v.
        for (int m = 0; m < 3; ++m) {
            V3<R> Gv{};
            for (int c = 0; c < 3; ++c) Gv[c] = Gc[c] + gv[c];
            add_vec(atom_a, 8 + m, DA[static_cast<std::size_t>(3 + m)], Gv);
        }
        const Atom_Entry& atom_b = st.r.atoms[ix(g.Reference_Atom_B)];
        if (b_in_ref) {
            V3<R> mg{-gv[0], -gv[1], -gv[2]};
            for (int m = 0; m < 3; ++m) add_vec(atom_b, 8 + m, DB[static_cast<std::size_t>(3 + m)], mg);
        } else {
            // v moves with the reference origin (through A), and against B's
            // own fractional coordinates when B is a free atom.
            for (int c = 0; c < 3; ++c) {
                const R through = R(Cm[0][c]) * gv[0] + R(Cm[1][c]) * gv[1] + R(Cm[2][c]) * gv[2];
                origin_at(home)[c] += through;
                if (group_of_atom(g.Reference_Atom_B) == 0) add_deriv<R>(deriv, atom_b, c, -through);
            }
        }
    }
    // Origins of the groups that are not satellites; then the TLS values.
    for (int gidx = t.Phase[ph].Groups_Before + 1; gidx <= std::min(t.Phase[ph].Groups_After, n_groups); ++gidx) {
        const Rigid_Group& g = t.Groups[ix(gidx)];
        if (std::abs(g.Type) == 2) continue;
        const Atom_Entry& o = opener(g);
        for (int c = 0; c < 3; ++c) add_deriv<R>(deriv, o, 11 + c, origin_at(gidx)[c]);
    }
    for (int j = 0; j < Nat; ++j) {
        const int tgj = groups[static_cast<std::size_t>(2 * j + 1)];
        if (tgj == 0) continue;
        const Rigid_Group& T = t.Groups[ix(tgj)];
        for (int k = 0; k < Rigid_TLS_Values; ++k) {
            const int slot = T.TLS_First_Slot + k;
            if (slot < 1 || slot > MPAR) continue;
            add_numbered<R>(deriv, block.Par_Number[ph][static_cast<std::size_t>(slot - 1)],
                            block.Par_Code[ph][static_cast<std::size_t>(slot - 1)], slot_value(j, K_TLS + k));
        }
    }
}

}  // namespace

void Sfac_Rigid_Body_Simple(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase, int NSYM,
                            int Nat, int Atom_Offset, int ICENT, const std::array<float, 3>& Hvec, float S2,
                            float& result) {
    rigid_kernel<float>(job, ctx, Pattern, Reflection_Row, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, result, {},
                        true);
}

void Sfac_Rigid_Body_Phase(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase, int NSYM,
                           int Nat, int Atom_Offset, int ICENT, const std::array<float, 3>& Hvec, float S2,
                           float& result, std::span<float> deriv) {
    rigid_kernel<float>(job, ctx, Pattern, Reflection_Row, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, result,
                        deriv, false);
}

void Sfac_Rigid_Body_Phase_Double(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase,
                                  int NSYM, int Nat, int Atom_Offset, int ICENT, const std::array<double, 3>& Hvec,
                                  double S2, double& result, std::span<double> deriv) {
    rigid_kernel<double>(job, ctx, Pattern, Reflection_Row, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, result,
                         deriv, false);
}

}  // namespace kestrel::engine
