// SPDX-License-Identifier: GPL-3.0-or-later
// The phase's scattering coefficients in a pattern, its starting magnetic
// form factors, and the count lines of a magnetic phase.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/engine/setup/phase_listing.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "phase_listing_write.hpp"

namespace kestrel::engine {

namespace {

using namespace phase_listing;

constexpr int L = Listing_Unit;
constexpr int Form_Factor_Points = 100;

// The first atom (0-based, in the whole table) and the atom count of phase p.
void phase_atoms(const Engine_State& st, int p, int& first, int& nat) {
    first = 0;
    for (int q = 0; q < p - 1; ++q)
        first += std::max(0, st.r.phase[static_cast<std::size_t>(q)].Nat);
    first = std::min(first, NATS);
    nat = std::clamp(st.r.phase[static_cast<std::size_t>(p - 1)].Nat, 0, NATS - first);
}

bool form_factor_model(const std::string& t) {
    return t == "MULT" || t == "DIPO" || t == "QUAD" || t == "HXAP" || t == "DISP" || t == "MPOL";
}

// The magnetic form factor of a global atom (1-based) at s2: an MPOL atom
// (its magnetic slot negated) takes the <j0> expansion of its species slot,
// an orbital or multipole atom its model along (1, 0, 0) of its local frame.
float starting_form_factor(Engine_Job& job, int t, int atom, float s2) {
    const Engine_State& st = job.state;
    const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(atom - 1)];
    const int s = -Species_Index(a, t, 1);
    if (field(a.Typ, 4) == "MPOL" && s >= 1 && s <= N_SPE) {
        const auto& c = st.r.species[static_cast<std::size_t>(t - 1)]
                            .Slot[static_cast<std::size_t>(s - 1)]
                            .Coeff;
        return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) +
               c[4] * std::exp(-c[5] * s2) + c[6];
    }
    float fr = 0.0f, fi = 0.0f;
    Orbital_Form_Factor(job, t, atom, s2, {1.0f, 0.0f, 0.0f}, fr, fi, nullptr, nullptr);
    return fr;
}

}  // namespace

void Set_Phase_Scattering_Coefficients(Engine_Job& job, int p, int t) {
    if (p < 1 || p > NPHT || t < 1 || t > NPATT) return;
    Engine_State& st = job.state;
    const Pattern_Control& pat = st.r.pattern[static_cast<std::size_t>(t - 1)];
    const Phase_Pattern& pp =
        st.r.phase_pattern[static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(p - 1)];
    // The phase's wavelength in the pattern is the pattern's first one.
    const int column =
        Anomalous_Column(pp.Jtyp, pp.Irf, pat.Lambda1,
                         st.r.setup.pattern[static_cast<std::size_t>(t - 1)].Anomalous_Column);
    Set_Scattering_Coefficients(job, t, p, st.r.phase[static_cast<std::size_t>(p - 1)].Nat,
                                std::abs(pat.Nsc), std::min(column, 5), std::abs(pp.Jtyp));
}

void Write_Starting_Form_Factors(Engine_Job& job, int p, int t) {
    if (p < 1 || p > NPHT || t < 1 || t > NPATT) return;
    const Engine_State& st = job.state;
    int first = 0, nat = 0;
    phase_atoms(st, p, first, nat);
    for (int i = 0; i < nat; ++i) {
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(first + i)];
        const std::string typ = field(a.Typ, 4);
        if (!form_factor_model(typ)) continue;
        put(L, "(/,4A)",
            {T(" => Initial magnetic form-factor for atom: "), T(field(a.Atom, 6)), T("  "),
             T(typ)});
        put(L, "(A,/)",
            {T("    100 values starting at sinTheta/Lambda=0.01 and ending at sinTheta/Lambda=1.00 "
               "(step=0.01): ")});
        std::vector<core::Fmt_Value> values;
        values.reserve(Form_Factor_Points);
        for (int k = 1; k <= Form_Factor_Points; ++k) {
            const float s = 0.01f * static_cast<float>(k);
            values.push_back(R(starting_form_factor(job, t, first + i + 1, s * s)));
        }
        put(L, "(10F12.5)", values);
    }
}

void Write_Magnetic_Counts(Engine_Job& job, int p) {
    if (p < 1 || p > NPHT) return;
    const Phase_Control& pc = job.state.r.phase[static_cast<std::size_t>(p - 1)];
    put(L, "(A,I4,/,A,I4,/,A,I4)",
        {T(" => Number of atoms: "), I(pc.Nat), T(" => Number   of   distance    constraints: "),
         I(pc.Dis), T(" => Number of magnetic moment constraints: "), I(pc.Mom_Restraints)});
}

}  // namespace kestrel::engine
