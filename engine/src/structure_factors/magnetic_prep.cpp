// SPDX-License-Identifier: GPL-3.0-or-later
// The once-per-cycle preparation of magnetic phases and the helpers the
// magnetic kernels share.
#include <algorithm>
#include <cmath>

#include "kestrel/core/units.hpp"
#include "kestrel/crystal/kvector.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "kestrel/tables/magnetic_form.hpp"
#include "magnetic_common.hpp"

namespace kestrel::engine {

using namespace magnetic_detail;

namespace magnetic_detail {

// Pattern and phase are 1-based. The lengths and angles come from the phase's entry for this
// pattern when its three lengths are positive, otherwise from the stored structure. One test
// decides for both, so the two sources are not mixed.
Cell_View cell_of(const Engine_State& st, int pattern, int phase) {
    const std::size_t k = static_cast<std::size_t>(phase - 1);
    const auto& cp = st.r.phase_pattern[static_cast<std::size_t>(pattern - 1)][k].Cell_Parameters;
    const crystal::Crystal_Cell& cell = st.kept.structure[k].Cell;
    Cell_View v;
    std::array<float, 3> ang{};
    const bool given = cp[0] > 0.0f && cp[1] > 0.0f && cp[2] > 0.0f;
    for (int i = 0; i < 3; ++i) {
        v.L[i] = given ? cp[i] : cell.Lengths[i];
        ang[i] = given ? cp[3 + i] : cell.Angles[i];
    }
    // g holds the cosines between the cell axes, so each off-diagonal element uses the angle of
    // the axis left out. With angles 90, 90, 120, g[0][1] is -0.5 and the other two are 0 within
    // rounding.
    for (int i = 0; i < 3; ++i) v.g[i][i] = 1.0f;
    v.g[0][1] = v.g[1][0] = std::cos(ang[2] * Deg);
    v.g[0][2] = v.g[2][0] = std::cos(ang[1] * Deg);
    v.g[1][2] = v.g[2][1] = std::cos(ang[0] * Deg);
    return v;
}

// The magnitude of the code picks the table row, counted from 1, and a negative sign negates the
// matrix: -5 reads index 4 and flips its elements. Code 0 or a magnitude above 36 gives the zero
// matrix, which adds nothing to an operator sum.
M3 code_matrix(int code) {
    if (code == 0 || std::abs(code) > 36) return M3{};
    M3 r = int_matrix(symmetry::Standard_Rotations[static_cast<std::size_t>(std::abs(code) - 1)]);
    if (code < 0)
        for (auto& row : r)
            for (float& e : row) e = -e;
    return r;
}

// Builds the first nsym operators from the phase's tables and, when n_op is larger, continues with
// their negatives. With nsym = 4 and n_op = 8, m = 6 is operator 2 negated. nsym is subtracted
// once, so n_op must not exceed 2 * nsym.
std::vector<Operator> operators_of(const Engine_State& st, int phase, int nsym, int n_op) {
    const Phase_Symmetry& ps = st.r.symmetry[static_cast<std::size_t>(phase - 1)];
    std::vector<Operator> ops(static_cast<std::size_t>(std::max(n_op, 0)));
    for (int m = 0; m < n_op; ++m) {
        const int base = m < nsym ? m : m - nsym;
        Operator& o = ops[static_cast<std::size_t>(m)];
        // The first operator is set to the identity without reading its table entry. At m == nsym
        // the same branch runs, and the negation below turns it into the inversion.
        if (base == 0) {
            for (int i = 0; i < 3; ++i) o.R[i][i] = 1.0f;
        } else {
            o.R = code_matrix(ps.Operator_Code[static_cast<std::size_t>(base)]);
            const auto& t = ps.Operator_Translation[static_cast<std::size_t>(base)];
            o.t = {t[0], t[1], t[2]};
        }
        // Rotation and translation change sign together, so h.(R r + t) of the added operator is
        // exactly minus that of its partner.
        if (m >= nsym) {
            for (auto& row : o.R)
                for (float& e : row) e = -e;
            for (float& e : o.t) e = -e;
        }
    }
    return ops;
}

// An explicit vector number wins. Otherwise the number is read from the reflection's IHKL entry,
// whose row and pattern the call gives 1-based. An unallocated array or an index outside it gives
// 0.
int kvec_of(const Engine_Job& job, const Kernel_Call& call, const std::optional<int>& kvec) {
    if (kvec) return *kvec;
    const auto& a = job.arrays.IHKL;
    const int slot = call.Reflection_Row - 1, pat = call.Pattern - 1;
    if (!a.allocated || slot < 0 || pat < 0 || slot >= a.extent[0] || pat >= a.extent[1]) return 0;
    return Reflection_At(a, slot, pat);
}

// Orth_Cr_cel takes the Cartesian vector to fractions of the cell axes. Multiplying by the axis
// lengths turns these into components along the axes in the unit of the input, the form in which
// the matrix kernels take a moment.
V3 crystal_components(const Engine_State& st, int phase, const Cell_View& c, const V3& cart) {
    const auto& O = st.kept.structure[static_cast<std::size_t>(phase - 1)].Cell.Orth_Cr_cel;
    V3 r{};
    for (int i = 0; i < 3; ++i)
        r[i] = c.L[i] * (O(i, 0) * cart[0] + O(i, 1) * cart[1] + O(i, 2) * cart[2]);
    return r;
}

}  // namespace magnetic_detail

// The sign of Jbt plays no part here, and the order of the tests matters: Jbt = -1 with Hel = 2
// gives Helix even if Isy is -2, while Jbt = 15 gives Symop before Hel is looked at.
Magnetic_Kernel_Kind Magnetic_Kernel_For(const Engine_State& st, int phase) {
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(phase - 1)];
    const int j = std::abs(pc.Jbt);
    if (j == 5) return Magnetic_Kernel_Kind::Cone;
    if (j == 15) return Magnetic_Kernel_Kind::Symop;
    if (j != 1 && j != 10) return Magnetic_Kernel_Kind::None;
    if (pc.Hel == 2) return Magnetic_Kernel_Kind::Helix;
    if (pc.Isy == -2) return Magnetic_Kernel_Kind::Basis;
    return Magnetic_Kernel_Kind::Symop;
}

bool Magnetic_Derivatives_Wanted(const Engine_State& st, int phase) {
    return st.r.run.Refined_Parameter_Count != 0 && std::abs(st.r.run.Cry) < 2 &&
           !st.r.codes.phase[static_cast<std::size_t>(phase - 1)].Structure_Fixed;
}

// Takes the form factor from the pattern's species slot, tabulated or analytic, and falls back on
// the type word. Pattern and atom are 1-based, the atom counting through all phases. A pattern out
// of range skips the slot lookup instead of indexing with it.
float Magnetic_Atom_Form_Factor(const Engine_State& st, int pattern, int atom, float S2) {
    const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(atom - 1)];
    const int s = pattern >= 1 && pattern <= static_cast<int>(st.r.species.size())
                      ? Species_Index(a, pattern, 1)
                      : 0;
    if (s >= 1 && s <= N_SPE) {
        const Species_Table& table = st.r.species[static_cast<std::size_t>(pattern - 1)];
        const Species_Slot& slot = table.Slot[static_cast<std::size_t>(s - 1)];
        const int nsc = st.r.pattern[static_cast<std::size_t>(pattern - 1)].Nsc;
        // A negative Nsc means that the first -Nsc species may have a tabulated curve: with Nsc =
        // -2, species 3 still uses its coefficients. The table is entered at 2000 sqrt(S2), so S2
        // = 0.04 looks up 400.
        if (nsc < 0 && s <= -nsc && slot.Tab_N > 0) {
            float f = 1.0f;
            Interpolate_Form_Table(table, 2000.0f * std::sqrt(S2), s, f);
            return f;
        }
        const auto& c = slot.Coeff;
        return c[0] * std::exp(-c[1] * S2) + c[2] * std::exp(-c[3] * S2) +
               c[4] * std::exp(-c[5] * S2) + c[6];
    }
    // An atom without a magnetic species slot (the species not registered
    // yet): the <j0> row of its type word, 0 when there is none.
    const int row = tables::find_magnetic_j0_row(a.Typ);
    if (row < 1) return 0.0f;
    const float* c = tables::Magnetic_J0_Table[row - 1].Coeff;
    return c[0] * std::exp(-c[1] * S2) + c[2] * std::exp(-c[3] * S2) + c[4] * std::exp(-c[5] * S2) +
           c[6];
}

// Phase 0 clears the mark of every entry, and a number outside 1..NPHT is ignored. The prepared
// vectors stay in place until Prepare_Magnetic_Phase runs again and refills them.
void Clear_Magnetic_Prep(Engine_Job& job, int phase) {
    auto& t = job.state.r.magnetic_prep;
    if (phase == 0) {
        for (auto& p : t) p.Mag_Prep_Done = false;
    } else if (phase >= 1 && phase <= NPHT) {
        t[static_cast<std::size_t>(phase - 1)].Mag_Prep_Done = false;
    }
}

namespace {

// x - trunc(x): the fractional part with its sign.
void reduce_if_refined(Atom_Entry& a, int slot) {
    // A parameter number of 0 means the value is not refined, and it then stays as given.
    // Otherwise 1.25 becomes 0.25 and -1.25 becomes -0.25.
    if (a.Atom_Number[static_cast<std::size_t>(slot - 1)] == 0) return;
    float& v = a.Atom_Value[static_cast<std::size_t>(slot - 1)];
    v -= std::trunc(v);
}

// Angles are in degrees, theta from the z axis and phi from x in the xy plane: rho = 2, phi = 90,
// theta = 90 gives (0, 2, 0) within rounding.
V3 spherical(float rho, float phi, float theta) {
    const float p = phi * Deg, t = theta * Deg;
    return {rho * std::sin(t) * std::cos(p), rho * std::sin(t) * std::sin(p), rho * std::cos(t)};
}

}  // namespace

// Fills the phase's entry with moments, their derivatives and the vector flags, so that the
// kernels need not redo this for each reflection. A finished entry returns at once, so changed
// parameters take effect only after Clear_Magnetic_Prep. icent and nsym serve just the cone
// warnings.
void Prepare_Magnetic_Phase(Engine_Job& job, int pattern, int phase, int icent, int nsym) {
    Engine_State& st = job.state;
    if (phase < 1 || phase > NPHT) return;
    Magnetic_Phase_Prep& prep = st.r.magnetic_prep[static_cast<std::size_t>(phase - 1)];
    if (prep.Mag_Prep_Done) return;
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(phase - 1)];
    const Magnetic_Kernel_Kind kind = Magnetic_Kernel_For(st, phase);
    int offset = 0;
    // Atoms of the phases lie one after another in a single table. With 4 and 3 atoms in the first
    // two phases, the third starts at index 7.
    for (int q = 0; q < phase - 1; ++q)
        offset += std::max(0, st.r.phase[static_cast<std::size_t>(q)].Nat);
    const int nat = std::clamp(pc.Nat, 0, NATS - offset);
    const Cell_View cell = cell_of(st, pattern, phase);
    prep.Kind = static_cast<int>(kind);
    prep.With_Derivatives = Magnetic_Derivatives_Wanted(st, phase);
    // Zeroing here leaves kinds without a branch below, None and Basis, with zero moments instead
    // of old ones. The length matters too: matrix_kernel bounds its atom loop by the size of
    // Moment_Re.
    prep.Moment_Re.assign(static_cast<std::size_t>(nat), V3{});
    prep.Moment_Im.assign(static_cast<std::size_t>(nat), V3{});
    prep.Moment_Directions.assign(static_cast<std::size_t>(nat), {});
    prep.Cone_Axis = prep.Cone_Axis_dPhi = prep.Cone_Axis_dTheta = V3{};

    // Propagation vectors equivalent to their negatives.
    const Phase_Vectors& vec = st.r.vectors[static_cast<std::size_t>(phase - 1)];
    const std::string& letter =
        st.kept.structure[static_cast<std::size_t>(phase - 1)].Group.Lattice_Letter;
    // The declared count is cut to the vectors really stored, and a negative Nvk gives an empty
    // list.
    const int nvk = std::max(0, std::min(pc.Nvk, static_cast<int>(vec.Value.size())));
    prep.Minus_K_Equivalent.assign(static_cast<std::size_t>(nvk), 0);
    for (int c = 0; c < nvk; ++c) {
        const auto& k = vec.Value[static_cast<std::size_t>(c)];
        prep.Minus_K_Equivalent[static_cast<std::size_t>(c)] =
            crystal::K_Equiv_Minus_K({k[0], k[1], k[2]}, letter) ? 1 : 0;
    }

    if (kind == Magnetic_Kernel_Kind::Cone) {
        if (icent != 1 && core::unit_is_open(Listing_Unit))
            core::unit_write_record(Listing_Unit, Cone_Icent_Warning);
        if (nsym != 0 && core::unit_is_open(Listing_Unit))
            core::unit_write_record(Listing_Unit, Cone_Nsym_Warning);
        // The phase has one cone axis, taken from angle slots 9 and 10 of its first atom. Without
        // atoms it stays zero.
        if (nat > 0) {
            const auto& xl = st.r.atoms[static_cast<std::size_t>(offset)].Atom_Value;
            const float p = xl[8] * Deg, t = xl[9] * Deg;
            const auto& O = st.kept.structure[static_cast<std::size_t>(phase - 1)].Cell.Orth_Cr_cel;
            auto frac = [&](const V3& v) {
                V3 r{};
                for (int i = 0; i < 3; ++i) r[i] = O(i, 0) * v[0] + O(i, 1) * v[1] + O(i, 2) * v[2];
                return r;
            };
            // The axis is a unit vector in Cartesian space turned into cell fractions. Unlike
            // crystal_components, this step does not multiply by the axis lengths.
            prep.Cone_Axis =
                frac({std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)});
            V3 dp = frac({-std::sin(t) * std::sin(p), std::sin(t) * std::cos(p), 0.0f});
            V3 dt = frac({std::cos(t) * std::cos(p), std::cos(t) * std::sin(p), -std::sin(t)});
            for (int i = 0; i < 3; ++i) {
                // The sine and cosine derivatives are per radian, while the angles are refined in
                // degrees, hence the factor Deg.
                prep.Cone_Axis_dPhi[i] = dp[i] * Deg;
                prep.Cone_Axis_dTheta[i] = dt[i] * Deg;
            }
        }
        for (int i = 0; i < nat; ++i)
            reduce_if_refined(st.r.atoms[static_cast<std::size_t>(offset + i)], 8);
        prep.Mag_Prep_Done = true;
        return;
    }

    for (int i = 0; i < nat; ++i) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(offset + i)];
        // Slot 12 is a phase in cycles that matrix_kernel multiplies by 2 pi, so dropping whole
        // turns does not change the phase factor.
        reduce_if_refined(a, 12);
        const auto& xl = a.Atom_Value;
        auto& re = prep.Moment_Re[static_cast<std::size_t>(i)];
        auto& im = prep.Moment_Im[static_cast<std::size_t>(i)];
        auto& dir = prep.Moment_Directions[static_cast<std::size_t>(i)];
        auto cc = [&](const V3& v) { return crystal_components(st, phase, cell, v); };
        if (kind == Magnetic_Kernel_Kind::Helix) {
            const float ch = xl[7] * Deg, ph = xl[8] * Deg, th = xl[9] * Deg;
            const float cx = std::cos(ch), sx = std::sin(ch), cp = std::cos(ph), sp = std::sin(ph),
                        ct = std::cos(th), s_t = std::sin(th);
            // u and v are perpendicular unit vectors in Cartesian axes. With Chi, Phi and Theta
            // all 0 they are x and y.
            const V3 u{cp * ct * cx - sp * sx, sp * ct * cx + cp * sx, -s_t * cx};
            const V3 v{-cp * ct * sx - sp * cx, -sp * ct * sx + cp * cx, s_t * sx};
            const V3 du_phi{-sp * ct * cx - cp * sx, cp * ct * cx - sp * sx, 0.0f};
            const V3 dv_phi{sp * ct * sx - cp * cx, -cp * ct * sx - sp * cx, 0.0f};
            const V3 du_th{-cp * s_t * cx, -sp * s_t * cx, -ct * cx};
            const V3 dv_th{cp * s_t * sx, sp * s_t * sx, ct * sx};
            const float mr = xl[5], mi = xl[6];
            auto scaled = [](const V3& v, float f) { return V3{v[0] * f, v[1] * f, v[2] * f}; };
            re = cc(scaled(u, mr));
            im = cc(scaled(v, mi));
            // The order is fixed by matrix_kernel: 0 and 1 are the derivatives by the two moduli,
            // 2 to 4 those of the real part by Chi, Phi, Theta, and 5 to 7 those of the imaginary
            // part. For parameter p = 8 it reads entries 2 and 5.
            dir[0] = cc(u);
            dir[1] = cc(v);
            // du/dChi = v, dv/dChi = -u.
            dir[2] = cc(scaled(v, mr * Deg));
            dir[3] = cc(scaled(du_phi, mr * Deg));
            dir[4] = cc(scaled(du_th, mr * Deg));
            dir[5] = cc(scaled(u, -mi * Deg));
            dir[6] = cc(scaled(dv_phi, mi * Deg));
            dir[7] = cc(scaled(dv_th, mi * Deg));
        } else if (kind == Magnetic_Kernel_Kind::Symop && pc.Jbt < 0) {
            const float rm = xl[5], rp = xl[6], rt = xl[7], imo = xl[8], ip = xl[9], it = xl[10];
            re = cc(spherical(rm, rp, rt));
            im = cc(spherical(imo, ip, it));
            // The moment is linear in its modulus, so the vector at unit modulus is the derivative
            // by it, which also holds when the modulus is 0.
            dir[0] = cc(spherical(1.0f, rp, rt));
            dir[1] = cc(spherical(1.0f, ip, it));
            auto d_phi = [](float rho, float phi, float theta) {
                const float p = phi * Deg, t = theta * Deg;
                return V3{Deg * rho * -std::sin(p) * std::sin(t),
                          Deg * rho * std::cos(p) * std::sin(t), 0.0f};
            };
            auto d_theta = [](float rho, float phi, float theta) {
                const float p = phi * Deg, t = theta * Deg;
                return V3{Deg * rho * std::cos(p) * std::cos(t),
                          Deg * rho * std::sin(p) * std::cos(t), -Deg * rho * std::sin(t)};
            };
            // Entries 2 and 3 belong to the real part and 4 and 5 to the imaginary part, phi
            // before theta. The slot table in matrix_kernel relies on this order.
            dir[2] = cc(d_phi(rm, rp, rt));
            dir[3] = cc(d_theta(rm, rp, rt));
            dir[4] = cc(d_phi(imo, ip, it));
            dir[5] = cc(d_theta(imo, ip, it));
        } else if (kind == Magnetic_Kernel_Kind::Symop) {
            // The values are already components along the cell axes, so nothing is converted. The
            // directions stay unset, since matrix_kernel uses unit vectors for this model.
            re = {xl[5], xl[6], xl[7]};
            im = {xl[8], xl[9], xl[10]};
        }
    }
    prep.Mag_Prep_Done = true;
}

}  // namespace kestrel::engine
