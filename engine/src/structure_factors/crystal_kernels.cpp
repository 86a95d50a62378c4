// SPDX-License-Identifier: GPL-3.0-or-later
// The crystal structure-factor kernels, written once over the real type:
// single precision for the cycles, double for the derivative checks.
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"

#include "kernel_common.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/optim/sf_kernel.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

namespace kestrel::engine {

namespace {

// The kernels' common pieces and the atom table's slots.
using namespace strf_shared;
using namespace strf_shared::crystal_values;

// Everything that depends on the precision is picked here at compile time, so one kernel text
// serves float and double. The primary template has no body, so a kernel instantiated for another
// type does not compile. Each specialisation gives 2 pi, its own scratch vector in the context,
// and the sines and cosines of a batch of phases.
template <class R>
struct Real_Traits;
template <>
struct Real_Traits<float> {
    static constexpr float two_pi = 6.2831855f;
    static std::vector<float>& trip_values(Strf_Context& c) { return c.trip_values; }
    // sin and cos of 2 pi times n phase fractions (cycles, |f| <= 1/2): the
    // library's vectorised phase kernel, the 2 pi product in double.
    static void sincos_cycles(std::size_t n, float* frac, float* zero, float* s, float* c) {
        // The cosine array comes before the sine array in this call, the reverse of this
        // function's own parameters; swapping them would exchange the A and B sums of the
        // structure factor. The caller must have filled zero with n zeros.
        optim::SF_Phase_Terms(n, frac, zero, zero, zero, 1.0f, 0.0f, 0.0f, nullptr, c, s);
    }
};
template <>
struct Real_Traits<double> {
    static constexpr double two_pi = 6.283185307179586;
    static std::vector<double>& trip_values(Strf_Context& c) { return c.trip_values_d; }
    // The double version works term by term with the standard library. It needs no zero array, so
    // that parameter stays unnamed and is there to keep one signature for both types.
    static void sincos_cycles(std::size_t n, double* frac, double*, double* s, double* c) {
        for (std::size_t k = 0; k < n; ++k) {
            s[k] = std::sin(two_pi * frac[k]);
            c[k] = std::cos(two_pi * frac[k]);
        }
    }
};



template <class R>
struct Operator_Term {
    std::array<R, 3> h;  // h R
    double ht;           // h . t (in double: the angle's bracket is formed in double)
};

// h' = h R (h'_i = sum_j h_j R_ji) and h.t of operator n (0-based).
template <class R>
bool operator_term(const Phase_Symmetry& ps, int n, const std::array<R, 3>& hv, Operator_Term<R>& o) {
    core::Mat3<int> rot;
    // On an unreadable code nothing is written to o. prepare_operators passes a zeroed o, so such
    // an operator gets a row of zeros and a cleared validity flag.
    if (!rotation_of(ps.Operator_Code[static_cast<std::size_t>(n)], rot)) return false;
    const auto& t = ps.Operator_Translation[static_cast<std::size_t>(n)];
    // The index is multiplied as a row vector because h.(R x + t) = (h R).x + h.t. The rotation
    // then needs to be done once per reflection, and each atom is used at its own untransformed x.
    for (int i = 0; i < 3; ++i) o.h[i] = hv[0] * R(rot(0, i)) + hv[1] * R(rot(1, i)) + hv[2] * R(rot(2, i));
    // Space-group translations are multiples of 1/24: one that is within
    // single-precision rounding of such a multiple is taken exactly (a
    // stored 1/3 is 1e-8 off, 4e-7 rad at index 6).
    double te[3];
    for (int i = 0; i < 3; ++i) {
        // A stored 0.33333334 gives u near 8.0000002, within 1e-5 of 8, and becomes exactly 8/24.
        // A translation of 0.3 gives 7.2, which is no multiple, and is kept as stored.
        const double u = 24.0 * double(t[i]);
        te[i] = std::abs(u - std::nearbyint(u)) < 1e-5 ? std::nearbyint(u) / 24.0 : double(t[i]);
    }
    o.ht = double(hv[0]) * te[0] + double(hv[1]) * te[1] + double(hv[2]) * te[2];
    return true;
}

// The rotated reflections and shifts of the first n operators of the list,
// once per call: 5 values per operator (h R, h.t, 1 when the code is valid).
template <class R>
void prepare_operators(Strf_Context& ctx, const Phase_Symmetry& ps, int n, const std::array<R, 3>& hv) {
    // The rows are doubles for both precisions: phase_fraction reads them directly, and a float h
    // R passes through double and back unchanged. Trip numbers index these rows, so this must run
    // before the atom loop and with at least as many operators as the trips use.
    ctx.operator_terms.resize(static_cast<std::size_t>(n) * 5);
    for (int k = 0; k < n; ++k) {
        Operator_Term<R> o{};
        const bool ok = operator_term(ps, k, hv, o);
        double* d = &ctx.operator_terms[static_cast<std::size_t>(k) * 5];
        d[0] = double(o.h[0]);
        d[1] = double(o.h[1]);
        d[2] = double(o.h[2]);
        d[3] = o.ht;
        d[4] = ok ? 1.0 : 0.0;
    }
}

// Reads back a row of prepare_operators. False means that the operator has no valid rotation, and
// the callers then leave it out of the sums and of the derivatives alike. Its phase is still
// computed by trip_phases from the zero row, which keeps the sine and cosine arrays in step with
// the trip list.
template <class R>
bool prepared_operator(const Strf_Context& ctx, int k, Operator_Term<R>& o) {
    const double* d = &ctx.operator_terms[static_cast<std::size_t>(k) * 5];
    if (d[4] == 0.0) return false;
    o.h = {R(d[0]), R(d[1]), R(d[2])};
    o.ht = d[3];
    return true;
}

// The phase fraction of h'.x + h.t in cycles, reduced to [-1/2, 1/2]: the
// bracket is formed in double so that the single-precision angle keeps its
// digits at large indices (a float bracket of 15 cycles is 1e-6 off). The
// 1.5 * 2^52 sum rounds to the nearest integer exactly for |b| < 2^51.
inline double phase_fraction(const double* op, const double x[3]) {
    // A bracket of 7.3 rounds to 7 and leaves 0.3; one of -2.6 rounds to -3 and leaves 0.4.
    // Dropping whole cycles changes neither sine nor cosine.
    const double b = op[0] * x[0] + op[1] * x[1] + op[2] * x[2] + op[3];
    constexpr double magic = 6755399441055744.0;
    // The parentheses carry the rounding: a build that lets the compiler reorder floating-point
    // sums could cancel magic and return b unreduced.
    return b - ((b + magic) - magic);
}

// Sines and cosines of the trips of one atom (ctx.trips), into
// sn[0..n) and cs[0..n) of the context's trip values.
template <class R>
void trip_phases(Strf_Context& ctx, const std::array<R, 3>& xr, R*& sn, R*& cs) {
    using T = Real_Traits<R>;
    const std::size_t n = ctx.trips.size();
    std::vector<R>& tv = T::trip_values(ctx);
    // One vector is cut into four runs of n values: fractions, zeros, sines, cosines. The resize
    // must come before the pointers are taken, since it may move the storage, and sn and cs hold
    // good until the next call for the same precision.
    tv.resize(4 * n + 4);
    R* frac = tv.data();
    R* zero = frac + n;
    sn = zero + n;
    cs = sn + n;
    const double x[3] = {double(xr[0]), double(xr[1]), double(xr[2])};
    for (std::size_t k = 0; k < n; ++k) {
        frac[k] = R(phase_fraction(&ctx.operator_terms[static_cast<std::size_t>(ctx.trips[k]) * 5], x));
        zero[k] = R(0);
    }
    T::sincos_cycles(n, frac, zero, sn, cs);
}







// The object's form factor for one operator's h, its derivatives cleared
// first; atom_number is 1-based.
template <class R>
void object_factor(Engine_Job& job, const Strf_Context& ctx, int Pattern, int Phase, int species, int atom_number,
                   R S2, const std::array<R, 3>& h, float& fo_r, float& fo_i, std::array<float, NAT_P>& dOr,
                   std::array<float, NAT_P>& dOi) {
    // The factor starts as 1 + 0i, the value the kernels use for an atom without an object. The
    // arguments and results are single precision even when R is double, so the double kernels
    // carry float object factors. The callback is not tested here; callers check
    // ctx.object_form_factor first.
    fo_r = 1.0f;
    fo_i = 0.0f;
    dOr.fill(0.0f);
    dOi.fill(0.0f);
    ctx.object_form_factor(job, Pattern, Phase, species, atom_number, static_cast<float>(S2),
                           {static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])}, fo_r,
                           fo_i, dOr, dOi);
}

// The atom's derivatives of the operator sums, through slot_value(slot):
// positions always, the anisotropic betas for a higher-order atom, and the
// object's own slots when its species is an object.
template <class R, class Slot_Value>
void add_slot_derivs(std::span<R> deriv, const Atom_Entry& a, int Pattern, Slot_Value slot_value) {
    // Slots are read back through packed_of, while the kernels write positions at packed places 0
    // to 2 and betas at 3 to 8. The two numberings must agree, or a derivative would reach the
    // wrong parameter.
    for (int k = 0; k < 3; ++k) add_deriv<R>(deriv, a, k, slot_value(k));
    if (a.N_t <= 1) return;
    for (int k = Slot_Beta; k < Slot_Beta + 6; ++k) add_deriv<R>(deriv, a, k, slot_value(k));
    if (Species_Index(a, Pattern, 0) < 0)
        for (int k = Slot_Object; k < Slot_Object_End; ++k) add_deriv<R>(deriv, a, k, slot_value(k));
}

// ---- Calc_Strf_Jbt0 ---------------------------------------------------------


template <class R>
void strf_jbt0(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase, int NSYM, int Nat,
               int Atom_Offset, int ICENT, const std::array<R, 3>& hv, R S2, R& F2, std::span<R> deriv) {
    // The kernel makes two passes over the atoms. The first forms each atom's operator sums and
    // adds its share to the eight totals in P; intensity_of_sums turns these into the intensity
    // and its gradient G; the second applies the chain rule per atom. The gradient depends on the
    // totals of all atoms, so the passes cannot be merged. An invalid call returns zero and leaves
    // deriv alone.
    F2 = R(0);
    if (!valid_call(job, Pattern, Phase, Nat, Atom_Offset)) return;
    using T = Real_Traits<R>;
    const Engine_State& st = job.state;
    const auto ph = static_cast<std::size_t>(Phase - 1);
    const auto pa = static_cast<std::size_t>(Pattern - 1);
    const Phase_Symmetry& ps = st.r.symmetry[ph];
    const Phase_Pattern& pp = st.r.phase_pattern[pa][ph];
    // A multiplier of zero counts as 1, here and in the next line, so an unset value does not wipe
    // out the intensity.
    const R amp = R(st.kept.phase[ph].Centring_Multiplier != 0 ? st.kept.phase[ph].Centring_Multiplier : 1);
    const R int_factor = R(st.r.phase[ph].Centring_Multiplier_Sq != 0 ? st.r.phase[ph].Centring_Multiplier_Sq : 1);
    NSYM = std::clamp(NSYM, 0, N_EQ);
    // With any other ICENT the sine sums and their derivatives stay zero, and just the cosine part
    // is accumulated.
    const bool acentric = ICENT == 1;
    const bool derivs = st.r.run.Refined_Parameter_Count != 0 && std::abs(st.r.run.Cry) < 2 &&
                        !st.r.codes.phase[ph].Structure_Fixed && !deriv.empty();

    std::vector<R>& vals = values_of<R>(ctx);
    std::vector<R>& sums = sums_of<R>(ctx);
    vals.resize(static_cast<std::size_t>(Nat) * V_Count);
    prepare_operators(ctx, ps, NSYM, hv);
    if (derivs) sums.resize(static_cast<std::size_t>(Nat) * Packed_Slots * 4);
    std::array<float, NAT_P> dOr{}, dOi{};
    R P[8] = {};

    for (int j = 0; j < Nat; ++j) {
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(Atom_Offset + j)];
        const auto& V = a.Atom_Value;
        const R occ = R(V[Slot_Occ]);
        const R w0 = std::exp(-R(V[Slot_Biso]) * S2);
        const R w = occ * w0;
        const int s = Species_Index(a, Pattern, 0);
        R fr, fi;
        scattering_factor<R>(job, Pattern, Phase, s, S2, fr, fi);
        const std::array<R, 3> x{R(V[0]), R(V[1]), R(V[2])};
        const std::array<R, 6> beta{R(V[12]), R(V[13]), R(V[14]), R(V[15]), R(V[16]), R(V[17])};
        const bool aniso = beta != std::array<R, 6>{};
        const bool object = s < 0;
        const bool higher = a.N_t > 1;
        R* acc = derivs ? &sums[static_cast<std::size_t>(j) * Packed_Slots * 4] : nullptr;
        // The vector is kept in the context between calls and resize does not clear old values, so
        // each atom's block is zeroed before its trips add to it.
        if (acc) std::fill_n(acc, Packed_Slots * 4, R(0));
        // The operator trips: all NSYM, or the atom's own range (the identity
        // first, then In+1..Fin, which gives 1..Fin for In = 1); the range is
        // held inside the reduced list.
        int first = 0, last = NSYM - 1;
        bool own = false;
        if (a.In != 0 && a.Fin != 0) {
            own = true;
            // A negative In (not refused by every reader) counts as 1.
            first = std::max(a.In, 1);  // 0-based index of operator In + 1
            last = std::min(a.Fin, NSYM) - 1;
            // An inverted range gives no trips at all, not even the identity, so the atom adds
            // nothing to the sums.
            if (a.In > a.Fin) last = -1;
        }
        R Ac = 0, Aci = 0, Bs = 0, Bsi = 0;
        // Adds one operator to the atom's four sums: cosine and sine, each times the real and the
        // imaginary object factor. Scattering factors, occupancy and isotropic damping are left
        // out, since they are the same for every operator of the atom and are applied afterwards.
        // For an ordinary atom Or = 1 and Oi = 0, so the imaginary branches are skipped.
        auto trip = [&](int n, R sn, R cs) {
            Operator_Term<R> o;
            if (!prepared_operator(ctx, n, o)) return;
            const R Tw = aniso ? aniso_weight(beta, o.h) : R(1);
            R Or = 1, Oi = 0;
            if (object && ctx.object_form_factor) {
                float fo_r, fo_i;
                object_factor<R>(job, ctx, Pattern, Phase, s, Atom_Offset + j + 1, S2, o.h, fo_r, fo_i, dOr, dOi);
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
            if (!acc) return;
            // acc[4 k + 0..3]: d Ac, d Aci, d Bs, d Bsi of packed slot k.
            const bool use_r = std::abs(Or) > R(1e-6), use_i = std::abs(Oi) > R(1e-6);
            for (int i = 0; i < 3; ++i) {
                // The derivative of cos(2 pi h'.x) by x_i is -2 pi h'_i sin, and that of the sine
                // is +2 pi h'_i cos. This is why the cosine slots take ts and the sine slots take
                // tc.
                const R g = T::two_pi * o.h[i];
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
            // This test must match the one on N_t in add_slot_derivs, which reads the beta and
            // object slots under the same condition.
            if (!higher) return;
            const std::array<R, 6> bf = beta_factors(o.h);
            for (int k = 0; k < 6; ++k) {
                R* d = acc + 4 * (3 + k);
                if (use_r) {
                    // The anisotropic weight is an exponential of minus the betas times these
                    // factors, so its derivative is the term itself times -bf[k], with no exchange
                    // of sine and cosine.
                    d[0] -= bf[k] * tc * Or;
                    if (acentric) d[2] -= bf[k] * ts * Or;
                }
                if (use_i) {
                    d[1] -= bf[k] * tc * Oi;
                    if (acentric) d[3] -= bf[k] * ts * Oi;
                }
            }
            if (!object) return;
            for (int k = Slot_Object; k < Slot_Object_End; ++k) {
                R* d = acc + 4 * packed_of(k);
                const R dr = R(dOr[static_cast<std::size_t>(k)]), di = R(dOi[static_cast<std::size_t>(k)]);
                // These terms are added however small Or and Oi are, because a form factor passing
                // through zero can still have a slope.
                d[0] += tc * dr;
                d[1] += tc * di;
                if (acentric) {
                    d[2] += ts * dr;
                    d[3] += ts * di;
                }
            }
        };
        ctx.trips.clear();
        if (!own) {
            for (int n = 0; n < NSYM; ++n) ctx.trips.push_back(n);
        } else if (last >= 0) {
            ctx.trips.push_back(0);
            for (int n = first; n <= last; ++n) ctx.trips.push_back(n);
        }
        R *sn = nullptr, *cs = nullptr;
        // sn[k] and cs[k] belong to the operator ctx.trips[k], not to operator k; the list must
        // stay unchanged until the loop below has used them.
        trip_phases<R>(ctx, x, sn, cs);
        for (std::size_t k = 0; k < ctx.trips.size(); ++k) trip(ctx.trips[k], sn[k], cs[k]);
        add_atom_sums<R>(&vals[static_cast<std::size_t>(j) * V_Count], fr, fi, w0, occ, Ac, Aci, Bs, Bsi, w, acentric,
                         P);
    }
    R A = 0, B = 0, G[8];
    const R I = intensity_of_sums(job, Pattern, Reflection_Row, pp, amp, P, A, B, G);
    // The factor is applied after G has been formed, so each derivative below has to be multiplied
    // by it as well.
    F2 = I * int_factor;
    if (!derivs) return;

    for (int j = 0; j < Nat; ++j) {
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(Atom_Offset + j)];
        const R* v = &vals[static_cast<std::size_t>(j) * V_Count];
        const R fr = v[V_fr], fi = v[V_fi], w0 = v[V_w0], w = v[V_occ] * w0;
        // dI/d(Ac, Aci, Bs, Bsi) of this atom.
        const R gAc = w * (G[0] * fr + G[4] * fi);
        const R gAci = w * (G[3] * fi + G[7] * fr);
        const R gBs = w * (G[2] * fi + G[6] * fr);
        const R gBsi = w * (G[1] * fr + G[5] * fi);
        // dI/dw: the atom's contribution at unit weight.
        const R U = G[0] * fr * v[V_Ac] + G[1] * fr * v[V_Bsi] + G[2] * fi * v[V_Bs] + G[3] * fi * v[V_Aci] +
                    G[4] * fi * v[V_Ac] + G[5] * fi * v[V_Bsi] + G[6] * fr * v[V_Bs] + G[7] * fr * v[V_Aci];
        // With w = occ exp(-Biso S2), dw/dBiso is -S2 w and dw/docc is w0. Using the stored w0
        // avoids a division by the occupancy, so an atom at zero occupancy still gets its
        // derivative.
        add_deriv<R>(deriv, a, Slot_Biso, int_factor * (-S2 * w * U));
        add_deriv<R>(deriv, a, Slot_Occ, int_factor * (w0 * U));
        const R* acc = &sums[static_cast<std::size_t>(j) * Packed_Slots * 4];
        auto slot_value = [&](int slot) {
            const R* d = acc + 4 * packed_of(slot);
            return int_factor * (gAc * d[0] + gAci * d[1] + gBs * d[2] + gBsi * d[3]);
        };
        add_slot_derivs<R>(deriv, a, Pattern, slot_value);
    }
}

// ---- Calc_Strf_Plain ----------------------------------------------------------

enum { W_P, W_J, W_Tiso, W_f, W_fpp, W_C, W_S, W_Count };

// Sums the four parts A, B, A'' and B'' directly, where strf_jbt0 goes through eight totals. The
// real and anomalous parts share one cosine sum C and one sine sum S per atom, weighted by P and
// J. The result carries no centring multiplier. The flow is the same: all atoms first, then the
// gradient by the totals, then a second pass for the derivatives.
template <class R>
void strf_plain(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase, int NSYM, int Nat,
                int Atom_Offset, int ICENT, const std::array<R, 3>& hv, R S2, R& out, std::span<R> deriv) {
    out = R(0);
    if (!valid_call(job, Pattern, Phase, Nat, Atom_Offset)) return;
    using T = Real_Traits<R>;
    const Engine_State& st = job.state;
    const auto ph = static_cast<std::size_t>(Phase - 1);
    const auto pa = static_cast<std::size_t>(Pattern - 1);
    const Phase_Symmetry& ps = st.r.symmetry[ph];
    const Phase_Pattern& pp = st.r.phase_pattern[pa][ph];
    NSYM = std::clamp(NSYM, 0, N_EQ);
    const bool acentric = ICENT == 1;
    const bool derivs = st.r.run.Refined_Parameter_Count != 0 && std::abs(st.r.run.Cry) <= 1 && Nat >= 1 &&
                        !deriv.empty();
    std::vector<R>& vals = values_of<R>(ctx);
    std::vector<R>& sums = sums_of<R>(ctx);
    vals.resize(static_cast<std::size_t>(Nat) * W_Count);
    prepare_operators(ctx, ps, NSYM, hv);
    if (derivs) sums.resize(static_cast<std::size_t>(Nat) * Packed_Slots * 2);
    std::array<float, NAT_P> dOr{}, dOi{};
    R A = 0, B = 0, A2 = 0, B2 = 0;  // A, B, A'', B''

    for (int j = 0; j < Nat; ++j) {
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(Atom_Offset + j)];
        const auto& V = a.Atom_Value;
        const R t_iso = std::exp(-R(V[Slot_Biso]) * S2);
        const int q = Species_Index(a, Pattern, 0);
        R f, fpp;
        scattering_factor<R>(job, Pattern, Phase, q, S2, f, fpp);
        const std::array<R, 3> x{R(V[0]), R(V[1]), R(V[2])};
        const std::array<R, 6> beta{R(V[12]), R(V[13]), R(V[14]), R(V[15]), R(V[16]), R(V[17])};
        const bool object = q < 0;
        R* acc = derivs ? &sums[static_cast<std::size_t>(j) * Packed_Slots * 2] : nullptr;
        if (acc) std::fill_n(acc, Packed_Slots * 2, R(0));
        int first = 1, last = NSYM;
        if (a.In != 0 && a.Fin != 0) {
            // Here first and last are 1-based and the range begins at In itself: In = 3 and Fin =
            // 6 give operators 1, 3, 4, 5 and 6, where strf_jbt0 takes 1, 4, 5 and 6. The identity
            // is added separately when the range does not start with it, so it is never counted
            // twice.
            first = std::max(a.In, 1);  // a negative In counts as 1
            last = std::min(a.Fin, NSYM);
        }
        R C = 0, S = 0;
        // For an object, fpp from the species table is replaced during the trips, so J may be
        // formed after them and not before. The flag keeps the value of the first valid operator.
        bool object_fpp_set = false;
        auto trip = [&](int n, R sn, R cs) {
            Operator_Term<R> o;
            if (!prepared_operator(ctx, n, o)) return;
            const R Tj = aniso_weight(beta, o.h);
            R w = 1;
            if (object && ctx.object_form_factor) {
                float fo_r, fo_i;
                object_factor<R>(job, ctx, Pattern, Phase, q, Atom_Offset + j + 1, S2, o.h, fo_r, fo_i, dOr, dOi);
                w = R(fo_r);
                // The object's anomalous part: that of its first operator.
                if (!object_fpp_set) fpp = R(fo_i);
                object_fpp_set = true;
            }
            const R cj = w * Tj * cs, sj = w * Tj * sn;
            C += cj;
            if (acentric) S += sj;
            if (!acc) return;
            // acc[2 k + 0, 1]: dC and dS of packed slot k.
            for (int i = 0; i < 3; ++i) {
                acc[2 * i] -= T::two_pi * o.h[i] * sj;
                if (acentric) acc[2 * i + 1] += T::two_pi * o.h[i] * cj;
            }
            const std::array<R, 6> bf = beta_factors(o.h);
            for (int k = 0; k < 6; ++k) {
                // The beta terms are accumulated for every atom here; add_slot_derivs passes them
                // on for those with N_t above 1.
                acc[2 * (3 + k)] -= bf[k] * cj;
                if (acentric) acc[2 * (3 + k) + 1] -= bf[k] * sj;
            }
            if (object && std::abs(w) > R(1e-6))
                for (int k = Slot_Object; k < Slot_Object_End; ++k) {
                    const R d = R(dOr[static_cast<std::size_t>(k)]);
                    acc[2 * packed_of(k)] += d * Tj * cs;
                    if (acentric) acc[2 * packed_of(k) + 1] += d * Tj * sn;
                }
        };
        ctx.trips.clear();
        if (last >= first) {
            if (first != 1) ctx.trips.push_back(0);
            for (int n = first; n <= last; ++n) ctx.trips.push_back(n - 1);
        }
        R *sn = nullptr, *cs = nullptr;
        trip_phases<R>(ctx, x, sn, cs);
        for (std::size_t k = 0; k < ctx.trips.size(); ++k) trip(ctx.trips[k], sn[k], cs[k]);
        const R occ = R(V[Slot_Occ]);
        const R P = occ * t_iso * f, J = occ * t_iso * fpp;
        A += P * C;
        A2 += J * C;
        B += P * S;
        B2 += J * S;
        R* v = &vals[static_cast<std::size_t>(j) * W_Count];
        v[W_P] = P;
        v[W_J] = J;
        v[W_Tiso] = t_iso;
        v[W_f] = f;
        v[W_fpp] = fpp;
        v[W_C] = C;
        v[W_S] = S;
    }
    float* asfa = stored(job.arrays.ASFA, Reflection_Row, Pattern);
    float* bsfa = stored(job.arrays.BSFA, Reflection_Row, Pattern);
    // With Irf 3 the stored values are an extra contribution added to A and B before the intensity
    // is formed. Otherwise the arrays receive the full complex sum, (A + iB) + i(A'' + iB'') = (A
    // - B'') + i(B + A''). A missing array element is skipped in both cases.
    if (pp.Irf == 3) {
        if (asfa) A += R(*asfa);
        if (bsfa) B += R(*bsfa);
    } else {
        if (asfa) *asfa = static_cast<float>(A - B2);
        if (bsfa) *bsfa = static_cast<float>(A2 + B);
    }
    const R Q = A * A + B * B + A2 * A2 + B2 * B2;
    const Pattern_Control& pc = st.r.pattern[pa];
    // The phase is taken from A and B alone, without the anomalous parts but with any stored
    // contribution added above.
    if (pc.Fou != 0 || st.r.run.Rpa == -1)
        if (float* fh = stored(job.arrays.FHASEN, Reflection_Row, Pattern)) *fh = phase_angle(double(A), double(B));
    const bool interference = std::abs(pp.Irf) == 4 && std::abs(pp.Intensity_Data_Kind) < 2;
    // For A = 10, B = 2, A'' = 1, B'' = 0.5, Q is 105.25 and the interference term is 2 (2 - 5) =
    // -6, giving 99.25. That equals 9.5 squared plus 3 squared, the squared modulus of the full
    // sum. Without the term, Q is the mean of this value and that of the opposite reflection,
    // 111.25.
    out = interference ? Q + R(2) * (A2 * B - B2 * A) : Q;
    if (!derivs) return;
    // d out / d(A, B, A'', B''): exact, the interference terms included.
    const R e = interference ? R(1) : R(0);
    // With the same numbers and e = 1 the four are 19, 6, 6 and -19. They are taken at the final
    // totals, so a contribution added for Irf 3 enters here although it has no derivative of its
    // own.
    const R gA = R(2) * (A - e * B2), gB = R(2) * (B + e * A2), gA2 = R(2) * (A2 + e * B), gB2 = R(2) * (B2 - e * A);
    for (int j = 0; j < Nat; ++j) {
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(Atom_Offset + j)];
        const R* v = &vals[static_cast<std::size_t>(j) * W_Count];
        const R P = v[W_P], J = v[W_J], C = v[W_C], S = v[W_S];
        // Through the weights: d(P, J)/dBiso = -s2 (P, J), d/docc = T_iso (f, f'').
        const R through_pj = gA * C + gB * S;   // times dP
        const R through_j = gA2 * C + gB2 * S;  // times dJ
        add_deriv<R>(deriv, a, Slot_Biso, -S2 * (P * through_pj + J * through_j));
        add_deriv<R>(deriv, a, Slot_Occ, v[W_Tiso] * (v[W_f] * through_pj + v[W_fpp] * through_j));
        const R* acc = &sums[static_cast<std::size_t>(j) * Packed_Slots * 2];
        auto slot_value = [&](int slot) {
            // One pair dC, dS serves all four totals: A and B change by P times it, A'' and B'' by
            // J times it.
            const R dC = acc[2 * packed_of(slot)], dS = acc[2 * packed_of(slot) + 1];
            return gA * P * dC + gB * P * dS + gA2 * J * dC + gB2 * J * dS;
        };
        add_slot_derivs<R>(deriv, a, Pattern, slot_value);
    }
}

}  // namespace

// The context is scratch space that each call overwrites, so two calls must not use one context at
// the same time.
void Calc_Strf_Jbt0(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase, int NSYM,
                    int Nat, int Atom_Offset, int ICENT, const std::array<float, 3>& Hvec, float S2, float& F2,
                    std::span<float> deriv) {
    strf_jbt0<float>(job, ctx, Pattern, Reflection_Row, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, F2, deriv);
}

void Calc_Strf_Plain(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase, int NSYM,
                     int Nat, int Atom_Offset, int ICENT, const std::array<float, 3>& Hvec, float S2, float& out,
                     std::span<float> deriv) {
    strf_plain<float>(job, ctx, Pattern, Reflection_Row, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, out, deriv);
}

// The double entries keep their trip values apart from the float ones but share operator_terms and
// trips with them; each call refills both before reading them, so the two precisions can be called
// in turn on one context.
void Calc_Strf_Jbt0_Double(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase,
                           int NSYM, int Nat, int Atom_Offset, int ICENT, const std::array<double, 3>& Hvec,
                           double S2, double& F2, std::span<double> deriv) {
    strf_jbt0<double>(job, ctx, Pattern, Reflection_Row, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, F2, deriv);
}

void Calc_Strf_Plain_Double(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase,
                            int NSYM, int Nat, int Atom_Offset, int ICENT, const std::array<double, 3>& Hvec,
                            double S2, double& out, std::span<double> deriv) {
    strf_plain<double>(job, ctx, Pattern, Reflection_Row, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, out,
                       deriv);
}

}  // namespace kestrel::engine
