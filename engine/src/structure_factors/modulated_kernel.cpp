// SPDX-License-Identifier: GPL-3.0-or-later
// The structure-factor kernel of commensurate modulated phases, its
// supercell and its once-per-cycle preparation, written once over the real
// type.
#include "kestrel/engine/structure_factors/modulated.hpp"

#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "kernel_common.hpp"

namespace kestrel::engine {

using namespace strf_shared;

int Fraction_Denominator(float k) noexcept {
    if (core::Is_Integral_Value(k)) return 1;
    const float a = std::abs(k);
    for (int o = 1; o <= 500; ++o)
        for (int t = 2; t <= 1000; ++t)
            if (std::abs(float(o) / float(t) - a) < 0.001f) return t;
    return 0;
}

namespace {

// The vectors that enter the supercell: the given ones (half of the list
// when the reader appended the negatives), one when there are none, at
// most N_SUPERCELL_VECTORS (the reader refuses more).
int supercell_vector_count(const Phase_Control& pc) {
    int nv = pc.Nvk_Sign_Marker == "Y" ? pc.Nvk / 2 : pc.Nvk;
    if (pc.Nvk == 0) nv = 1;
    return std::clamp(nv, 0, N_SUPERCELL_VECTORS);
}

std::array<float, 3> vector_of(const Phase_Vectors& pv, int v) {
    if (v < 1 || v > static_cast<int>(pv.Value.size())) return {0.0f, 0.0f, 0.0f};
    return pv.Value[static_cast<std::size_t>(v - 1)];
}

// Calls back for every component of the supercell's vectors whose fraction
// the search did not find.
template <class Missing_Fn>
Modulated_Supercell supercell(const Engine_Job& job, int Phase, Missing_Fn&& missing) {
    const Engine_State& st = job.state;
    const auto ph = static_cast<std::size_t>(Phase - 1);
    const Phase_Control& pc = st.r.phase[ph];
    const auto& magnetic = st.r.atom_tables.Magnetic_Vector_Flags[ph];
    Modulated_Supercell s;
    const int nv = supercell_vector_count(pc);
    for (int v = 1; v <= nv; ++v) {
        const std::array<float, 3> k = vector_of(st.r.vectors[ph], v);
        const bool is_magnetic = magnetic[static_cast<std::size_t>(v)] != 0;
        for (int c = 0; c < 3; ++c) {
            int d = is_magnetic ? 1 : Fraction_Denominator(k[c]);
            if (d == 0) {
                // No fraction within 0.001 (components near 2 or beyond): the
                // vector does not enlarge the supercell along this axis.
                ++s.Missing;
                missing(v, c, k[c]);
                d = 1;
            }
            s.N[c] = core::Least_Common_Multiple(d, s.N[c]);
        }
    }
    return s;
}

}  // namespace

Modulated_Supercell Supercell_Of(const Engine_Job& job, int Phase) {
    if (Phase < 1 || Phase > NPHT) return {};
    return supercell(job, Phase, [](int, int, float) {});
}

void Clear_Modulated_Phases(Modulated_Cycle_Cache& cache) noexcept { cache.Ready.fill(false); }

void Prepare_Modulated_Phase(Engine_Job& job, Modulated_Cycle_Cache& cache, int Phase, int Nat, int Atom_Offset) {
    if (!valid_call(job, 1, Phase, Nat, Atom_Offset)) return;
    const auto ph = static_cast<std::size_t>(Phase - 1);
    // A refined MagPh (cycles) is kept as its signed fractional part.
    constexpr std::size_t Slot_MagPh = 11;
    for (int j = 0; j < Nat; ++j) {
        Atom_Entry& a = job.state.r.atoms[static_cast<std::size_t>(Atom_Offset + j)];
        if (a.Atom_Number[Slot_MagPh] == 0) continue;
        float& v = a.Atom_Value[Slot_MagPh];
        v -= std::trunc(v);
    }
    cache.Supercell[ph] = supercell(job, Phase, [&](int v, int c, float k) {
        static constexpr const char* axis[3] = {"x", "y", "z"};
        Write_Message(" Warning: no fraction found for the " + std::string(axis[c]) + " component" +
                      core::fmt_fixed(k, 10, 5) + " of propagation vector" + core::fmt_int(v, 3) + " of phase" +
                      core::fmt_int(Phase, 3) + ": the supercell takes it as integral");
    });
    cache.Ready[ph] = true;
}

namespace {

// One displacive wave of an atom, as the kernel reads it.
template <class R>
struct Wave {
    int set = 0;              // displacement-matrix set, 0-based
    std::array<R, 3> k{};     // its propagation vector
    std::array<R, 3> Re{}, Im{};
    R phase = 0;              // cycles
    int slot = 0;             // first parameter slot (0-based): Rx
};


enum { V_Ar, V_Br, V_Ai, V_Bi, V_fr, V_fi, V_Tiso, V_occ, V_Count };

template <class R>
void strf_jbt15(Engine_Job& job, Strf_Context& ctx, Modulated_Cycle_Cache& cache, int Pattern, int Reflection_Row,
                int Phase, int NSYM, int Nat, int Atom_Offset, int ICENT, const std::array<R, 3>& hv, R S2, R& F2,
                std::span<R> deriv) {
    F2 = R(0);
    if (!valid_call(job, Pattern, Phase, Nat, Atom_Offset)) return;
    const auto ph = static_cast<std::size_t>(Phase - 1);
    const auto pa = static_cast<std::size_t>(Pattern - 1);
    if (!cache.Ready[ph]) Prepare_Modulated_Phase(job, cache, Phase, Nat, Atom_Offset);
    const Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[ph];
    const Phase_Symmetry& ps = st.r.symmetry[ph];
    const Phase_Pattern& pp = st.r.phase_pattern[pa][ph];
    const R two_pi = two_pi_of<R>;
    NSYM = std::clamp(NSYM, 0, N_EQ);
    // The displacement sets the waves may name: DepMat, or all NMAGM slots
    // when the phase gives no matrices (its group by symbol), whose
    // operators other than the identity then carry no matrix.
    const int n_sets = pc.DepMat > 0 ? std::min(pc.DepMat, NMAGM) : NMAGM;
    const int centre = ICENT == 2 ? 2 : 1;
    const std::array<int, 3> N = cache.Supercell[ph].N;
    const R inv = R(1) / (R(N[0] * N[1] * N[2]) * R(centre));
    const bool derivs = st.r.run.Refined_Parameter_Count != 0 && std::abs(st.r.run.Cry) < 2 && Nat > 0 &&
                        !deriv.empty();
    // The cell edges; an edge that is not positive (no valid phase) leaves
    // the waves along it without effect instead of dividing by it.
    std::array<R, 3> inv_edge{};
    for (int c = 0; c < 3; ++c) {
        const float L = pp.Cell_Parameters[static_cast<std::size_t>(c)];
        inv_edge[c] = L > 0.0f ? R(1) / R(L) : R(0);
    }

    // Per operator: h R, h.t and h D of every displacement-matrix set; the
    // first operator is the identity with identity matrices.
    struct Op {
        std::array<R, 3> h{};
        double ht = 0;
        std::array<std::array<R, 3>, NMAGM> hD{};
        bool ok = true;
    };
    std::vector<Op> ops(static_cast<std::size_t>(NSYM));
    for (int i = 0; i < NSYM; ++i) {
        Op& o = ops[static_cast<std::size_t>(i)];
        if (i == 0) {
            o.h = hv;
            for (int m = 0; m < n_sets; ++m) o.hD[m] = hv;
            continue;
        }
        core::Mat3<int> rot;
        if (!rotation_of(ps.Operator_Code[static_cast<std::size_t>(i)], rot)) {
            o.ok = false;
            continue;
        }
        o.h = row_times(hv, rot);
        const auto& t = ps.Operator_Translation[static_cast<std::size_t>(i)];
        o.ht = double(hv[0]) * exact_translation(t[0]) + double(hv[1]) * exact_translation(t[1]) +
               double(hv[2]) * exact_translation(t[2]);
        for (int m = 0; m < n_sets; ++m) {
            core::Mat3<int> d;
            if (rotation_of(ps.Dep_Matrix_Code[static_cast<std::size_t>(i)][static_cast<std::size_t>(m)], d))
                o.hD[m] = row_times(hv, d);
            else
                o.hD[m] = {};
        }
    }
    // The cells of the supercell, q1 outermost, with h.q.
    std::vector<std::array<int, 3>> cells;
    cells.reserve(static_cast<std::size_t>(N[0] * N[1] * N[2]));
    for (int q1 = 0; q1 < N[0]; ++q1)
        for (int q2 = 0; q2 < N[1]; ++q2)
            for (int q3 = 0; q3 < N[2]; ++q3) cells.push_back({q1, q2, q3});

    std::vector<R>& vals = values_of<R>(ctx);
    vals.resize(static_cast<std::size_t>(Nat) * V_Count);
    std::vector<R>& sums = sums_of<R>(ctx);
    // Per atom and slot: d Ar, d Br, d Ai, d Bi.
    if (derivs) sums.assign(static_cast<std::size_t>(Nat) * NAT_P * 4, R(0));
    std::array<float, NAT_P> dOr{}, dOi{};
    R FA = 0, FB = 0, GA = 0, GB = 0;
    std::vector<Wave<R>> waves;
    std::vector<R> wa, wb;  // per wave: 2 pi (k.q + psi) of the current cell, for the term and the partner

    for (int j = 0; j < Nat; ++j) {
        const auto ga = static_cast<std::size_t>(Atom_Offset + j);
        const Atom_Entry& a = st.r.atoms[ga];
        const auto& V = a.Atom_Value;
        const R t_iso = std::exp(-R(V[Slot_Biso]) * S2);
        const int s = Species_Index(a, Pattern, 0);
        R fr, fi;
        scattering_factor<R>(job, Pattern, Phase, s, S2, fr, fi);
        const double x[3] = {double(V[0]), double(V[1]), double(V[2])};
        const std::array<R, 6> beta{R(V[12]), R(V[13]), R(V[14]), R(V[15]), R(V[16]), R(V[17])};
        const bool object = s < 0;
        const bool higher = a.N_t == 2 || a.N_t == 3;
        waves.clear();
        const int nki = std::clamp(a.Nki, 0, N_WAVES);
        for (int w = 0; w < nki; ++w) {
            const int m = a.Dep.get()[static_cast<std::size_t>(w)];
            // A wave without a displacement-matrix set (0, or one the reader
            // refused) displaces nothing.
            if (m < 1 || m > n_sets) continue;
            Wave<R> wv;
            wv.set = m - 1;
            const std::array<float, 3> k = vector_of(st.r.vectors[ph], a.Dvek.get()[static_cast<std::size_t>(w)]);
            wv.k = {R(k[0]), R(k[1]), R(k[2])};
            wv.slot = 18 + 7 * w;
            for (int c = 0; c < 3; ++c) {
                wv.Re[c] = R(V[static_cast<std::size_t>(wv.slot + c)]);
                wv.Im[c] = R(V[static_cast<std::size_t>(wv.slot + 3 + c)]);
            }
            wv.phase = R(V[static_cast<std::size_t>(wv.slot + 6)]);
            waves.push_back(wv);
        }
        const std::size_t nw = waves.size();
        wa.resize(nw);
        wb.resize(nw);
        R* acc = derivs ? &sums[static_cast<std::size_t>(j) * NAT_P * 4] : nullptr;
        // The operator and cell sums of T Or exp(i Phi) (Ar, Br) and of T Oi exp(i Phi) (Ai, Bi).
        R Ar = 0, Br = 0, Ai = 0, Bi = 0;
        for (int i = 0; i < NSYM; ++i) {
            const Op& o = ops[static_cast<std::size_t>(i)];
            if (!o.ok) continue;
            const double base = double(o.h[0]) * x[0] + double(o.h[1]) * x[1] + double(o.h[2]) * x[2] + o.ht;
            R Or = 1, Oi = 0;
            if (object && ctx.object_form_factor) {
                float fo_r = 1.0f, fo_i = 0.0f;
                dOr.fill(0.0f);
                dOi.fill(0.0f);
                ctx.object_form_factor(job, Pattern, Phase, s, static_cast<int>(ga) + 1, static_cast<float>(S2),
                                       {static_cast<float>(o.h[0]), static_cast<float>(o.h[1]), static_cast<float>(o.h[2])},
                                       fo_r, fo_i, dOr, dOi);
                Or = R(fo_r);
                Oi = R(fo_i);
            }
            const R T = aniso_weight(beta, o.h);
            // The operator's complex factor T (Or + i Oi) over N ICENT.
            const R cr = T * Or * inv, ci = T * Oi * inv;
            // Per wave: 2 pi h D / L and the phases psi, psi'.
            std::array<std::array<R, 3>, N_WAVES> g{};
            std::array<R, N_WAVES> psi{}, psi2{};
            for (std::size_t w = 0; w < nw; ++w) {
                const Wave<R>& wv = waves[w];
                for (int c = 0; c < 3; ++c) g[w][c] = two_pi * o.hD[wv.set][c] * inv_edge[c];
                psi[w] = wv.phase +
                         R(ps.Dep_Matrix_Phase[static_cast<std::size_t>(i)][static_cast<std::size_t>(wv.set)]);
                psi2[w] = psi[w] - (wv.k[0] + wv.k[1] + wv.k[2]);
            }
            for (const auto& q : cells) {
                const double hq = double(hv[0]) * q[0] + double(hv[1]) * q[1] + double(hv[2]) * q[2];
                R delta = 0, delta2 = 0;
                for (std::size_t w = 0; w < nw; ++w) {
                    const Wave<R>& wv = waves[w];
                    const R kq = wv.k[0] * R(q[0]) + wv.k[1] * R(q[1]) + wv.k[2] * R(q[2]);
                    wa[w] = two_pi * (kq + psi[w]);
                    const R ca = std::cos(wa[w]), sa = std::sin(wa[w]);
                    for (int c = 0; c < 3; ++c) delta += g[w][c] * (wv.Re[c] * ca + wv.Im[c] * sa);
                    if (centre == 2) {
                        wb[w] = two_pi * (kq + psi2[w]);
                        const R cb = std::cos(wb[w]), sb = std::sin(wb[w]);
                        for (int c = 0; c < 3; ++c) delta2 += g[w][c] * (wv.Re[c] * cb + wv.Im[c] * sb);
                    }
                }
                // The term and, for ICENT 2, its inversion partner:
                // Phi = 2 pi (h'x + h.t + h.q) + delta, Phi' = -2 pi (h'x + h.t - h.q) - delta'.
                const R phi = two_pi * R(reduced_cycles(base + hq)) + delta;
                const R cp = std::cos(phi), sp = std::sin(phi);
                R cp2 = 0, sp2 = 0;
                if (centre == 2) {
                    const R phi2 = -two_pi * R(reduced_cycles(base - hq)) - delta2;
                    cp2 = std::cos(phi2);
                    sp2 = std::sin(phi2);
                }
                // E = exp(i Phi) + exp(i Phi'); the sums take cr E and ci E.
                const R Ec = cp + cp2, Es = sp + sp2;
                Ar += cr * Ec;
                Br += cr * Es;
                Ai += ci * Ec;
                Bi += ci * Es;
                if (!acc) continue;
                // dE/dp = i (exp(i Phi) dPhi + exp(i Phi') dPhi').
                auto through_phi = [&](int slot, R dphi, R dphi2) {
                    const R dc = -sp * dphi - sp2 * dphi2, ds = cp * dphi + cp2 * dphi2;
                    R* d = acc + 4 * slot;
                    d[0] += cr * dc;
                    d[1] += cr * ds;
                    d[2] += ci * dc;
                    d[3] += ci * ds;
                };
                for (int c = 0; c < 3; ++c) {
                    const R gx = two_pi * o.h[c];
                    through_phi(c, gx, -gx);
                }
                for (std::size_t w = 0; w < nw; ++w) {
                    const Wave<R>& wv = waves[w];
                    const R ca = std::cos(wa[w]), sa = std::sin(wa[w]);
                    const R cb = centre == 2 ? std::cos(wb[w]) : R(0), sb = centre == 2 ? std::sin(wb[w]) : R(0);
                    R dph = 0, dph2 = 0;
                    for (int c = 0; c < 3; ++c) {
                        // Phi' carries -delta'.
                        through_phi(wv.slot + c, g[w][c] * ca, -g[w][c] * cb);
                        through_phi(wv.slot + 3 + c, g[w][c] * sa, -g[w][c] * sb);
                        dph += g[w][c] * (wv.Im[c] * ca - wv.Re[c] * sa);
                        dph2 += g[w][c] * (wv.Im[c] * cb - wv.Re[c] * sb);
                    }
                    through_phi(wv.slot + 6, two_pi * dph, -two_pi * dph2);
                }
                if (!higher) continue;
                const std::array<R, 6> bf = beta_factors(o.h);
                for (int k = 0; k < 6; ++k) {
                    R* d = acc + 4 * (Slot_Beta + k);
                    d[0] -= bf[k] * cr * Ec;
                    d[1] -= bf[k] * cr * Es;
                    d[2] -= bf[k] * ci * Ec;
                    d[3] -= bf[k] * ci * Es;
                }
                if (!object) continue;
                for (int k = Slot_Object; k < NAT_P; ++k) {
                    const R dr = T * R(dOr[static_cast<std::size_t>(k)]) * inv;
                    const R di = T * R(dOi[static_cast<std::size_t>(k)]) * inv;
                    if (dr == R(0) && di == R(0)) continue;
                    R* d = acc + 4 * k;
                    d[0] += dr * Ec;
                    d[1] += dr * Es;
                    d[2] += di * Ec;
                    d[3] += di * Es;
                }
            }
        }
        // F_j = w (fr + i fi) (Ar + i Br + i (Ai + i Bi)): the parts of the
        // real weight fr Or - fi Oi go to FA, FB, those of fr Oi + fi Or to
        // GA, GB (kept apart as f'' is, for the Friedel mean).
        const R occ = R(V[Slot_Occ]);
        const R w = occ * t_iso;
        FA += w * (fr * Ar - fi * Ai);
        FB += w * (fr * Br - fi * Bi);
        GA += w * (fi * Ar + fr * Ai);
        GB += w * (fi * Br + fr * Bi);
        R* v = &vals[static_cast<std::size_t>(j) * V_Count];
        v[V_Ar] = Ar;
        v[V_Br] = Br;
        v[V_Ai] = Ai;
        v[V_Bi] = Bi;
        v[V_fr] = fr;
        v[V_fi] = fi;
        v[V_Tiso] = t_iso;
        v[V_occ] = occ;
    }
    float* asfa = stored(job.arrays.ASFA, Reflection_Row, Pattern);
    float* bsfa = stored(job.arrays.BSFA, Reflection_Row, Pattern);
    if (pp.Irf == 3 || pp.Irf == -4) {
        if (asfa) FA += R(*asfa);
        if (bsfa) FB += R(*bsfa);
    }
    const R A = FA - GB, B = GA + FB;
    if (pp.Irf != 3 && pp.Irf != -4) {
        if (asfa) *asfa = static_cast<float>(A);
        if (bsfa) *bsfa = static_cast<float>(B);
    }
    const bool single = std::abs(pp.Irf) == 4 && std::abs(pp.Intensity_Data_Kind) < 2;
    const R e = single ? R(1) : R(0);
    F2 = FA * FA + FB * FB + GA * GA + GB * GB + e * R(2) * (GA * FB - GB * FA);
    if (st.r.pattern[pa].Fou != 0)
        if (float* f = stored(job.arrays.FHASEN, Reflection_Row, Pattern)) *f = phase_angle(double(A), double(B));
    if (!derivs) return;
    const R gFA = R(2) * (FA - e * GB), gFB = R(2) * (FB + e * GA);
    const R gGA = R(2) * (GA + e * FB), gGB = R(2) * (GB - e * FA);
    for (int j = 0; j < Nat; ++j) {
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(Atom_Offset + j)];
        const R* v = &vals[static_cast<std::size_t>(j) * V_Count];
        const R w = v[V_occ] * v[V_Tiso];
        const R fr = v[V_fr], fi = v[V_fi];
        // dF2 / d(Ar, Br, Ai, Bi) of this atom.
        const R gAr = w * (fr * gFA + fi * gGA), gBr = w * (fr * gFB + fi * gGB);
        const R gAi = w * (fr * gGA - fi * gFA), gBi = w * (fr * gGB - fi * gFB);
        // dF2/dw: the atom's contribution at unit weight.
        const R U = gFA * (fr * v[V_Ar] - fi * v[V_Ai]) + gFB * (fr * v[V_Br] - fi * v[V_Bi]) +
                    gGA * (fi * v[V_Ar] + fr * v[V_Ai]) + gGB * (fi * v[V_Br] + fr * v[V_Bi]);
        add_deriv<R>(deriv, a, Slot_Biso, -S2 * w * U);
        add_deriv<R>(deriv, a, Slot_Occ, v[V_Tiso] * U);
        const R* acc = &sums[static_cast<std::size_t>(j) * NAT_P * 4];
        for (int k = 0; k < NAT_P; ++k) {
            if (k == Slot_Biso || k == Slot_Occ) continue;
            const R* d = acc + 4 * k;
            if (d[0] == R(0) && d[1] == R(0) && d[2] == R(0) && d[3] == R(0)) continue;
            add_deriv<R>(deriv, a, k, gAr * d[0] + gBr * d[1] + gAi * d[2] + gBi * d[3]);
        }
    }
}

}  // namespace

void Calc_Strf_Jbt15(Engine_Job& job, Strf_Context& ctx, Modulated_Cycle_Cache& cache, int Pattern,
                     int Reflection_Row, int Phase, int NSYM, int Nat, int Atom_Offset, int ICENT,
                     const std::array<float, 3>& Hvec, float S2, float& F2, std::span<float> deriv) {
    strf_jbt15<float>(job, ctx, cache, Pattern, Reflection_Row, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, F2,
                      deriv);
}

void Calc_Strf_Jbt15_Double(Engine_Job& job, Strf_Context& ctx, Modulated_Cycle_Cache& cache, int Pattern,
                            int Reflection_Row, int Phase, int NSYM, int Nat, int Atom_Offset, int ICENT,
                            const std::array<double, 3>& Hvec, double S2, double& F2, std::span<double> deriv) {
    strf_jbt15<double>(job, ctx, cache, Pattern, Reflection_Row, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, F2,
                       deriv);
}

}  // namespace kestrel::engine
