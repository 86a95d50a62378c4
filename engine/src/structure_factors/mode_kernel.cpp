// SPDX-License-Identifier: GPL-3.0-or-later
// The structure-factor kernel of symmetry-mode phases and the mode positions
// it reads, written once over the real type.
#include "kestrel/engine/structure_factors/modes.hpp"

#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "kernel_common.hpp"

namespace kestrel::engine {

using namespace strf_shared;
using namespace strf_shared::crystal_values;

namespace {

// The first further-parameter slot (0-based) of the amplitudes.
constexpr int Amplitude_Slot = 97;

// The bound keeps the slot of every accepted mode below MPAR. Mode 1 sits in slot 97 and mode v in
// slot 96 + v.
int mode_count(const Engine_Job& job, int Phase) {
    const auto& pm = job.state.r.atom_tables.Modes[static_cast<std::size_t>(Phase - 1)];
    return std::clamp(pm.Amplitude_Count, 0, MPAR - Amplitude_Slot);
}

}  // namespace

// Drops the marks but keeps the storage, so the next kernel call for a phase rebuilds its
// positions. Needed after a change of coordinates or amplitudes, since the kernel does not compare
// values.
void Clear_Mode_Positions(Mode_Position_Cache& cache) noexcept { cache.Ready.fill(false); }

// Sets each atom's position to its own coordinates plus the sum of amplitude times mode vector,
// and records how the position changes with each refined amplitude. An invalid call returns with
// the phase's mark unchanged.
void Prepare_Mode_Positions(const Engine_Job& job, Mode_Position_Cache& cache, int Phase, int Nat,
                            int Atom_Offset) {
    if (!valid_call(job, 1, Phase, Nat, Atom_Offset)) return;
    const Engine_State& st = job.state;
    const auto ph = static_cast<std::size_t>(Phase - 1);
    const std::size_t atoms = st.r.atoms.size();
    // Both arrays are indexed by the atom's place in the whole table, so phases share them without
    // overlap. They grow but do not shrink.
    if (cache.Position.size() < atoms) cache.Position.resize(atoms);
    if (cache.Derivative.size() < atoms) cache.Derivative.resize(atoms);
    const Phase_Modes& pm = st.r.atom_tables.Modes[ph];
    const int n_vectors = std::clamp(pm.Vector_Mode_Count, 0, static_cast<int>(pm.Vector_Modes.size()));
    const int n_modes = mode_count(job, Phase);
    const Phase_Params_Block& block = st.r.phase_params[0].get();
    for (int j = 0; j < Nat; ++j) {
        const auto a = static_cast<std::size_t>(Atom_Offset + j);
        const Atom_Entry& atom = st.r.atoms[a];
        std::array<double, 3> r{double(atom.Atom_Value[0]), double(atom.Atom_Value[1]), double(atom.Atom_Value[2])};
        std::vector<Mode_Position_Term>& d = cache.Derivative[a];
        // The terms below are added up, so a rebuild without this clear would count the old ones
        // again.
        d.clear();
        for (int u = 0; u < n_vectors; ++u) {
            const Vector_Mode& m = pm.Vector_Modes[static_cast<std::size_t>(u)];
            if (m.Atom != atom.Atom) continue;
            const int v = m.Mode_Number;
            // A mode number outside 1..n_modes is passed over, which also keeps the slot index
            // below inside the amplitude range.
            if (v < 1 || v > n_modes) continue;
            const auto slot = static_cast<std::size_t>(Amplitude_Slot + v - 1);
            const double amp = double(block.Par_Value[ph][slot]);
            const std::array<double, 3> cv{double(m.Coeff) * double(m.Vector[0]), double(m.Coeff) * double(m.Vector[1]),
                                           double(m.Coeff) * double(m.Vector[2])};
            // With amplitude 0.1, coefficient 2 and vector (0, 0, 0.5), cv is (0, 0, 1) and the
            // atom moves by 0.1 along the third axis.
            for (int c = 0; c < 3; ++c) r[c] += amp * cv[c];
            // An amplitude that is not refined still moves the atom, as done above, but needs no
            // derivative term.
            if (block.Par_Number[ph][slot] == 0) continue;
            // Several vectors of one mode can act on the same atom. They share one term:
            // contributions of 0.5 and 0.25 along an axis give a single dr of 0.75.
            auto it = std::find_if(d.begin(), d.end(), [v](const Mode_Position_Term& t) { return t.Mode == v; });
            if (it == d.end()) it = d.insert(d.end(), Mode_Position_Term{v, {}});
            for (int c = 0; c < 3; ++c) it->dr[c] += cv[c];
        }
        cache.Position[a] = r;
    }
    // Set after the atom loop, so a marked phase has its positions filled in. The mark is per
    // phase and does not record Nat or Atom_Offset.
    cache.Ready[ph] = true;
}

namespace {



// Works in two passes. The first sums the operators for each atom and adds the atoms into P; the
// intensity and its weights G follow from P. The second pass turns the stored sums of each atom
// into derivatives, which must wait because G depends on all atoms.
template <class R>
void strf_jbt6(Engine_Job& job, Strf_Context& ctx, Mode_Position_Cache& cache, int Pattern, int Reflection_Row,
               int Phase, int NSYM, int Nat, int Atom_Offset, int ICENT, const std::array<R, 3>& hv, R S2, R& F2,
               std::span<R> deriv) {
    // Set before the check, so an invalid call returns 0 and not the caller's old value.
    F2 = R(0);
    if (!valid_call(job, Pattern, Phase, Nat, Atom_Offset)) return;
    const Engine_State& st = job.state;
    const auto ph = static_cast<std::size_t>(Phase - 1);
    const auto pa = static_cast<std::size_t>(Pattern - 1);
    // Positions are built on first use of a phase. Later reflections reuse them until the mark is
    // cleared.
    if (!cache.Ready[ph] || cache.Position.size() < static_cast<std::size_t>(Atom_Offset + Nat))
        Prepare_Mode_Positions(job, cache, Phase, Nat, Atom_Offset);
    const Phase_Symmetry& ps = st.r.symmetry[ph];
    const Phase_Pattern& pp = st.r.phase_pattern[pa][ph];
    // A stored multiplier of 0 counts as 1, here and in the next line, so it cannot wipe out the
    // intensity.
    const R amp = R(st.kept.phase[ph].Centring_Multiplier != 0 ? st.kept.phase[ph].Centring_Multiplier : 1);
    const R int_factor = R(st.r.phase[ph].Centring_Multiplier_Sq != 0 ? st.r.phase[ph].Centring_Multiplier_Sq : 1);
    NSYM = std::clamp(NSYM, 0, N_EQ);
    const bool acentric = ICENT == 1;
    const bool derivs = st.r.run.Refined_Parameter_Count != 0 && std::abs(st.r.run.Cry) < 2 &&
                        !st.r.codes.phase[ph].Structure_Fixed && !deriv.empty();
    const R two_pi = two_pi_of<R>;

    // Per operator: h R (3), h.t (double) and whether the code is valid.
    ctx.operator_terms.resize(static_cast<std::size_t>(NSYM) * 5);
    for (int n = 0; n < NSYM; ++n) {
        double* d = &ctx.operator_terms[static_cast<std::size_t>(n) * 5];
        core::Mat3<int> rot;
        d[4] = rotation_of(ps.Operator_Code[static_cast<std::size_t>(n)], rot) ? 1.0 : 0.0;
        // The other four entries may still hold values of an earlier call. The atom loop tests
        // d[4] and skips such an operator before reading them.
        if (d[4] == 0.0) continue;
        const std::array<R, 3> h = row_times(hv, rot);
        const auto& t = ps.Operator_Translation[static_cast<std::size_t>(n)];
        for (int i = 0; i < 3; ++i) d[i] = double(h[i]);
        // The translation goes with the unrotated vector, because h.(R x + t) = (h R).x + h.t. It
        // is kept in double also when R is float.
        d[3] = double(hv[0]) * exact_translation(t[0]) + double(hv[1]) * exact_translation(t[1]) +
               double(hv[2]) * exact_translation(t[2]);
    }

    std::vector<R>& vals = values_of<R>(ctx);
    std::vector<R>& sums = sums_of<R>(ctx);
    vals.resize(static_cast<std::size_t>(Nat) * V_Count);
    // Each packed slot has four accumulators per atom: the derivatives of Ac, Aci, Bs and Bsi, in
    // that order.
    if (derivs) sums.resize(static_cast<std::size_t>(Nat) * Packed_Slots * 4);
    std::array<float, NAT_P> dOr{}, dOi{};
    R P[8] = {};

    for (int j = 0; j < Nat; ++j) {
        const auto ga = static_cast<std::size_t>(Atom_Offset + j);
        const Atom_Entry& a = st.r.atoms[ga];
        const auto& V = a.Atom_Value;
        const R occ = R(V[Slot_Occ]);
        // The temperature factor is kept apart from the occupancy, so that the occupancy
        // derivative needs no division and holds at occupancy 0.
        const R w0 = std::exp(-R(V[Slot_Biso]) * S2);
        const R w = occ * w0;
        const int s = Species_Index(a, Pattern, 0);
        R fr, fi;
        scattering_factor<R>(job, Pattern, Phase, s, S2, fr, fi);
        const std::array<double, 3>& x = cache.Position[ga];
        const std::array<R, 6> beta{R(V[12]), R(V[13]), R(V[14]), R(V[15]), R(V[16]), R(V[17])};
        const bool aniso = beta != std::array<R, 6>{};
        const bool object = s < 0;
        const bool higher = a.N_t > 1;
        R* acc = derivs ? &sums[static_cast<std::size_t>(j) * Packed_Slots * 4] : nullptr;
        // The buffer is reused from reflection to reflection and is only added to below, so it has
        // to start from zero.
        if (acc) std::fill_n(acc, Packed_Slots * 4, R(0));
        // The operator trips: all NSYM, or the atom's own range as the crystal
        // kernel takes it (the identity first, then In+1..Fin).
        ctx.trips.clear();
        if (a.In != 0 && a.Fin != 0) {
            // With In = 3, Fin = 6 and NSYM = 8 the trips are 0, 3, 4, 5. Starting at 1 or later
            // keeps operator 0 from being taken twice. If In exceeds Fin the list stays empty and
            // the operator sums are 0.
            const int first = std::max(a.In, 1), last = std::min(a.Fin, NSYM) - 1;
            if (a.In <= a.Fin && last >= 0) {
                ctx.trips.push_back(0);
                for (int n = first; n <= last; ++n) ctx.trips.push_back(n);
            }
        } else {
            for (int n = 0; n < NSYM; ++n) ctx.trips.push_back(n);
        }
        R Ac = 0, Aci = 0, Bs = 0, Bsi = 0;
        for (int n : ctx.trips) {
            const double* op = &ctx.operator_terms[static_cast<std::size_t>(n) * 5];
            if (op[4] == 0.0) continue;
            const std::array<R, 3> h{R(op[0]), R(op[1]), R(op[2])};
            // The phase is formed and reduced in double and narrowed afterwards. Whole cycles do
            // not matter, 12.25 being the same as 0.25, but in float they would cost digits of the
            // fraction.
            const R frac = R(reduced_cycles(op[0] * x[0] + op[1] * x[1] + op[2] * x[2] + op[3]));
            const R cs = std::cos(two_pi * frac), sn = std::sin(two_pi * frac);
            const R Tw = aniso ? aniso_weight(beta, h) : R(1);
            // These defaults stand for an atom without an object form factor: its Aci and Bsi
            // remain 0.
            R Or = 1, Oi = 0;
            if (object && ctx.object_form_factor) {
                float fo_r = 1.0f, fo_i = 0.0f;
                // Cleared before each call, so a slot the callback does not write counts as a zero
                // derivative and not as that of the previous operator.
                dOr.fill(0.0f);
                dOi.fill(0.0f);
                ctx.object_form_factor(job, Pattern, Phase, s, static_cast<int>(ga) + 1, static_cast<float>(S2),
                                       {static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])},
                                       fo_r, fo_i, dOr, dOi);
                Or = R(fo_r);
                Oi = R(fo_i);
            }
            const R tc = Tw * cs, ts = Tw * sn;
            Ac += tc * Or;
            Aci += tc * Oi;
            // A centric phase forms the cosine sums alone. Bs and Bsi and their derivatives stay
            // 0.
            if (acentric) {
                Bs += ts * Or;
                Bsi += ts * Oi;
            }
            if (!acc) continue;
            const bool use_r = std::abs(Or) > R(1e-6), use_i = std::abs(Oi) > R(1e-6);
            for (int i = 0; i < 3; ++i) {
                // The derivative of cos(2 pi h.x) by x_i is -2 pi h_i sin, and that of the sine is
                // +2 pi h_i cos. Hence the cosine sums take ts here and the sine sums take tc.
                const R g = two_pi * h[i];
                R* d = acc + 4 * i;
                if (use_r) {
                    d[0] -= g * ts * Or;
                    if (acentric) d[2] += g * tc * Or;
                }
                if (use_i) {
                    d[1] -= g * ts * Oi;
                    if (acentric) d[3] += g * tc * Oi;
                }
            }
            if (!higher) continue;
            const std::array<R, 6> bf = beta_factors(h);
            for (int k = 0; k < 6; ++k) {
                R* d = acc + 4 * (3 + k);
                if (use_r) {
                    // The beta terms sit in the exponent of the weight Tw with a minus sign, so a
                    // derivative is the term itself times -bf[k].
                    d[0] -= bf[k] * tc * Or;
                    if (acentric) d[2] -= bf[k] * ts * Or;
                }
                if (use_i) {
                    d[1] -= bf[k] * tc * Oi;
                    if (acentric) d[3] -= bf[k] * ts * Oi;
                }
            }
            if (!object) continue;
            // The object parameters act through Or and Oi, so their derivatives replace Or and Oi
            // in the four sums.
            for (int k = Slot_Object; k < Slot_Object_End; ++k) {
                R* d = acc + 4 * packed_of(k);
                const R dr = R(dOr[static_cast<std::size_t>(k)]), di = R(dOi[static_cast<std::size_t>(k)]);
                d[0] += tc * dr;
                d[1] += tc * di;
                if (acentric) {
                    d[2] += ts * dr;
                    d[3] += ts * di;
                }
            }
        }
        add_atom_sums<R>(&vals[static_cast<std::size_t>(j) * V_Count], fr, fi, w0, occ, Ac, Aci, Bs, Bsi, w, acentric,
                         P);
    }
    R A = 0, B = 0, G[8];
    const R I = intensity_of_sums(job, Pattern, Reflection_Row, pp, amp, P, A, B, G);
    F2 = I * int_factor;
    if (!derivs) return;

    const Phase_Params_Block& block = st.r.phase_params[0].get();
    for (int j = 0; j < Nat; ++j) {
        const auto ga = static_cast<std::size_t>(Atom_Offset + j);
        const Atom_Entry& a = st.r.atoms[ga];
        const R* v = &vals[static_cast<std::size_t>(j) * V_Count];
        const R fr = v[V_fr], fi = v[V_fi], w0 = v[V_w0], w = v[V_occ] * w0;
        // Chain rule: each operator sum enters two of the eight totals, one through fr and one
        // through fi, so its weight combines two elements of G with the atom's factor w.
        const R gAc = w * (G[0] * fr + G[4] * fi);
        const R gAci = w * (G[3] * fi + G[7] * fr);
        const R gBs = w * (G[2] * fi + G[6] * fr);
        const R gBsi = w * (G[1] * fr + G[5] * fi);
        // U is the atom's contribution before the factor w. Since w = occ * exp(-B S2), the
        // derivative by B is -S2 w U and that by the occupancy is w0 U.
        const R U = G[0] * fr * v[V_Ac] + G[1] * fr * v[V_Bsi] + G[2] * fi * v[V_Bs] + G[3] * fi * v[V_Aci] +
                    G[4] * fi * v[V_Ac] + G[5] * fi * v[V_Bsi] + G[6] * fr * v[V_Bs] + G[7] * fr * v[V_Aci];
        add_deriv<R>(deriv, a, Slot_Biso, int_factor * (-S2 * w * U));
        add_deriv<R>(deriv, a, Slot_Occ, int_factor * (w0 * U));
        const R* acc = &sums[static_cast<std::size_t>(j) * Packed_Slots * 4];
        auto slot_value = [&](int slot) {
            const R* d = acc + 4 * packed_of(slot);
            return int_factor * (gAc * d[0] + gAci * d[1] + gBs * d[2] + gBsi * d[3]);
        };
        for (int c = 0; c < 3; ++c) {
            const R D = slot_value(c);
            // A coordinate with its own parameter number takes the whole derivative along that
            // axis, and the amplitudes get nothing from it.
            if (a.Atom_Number[static_cast<std::size_t>(c)] != 0) {
                add_deriv<R>(deriv, a, c, D);
                continue;
            }
            // A coordinate not refined itself: its term goes to the amplitudes.
            for (const Mode_Position_Term& t : cache.Derivative[ga]) {
                // dr[c] is the shift of this coordinate per unit amplitude, so summing dr[c] * D
                // over axes and atoms gives the amplitude's derivative.
                const auto slot = static_cast<std::size_t>(Amplitude_Slot + t.Mode - 1);
                add_numbered<R>(deriv, block.Par_Number[ph][slot], block.Par_Code[ph][slot], R(t.dr[c]) * D);
            }
        }
        // The first pass gathers beta and object sums under the same condition on N_t, so for
        // other atoms those accumulators are just zeros.
        if (a.N_t <= 1) continue;
        for (int k = Slot_Beta; k < Slot_Beta + 6; ++k) add_deriv<R>(deriv, a, k, slot_value(k));
        if (Species_Index(a, Pattern, 0) < 0)
            for (int k = Slot_Object; k < Slot_Object_End; ++k) add_deriv<R>(deriv, a, k, slot_value(k));
    }
}

}  // namespace

void Calc_Strf_Jbt6(Engine_Job& job, Strf_Context& ctx, Mode_Position_Cache& cache, int Pattern,
                    int Reflection_Row, int Phase, int NSYM, int Nat, int Atom_Offset, int ICENT,
                    const std::array<float, 3>& Hvec, float S2, float& F2, std::span<float> deriv) {
    strf_jbt6<float>(job, ctx, cache, Pattern, Reflection_Row, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, F2,
                     deriv);
}

// Same kernel with hv, S2, F2 and the derivatives in double. The object form factor callback still
// receives and returns float values.
void Calc_Strf_Jbt6_Double(Engine_Job& job, Strf_Context& ctx, Mode_Position_Cache& cache, int Pattern,
                           int Reflection_Row, int Phase, int NSYM, int Nat, int Atom_Offset, int ICENT,
                           const std::array<double, 3>& Hvec, double S2, double& F2, std::span<double> deriv) {
    strf_jbt6<double>(job, ctx, cache, Pattern, Reflection_Row, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, F2,
                      deriv);
}

}  // namespace kestrel::engine
