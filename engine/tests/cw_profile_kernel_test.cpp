// SPDX-License-Identifier: GPL-3.0-or-later
// The constant-wavelength profile over a crystal phase through the engine's
// structure-factor kernel: the derivatives of the calculated pattern with
// respect to atomic coordinates, temperature factors and occupancies (the
// kernel's dF^2 carried through the corrections and the profile) against
// central differences of the recomputed pattern.
#include <gtest/gtest.h>

#include <cstring>

#include "cw_profile_fixture.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

namespace kestrel::engine::cwt {
namespace {

TEST(CW_Profile_Kernels, AtomicParametersThroughTheCrystalKernel) {
    Cw_Job j(7);
    j.kernels = Standard_Structure_Factor_Kernels();
    auto& st = j.job->state;
    // P1 with two atoms.
    st.r.phase[0].Jbt = 0;
    st.r.phase[0].Nat = 2;
    st.r.phase[0].Nsym = 1;
    st.r.phase[0].Cen = 1;
    st.kept.phase[0].Centring_Multiplier = 1;
    st.r.phase[0].Centring_Multiplier_Sq = 1;
    int identity = 0;
    symmetry::Standard_Rotation_Index(core::Mat3<int>{1, 0, 0, 0, 1, 0, 0, 0, 1}, 1, 36, identity);
    ASSERT_NE(identity, 0);
    st.r.symmetry[0].Operator_Code[0] = identity;
    st.r.symmetry[0].Operator_Translation[0] = {0.0f, 0.0f, 0.0f};
    Species_Table& t = st.r.species[0];
    t.N_Species = 2;
    // Fe and O, International Tables Vol. C 6.1.1.4.
    const float fe[9] = {11.7695f, 4.7611f, 7.3573f, 0.3072f, 3.5222f, 15.3535f, 2.3045f, 76.8805f, 1.0369f};
    const float o[9] = {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f};
    for (int k = 0; k < 9; ++k) {
        t.Slot[0].Coeff[static_cast<std::size_t>(k)] = fe[k];
        t.Slot[1].Coeff[static_cast<std::size_t>(k)] = o[k];
    }
    t.Slot[0].Name = "fe  ";
    t.Slot[1].Name = "o   ";
    const float xyz[2][3] = {{0.1f, 0.2f, 0.3f}, {0.35f, 0.7f, 0.15f}};
    for (int n = 0; n < 2; ++n) {
        Atom_Entry& e = st.r.atoms[static_cast<std::size_t>(n)];
        e.Atom = n == 0 ? "Fe" : "O";
        e.Typ = n == 0 ? "FE" : "O";
        for (int k = 0; k < 3; ++k) e.Atom_Value[static_cast<std::size_t>(k)] = xyz[n][k];
        e.Atom_Value[3] = n == 0 ? 0.5f : 1.2f;
        e.Atom_Value[4] = 1.0f;
        e.In = 1;
        e.Fin = 1;
        Set_Species_Index(e, 1, 0, n + 1);
    }
    // Refined: x and z of Fe, B and the occupancy of O.
    auto atom_param = [&](const std::string& name, int atom, int item) {
        const int q = static_cast<int>(j.value.size()) + 1;
        auto& e = st.r.atoms[static_cast<std::size_t>(atom)];
        e.Atom_Number[static_cast<std::size_t>(item)] = q;
        e.Atom_Code[static_cast<std::size_t>(item)] = 1.0f;
        j.value.push_back([&e, item]() -> float& { return e.Atom_Value[static_cast<std::size_t>(item)]; });
        j.number[name] = q;
    };
    atom_param("Fe x", 0, 0);
    atom_param("Fe z", 0, 2);
    atom_param("O B", 1, 3);
    atom_param("O occ", 1, 4);
    st.r.run.Refined_Parameter_Count = static_cast<int>(j.value.size());
    auto& a = j.job->arrays;
    for (int i = 0; i < j.nref; ++i) Reflection_At(a.FF, i, 0) = 0.0f;  // computed, not kept

    const CW_Evaluation base = j.evaluate();
    EXPECT_GT(Reflection_At(a.FF, 0, 0), 0.0f);
    for (const char* name : {"Fe x", "Fe z", "O B", "O occ", "Scale", "U"}) {
        double scale = 0.0;
        const double err = column_error(j, base, j.number.at(name), scale);
        EXPECT_GT(scale, 0.0) << name;
        EXPECT_LT(err, 2e-3) << name << " (largest value " << scale << ")";
    }
    const CW_Evaluation many = j.evaluate(3, 9);
    EXPECT_EQ(0, std::memcmp(base.YC.data(), many.YC.data(), base.YC.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(base.Normal.RJAC.data(), many.Normal.RJAC.data(), base.Normal.RJAC.size() * sizeof(double)));
}

}  // namespace
}  // namespace kestrel::engine::cwt
