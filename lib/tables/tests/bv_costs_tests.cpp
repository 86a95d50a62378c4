// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/bv_costs.hpp"

#include "kestrel/tables/bv_pairs.hpp"

#include "kestrel/crystal/coordination.hpp"

#include "bv_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kt = kestrel::tables;
namespace kc = kestrel::crystal;

namespace {

struct Ion {
    const char* symbol;
    float charge;
    int mult;
};

// One listed neighbour: atom number (from 1) and distance.
struct Listed {
    int atom;
    float d;
};

// A configuration of the ions, labelled by symbol and number (from 1).
kt::Atom_Config_List config_of(const std::vector<Ion>& ions) {
    std::vector<bv_fixture::Site> sites;
    for (std::size_t i = 0; i < ions.size(); ++i)
        sites.push_back({std::string(ions[i].symbol) + std::to_string(i + 1), ions[i].symbol,
                         ions[i].charge, ions[i].mult});
    return bv_fixture::config_of_sites(sites);
}

void list_neighbours(const std::vector<std::vector<Listed>>& lists) { bv_fixture::set_neighbours(lists); }

// NaCl as the rock-salt octahedra: Na (4a) and Cl (4b), each with six
// neighbours of the other at a/2 = 2.82 for a = 5.64; Total_Atoms 8.
kt::Atom_Config_List nacl() {
    kt::Atom_Config_List c = config_of({{"Na", 1.0f, 4}, {"Cl", -1.0f, 4}});
    list_neighbours({std::vector<Listed>(6, {2, 2.82f}), std::vector<Listed>(6, {1, 2.82f})});
    return c;
}

// The bond limit is k (r_Na + r_Cl) with k = 1.2 for a tolerance of 0.1 % or
// less (zero and negative included) and 1 + t/100 above: one Cl listed just
// inside and one just outside the limit; the Na's coordination (third free
// value) counts the bonded one.
TEST(BvCosts, ToleranceGivesTheBondLimit) {
    struct Case {
        float tolerance;
        float k;  // by hand: 1 + t/100, or 1.2
    };
    const Case cases[] = {{20.0f, 1.2f}, {0.0f, 1.2f}, {0.05f, 1.2f}, {0.1f, 1.2f},
                          {0.2f, 1.002f}, {-5.0f, 1.2f}, {35.0f, 1.35f}};
    for (const Case& cs : cases) {
        kt::Atom_Config_List c = config_of({{"Na", 1.0f, 1}, {"Cl", -1.0f, 1}});
        c.Tolerance = cs.tolerance;
        const float r = c.Eff_Radius[0] + c.Eff_Radius[1];
        for (const bool inside : {true, false}) {
            const float d = cs.k * r * (inside ? 0.9999f : 1.0001f);
            list_neighbours({{{2, d}}, {}});
            float cost = 0.0f;
            kt::Cost_BVS(c, cost);
            EXPECT_FLOAT_EQ(c.Atoms[0].Free_Values[2], inside ? 1.0f : 0.0f)
                << "tolerance " << cs.tolerance << (inside ? " inside" : " outside");
        }
    }
    // Exactly at the limit is bonded: tolerance 0 counts as f = 0.2, so the
    // limit is (1 + 0.2) (r_Na + r_Cl) in single precision; the next float
    // above it is not bonded.
    kt::Atom_Config_List c = config_of({{"Na", 1.0f, 1}, {"Cl", -1.0f, 1}});
    c.Tolerance = 0.0f;
    const float limit = (1.0f + 0.2f) * (c.Eff_Radius[0] + c.Eff_Radius[1]);
    list_neighbours({{{2, limit}}, {{1, std::nextafter(limit, 10.0f)}}});
    float cost = 0.0f;
    kt::Cost_BVS(c, cost);
    EXPECT_FLOAT_EQ(c.Atoms[0].Free_Values[2], 1.0f);
    EXPECT_FLOAT_EQ(c.Atoms[1].Free_Values[2], 0.0f);
}

// Two atoms of charge +1 and radius 0.7, atom 1 listing atom 2 at 2.0 and
// atom 2 listing nobody: E = 1 x 1 / 2 + (1.4/2)^18 = 0.5 + 0.7^18 = 0.501628,
// R = (0.8 x 1.4/2)^18 = 0.56^18 = 2.93349e-5 (python3 -c "print(0.5+0.7**18,
// 0.56**18)"). Neither atom has a bond: each deviates by |q| = 1, w = 1, so
// cost = 100 (1 + 1)/2 = 100 in both forms.
TEST(BvCosts, LikeSignedPairAndAnAtomWithoutNeighbours) {
    kt::Atom_Config_List c = config_of({{"Na", 1.0f, 1}, {"Na", 1.0f, 1}});
    ASSERT_EQ(c.Species_Count, 1);
    c.Eff_Radius[0] = 0.7f;
    list_neighbours({{{2, 2.0f}}, {}});
    c.Atoms[0].Free_Values[2] = 7.0f;
    c.Atoms[1].Free_Values[2] = 7.0f;
    float cost = -1.0f, repulsion = -1.0f, coulomb = -1.0f;
    kt::Cost_BVS(c, cost, repulsion);
    EXPECT_FLOAT_EQ(cost, 100.0f);
    EXPECT_NEAR(repulsion, 2.93349e-5f, 1e-9f);
    // The like-signed neighbour, well inside any bond limit, is no bond.
    EXPECT_FLOAT_EQ(c.Atoms[0].Free_Values[2], 0.0f);
    EXPECT_FLOAT_EQ(c.Atoms[1].Free_Values[2], 0.0f);
    kt::Cost_BVS(c, cost, repulsion, true);
    EXPECT_FLOAT_EQ(cost, 100.0f);
    kt::Cost_BVS_Coulomb(c, cost, coulomb);
    EXPECT_FLOAT_EQ(cost, 100.0f);
    EXPECT_NEAR(coulomb, 0.501628f, 2e-6f);
    // Listed from both sides, each side adds its term.
    list_neighbours({{{2, 2.0f}}, {{1, 2.0f}}});
    kt::Cost_BVS(c, cost, repulsion);
    EXPECT_NEAR(repulsion, 2.0f * 2.93349e-5f, 2e-9f);
    kt::Cost_BVS_Coulomb(c, cost, coulomb);
    EXPECT_NEAR(coulomb, 2.0f * 0.501628f, 4e-6f);
}

// NaCl with NA+1-CL-1 d0 2.15, B0 0.37 from the built-in table:
// s = exp((2.15 - 2.82)/0.37) = 0.163521, V = 6 s = 0.981129 for both ions,
// |dev| = 0.018871 (python3, math.exp). Cases change occupancies and marks;
// the expected costs by hand:
//   plain: 100 (4 + 4) 0.018871 / 8 = 1.88710 (rms the same: equal deviations);
//   Cl marked (fifth free value 1): 100 x 4 x 0.018871 / 8 = 0.943551 in
//     Cost_BVS, rms 100 sqrt(4 x 0.018871^2 / 8) = 1.33435; Cost_BVS_Coulomb
//     ignores the mark: 1.88710;
//   Cl half occupied (Total_Atoms 6): Na V = 3 s, dev 0.509436, w 4; Cl dev
//     0.018871, w 2: 100 (4 x 0.509436 + 2 x 0.018871)/6 = 34.5914,
//     rms 100 sqrt((4 x 0.509436^2 + 2 x 0.018871^2)/6) = 41.6095.
TEST(BvCosts, NaClDeviationsMarksAndOccupancies) {
    struct Case {
        const char* name;
        float cl_mark, cl_occupancy, total_atoms;
        float cost, rms, coulomb_cost;
        float na_coordination;
    };
    const Case cases[] = {
        {"plain", 0.0f, 1.0f, 8.0f, 1.88710f, 1.88710f, 1.88710f, 6.0f},
        {"Cl marked", 1.0f, 1.0f, 8.0f, 0.943551f, 1.33435f, 1.88710f, 6.0f},
        {"Cl half occupied", 0.0f, 0.5f, 6.0f, 34.5914f, 41.6095f, 34.5914f, 3.0f},
    };
    for (const Case& cs : cases) {
        kt::Atom_Config_List c = nacl();
        ASSERT_FLOAT_EQ(c.Total_Atoms, 8.0f);
        c.Atoms[1].Free_Values[4] = cs.cl_mark;
        c.Atoms[1].Free_Values[0] = cs.cl_occupancy;
        c.Atoms[1].Free_Values[2] = 9.0f;
        c.Total_Atoms = cs.total_atoms;
        float cost = 0.0f, coulomb = -1.0f;
        kt::Cost_BVS(c, cost);
        EXPECT_NEAR(cost, cs.cost, 2e-4f * cs.cost) << cs.name;
        EXPECT_FLOAT_EQ(c.Atoms[0].Free_Values[2], cs.na_coordination) << cs.name;
        // A marked atom keeps its old coordination.
        EXPECT_FLOAT_EQ(c.Atoms[1].Free_Values[2], cs.cl_mark > 0.01f ? 9.0f : 6.0f) << cs.name;
        kt::Cost_BVS(c, cost, nullptr, true);
        EXPECT_NEAR(cost, cs.rms, 2e-4f * cs.rms) << cs.name;
        kt::Cost_BVS_Coulomb(c, cost, coulomb);
        EXPECT_NEAR(cost, cs.coulomb_cost, 2e-4f * cs.coulomb_cost) << cs.name;
        EXPECT_FLOAT_EQ(c.Atoms[1].Free_Values[2], 6.0f) << cs.name;
        // No like-signed neighbour is listed.
        EXPECT_FLOAT_EQ(coulomb, 0.0f) << cs.name;
    }
}

// Nothing in the cell, or no atoms, gives cost 0, never a division by zero;
// neighbour and species numbers that name nothing are skipped.
TEST(BvCosts, EmptyCellsAndBadNumbers) {
    for (const float total : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        kt::Atom_Config_List c = config_of({{"Na", 1.0f, 1}, {"Na", 1.0f, 1}});
        c.Eff_Radius[0] = 0.7f;
        list_neighbours({{{2, 2.0f}}, {}});
        c.Total_Atoms = total;
        float cost = -1.0f, repulsion = -1.0f, coulomb = -1.0f;
        kt::Cost_BVS(c, cost, repulsion);
        EXPECT_EQ(cost, 0.0f) << total;
        EXPECT_NEAR(repulsion, 2.93349e-5f, 1e-9f) << total;
        kt::Cost_BVS(c, cost, repulsion, true);
        EXPECT_EQ(cost, 0.0f) << total;
        kt::Cost_BVS_Coulomb(c, cost, coulomb);
        EXPECT_EQ(cost, 0.0f) << total;
        EXPECT_NEAR(coulomb, 0.501628f, 2e-6f) << total;
    }
    {
        kt::Atom_Config_List c = nacl();
        c.Atom_Count = 0;
        float cost = -1.0f, repulsion = -1.0f, coulomb = -1.0f;
        kt::Cost_BVS(c, cost, repulsion);
        EXPECT_EQ(cost, 0.0f);
        EXPECT_EQ(repulsion, 0.0f);
        kt::Cost_BVS_Coulomb(c, cost, coulomb);
        EXPECT_EQ(cost, 0.0f);
        EXPECT_EQ(coulomb, 0.0f);
    }
    // Neighbour numbers 0, 3 and -1 add nothing; the one real bond remains,
    // listed from both sides: V = s = 0.163521 for each ion, dev 0.836479,
    // cost = 100 (2 x 0.836479)/2 = 83.6479. With the Cl's species number 7
    // (of 2) the Cl has no neighbours and is no neighbour: both deviate by 1,
    // cost 100.
    kt::Atom_Config_List c = config_of({{"Na", 1.0f, 1}, {"Cl", -1.0f, 1}});
    list_neighbours({{{0, 2.82f}, {3, 2.82f}, {-1, 2.82f}, {2, 2.82f}}, {{1, 2.82f}}});
    float cost = 0.0f;
    kt::Cost_BVS(c, cost);
    EXPECT_NEAR(cost, 83.6479f, 2e-3f);
    EXPECT_FLOAT_EQ(c.Atoms[0].Free_Values[2], 1.0f);
    c.Atoms[1].Indices[0] = 7;
    kt::Cost_BVS(c, cost);
    EXPECT_NEAR(cost, 100.0f, 2e-3f);
    EXPECT_FLOAT_EQ(c.Atoms[0].Free_Values[2], 0.0f);
}

// A pair the built-in table has no value for keeps d0 0 and B0 0.37: TI+4
// with I-1 (the Ti row's I-1 column is empty), Ti listing I at 2.8, inside
// 1.2 (0.68 + 2.16) = 3.408: V = exp(-2.8/0.37) = 5.1695e-4, and the I,
// without neighbours, deviates by 1: cost = 100 ((4 - V) + 1)/2 = 249.974
// (python3, math.exp).
TEST(BvCosts, PairWithoutParametersAddsItsSmallValence) {
    kt::Atom_Config_List c = config_of({{"Ti", 4.0f, 1}, {"I", -1.0f, 1}});
    ASSERT_FLOAT_EQ(kt::BVS_D0()(1, 2), 0.0f);
    ASSERT_FLOAT_EQ(kt::BVS_B0()(1, 2), 0.37f);
    list_neighbours({{{2, 2.8f}}, {}});
    float cost = 0.0f;
    kt::Cost_BVS(c, cost);
    EXPECT_NEAR(cost, 249.974f, 2e-3f);
    EXPECT_FLOAT_EQ(c.Atoms[0].Free_Values[2], 1.0f);
}

}  // namespace
