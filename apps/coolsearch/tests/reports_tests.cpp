// SPDX-License-Identifier: GPL-3.0-or-later
// The cost reports and the observed-against-calculated tables of the
// listing: the labels as the program's users read them, the layouts
// counted by hand, and the values and R factors of small fixtures computed
// by hand (derivations above the expectations; the rows were checked
// against Python's "%4d%4d%4d%5d" and "%12.5f" formats of the layouts).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coolsearch.hpp"
#include "reports_fixture.hpp"

namespace kestrel::coolsearch {
namespace {

using testing::Reports_Test;
using Lines = std::vector<std::string>;

const std::string Rule34(34, '=');
const std::string Rule37(37, '=');

class CostReports : public Reports_Test {};

TEST_F(CostReports, SetupListsEverySelectedCostWithItsWeight) {
    Cost_Setup& c = cost_setup();
    for (int i = 0; i < Cost_Count; ++i) {
        c.icost[static_cast<std::size_t>(i)] = 1;
        // Weights 0.0100, 0.0200, ... 0.1200 (0.01 * (i + 1)).
        c.wcost[static_cast<std::size_t>(i)] = 0.01f * static_cast<float>(i + 1);
    }
    open_listing();
    Print_Cost_Setup(Listing);
    // f8.4 of 0.01 is "  0.0100"; the label's last blank comes before it.
    const Lines expected = {
        "",
        Rule34,
        "= Cost functions to be minimized =",
        Rule34,
        "",
        "  => Cost(F2obs-F2cal): Optimization of C0=Sum|F2obs-F2cal|/Sum|F2obs|, with weight:   0.0100",
        "  => Cost(Fobs-Fcal): Optimization of C1=Sum|Fobs-Fcal|/Sum|Fobs|, with weight:   0.0200",
        "  => Cost(dis-restr): Optimization of C2=Sum{w(dobs-dcal)^2}, w=1/var(d),with weight:   0.0300",
        "  => Cost(Ang-restr): Optimization of C3=Sum{w(Ang_obs-Ang_cal)^2}, w=1/var(Ang),with weight:   0.0400",
        "  => Cost(Tor-restr): Optimization of C4=Sum{w(Tor_obs-Tor_cal)^2}, w=1/var(Tor),with weight:   0.0500",
        "  => Cost(bond-valence): Optimization of C5=Sum{|q-BVS|/tot_Atoms}, with weight:   0.0600",
        // Cost 6 repeats the bond-valence weight on its first line ("}}").
        "  => Cost(bond-valence): Optimization of C5=Sum{|q-BVS|/tot_Atoms}}, with weight:   0.0600",
        "  => Cost(Coulomb): Optimization of C6=Sum{qi qj/dij},          with weight:   0.0700",
        "  => Cost(FoFc-Powder): Optimization of C7=Sum|Gobs-Sum(Fcal)|/Sum|Gobs|, with weight:   0.0800",
        "  => Cost(Coordination): Optimization of C8=Sum|Coord-Efcn|/Sum|Coord|, with weight:   0.0900",
        "  => Cost(Anti_Bump): Optimization of C9=Sum{(dmin/d)**power}, with weight:   0.1000",
        "  => Cost(Powder_Profile): Optimization of C10=Sum{|yiobs-yicalc|/|yiobs|}, with weight:   0.1100",
        "  => Cost(Powder_WProfile): Optimization of C11=Sum{w(yiobs-yicalc)^2/(N-P)}=Chi2, with weight:   0.1200",
    };
    EXPECT_EQ(listing_lines(), expected);
}

TEST_F(CostReports, FinalCostsWithBondValenceCoulombAndCoordination) {
    Cost_Setup& c = cost_setup();
    c.icost[5] = c.icost[6] = c.icost[8] = 1;
    c.wcost[5] = 0.25f;
    c.wcost[6] = 0.5f;
    c.wcost[8] = 0.25f;
    c.cost_value[5] = 1.5f;
    c.cost_value[6] = -12.25f;
    c.cost_value[8] = 3.0f;
    // Three atoms: expected coordination 6 (listed), 0 (not listed) and
    // 0.001 (listed, the smallest value that is); calculated values 5.5, 2
    // and 0.
    tables::Atom_Config_List& bv = c.bv_config;
    bv.Atom_Count = 3;
    bv.Atoms.resize(3);
    const char* labels[] = {"Ti1", "O1", "O2"};
    const float expected_cn[] = {6.0f, 0.0f, 0.001f};
    const float calculated_cn[] = {5.5f, 2.0f, 0.0f};
    for (std::size_t a = 0; a < 3; ++a) {
        bv.Atoms[a].Label = std::string(labels[a]) + std::string(20 - std::string(labels[a]).size(), ' ');
        bv.Atoms[a].Free_Values[3] = expected_cn[a];
        bv.Atoms[a].Free_Values[2] = calculated_cn[a];
    }
    open_listing();
    Print_Final_Costs(Listing);
    // f8.4 and f12.4: 0.25 -> "  0.2500", 1.5 -> "      1.5000".
    const Lines expected = {
        "",
        Rule37,
        "= Final Cost of minimized functions =",
        Rule37,
        "",
        "  => Cost(bond-valence): Optimization of C5=Sum{|q-BVS|/tot_Atoms}, with weight:   0.2500  Final Cost:       1.5000",
        "  => Cost(bond-valence): Optimization of C5=Sum{|q-BVS|/tot_Atoms}}, with weight:   0.2500  Final Cost:       1.5000",
        "  => Cost(Coulomb): Optimization of C6=Sum{qi qj/dij},          with weight:   0.5000  Final Cost:     -12.2500",
        "  => Cost(Coordination): Optimization of C8=Sum|Coord-Efcn|/Sum|Coord|, with weight:   0.2500  Final Cost:       3.0000",
        "",
        // The label in 20 characters, then 2f8.4.
        "  Obs-Calc Coordination for Atom Ti1                   6.0000  5.5000",
        "  Obs-Calc Coordination for Atom O2                    0.0010  0.0000",
    };
    EXPECT_EQ(listing_lines(), expected);
}

TEST_F(CostReports, OnlyTheWeightedProfileCostGivesOneLineInEachReport) {
    Cost_Setup& c = cost_setup();
    c.icost[11] = 1;
    c.wcost[11] = 1.0f;
    c.cost_value[11] = 2.125f;
    open_listing();
    Print_Cost_Setup(Listing);
    Print_Final_Costs(Listing);
    const Lines expected = {
        "", Rule34, "= Cost functions to be minimized =", Rule34, "",
        "  => Cost(Powder_WProfile): Optimization of C11=Sum{w(yiobs-yicalc)^2/(N-P)}=Chi2, with weight:   1.0000",
        "", Rule37, "= Final Cost of minimized functions =", Rule37, "",
        // The final label has no "=Chi2"; an empty line follows.
        "  => Cost(Powder_WProfile): Optimization of C11=Sum{w(yiobs-yicalc)^2/(N-P)}, with weight:   1.0000  Final Cost:       2.1250",
        "",
    };
    EXPECT_EQ(listing_lines(), expected);
}

TEST_F(CostReports, CostsNineAndTenAreFollowedByAnEmptyLine) {
    Cost_Setup& c = cost_setup();
    c.icost[1] = c.icost[9] = c.icost[10] = 1;
    c.wcost[1] = c.wcost[9] = c.wcost[10] = 0.5f;
    open_listing();
    Print_Final_Costs(Listing);
    const Lines lines = listing_lines();
    ASSERT_EQ(lines.size(), 5u + 1u + 2u + 2u);
    EXPECT_EQ(lines[5].substr(0, 22), "  => Cost(Fobs-Fcal): ");
    EXPECT_EQ(lines[6].substr(0, 21), "  => Cost(Anti_Bump):");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8].substr(0, 26), "  => Cost(Powder_Profile):");
    EXPECT_EQ(lines[9], "");
}

// ---- Observed against calculated structure factors -------------------------

crystal::Reflection reflection(int h, int k, int l, int mult, float fo, float fc, float sigma, float s) {
    crystal::Reflection r;
    r.H = {h, k, l};
    r.Mult = mult;
    r.Fobs = fo;
    r.Fc = fc;
    r.SFobs = sigma;
    r.S = s;
    return r;
}

crystal::Reflection_List list_of(std::vector<crystal::Reflection> refs) {
    crystal::Reflection_List l;
    l.Num_Refs = static_cast<int>(refs.size());
    l.Refs = std::move(refs);
    return l;
}

const std::string FoFc_Heads =
    "   H   K   L   Mult  SinTh/Lda    |Fobs|      SFobs        |Fc|       Delta     Delta/Sigma";
const std::string GobsFc_Heads =
    "   H   K   L   Mult  SinTh/Lda  |Gobs|/Sc    SGobs/Sc      |Fc|       Delta    Delta/Sigma";

class FoFcTable : public Reports_Test {};

TEST_F(FoFcTable, RowsAndRFactorOfAHandComputedFixture) {
    observation_state().scale_factor = 2.0f;
    const crystal::Reflection_List refl = list_of({
        reflection(1, 0, 0, 2, 10.0f, 4.5f, 0.5f, 0.125f),
        reflection(1, 1, 0, 4, 6.0f, 3.5f, 0.0f, 0.25f),
        reflection(0, 0, -2, 2, 4.0f, 2.25f, 0.25f, 0.375f),
    });
    open_listing();
    Print_FoFc_Table(Listing, refl, "NUC");
    // c = 2: Fo/c = 5, 3, 2; delta = Fo - c Fc = 10 - 9 = 1, 6 - 7 = -1,
    // 4 - 4.5 = -0.5; delta / max(sigma, 1e-4) = 1 / 0.5 = 2,
    // -1 / 1e-4 = -10000 (the single-precision quotient rounds to it),
    // -0.5 / 0.25 = -2.
    // R = 100 (1 + 1 + 0.5) / (10 + 6 + 4) = 12.5.
    const Lines expected = {
        "",
        "",
        "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)",
        "    " + std::string(51, '='),
        "",
        FoFc_Heads,
        "",
        "   1   0   0    2     0.12500     5.00000     0.50000     4.50000     1.00000     2.00000",
        "   1   1   0    4     0.25000     3.00000     0.00000     3.50000    -1.00000-10000.00000",
        "   0   0  -2    2     0.37500     2.00000     0.25000     2.25000    -0.50000    -2.00000",
        "  =>  R-Factor(%) (Sum {|Fo-Fc|}/Sum{|Fo|} =     12.50000",
    };
    EXPECT_EQ(listing_lines(), expected);
}

TEST_F(FoFcTable, NumbersTooWideForTheirFieldsShowAsterisks) {
    // h = -1000 needs 5 columns of the i4 field; Fo = 2.0E6 (c = 1) needs
    // 13 of f12.5 ("2000000.00000"), and so do delta = 2.0E6 - 0 and
    // delta / sigma = 2.0E6.
    observation_state().scale_factor = 1.0f;
    const crystal::Reflection_List refl = list_of({reflection(-1000, 0, 0, 1, 2.0e6f, 0.0f, 1.0f, 0.5f)});
    open_listing();
    Print_FoFc_Table(Listing, refl);
    const Lines lines = listing_lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], "****   0   0    1     0.50000************     1.00000     0.00000************************");
    // R = 100 * 2.0E6 / 2.0E6.
    EXPECT_EQ(lines[6], "  =>  R-Factor(%) (Sum {|Fo-Fc|}/Sum{|Fo|} =    100.00000");
}

struct Title_Case {
    std::optional<std::string_view> radiation;
    bool neutrons;
    bool empty_lines;
};

TEST_F(FoFcTable, TitleByRadiationText) {
    // Only "NUC" and "nuc" give the neutron title; without a radiation text
    // the X-ray title comes without the two empty lines.
    const Title_Case cases[] = {
        {std::nullopt, false, false},
        {"NUC", true, true},
        {"nuc", true, true},
        {"Nuc", false, true},
        {"XRA", false, true},
        {"ELE", false, true},
    };
    for (const Title_Case& t : cases) {
        SCOPED_TRACE(t.radiation ? std::string(*t.radiation) : std::string("(none)"));
        open_listing();
        Print_FoFc_Table(Listing, crystal::Reflection_List{}, t.radiation);
        Lines lines = listing_lines();
        std::size_t k = 0;
        if (t.empty_lines) {
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[0], "");
            EXPECT_EQ(lines[1], "");
            k = 2;
        }
        ASSERT_EQ(lines.size(), k + 6);
        if (t.neutrons) {
            EXPECT_EQ(lines[k], "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)");
            EXPECT_EQ(lines[k + 1], "    " + std::string(51, '='));
        } else {
            EXPECT_EQ(lines[k], "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
            EXPECT_EQ(lines[k + 1], "    " + std::string(49, '='));
        }
        // An empty list: heads and the R-factor line; nothing observed
        // gives an R factor of 0.
        EXPECT_EQ(lines[k + 2], "");
        EXPECT_EQ(lines[k + 3], FoFc_Heads);
        EXPECT_EQ(lines[k + 4], "");
        EXPECT_EQ(lines[k + 5], "  =>  R-Factor(%) (Sum {|Fo-Fc|}/Sum{|Fo|} =      0.00000");
    }
}

TEST_F(FoFcTable, NothingObservedGivesZeroesAndNoNaN) {
    // All Fo 0, so the cost's scale sum_obs / sum |Fc| is 0: the
    // observations are shown unscaled (0), delta = 0 - 0 * Fc = 0, and the
    // R factor of a zero sum is printed as 0.
    observation_state().scale_factor = 0.0f;
    const crystal::Reflection_List refl = list_of({reflection(2, 0, 0, 2, 0.0f, 7.0f, 1.0f, 0.5f)});
    open_listing();
    Print_FoFc_Table(Listing, refl);
    const Lines lines = listing_lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], "   2   0   0    2     0.50000     0.00000     1.00000     7.00000     0.00000     0.00000");
    EXPECT_EQ(lines[6], "  =>  R-Factor(%) (Sum {|Fo-Fc|}/Sum{|Fo|} =      0.00000");
}

class GobsFcTable : public Reports_Test {};

TEST_F(GobsFcTable, GroupsScaleAndRFactorOfAHandComputedFixture) {
    Observation_State& obs = observation_state();
    obs.sum_obs = 30.0f;
    obs.scale_factor = 1.0f;
    const crystal::Reflection_List refl = list_of({
        reflection(1, 0, 0, 4, 0.0f, 2.0f, 0.0f, 0.125f),
        reflection(0, 1, 0, 4, 0.0f, 3.0f, 0.0f, 0.125f),
        reflection(1, 1, 1, 8, 0.0f, 5.0f, 0.0f, 0.25f),
    });
    Gobs_List gobs;
    gobs.count = 2;
    gobs.groups.resize(2);
    gobs.groups[0].n = 2;
    gobs.groups[0].ptr = {1, 2};
    gobs.groups[0].gobs = 18.0f;
    gobs.groups[0].sigma = 1.5f;
    gobs.groups[1].n = 1;
    gobs.groups[1].ptr = {3};
    gobs.groups[1].gobs = 12.0f;
    gobs.groups[1].sigma = 0.0f;
    open_listing();
    Print_GobsFc_Table(Listing, gobs, refl, "XRA");
    // c = sum_obs / sum |Fc| = 30 / (2 + 3 + 5) = 3.
    // Group 1: S = 2 + 3 = 5, Gobs/c = 6, sigma/c = 0.5, delta = 1,
    // delta / 0.5 = 2. Group 2: S = 5, Gobs/c = 4, sigma/c = 0,
    // delta = -1, -1 / 1e-4 = -10000.
    // R = 100 (1 + 1) / (6 + 4) = 20.
    const Lines expected = {
        "",
        "",
        "    LIST OF OBSERVATIONS Gobs=Sum{|Fo|} AND STRUCTURE FACTORS(X-RAYS)",
        "    " + std::string(65, '='),
        "",
        GobsFc_Heads,
        "",
        "   1   0   0    4     0.12500                             2.00000",
        "   0   1   0    4     0.12500                             3.00000",
        "                                  6.00000     0.50000     5.00000     1.00000     2.00000",
        "   1   1   1    8     0.25000                             5.00000",
        "                                  4.00000     0.00000     5.00000    -1.00000-10000.00000",
        "  =>  R-Factor(%) (Sum {|Gobs-Sum{|Fc|}}/Sum{Gobs} =     20.00000",
    };
    EXPECT_EQ(listing_lines(), expected);
    EXPECT_FLOAT_EQ(obs.scale_factor, 3.0f);
}

TEST_F(GobsFcTable, AllCalculatedZeroSetsTheScaleToOne) {
    Observation_State& obs = observation_state();
    obs.sum_obs = 8.0f;
    obs.scale_factor = 0.25f;
    const crystal::Reflection_List refl = list_of({reflection(1, 0, 0, 2, 0.0f, 0.0f, 0.0f, 0.5f)});
    Gobs_List gobs;
    gobs.count = 1;
    gobs.groups.resize(1);
    gobs.groups[0].n = 1;
    gobs.groups[0].ptr = {1};
    gobs.groups[0].gobs = 8.0f;
    gobs.groups[0].sigma = 2.0f;
    open_listing();
    Print_GobsFc_Table(Listing, gobs, refl, "NUC");
    EXPECT_EQ(obs.scale_factor, 1.0f);
    const Lines lines = listing_lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[2], "    LIST OF OBSERVATIONS Gobs=Sum{|Fo|} AND STRUCTURE FACTORS(NEUTRONS)");
    EXPECT_EQ(lines[3], "    " + std::string(67, '='));
    // c = 1: Gobs 8, sigma 2, S = 0, delta 8, 8 / 2 = 4; R = 100 * 8 / 8.
    EXPECT_EQ(lines[8], "                                  8.00000     2.00000     0.00000     8.00000     4.00000");
    EXPECT_EQ(lines[9], "  =>  R-Factor(%) (Sum {|Gobs-Sum{|Fc|}}/Sum{Gobs} =    100.00000");
}

TEST_F(GobsFcTable, NothingObservedGivesAZeroRFactor) {
    // All Gobs 0 (sum_obs 0): the scale sum_obs / sum |Fc| is 0, the groups
    // are shown unscaled, and the R factor of a zero sum is 0, not NaN.
    Observation_State& obs = observation_state();
    obs.sum_obs = 0.0f;
    const crystal::Reflection_List refl = list_of({reflection(1, 0, 0, 2, 0.0f, 4.0f, 0.0f, 0.5f)});
    Gobs_List gobs;
    gobs.count = 1;
    gobs.groups.resize(1);
    gobs.groups[0].n = 1;
    gobs.groups[0].ptr = {1};
    open_listing();
    Print_GobsFc_Table(Listing, gobs, refl);
    EXPECT_EQ(obs.scale_factor, 0.0f);
    const Lines lines = listing_lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "    LIST OF OBSERVATIONS Gobs=Sum{|Fo|} AND STRUCTURE FACTORS(X-RAYS)");
    // Gobs/c = 0, sigma 0, S = 4, delta = -4, -4 / 1e-4 = -40000.
    EXPECT_EQ(lines[6], "                                  0.00000     0.00000     4.00000    -4.00000-40000.00000");
    EXPECT_EQ(lines[7], "  =>  R-Factor(%) (Sum {|Gobs-Sum{|Fc|}}/Sum{Gobs} =      0.00000");

    // No group at all: title, heads and the R-factor line.
    open_listing();
    Print_GobsFc_Table(Listing, Gobs_List{}, crystal::Reflection_List{});
    const Lines empty = listing_lines();
    ASSERT_EQ(empty.size(), 6u);
    EXPECT_EQ(empty[3], GobsFc_Heads);
    EXPECT_EQ(empty[5], "  =>  R-Factor(%) (Sum {|Gobs-Sum{|Fc|}}/Sum{Gobs} =      0.00000");
}

}  // namespace
}  // namespace kestrel::coolsearch
