// SPDX-License-Identifier: GPL-3.0-or-later
// The structure-factor module's state instance and its count rules.
#include "kestrel/optim/sf_state.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::optim {

// Holds the single set of structure-factor tables and the rules that say how many atoms,
// reflections and operators may be looped over. The state is built on the first call and shared by
// all callers, so work that fills it must not overlap work that reads it. Counts are clamped to
// what the lists hold, which keeps loops inside them.
SF_State& sf_state() noexcept {
    static SF_State state;
    return state;
}

int SF_Atom_Count(const crystal::Atom_List& atoms) noexcept {
    return std::clamp(atoms.Num_Atoms, 0, static_cast<int>(atoms.Atoms.size()));
}

int SF_Reflection_Count(const crystal::Reflection_List& reflex) noexcept {
    return std::clamp(reflex.Num_Refs, 0, static_cast<int>(reflex.Refs.size()));
}

int SF_Operator_Count(const symmetry::Space_Group_Data& grp) noexcept {
    const int held = static_cast<int>(grp.Operators.size());
    const int n = std::clamp(grp.Reduced_Op_Count, 0, held);
    // Code 0 sums twice the reduced operators, as far as they are held: 4 reduced with 8 held
    // gives 8. Code 2 instead takes a factor of 2 in SF_Centring_Factor.
    if (grp.Centre_Kind == 0) return std::min(2 * n, held);
    return n;
}

float SF_Centring_Factor(const symmetry::Space_Group_Data& grp) noexcept {
    float f = grp.Centre_Kind == 2 ? 2.0f : 1.0f;
    if (grp.Centring_Count > 1) f *= static_cast<float>(grp.Centring_Count);
    return f;
}

float SF_Lattice_Factor(const symmetry::Space_Group_Data& grp, const core::Vec3<float>& h) noexcept {
    const std::size_t n = std::min(grp.Centring_Vectors.size(),
                                   static_cast<std::size_t>(std::max(grp.Centring_Count, 0)));
    for (std::size_t c = 1; c < n; ++c) {
        const core::Vec3<float>& t = grp.Centring_Vectors[c];
        const float ht = h[0] * t[0] + h[1] * t[1] + h[2] * t[2];
        // For the vector (1/2, 1/2, 1/2), h = (1,0,0) gives 0.5 and returns 0, while (1,1,0) gives
        // 1 and passes. The tolerance absorbs rounding, and the negated test also rejects NaN.
        if (!(std::fabs(ht - std::nearbyint(ht)) <= 2.0e-4f)) return 0.0f;
    }
    return 1.0f;
}

bool SF_Tables_Fit(const SF_State& st, int nat, int nref, int nops) noexcept {
    // Counts are compared as well as sizes, since 2 x 6 and 3 x 4 fill tables of equal length.
    if (st.Nat != nat || st.Nref != nref || st.Nops != nops) return false;
    const std::size_t an = static_cast<std::size_t>(nat) * static_cast<std::size_t>(nref);
    const std::size_t on = static_cast<std::size_t>(nops) * static_cast<std::size_t>(nref);
    const auto n = static_cast<std::size_t>(nat);
    return st.AF0.size() == an && st.TH.size() == an && st.Aj.size() == an && st.Bj.size() == an &&
           st.AFP.size() == n && st.AFPP.size() == n && st.HR.size() == on &&
           st.HTR.size() == on && st.HR1.size() == on && st.HR2.size() == on &&
           st.HR3.size() == on && st.Work_Cos.size() == on && st.Work_Sin.size() == on &&
           st.Lattice.size() == static_cast<std::size_t>(nref);
}

}  // namespace kestrel::optim
