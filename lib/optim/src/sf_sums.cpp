// SPDX-License-Identifier: GPL-3.0-or-later
// Structure-factor sums, set-up and update of the module's tables.
#include "kestrel/optim/sf_sums.hpp"

#include "sf_clones.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/optim/sf_kernel.hpp"
#include "kestrel/optim/sf_scattering.hpp"

#include <algorithm>
#include <cmath>
#include <new>  // for std::bad_alloc

namespace kestrel::optim {

namespace {

using crystal::Atom_List;
using crystal::Reflection_List;

// Computes structure factors in two stages: tables per atom and reflection are filled in the
// shared state, then their products are summed over the atoms into each reflection. The geometric
// terms read the rotated indices, so those must be filled first, and both sums need the thermal
// and geometric tables. Because the tables persist, a change to a few atoms redoes just their rows
// before the full sum is repeated. Routines that find tables of the wrong size return without
// touching them or the reflections.
std::size_t at(int j, int i, int stride) noexcept {
    return static_cast<std::size_t>(j) + static_cast<std::size_t>(stride) * static_cast<std::size_t>(i);
}

// Whether the per-atom and per-reflection tables hold the lists' counts.
bool list_tables_hold(const SF_State& st, int nat, int nref) noexcept {
    // The sizes are checked against the state's own counts, for which the tables were laid out.
    // The lists may be shorter than that, whereas SF_Tables_Fit asks for equal counts.
    const std::size_t an = static_cast<std::size_t>(st.Nat) * static_cast<std::size_t>(st.Nref);
    return nat <= st.Nat && nref <= st.Nref && st.AF0.size() == an && st.TH.size() == an &&
           st.Aj.size() == an && st.Bj.size() == an &&
           st.AFP.size() >= static_cast<std::size_t>(nat) &&
           st.AFPP.size() >= static_cast<std::size_t>(nat);
}

// The operator runs fastest in these tables: operator k of reflection i sits at Nops * i + k, so
// with 4 operators, i = 2 and k = 1 give 9. A shorter reflection list therefore uses just the
// front part.
bool rotated_tables_hold(const SF_State& st, int nref) noexcept {
    const std::size_t on = static_cast<std::size_t>(st.Nops) * static_cast<std::size_t>(st.Nref);
    return nref <= st.Nref && st.HR.size() == on && st.HTR.size() == on && st.HR1.size() == on &&
           st.HR2.size() == on && st.HR3.size() == on && st.Work_Cos.size() == on &&
           st.Work_Sin.size() == on && st.Lattice.size() == static_cast<std::size_t>(st.Nref);
}

// Phase in [0, 360) from atan2 in degrees (no negative zero).
float phase_degrees(float b, float a) noexcept {
    // An angle of -90 becomes 270.
    float p = core::Atan2d_sp(b, a);
    if (p < 0.0f) {
        p += 360.0f;
        // A tiny negative angle rounds to 360 when shifted.
        if (p >= 360.0f) p = 0.0f;
    }
    // Adding positive zero turns -0 into +0 and leaves other values as they are.
    return p + 0.0f;
}

// Aj and Bj of atom j (0-based) over the first nref reflections; Bj only for
// centre codes other than 2. Both are 0 for the reflections the lattice
// centring extinguishes.
void geometric_sums_of_atom(SF_State& st, const crystal::Atom_Record& a, int j, int nref,
                            int centre_code) {
    const int nops = st.Nops;
    const std::size_t n = static_cast<std::size_t>(nops) * static_cast<std::size_t>(nref);
    const bool aniso = core::equal_padded(a.Thermal_Kind, "aniso");
    // The work arrays get one cosine and one sine term per operator and reflection. They are
    // shared by all atoms, so they must be summed below before the next atom overwrites them. The
    // null pointer marks an atom without anisotropic terms.
    SF_Phase_Terms(n, st.HR1.data(), st.HR2.data(), st.HR3.data(), st.HTR.data(), a.Coords[0],
                   a.Coords[1], a.Coords[2], aniso ? &a.Aniso : nullptr, st.Work_Cos.data(),
                   st.Work_Sin.data());
    const float* c = st.Work_Cos.data();
    const float* s = st.Work_Sin.data();
    // Four reflections side by side, each summed over the operators in order.
    float* aj = st.Aj.data() + SF_Atom_Index(st, j, 0);
    float* bj = st.Bj.data() + SF_Atom_Index(st, j, 0);
    const float* lattice = st.Lattice.data();
    constexpr int B = 4;
    int i = 0;
    // With nref = 10 this loop takes reflections 0 to 7 in two blocks, and the plain loop after it
    // takes 8 and 9. Both add the operators in the same order, so a reflection's sum does not
    // depend on which loop handles it.
    for (; i + B <= nref; i += B) {
        float sa[B] = {0, 0, 0, 0};
        float sb[B] = {0, 0, 0, 0};
        const std::size_t base = static_cast<std::size_t>(nops) * static_cast<std::size_t>(i);
        for (int k = 0; k < nops; ++k)
            for (int r = 0; r < B; ++r) {
                // With nops = 8, i = 4, r = 2 and k = 3, base is 32 and m is 32 + 16 + 3 = 51,
                // which is operator 3 of reflection 6.
                const std::size_t m = base + static_cast<std::size_t>(r * nops + k);
                sa[r] += c[m];
                sb[r] += s[m];
            }
        for (int r = 0; r < B; ++r) {
            const bool allowed = lattice[i + r] != 0.0f;
            // The rows are assigned, not added to, so working out an atom again simply replaces
            // its old values.
            aj[i + r] = allowed ? sa[r] : 0.0f;
            bj[i + r] = centre_code == 2 || !allowed ? 0.0f : sb[r];
        }
    }
    for (; i < nref; ++i) {
        float sa = 0.0f;
        float sb = 0.0f;
        const std::size_t base = static_cast<std::size_t>(nops) * static_cast<std::size_t>(i);
        for (int k = 0; k < nops; ++k) {
            sa += c[base + static_cast<std::size_t>(k)];
            sb += s[base + static_cast<std::size_t>(k)];
        }
        const bool allowed = lattice[i] != 0.0f;
        aj[i] = allowed ? sa : 0.0f;
        bj[i] = centre_code == 2 || !allowed ? 0.0f : sb;
    }
}

// The occupancy is folded into this factor, so a change of Occ needs a thermal refill just as a
// change of Biso does. Anisotropic terms enter through the geometric sums instead. With Occ = 0.5,
// Biso = 2 and S = 0.5 the entry is 0.5 * exp(-0.5) = 0.303.
void thermal_of_atom(SF_State& st, const crystal::Atom_Record& a, int j,
                     const Reflection_List& reflex, int nref) {
    for (int i = 0; i < nref; ++i) {
        const float s = reflex.Refs[static_cast<std::size_t>(i)].S;
        st.TH[SF_Atom_Index(st, j, i)] = a.Occ * std::exp(-a.Biso * (s * s));
    }
}

// The summation of the set-up and the update, chosen by the caller's word.
void sum_by_mode(Reflection_List& reflex, const Atom_List& atoms, int centre_code,
                 std::optional<std::string_view> mode) {
    // No word means the X-ray sum, which "ELE" shares. An unknown word runs no sum, and the
    // reflections keep their former values.
    if (!mode || core::equal_padded(*mode, "XRA") || core::equal_padded(*mode, "ELE"))
        Sum_Structure_Factors_Xray(reflex, atoms, centre_code);
    else if (core::equal_padded(*mode, "NUC"))
        Sum_Structure_Factors_Neutron(reflex, atoms, centre_code);
}

// Accumulators of the sums, one per reflection; false when memory fails.
bool sum_scratch(SF_State& st, int nref) {
    try {
        // The assign also zeroes the accumulators, which the sums rely on because they only add.
        // If memory fails, the caller returns before it changes a reflection.
        st.Work_A.assign(static_cast<std::size_t>(nref), 0.0f);
        st.Work_B.assign(static_cast<std::size_t>(nref), 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// For a = 3 and b = -4 this stores Fc = 5 and a phase of 306.87 degrees, the shifted form of
// -53.13.
void store_sum(crystal::Reflection& r, float a, float b) noexcept {
    r.Fc = std::sqrt(a * a + b * b);
    r.Phase = phase_degrees(b, a);
    r.F_Real = a;
    r.F_Imag = b;
}

// The atoms' terms added atom by atom into every reflection's accumulator:
// each reflection's sum runs over the atoms in order, as one sum per
// reflection would, and the loop over the reflections vectorises.
template <bool Centric>
KESTREL_SF_CLONES
void xray_sums(SF_State& st, int nat, int nref) noexcept {
    float* a = st.Work_A.data();
    float* b = st.Work_B.data();
    for (int j = 0; j < nat; ++j) {
        const std::size_t col = SF_Atom_Index(st, j, 0);
        const float* af0 = st.AF0.data() + col;
        const float* th = st.TH.data() + col;
        const float* aj = st.Aj.data() + col;
        const float* bj = st.Bj.data() + col;
        const float fpp = st.AFPP[static_cast<std::size_t>(j)];
        for (int i = 0; i < nref; ++i) {
            const float w = af0[i] * th[i];
            const float u = fpp * th[i];
            // The case is fixed at compile time, which keeps a branch out of the inner loop. With
            // centre code 2 Bj is zero, so its products drop out, but the imaginary part still
            // grows through AFPP.
            if constexpr (Centric) {
                a[i] += w * aj[i];
                b[i] += u * aj[i];
            } else {
                // This is the complex product (w + iu)(Aj + iBj). With w = 2, u = 0.5, Aj = 3 and
                // Bj = 1 it adds 6 - 0.5 = 5.5 to a and 2 + 1.5 = 3.5 to b.
                a[i] += w * aj[i] - u * bj[i];
                b[i] += w * bj[i] + u * aj[i];
            }
        }
    }
}

}  // namespace

// The centre code should be the one the geometric tables were filled with, because Bj is stored as
// zero for code 2. If the tables do not hold the lists, the reflections are left as they were.
void Sum_Structure_Factors_Xray(Reflection_List& reflex, const Atom_List& atoms, int centre_code) {
    SF_State& st = sf_state();
    const int nat = SF_Atom_Count(atoms);
    const int nref = SF_Reflection_Count(reflex);
    if (!list_tables_hold(st, nat, nref) || !sum_scratch(st, nref)) return;
    if (centre_code == 2)
        xray_sums<true>(st, nat, nref);
    else
        xray_sums<false>(st, nat, nref);
    for (int i = 0; i < nref; ++i)
        store_sum(reflex.Refs[static_cast<std::size_t>(i)], st.Work_A[static_cast<std::size_t>(i)],
                  st.Work_B[static_cast<std::size_t>(i)]);
}

void Sum_Structure_Factors_Neutron(Reflection_List& reflex, const Atom_List& atoms, int centre_code) {
    SF_State& st = sf_state();
    const int nat = SF_Atom_Count(atoms);
    const int nref = SF_Reflection_Count(reflex);
    if (!list_tables_hold(st, nat, nref) || !sum_scratch(st, nref)) return;
    float* a = st.Work_A.data();
    float* b = st.Work_B.data();
    for (int j = 0; j < nat; ++j) {
        const std::size_t col = SF_Atom_Index(st, j, 0);
        const float* th = st.TH.data() + col;
        const float* aj = st.Aj.data() + col;
        const float* bj = st.Bj.data() + col;
        // Here AFP supplies one real length per atom, the same for every reflection, so AF0 and
        // AFPP are not read.
        const float length = st.AFP[static_cast<std::size_t>(j)];
        if (centre_code == 2) {
            for (int i = 0; i < nref; ++i) a[i] += length * th[i] * aj[i];
        } else {
            for (int i = 0; i < nref; ++i) {
                const float v = length * th[i];
                a[i] += v * aj[i];
                b[i] += v * bj[i];
            }
        }
    }
    for (int i = 0; i < nref; ++i) {
        crystal::Reflection& r = reflex.Refs[static_cast<std::size_t>(i)];
        if (centre_code == 2) {
            r.Fc = std::fabs(a[i]);
            // With centre code 2 the sum is real, so its sign alone gives the phase: a = -2.5 is
            // stored as Fc = 2.5 at 180 degrees.
            r.Phase = a[i] < 0.0f ? 180.0f : 0.0f;
            r.F_Real = a[i];
            r.F_Imag = 0.0f;
        } else {
            store_sum(r, a[i], b[i]);
        }
    }
}

// Call this again after Occ, Biso or the reflections' S change; the sums read the table and not
// the atoms.
void Fill_Thermal_Table(const Atom_List& atoms, const Reflection_List& reflex) {
    SF_State& st = sf_state();
    const int nat = SF_Atom_Count(atoms);
    const int nref = SF_Reflection_Count(reflex);
    if (!list_tables_hold(st, nat, nref)) return;
    for (int j = 0; j < nat; ++j) thermal_of_atom(st, atoms.Atoms[static_cast<std::size_t>(j)], j, reflex, nref);
}

void Fill_Rotated_Hkl_Tables(const Reflection_List& reflex, const symmetry::Space_Group_Data& grp) {
    SF_State& st = sf_state();
    const int nref = SF_Reflection_Count(reflex);
    const int nops = SF_Operator_Count(grp);
    // The operator count must equal Nops exactly, because it is also the stride used to index the
    // tables below.
    if (nops != st.Nops || !rotated_tables_hold(st, nref)) return;
    for (int r = 0; r < nref; ++r) {
        const crystal::Hkl& h = reflex.Refs[static_cast<std::size_t>(r)].H;
        const float hf[3] = {static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])};
        st.Lattice[static_cast<std::size_t>(r)] = SF_Lattice_Factor(grp, {hf[0], hf[1], hf[2]});
        for (int j = 0; j < nops; ++j) {
            const symmetry::Sym_Op& op = grp.Operators[static_cast<std::size_t>(j)];
            const std::size_t m = at(j, r, nops);
            const crystal::Hkl hr = crystal::Rotate_Hkl(h, op.Rotation_Part);
            st.HR[m] = hr;
            // The float copies exist for SF_Phase_Terms, which takes the three components as
            // separate arrays.
            st.HR1[m] = static_cast<float>(hr[0]);
            st.HR2[m] = static_cast<float>(hr[1]);
            st.HR3[m] = static_cast<float>(hr[2]);
            // The translation is multiplied by the unrotated indices: h = (1,2,0) with t =
            // (0.5,0,0.5) gives 0.5.
            st.HTR[m] = hf[0] * op.Translation_Part[0] + hf[1] * op.Translation_Part[1] +
                        hf[2] * op.Translation_Part[2];
        }
    }
}

void Fill_Geometric_Tables(const Atom_List& atoms, const Reflection_List& reflex,
                           const symmetry::Space_Group_Data& grp) {
    SF_State& st = sf_state();
    const int nat = SF_Atom_Count(atoms);
    const int nref = SF_Reflection_Count(reflex);
    if (!list_tables_hold(st, nat, nref) || !rotated_tables_hold(st, nref)) return;
    // Clearing the whole tables first leaves zeros, not old sums, in the parts that shorter lists
    // do not reach.
    std::fill(st.Aj.begin(), st.Aj.end(), 0.0f);
    std::fill(st.Bj.begin(), st.Bj.end(), 0.0f);
    for (int j = 0; j < nat; ++j)
        geometric_sums_of_atom(st, atoms.Atoms[static_cast<std::size_t>(j)], j, nref, grp.Centre_Kind);
}

void Setup_Structure_Factors(const Atom_List& atoms, const symmetry::Space_Group_Data& grp,
                             Reflection_List& reflex, std::optional<std::string_view> mode,
                             std::optional<float> lambda) {
    SF_State& st = sf_state();
    const int nat = SF_Atom_Count(atoms);
    const int nref = SF_Reflection_Count(reflex);
    const int nops = SF_Operator_Count(grp);
    // Tables left by a scattering set-up alone, or made for other counts,
    // are remade before they are read.
    if (!st.Tables_Ready || !st.List_Tables_Made || !SF_Tables_Fit(st, nat, nref, nops)) {
        // lambda is used only here, when the tables are made anew. A failure sets the error flag,
        // and the return then comes before the tables are read.
        Allocate_Form_Factor_Tables(reflex, atoms, grp, mode, lambda);
        if (st.error.flag) return;
    }
    // These two are refilled on every call, even when the tables are kept, so moved atoms and
    // changed occupancies are picked up.
    Fill_Thermal_Table(atoms, reflex);
    Fill_Geometric_Tables(atoms, reflex, grp);
    sum_by_mode(reflex, atoms, grp.Centre_Kind, mode);
}

// Recomputes either the geometric or the thermal rows of the listed atoms, then sums over all
// atoms with the remaining rows as they stand. Atoms changed but not listed keep contributing
// their old terms, and an atom changed in both respects needs a call for each kind.
void Update_Structure_Factors(Reflection_List& reflex, const Atom_List& atoms,
                              const symmetry::Space_Group_Data& grp,
                              std::span<const int> atom_numbers, int num_listed,
                              std::optional<std::string_view> part_type,
                              std::optional<std::string_view> mode) {
    SF_State& st = sf_state();
    const int nat = SF_Atom_Count(atoms);
    const int nref = SF_Reflection_Count(reflex);
    std::string kind = "CO";
    // Only the first two letters count, in any case, so "coord" reads as "CO". Any other kind
    // recomputes no rows but still runs the sum.
    if (part_type) kind = core::Upper_Case(core::fixed(core::adjustl(*part_type), 2));
    const bool tables_ok = list_tables_hold(st, nat, nref) && rotated_tables_hold(st, nref) &&
                           st.Nops == SF_Operator_Count(grp);
    const int listed = std::clamp(num_listed, 0, static_cast<int>(atom_numbers.size()));
    if (tables_ok && (kind == "CO" || kind == "TH")) {
        for (int n = 0; n < listed; ++n) {
            const int number = atom_numbers[static_cast<std::size_t>(n)];
            // Atom numbers are one-based; those outside the list are passed over. A repeated
            // number only costs time.
            if (number < 1 || number > nat) continue;
            const int j = number - 1;
            const crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(j)];
            if (kind == "CO")
                geometric_sums_of_atom(st, a, j, nref, grp.Centre_Kind);
            else
                thermal_of_atom(st, a, j, reflex, nref);
        }
    }
    // The sum checks the per-atom tables for itself, so it can be called even when the test above
    // failed.
    sum_by_mode(reflex, atoms, grp.Centre_Kind, mode);
}

}  // namespace kestrel::optim
