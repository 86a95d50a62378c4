// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic kernel of phases described by basis functions of irreducible
// representations, and its row variant: the moment of image j of an atom is
// sum over n of c_n (BASR + i s' BASI)(., n, r, j), with the atom's
// coefficients C1..C9 (real or imaginary by the phase's flags), and
// F = sum over atoms of f_i sum over j of T m_j exp(i phi_j),
// phi_j = 2 pi (h_j.x + sigma MagPh + h.t_j).
//
// With ICENT 2 the intensity takes the real parts of F alone; every
// derivative is that of this intensity (the position derivatives carry no
// extra factor of ICENT).
#include <algorithm>
#include <cmath>

#include "kestrel/engine/job/job.hpp"
#include "magnetic_common.hpp"

namespace kestrel::engine {

using namespace magnetic_detail;

namespace {

using C3 = std::array<std::complex<float>, 3>;

// The atom parameter slot (1-based) of coefficient n (1-based): C1..C6 in
// slots 6..11, C7..C9 in 13..15; 0 for coefficients 10..12, which the
// control file cannot give.
int coefficient_slot(int n) {
    // Slot 12 is passed over because it holds the phase MagPh, so n = 6 gives 11 but n = 7 gives
    // 13. The derivative loop inverts this mapping, and the two must change together.
    return n <= 6 ? 5 + n : n <= 9 ? 6 + n : 0;
}

C3 transform(const M3& T, const C3& v) {
    C3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[static_cast<std::size_t>(i)] += T[i][j] * v[static_cast<std::size_t>(j)];
    return r;
}

// The work runs in two passes. The first builds F and, when derivatives are wanted, keeps the
// unscaled sums of each atom; the second turns those into derivatives, which must wait because the
// gradient of the intensity needs the complete F. With row set, the caller supplies the form
// factors and no derivatives are formed.
Magnetic_Result basis_kernel(bool row, const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                             const Kernel_Call& call, const Magnetic_Options& opt,
                             Magnetic_Context& ctx, std::span<float> deriv, int first_reflection,
                             std::span<const float> form_factors) {
    const Engine_State& st = job.state;
    const std::size_t pk = static_cast<std::size_t>(call.Phase - 1);
    const Phase_Control& pc = st.r.phase[pk];
    const Phase_Symmetry& ps = st.r.symmetry[pk];
    Magnetic_Result res;

    const V3 h = scattering_vector(call, opt);
    M3 T{};
    for (int i = 0; i < 3; ++i) T[i][i] = 1.0f;
    // The domain matrix acts once: under option T scattering_vector has already applied its
    // transpose to h and T stays the identity; under other letters h is unchanged and the moments
    // are transformed instead.
    if (opt.Domain_Matrix && option_letter(opt) != 'T') T = int_matrix(*opt.Domain_Matrix);
    const int ik = call_kvec(job, call, opt, row);
    int icent = call.ICENT;
    const int nsym = std::clamp(call.NSYM, 0, N_EQ);
    // This has to precede the choice of K, since icent sets both the amplitude (full instead of
    // half) and whether the imaginary part of F counts in the intensity.
    if (time_reversed_centre(pc, ps, nsym))
        icent = 1;

    // Phase constants.
    int d = 0;
    // The slots of the representations of the earlier phases, counted as the
    // control-file reader stored them.
    for (std::size_t q = 0; q < pk; ++q) d += std::abs(st.r.phase[q].MagMat);
    const int nireps = std::abs(pc.MagMat);
    float f_half = 1.0f;
    // Half weight applies when the phase has propagation vectors and this one is not equivalent to
    // its negative; Hel = 1 forces it for equivalent vectors too.
    if (pc.Nvk != 0) f_half = (pc.Hel == 1 || !minus_k_equivalent(prep, ik)) ? 0.5f : 1.0f;
    const int sigma = sigma_of(prep, ik, pc.Nvk);
    const float s_chir = opt.Chirality_Flag ? -1.0f : 1.0f;
    const bool minus_k_added = pc.Nvk_Sign_Marker == "Y";
    const Cell_View cell = cell_of(st, call.Pattern, call.Phase);
    const int nbas = std::clamp(pc.N_Bas, 0, NBASIS);
    const double K = magnetic_amplitude(pc, icent);
    // With tables of another size the atom loop does not run and F stays zero, so basis_index is
    // not used on arrays it does not fit.
    const bool have_basis = ps.Basis_Real.size() == Phase_Symmetry::basis_size &&
                            ps.Basis_Imag.size() == Phase_Symmetry::basis_size;

    const std::vector<Operator> ops = operators_of(st, call.Phase, nsym, nsym);
    std::vector<V3> hj(static_cast<std::size_t>(nsym));
    std::vector<float> tj(static_cast<std::size_t>(nsym));
    for (int j = 0; j < nsym; ++j) {
        const Operator& o = ops[static_cast<std::size_t>(j)];
        // The first operator is taken to be the identity without being read; the list must
        // therefore start with it.
        if (j == 0) {
            hj[0] = h;
            tj[0] = 0.0f;
            continue;
        }
        // h.(R x + t) equals (h R).x + h.t, so rotating h once per operator spares transforming
        // the position of each atom.
        for (int i = 0; i < 3; ++i)
            hj[static_cast<std::size_t>(j)][i] =
                h[0] * o.R[0][i] + h[1] * o.R[1][i] + h[2] * o.R[2][i];
        tj[static_cast<std::size_t>(j)] = h[0] * o.t[0] + h[1] * o.t[1] + h[2] * o.t[2];
    }

    const bool derivs = !row && !deriv.empty() && Magnetic_Derivatives_Wanted(st, call.Phase);
    C3 F{};
    // The sums over the images are kept without the atom's scale. f includes the factor xl[4] and
    // f1 leaves it out, which gives the derivative by that factor without dividing by a value that
    // may be zero.
    struct Atom_Work {
        int atom = 0;
        float f = 0.0f, f1 = 0.0f;
        C3 F_atom{};
        std::array<C3, NBASIS> D{};
        std::array<C3, 3> DX{};  // sum over j of (h_j)_k e_j m'_j
    };
    std::vector<Atom_Work> work;
    const int nat = std::min(call.Nat, NATS - call.Atom_Offset);
    for (int i = 0; i < nat && have_basis; ++i) {
        const int a = call.Atom_Offset + i;
        const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(a)];
        if (at.N_t == 0 || at.N_t == 2) continue;
        // For Nvk = 4, an atom with Vek = -1 contributes to vectors 1 and 3 when minus_k_added is
        // set, and to 1 and 2 otherwise; Vek = 0 fits every vector.
        if (!vek_fits(at.Vek, ik, pc.Nvk, minus_k_added)) continue;
        if (at.Mag < 1 || at.Mag > nireps || d + at.Mag > NIREPS)
            continue;  // no representation: no moment
        const auto& xl = at.Atom_Value;
        // The row variant shifts the position by T x + shift, T the moment
        // transformation (the identity under option "T"); the kernel itself
        // takes no shift.
        V3 x{xl[0], xl[1], xl[2]};
        if (row && opt.Domain_Shift) {
            x = mat_vec(T, x);
            for (int c = 0; c < 3; ++c) x[c] += (*opt.Domain_Shift)[c];
        }
        std::array<std::complex<float>, NBASIS> cw{}, cn{};
        for (int n = 1; n <= nbas; ++n) {
            const int slot = coefficient_slot(n);
            const float C = slot > 0 ? xl[static_cast<std::size_t>(slot - 1)] : 0.0f;
            const int imag = ps.Basis_Imag_Flags[static_cast<std::size_t>(n - 1)] != 0 ? 1 : 0;
            // The weight is 1 for a real coefficient and -i sigma for an imaginary one. It is held
            // apart from C because F is linear in C: the derivative needs the weight alone and
            // stays valid at C = 0.
            cw[static_cast<std::size_t>(n - 1)] = {static_cast<float>(1 - imag),
                                                   -static_cast<float>(sigma * imag)};
            cn[static_cast<std::size_t>(n - 1)] = f_half * C * cw[static_cast<std::size_t>(n - 1)];
        }
        // The caller's values lie reflection by reflection, call.Nat to each. With Reflection_Row
        // 10, First_Reflection 12 and Nat 4, atom i = 1 reads index 2 * 4 + 1 = 9.
        const float ff = row ? form_factors[static_cast<std::size_t>(
                                   (first_reflection - call.Reflection_Row) * call.Nat + i)]
                             : Magnetic_Atom_Form_Factor(st, call.Pattern, a + 1, call.S2);
        const float tiso = std::exp(-xl[3] * call.S2);
        Atom_Work aw;
        aw.atom = i;
        if (row) {
            aw.f = xl[4] * static_cast<float>(K) * ff * tiso;
            aw.f1 = static_cast<float>(K) * ff * tiso;
        } else {
            aw.f = static_cast<float>(static_cast<double>(xl[4]) * K * tiso * ff);
            aw.f1 = static_cast<float>(K * tiso * ff);
        }
        // Representations of all phases share one table. If the earlier phases have MagMat 2 and
        // -1, d is 3 and Mag = 1 picks index 3; the range test above keeps r below NIREPS.
        const int r = d + at.Mag - 1;
        for (int j = 0; j < nsym; ++j) {
            const V3& k = hj[static_cast<std::size_t>(j)];
            const float phi =
                Two_Pi * (k[0] * x[0] + k[1] * x[1] + k[2] * x[2] +
                          static_cast<float>(sigma) * xl[11] + tj[static_cast<std::size_t>(j)]);
            const std::complex<float> e{std::cos(phi), std::sin(phi)};
            C3 m{};
            std::array<C3, NBASIS> S{};
            for (int n = 0; n < nbas; ++n)
                for (int c = 0; c < 3; ++c) {
                    const std::size_t b = Phase_Symmetry::basis_index(c, n, r, j);
                    // A change of sign in sigma conjugates S as well as the weight in cn, so m for
                    // one sign is, up to f_half, the complex conjugate of m for the other.
                    S[static_cast<std::size_t>(n)][static_cast<std::size_t>(c)] = {
                        ps.Basis_Real[b], -s_chir * static_cast<float>(sigma) * ps.Basis_Imag[b]};
                    m[static_cast<std::size_t>(c)] +=
                        cn[static_cast<std::size_t>(n)] *
                        S[static_cast<std::size_t>(n)][static_cast<std::size_t>(c)];
                }
            const C3 mp = transform(T, m);
            for (int c = 0; c < 3; ++c)
                aw.F_atom[static_cast<std::size_t>(c)] += mp[static_cast<std::size_t>(c)] * e;
            if (derivs) {
                // D leaves out both C and f_half; the latter is put back when the derivative is
                // formed.
                for (int n = 0; n < nbas; ++n) {
                    C3 ws{};
                    for (int c = 0; c < 3; ++c)
                        ws[static_cast<std::size_t>(c)] =
                            cw[static_cast<std::size_t>(n)] *
                            S[static_cast<std::size_t>(n)][static_cast<std::size_t>(c)];
                    const C3 tw = transform(T, ws);
                    for (int c = 0; c < 3; ++c)
                        aw.D[static_cast<std::size_t>(n)][static_cast<std::size_t>(c)] +=
                            tw[static_cast<std::size_t>(c)] * e;
                }
                for (int p = 0; p < 3; ++p)
                    for (int c = 0; c < 3; ++c)
                        aw.DX[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)] +=
                            k[p] * e * mp[static_cast<std::size_t>(c)];
            }
        }
        for (int c = 0; c < 3; ++c)
            F[static_cast<std::size_t>(c)] += aw.f * aw.F_atom[static_cast<std::size_t>(c)];
        if (derivs) work.push_back(aw);
    }
    (void)ctx;

    V3 RF{}, IF{};
    for (int c = 0; c < 3; ++c) {
        RF[c] = F[static_cast<std::size_t>(c)].real();
        IF[c] = F[static_cast<std::size_t>(c)].imag();
    }
    // The metric and h are real, so the perpendicular parts of RF and IF can be squared separately
    // and added. perp_sq divides by 4 s2, so S2 must not be zero.
    const float Q =
        perp_sq(RF, h, cell, call.S2) + (icent == 1 ? perp_sq(IF, h, cell, call.S2) : 0.0f);
    const Centring_Factors centring = centring_factors(st, pk);
    const float int_factor = centring.intensity, amp_factor = centring.amplitude;
    res.F2 = int_factor * Q;
    // Mhv keeps the whole complex F, with its component along h and, for ICENT 2, the imaginary
    // part that the intensity leaves out.
    for (int c = 0; c < 3; ++c)
        res.Mhv[static_cast<std::size_t>(c)] = amp_factor * F[static_cast<std::size_t>(c)];
    if (!derivs) return res;

    const V3 GR = perp_grad(RF, h, cell, call.S2);
    // A zero GI drops the imaginary parts from the derivatives just as Q drops them from the
    // intensity; the two conditions on icent must agree.
    const V3 GI = icent == 1 ? perp_grad(IF, h, cell, call.S2) : V3{};
    const std::complex<float> i2pi{0.0f, Two_Pi};
    for (const Atom_Work& aw : work) {
        const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(call.Atom_Offset + aw.atom)];
        // The change of Q is the gradient in RF times Re dF plus the gradient in IF times Im dF;
        // the factor 2 from squaring is already in perp_grad.
        auto project = [&](const C3& dF) {
            float v = 0.0f;
            for (int c = 0; c < 3; ++c)
                v += GR[c] * dF[static_cast<std::size_t>(c)].real() +
                     GI[c] * dF[static_cast<std::size_t>(c)].imag();
            return v;
        };
        auto scaled = [](const C3& v, std::complex<float> f) {
            C3 r{};
            for (int c = 0; c < 3; ++c)
                r[static_cast<std::size_t>(c)] = f * v[static_cast<std::size_t>(c)];
            return r;
        };
        for (int k = 1; k <= 15; ++k) {
            const int n = at.Atom_Number[static_cast<std::size_t>(k - 1)];
            if (n == 0) continue;
            C3 dF{};
            if (k <= 3)
                dF = scaled(aw.DX[static_cast<std::size_t>(k - 1)], i2pi * aw.f);
            else if (k == 4)
                dF = scaled(aw.F_atom, -call.S2 * aw.f);
            else if (k == 5)
                dF = scaled(aw.F_atom, aw.f1);
            else if (k == 12)
                dF = scaled(aw.F_atom, i2pi * static_cast<float>(sigma) * aw.f);
            else {
                // Inverse of coefficient_slot: k = 6 gives 1, k = 11 gives 6 and k = 13 gives 7.
                // Coefficients beyond nbas do not enter F, so they add nothing.
                const int c = k <= 11 ? k - 5 : k - 6;  // coefficient number
                if (c > nbas) continue;
                dF = scaled(aw.D[static_cast<std::size_t>(c - 1)], f_half * aw.f);
            }
            // Slots with the same parameter number add up in deriv, each weighted by its
            // Atom_Code. int_factor repeats the scaling of F2.
            add_deriv(deriv, n,
                      at.Atom_Code[static_cast<std::size_t>(k - 1)] * int_factor * project(dF));
        }
    }
    return res;
}

}  // namespace

Magnetic_Result Calc_Strf_Mag_Basis(const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                                    const Kernel_Call& call, const Magnetic_Options& opt,
                                    Magnetic_Context& ctx, std::span<float> deriv) {
    return basis_kernel(false, job, prep, call, opt, ctx, deriv, 0, {});
}

Magnetic_Result Calc_Strf_Mag_Basis_Row(const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                                        int First_Reflection, const Kernel_Call& call,
                                        const Magnetic_Options& opt,
                                        std::span<const float> form_factors,
                                        Magnetic_Context& ctx) {
    // Checked before any indexing: a span too short for the rows gives a default result instead of
    // a read past its end.
    if (!row_form_factors_fit(First_Reflection, call, form_factors)) return {};
    return basis_kernel(true, job, prep, call, opt, ctx, {}, First_Reflection, form_factors);
}

}  // namespace kestrel::engine
