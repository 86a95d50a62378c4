// SPDX-License-Identifier: GPL-3.0-or-later
// The form factor of a spherical shell of scattering density modulated by
// real spherical (or cubic) harmonics fixed in the atom's local frame.
#include <algorithm>
#include <cmath>
#include <complex>

#include "kestrel/core/harmonics.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"
#include "kestrel/engine/structure_factors/species.hpp"

namespace kestrel::engine {

// Forms F = AB * S, where AB holds the scattering factor and scale, and S sums coefficient * i^l *
// harmonic * j_l(Q r) over the record's terms. Outputs are zeroed before any check, so an invalid
// call or an empty record contributes nothing. Atom counts from 1.
void Spherical_Harmonic_Form_Factor(const Engine_Job& job, int Pattern, int Phase, int Species, int Atom, float S2,
                                    const std::array<float, 3>& h, float& Fr, float& Fi, Atom_Derivs* dFr,
                                    Atom_Derivs* dFi) {
    if (dFr) dFr->fill(0.0f);
    if (dFi) dFi->fill(0.0f);
    Fr = Fi = 0.0f;
    const Engine_State& st = job.state;
    // The species arrives negated: -3 means slot 3, and zero or a positive value fails the range
    // test below.
    const int k = -Species;
    if (Atom < 1 || Atom > static_cast<int>(st.r.atoms.size()) || k < 1 || k > N_SPE || Pattern < 1 ||
        Pattern > NPATT || Phase < 1 || Phase > NPHT)
        return;
    const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(Atom - 1)];
    const auto& table = st.r.atom_tables.Sash;
    // Spc is the 1-based number of the atom's harmonic record here; it must lie within both the
    // count read and the size of the table.
    if (a.Spc < 1 || a.Spc > std::min(table.Count, N_SASH)) return;
    const Sash_Record& rec = table.Records[static_cast<std::size_t>(a.Spc - 1)];
    const int n = std::clamp(rec.Coefficients, 0, N_SASH_TERMS);
    if (n == 0) return;
    // S2 is (sin(theta)/lambda)^2 and the factor is 4 pi, so S2 = 0.25 gives Q = 6.283.
    const double Q = 12.566370614359172 * std::sqrt(double(S2));
    // The species factor (Mott-Bethe for electrons) and f''.
    const Species_Slot& sp = st.r.species[static_cast<std::size_t>(Pattern - 1)].Slot[static_cast<std::size_t>(k - 1)];
    const auto& c = sp.Coeff;
    float f = c[0] * std::exp(-c[1] * S2) + c[2] * std::exp(-c[3] * S2) + c[4] * std::exp(-c[5] * S2) +
              c[6] * std::exp(-c[7] * S2) + c[8] + sp.Dfp;
    // The electron form divides by S2, so the value at S2 = 0 is set to zero instead.
    if (std::abs(st.r.phase_pattern[static_cast<std::size_t>(Pattern - 1)][static_cast<std::size_t>(Phase - 1)].Jtyp) ==
        4)
        f = S2 > 0.0f ? 0.023934f * (c[10] - f) / S2 : 0.0f;
    const auto& x = a.Atom_Value;
    constexpr float Root_Four_Pi = 3.544907701811032f;
    // f'' enters as the imaginary part, so it mixes the real and imaginary parts of S in the final
    // product.
    const std::complex<float> AB(Root_Four_Pi * x[19] * f, Root_Four_Pi * x[19] * sp.Dfpp);
    const double arg = Q * double(x[18]);
    // v = M u, M filled column by column from the record's nine values.
    const core::Vec3<float> u = crystal::Reflection_Cartesian_Unit(
        core::Vec3<float>{h[0], h[1], h[2]}, st.kept.structure[static_cast<std::size_t>(Phase - 1)].Cell);
    std::array<float, 3> v{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            v[static_cast<std::size_t>(i)] += rec.Local_Frame[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] * u[j];
    // For "ylmp" a term's three numbers are all passed to the spherical harmonic; the cubic
    // harmonics take only the first two.
    const bool ylmp = rec.Kind.substr(0, 4) == "ylmp";
    // The Bessel functions up to the largest order of the terms (in any order).
    int lmax = 0;
    // Clamping keeps the order within the fixed arrays sj and dj even when a term's order is out
    // of range.
    for (int t = 0; t < n; ++t) lmax = std::max(lmax, std::clamp(rec.Terms[static_cast<std::size_t>(t)][0], 0, Sash_Max_Order));
    double sj[Sash_Max_Order + 1] = {}, dj[Sash_Max_Order + 1] = {};
    int nm = 0;
    // nm returns the highest order actually computed; terms above it are skipped in the loop,
    // since their Bessel values are not available.
    core::Spherical_Bessel_J(lmax, arg, nm, core::VecView<double>(sj, lmax + 1), core::VecView<double>(dj, lmax + 1));
    // Powers of i repeat every four orders: l = 2 gives -1 and l = 4 gives 1 again, so even orders
    // add to the real part of S and odd ones to the imaginary part.
    static const std::complex<float> ipow[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    std::complex<float> S(0, 0), dS(0, 0);
    std::array<std::complex<float>, N_SASH_TERMS> term{};
    for (int t = 0; t < n; ++t) {
        const auto& tr = rec.Terms[static_cast<std::size_t>(t)];
        const int l = tr[0];
        if (l < 0 || l > Sash_Max_Order || l > nm) continue;  // the reader refuses them
        const float y = ylmp ? core::Spherical_Harmonic_Vector(l, tr[1], tr[2], v)
                             : core::Cubic_Harmonic_Unit_Vec(l, tr[1], v);
        const std::complex<float> iy = ipow[l % 4] * y;
        // Kept without its coefficient, because F is linear in the coefficients and this is what
        // their derivatives need.
        term[static_cast<std::size_t>(t)] = iy * static_cast<float>(sj[l]);
        S += x[static_cast<std::size_t>(20 + t)] * iy * static_cast<float>(sj[l]);
        // dj holds derivatives by the argument Q r, not by the radius; the factor Q follows in the
        // derivative for slot 18.
        dS += x[static_cast<std::size_t>(20 + t)] * iy * static_cast<float>(dj[l]);
    }
    const std::complex<float> F = AB * S;
    Fr = F.real();
    Fi = F.imag();
    // F is complete at this point; without both derivative arrays, or when none are wanted for the
    // phase, only the derivatives are left at zero.
    if (!dFr || !dFi || !Magnetic_Derivatives_Wanted(st, Phase)) return;
    // A parameter number of 0 marks a slot that is not refined, and its derivative stays zero.
    auto put = [&](int slot, std::complex<float> d) {
        if (a.Atom_Number[static_cast<std::size_t>(slot)] == 0) return;
        (*dFr)[static_cast<std::size_t>(slot)] = d.real();
        (*dFi)[static_cast<std::size_t>(slot)] = d.imag();
    };
    put(18, AB * static_cast<float>(Q) * dS);
    // The scale x[19] is left out of the product rather than divided out of F, so the derivative
    // also holds when the scale is zero.
    put(19, Root_Four_Pi * std::complex<float>(f, sp.Dfpp) * S);
    for (int t = 0; t < n; ++t) put(20 + t, AB * term[static_cast<std::size_t>(t)]);
}

// Chooses the form factor by the first four letters of the atom's type. The atom number is checked
// before the table is read; one out of range goes to Object_Form_Factor. Derivative arrays are
// passed in both cases, so for "SASH" atoms Magnetic_Derivatives_Wanted alone decides whether they
// are filled.
void Kernel_Object_Form_Factor(const Engine_Job& job, int Pattern, int Phase, int Species, int Atom, float S2,
                               const std::array<float, 3>& h, float& Or, float& Oi, Atom_Derivs& dOr,
                               Atom_Derivs& dOi) {
    const auto& atoms = job.state.r.atoms;
    if (Atom >= 1 && Atom <= static_cast<int>(atoms.size()) &&
        atoms[static_cast<std::size_t>(Atom - 1)].Typ.substr(0, 4) == "SASH")
        Spherical_Harmonic_Form_Factor(job, Pattern, Phase, Species, Atom, S2, h, Or, Oi, &dOr, &dOi);
    else
        Object_Form_Factor(job, Pattern, Phase, Species, Atom, S2, h, Or, Oi, &dOr, &dOi);
}

}  // namespace kestrel::engine
