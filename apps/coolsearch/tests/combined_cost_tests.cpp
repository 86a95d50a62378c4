// SPDX-License-Identifier: GPL-3.0-or-later
// The combined cost: C1 of rutile against cctbx, the choice of the one-atom,
// thermal and full paths, the invariant that the one-atom path gives the
// full path's cost (random trials on rutile and on 20 atoms in P 1 with
// anisotropic atoms, B and occupancy parameters and equal ties), the
// neighbours and anti-bump cost of NaCl, the coordination cost, the single
// costs and the profile cost worked by hand, and non-finite costs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/coordination.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "kestrel/optim/sf_scattering.hpp"
#include "kestrel/tables/bv_costs.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

namespace ci = cost_index;

core::File_Line_List lines_of(const std::vector<std::string>& text) {
    core::File_Line_List list;
    list.Line_Count = static_cast<int>(text.size());
    for (const std::string& l : text) list.Lines.push_back(core::fixed(l, core::file_line_length));
    return list;
}

std::string data(const char* name) { return (std::filesystem::path(COOLSEARCH_DATA) / name).string(); }

// A job as the driver builds it: the structure, the cost lines, the codes
// cleared and read from the code lines, the observations, the
// structure-factor tables, the paths; then the state vector of the
// parameters' values.
struct Job {
    Anneal_Vector v{};
    int np = 0;

    void read(const char* gni, const std::vector<std::string>& cost_lines, const std::vector<std::string>& code_lines) {
        Reset_Coolsearch_State();
        refcode_module() = Refcode_Module{};
        Driver_State& ds = driver_state();
        core::File_Line_List file;
        formats::Read_Structure_File(data(gni), ds.cell, ds.space_group, ds.atoms, "GNI", std::nullopt, nullptr, &file);
        ASSERT_GT(ds.atoms.Num_Atoms, 0) << gni;
        Readn_Set_CostFunctPars(lines_of(cost_lines));
        ASSERT_FALSE(cost_setup().error) << cost_setup().error_text;
        const core::File_Line_List codes = lines_of(code_lines);
        Reset_Refcode_Arrays(11 * ds.atoms.Num_Atoms);
        Size_Restraint_Lists(codes);
        Clear_Atom_Codes(&ds.atoms);
        Read_Refcode_Lines(codes, 1, codes.Line_Count, ds.atoms, ds.space_group);
        ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
        np = refcode_module().params.RefParam_Count;
        ASSERT_LE(np, Anneal_Max_Params);
        for (int i = 0; i < np; ++i) v[static_cast<std::size_t>(i)] = refcode_module().params.Param_Value[static_cast<std::size_t>(i)];
    }
    // Reflections h k l |F| of a file, or those of the library's generation
    // with the given observed values.
    void observe(const std::vector<crystal::Hkl>& hkl, const std::vector<float>& fo) {
        Observation_State& obs = observation_state();
        crystal::Allocate_Reflection_List(obs.reflections, static_cast<int>(hkl.size()));
        obs.sum_obs = 0.0f;
        for (std::size_t i = 0; i < hkl.size(); ++i) {
            crystal::Reflection& r = obs.reflections.Refs[i];
            r.H = hkl[i];
            r.S = crystal::Reflection_Sintl(hkl[i], driver_state().cell);
            r.Fobs = fo[i];
            obs.sum_obs += fo[i];
        }
        optim::Allocate_Form_Factor_Tables(obs.reflections, driver_state().atoms, driver_state().space_group,
                                           cost_setup().radiation, cost_setup().wavelength);
        ASSERT_FALSE(optim::sf_state().error.flag) << optim::sf_state().error.message;
        std::string message;
        ASSERT_TRUE(Check_Cost_Divisors(message)) << message;
        Prepare_Cost_Paths();
    }
    int param(const char* name) const {
        const RefParam_List& p = refcode_module().params;
        for (int i = 0; i < np; ++i)
            if (core::trim_right(p.Param_Name[static_cast<std::size_t>(i)]) == name) return i;
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    float eval(const Anneal_Vector& state) {
        float c = -1.0f;
        Combined_Cost_Eval(state, c);
        return c;
    }
};

void read_fobs(const char* name, std::vector<crystal::Hkl>& hkl, std::vector<float>& fo) {
    std::ifstream in(data(name));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        crystal::Hkl h{};
        float f = 0;
        is >> h[0] >> h[1] >> h[2] >> f;
        hkl.push_back(h);
        fo.push_back(f);
    }
}

// ---- C1 of rutile against cctbx ----

// Fo from cctbx at x = 0.3048 (cost_rutile_fobs.txt); C1 = 100 sum |Fo -
// k Fc| / sum Fo with k = sum Fo / sum |Fc|, all from cctbx:
//   (as in the data file's header, xs at x, 25 reflections)
//   fc = ms.structure_factors_from_scatterers(xs_at(x), algorithm="direct").f_calc().amplitudes().data()
//   k = flex.sum(fo.data()) / flex.sum(fc); 100 * flex.sum(flex.abs(fo.data() - k * fc)) / flex.sum(fo.data())
//   x = 0.30: 8.099925   x = 0.31: 8.902424   x = 0.25: 74.091293   x = 0.3048: 0
TEST(CombinedCost, RutileFobsFcalAgainstCctbx) {
    Job job;
    job.read("cost_rutile.gni", {"opti fobs-fcal"}, {"vary xyz 0 0.5 0.05"});
    ASSERT_EQ(job.np, 1);
    std::vector<crystal::Hkl> hkl;
    std::vector<float> fo;
    read_fobs("cost_rutile_fobs.txt", hkl, fo);
    ASSERT_EQ(hkl.size(), 25u);
    job.observe(hkl, fo);
    // The scattering lengths are cctbx's (neutron_news_1992_table: Ti
    // -3.438 fm, O 5.803 fm), held in units of 1e-12 cm times the factor 2
    // of a group centred at the origin (its sums run over half the
    // operators), the same for both.
    ASSERT_GE(optim::sf_state().AFP.size(), 2u);
    EXPECT_NEAR(optim::sf_state().AFP[0], 2.0f * -0.3438f, 1e-5f);
    EXPECT_NEAR(optim::sf_state().AFP[1], 2.0f * 0.5803f, 1e-5f);
    struct Point {
        float x;
        double c1;
    };
    for (const Point& p : {Point{0.30f, 8.099925}, Point{0.31f, 8.902424}, Point{0.25f, 74.091293}, Point{0.3048f, 0.0}}) {
        job.v[0] = p.x;
        const float cost = job.eval(job.v);
        EXPECT_NEAR(cost, p.c1, 2e-3) << "x = " << p.x;
        EXPECT_FLOAT_EQ(cost_setup().cost_value[ci::Cost_Fobs_Fcal], cost);
        // y follows x through its code.
        EXPECT_FLOAT_EQ(driver_state().atoms.Atoms[1].Coords[1], p.x);
    }
}

// ---- The paths ----

// Rutile with x of O1 (one isotropic atom), the two occupancies (one atom
// each) and B of Ti1 tied to B of O1 by the equal line (two atoms). After a
// full evaluation Ti1 is moved by hand along z, a slot no parameter drives:
// a path that renews only the moved parameter's atom does not see it, the
// full path does. So the cost of a trial differs from a full evaluation of
// the same state exactly when the shorter path was taken.
TEST(CombinedCost, PathChoice) {
    Job job;
    job.read("cost_rutile.gni", {"opti fobs-fcal"},
             {"vary xyz 0 0.5 0.05", "vary occ 0.05 0.3 0.01", "vary biso 0.1 2 0.05", "equal B_Ti1 B_O1 1.5"});
    std::vector<crystal::Hkl> hkl;
    std::vector<float> fo;
    read_fobs("cost_rutile_fobs.txt", hkl, fo);
    job.observe(hkl, fo);
    const int x = job.param("X_O1"), occ_ti = job.param("Occ_Ti1"), occ_o = job.param("Occ_O1"),
              b = job.param("B_Ti1");
    struct Trial {
        const char* name;
        std::vector<std::pair<int, float>> moves;
        bool shorter;
    };
    const Trial trials[] = {
        {"coordinate of one isotropic atom", {{x, 0.01f}}, true},
        {"occupancy of one atom", {{occ_ti, 0.02f}}, true},
        {"B shared by two atoms", {{b, 0.1f}}, false},
        {"two parameters", {{x, 0.01f}, {occ_o, 0.02f}}, false},
        {"one moved, one below 1e-5", {{x, 0.01f}, {occ_o, 5e-6f}}, true},
        {"nothing moved", {}, false},
    };
    const Anneal_Vector start = job.v;
    for (const Trial& t : trials) {
        driver_state().atoms.Atoms[0].Coords[2] = 0.0f;
        job.eval(start);
        job.eval(start);
        driver_state().atoms.Atoms[0].Coords[2] = 0.05f;
        Anneal_Vector trial = start;
        for (const auto& [p, d] : t.moves) trial[static_cast<std::size_t>(p)] += d;
        const float shorter = job.eval(trial);
        const float full = job.eval(trial);
        EXPECT_EQ(shorter != full, t.shorter) << t.name << ": " << shorter << " against " << full;
    }
}

// The invariant over random trials: each trial moves one parameter to a
// random value within its bounds; its cost (and every single cost) must be
// that of a full evaluation of the same state. Then a chain of one-parameter
// moves without full evaluations between them ends at the full cost too.
void expect_paths_agree(Job& job, int trials, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, job.np - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const RefParam_List& p = refcode_module().params;
    auto move = [&] {
        const int k = pick(rng);
        const std::array<float, 3>& bounds = p.Param_Bounds[static_cast<std::size_t>(k)];
        job.v[static_cast<std::size_t>(k)] = bounds[0] + unit(rng) * (bounds[1] - bounds[0]);
        return k;
    };
    job.eval(job.v);
    for (int t = 0; t < trials; ++t) {
        const int k = move();
        const float one = job.eval(job.v);
        const std::array<float, Cost_Count> values = cost_setup().cost_value;
        const float full = job.eval(job.v);
        ASSERT_TRUE(std::isfinite(full));
        ASSERT_NEAR(one, full, 1e-5 * std::fabs(full) + 1e-12)
            << "trial " << t << " moving " << core::trim_right(p.Param_Name[static_cast<std::size_t>(k)]);
        for (int c = 0; c < Cost_Count; ++c)
            ASSERT_NEAR(values[static_cast<std::size_t>(c)], cost_setup().cost_value[static_cast<std::size_t>(c)],
                        1e-5 * std::fabs(cost_setup().cost_value[static_cast<std::size_t>(c)]) + 1e-12)
                << "cost " << c << ", trial " << t;
    }
    float chained = 0.0f;
    for (int t = 0; t < trials; ++t) chained = job.eval((move(), job.v));
    const float full = job.eval(job.v);
    EXPECT_NEAR(chained, full, 1e-5 * std::fabs(full));
}

TEST(CombinedCost, OneAtomPathGivesTheFullCostOnRutile) {
    Job job;
    job.read("cost_rutile.gni",
             {"damin Ti O 2.2 6", "damin O O 2.7 8", "coordination 6 3",
              "opti fobs-fcal 1 f2obs-f2cal 0.5 dis-restr 0.1 ang-restr 0.1 bond-valence 1 anti_bump 0.2 coordination 0.1"},
             {"vary xyz 0 0.5 0.05", "vary occ 0.05 0.3 0.01", "vary biso 0.1 2 0.05", "equal B_Ti1 B_O1 1.5",
              "dfix 1.95 0.01 Ti1 O1", "afix 90 1.0 O1 Ti1 O1_2.555"});
    ASSERT_EQ(job.np, 4);
    std::vector<crystal::Hkl> hkl;
    std::vector<float> fo;
    read_fobs("cost_rutile_fobs.txt", hkl, fo);
    job.observe(hkl, fo);
    expect_paths_agree(job, 200, 89u);
}

// 20 atoms in P 1, X-rays: coordinates of isotropic and anisotropic atoms,
// betas, B and occupancies, and equal ties of coordinates of two atoms, of
// B and of occupancies; the reflections the library generates to s = 0.3
// with arbitrary observed values.
TEST(CombinedCost, OneAtomPathGivesTheFullCostOnTwentyAtoms) {
    Job job;
    std::vector<std::string> costs = {"radiation x-rays", "wave 1.5406", "damin Si O 1.5 4", "damin O O 2.5 6",
                                      "damin Si Si 3.0 6",
                                      "coordination 4 4 4 4 4 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2",
                                      "opti fobs-fcal dis-restr ang-restr tor-restr bond-valence anti_bump coordination"};
    job.read("cost_p1_20.gni", costs,
             {"vary xyz 0 1 0.05 Si1 Si2 Si3 Si4 O1 O2 O3 O4 O5 O6 O7 O8", "vary occ 0.5 1 0.02 Si3 O2 O5 O6 O7",
              "vary biso 0.1 2 0.05 Si1 Si4 O3 O4 O8 O9", "vary bani 0.001 0.01 0.001 Si2",
              "equal X_O2 X_O3", "equal B_O3 B_O4 1.2", "equal Occ_O6 Occ_O7", "dfix 1.6 0.02 Si1 O1 Si2 O2",
              "afix 109.5 1.0 O1 Si1 O3 O2 Si2 O4_1.565", "tfix 150 5.0 Si1 O1 Si2 O2 O5 Si3 O6_1.455 Si4"});
    ASSERT_GT(job.np, 40);
    crystal::Reflection_List generated;
    crystal::Generate_Reflection_List(driver_state().cell, driver_state().space_group, true, 0.0f, 0.3f, "s", 5000,
                                      generated);
    ASSERT_GT(generated.Num_Refs, 300);
    std::vector<crystal::Hkl> hkl;
    std::vector<float> fo;
    for (int i = 0; i < generated.Num_Refs; ++i) {
        hkl.push_back(generated.Refs[static_cast<std::size_t>(i)].H);
        fo.push_back(5.0f + static_cast<float>((i * 37) % 23));
    }
    job.observe(hkl, fo);
    expect_paths_agree(job, 300, 20u);
}

// A relation between two species also counts the pairs of one species:
// with dmax 4.0 the twelve Na-Na and Cl-Cl neighbours at a / sqrt 2 =
// 3.988082 A join: C9 = 12 (2.5 / 2.82)^6 + 24 (2.5 / 3.988082)^6 =
// 5.825412 + 24 x 0.060681 = 7.281765. Species are compared as written:
// "NA CL" matches no atom (chemical symbols Na, Cl) and gives 0.
TEST(CombinedCost, AntiBumpSpeciesPairsAndLetterCase) {
    Job job;
    job.read("cost_nacl.gni", {"dmax 4.0", "damin Na Cl 2.5 6", "opti anti_bump"}, {});
    job.observe({}, {});
    EXPECT_NEAR(job.eval(job.v), 7.281765f, 2e-4f);
    EXPECT_EQ(crystal::Coordination_Tables().Neighbour_Count[0], 18);
    Job capitals;
    capitals.read("cost_nacl.gni", {"damin NA CL 2.5 6", "opti anti_bump"}, {});
    capitals.observe({}, {});
    EXPECT_EQ(capitals.eval(capitals.v), 0.0f);
}

// ---- Neighbours, anti-bump and coordination of NaCl ----

// cctbx lists six Cl at 2.82 A around Na and six Na around Cl:
//   xs (F m -3 m, a 5.64, Na1 0,0,0, Cl1 1/2,1/2,1/2).show_distances(distance_cutoff=3.2)
//   Na1  pair count:   6   Cl1: 2.8200 (x6);  Cl1  pair count:   6   Na1: 2.8200 (x6)
// Na-Na and Cl-Cl are 3.99 A, beyond 3.2. With "damin Na Cl 2.5 6" each
// pair counts from both ends: C9 = 12 (2.5 / 2.82)^6 = 12 x 0.485451 = 5.825412.
// The bond-valence cost finds six neighbours (each of normalised occupancy
// 1) around each atom: against "coordination 6 6" C8 = 0; against
// "coordination 4 6" C8 = 100 / 10 x |4 - 6| = 20.
TEST(CombinedCost, NaClNeighboursAntiBumpAndCoordination) {
    for (const char* expected : {"coordination 6 6", "coordination 4 6"}) {
        Job job;
        job.read("cost_nacl.gni", {"damin Na Cl 2.5 6", expected, "opti anti_bump bond-valence coordination"}, {});
        job.observe({}, {});
        job.eval(job.v);
        const crystal::Coordination_Data& t = crystal::Coordination_Tables();
        for (int atom = 0; atom < 2; ++atom) {
            ASSERT_EQ(t.Neighbour_Count[static_cast<std::size_t>(atom)], 6);
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(t.Neighbour_Dist[t.slot(k, atom)], 2.82f, 1e-4f);
        }
        EXPECT_NEAR(cost_setup().cost_value[ci::Cost_Anti_Bump], 5.825412f, 1e-4f);
        float c9 = 0;
        Eval_Anti_Bump(c9);
        EXPECT_NEAR(c9, 5.825412f, 1e-4f);
        const bool six = std::string(expected) == "coordination 6 6";
        EXPECT_NEAR(cost_setup().cost_value[ci::Cost_Coordination], six ? 0.0f : 20.0f, 1e-3f) << expected;
        float c8 = -1;
        Cost_Coordination(c8);
        EXPECT_NEAR(c8, six ? 0.0f : 20.0f, 1e-3f);
    }
}

// C5 from both bond-valence costs when both are selected: the total is
// w5 C5 (Cost_BVS) + w5 C5' + w6 C6 (Cost_BVS_Coulomb); "bvs_coulomb 1 1"
// replaces the weight of bond-valence, so w5 = w6 = 1 / 2.
TEST(CombinedCost, BondValenceTwiceWithCoulomb) {
    Job job;
    job.read("cost_rutile.gni", {"opti bond-valence bvs_coulomb 1 1"}, {});
    job.observe({}, {});
    const float cost = job.eval(job.v);
    float c5 = 0, c5c = 0, c6 = 0;
    tables::Cost_BVS(cost_setup().bv_config, c5);
    tables::Cost_BVS_Coulomb(cost_setup().bv_config, c5c, c6);
    EXPECT_GT(c5, 0.0f);
    EXPECT_NEAR(cost, (c5 + c5c + c6) / 2.0f, 1e-5f * std::fabs(cost));
    EXPECT_FLOAT_EQ(cost_setup().cost_value[ci::Cost_Bond_Valence], c5);
    EXPECT_FLOAT_EQ(cost_setup().cost_value[ci::Cost_Bvs_Coulomb], c6);
}

TEST(CombinedCost, NoCostSelectedGivesZeroAndNonFiniteGivesLarge) {
    // The set-up refuses a job without a cost; the evaluation itself gives
    // 0 for a selection emptied after it.
    Job job;
    job.read("cost_rutile.gni", {"opti fobs-fcal"}, {"vary xyz 0 0.5 0.05"});
    cost_setup().icost.fill(0);
    cost_setup().wcost.fill(0.0f);
    job.observe({}, {});
    EXPECT_EQ(job.eval(job.v), 0.0f);
    // A sum of observations of 0 (which the divisor check refuses) gives a
    // very large finite cost, never NaN.
    Job zero;
    zero.read("cost_rutile.gni", {"opti fobs-fcal"}, {"vary xyz 0 0.5 0.05"});
    Observation_State& obs = observation_state();
    crystal::Allocate_Reflection_List(obs.reflections, 1);
    obs.reflections.Refs[0].H = {1, 1, 0};
    obs.reflections.Refs[0].S = crystal::Reflection_Sintl({1, 1, 0}, driver_state().cell);
    obs.sum_obs = 0.0f;
    optim::Allocate_Form_Factor_Tables(obs.reflections, driver_state().atoms, driver_state().space_group, "NUC", 0.0f);
    const float c = zero.eval(zero.v);
    EXPECT_TRUE(std::isfinite(c));
    EXPECT_GE(c, 1e29f);
}

// ---- The single costs, worked by hand ----

// Fo = 4, 9, 1 against Fc = 1, 2, 1 (sum_obs 14):
//   C0: S = 1 + 4 + 1 = 6, k = 14/6; |4 - 7/3| + |9 - 28/3| + |1 - 7/3| = 10/3;
//       C0 = 100 (10/3) / 14 = 23.809524
//   C1: S = 4, k = 3.5; 0.5 + 2 + 2.5 = 5; C1 = 500 / 14 = 35.714286
// Groups {1, 2} (Gobs 10) and {3} (Gobs 2), sum_obs 12, k = 12 / 4 = 3:
//   Gcalc = 3, 1; |10 - 9| + |2 - 3| = 2; C7 = 200 / 12 = 16.666667
// All Fc zero: scale 1, C1 = 100 x 14 / 14 = 100.
TEST(SingleCosts, ObservationCostsByHand) {
    Reset_Coolsearch_State();
    Observation_State& obs = observation_state();
    crystal::Allocate_Reflection_List(obs.reflections, 3);
    const float fobs[3] = {4, 9, 1}, fc[3] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
        obs.reflections.Refs[static_cast<std::size_t>(i)].Fobs = fobs[i];
        obs.reflections.Refs[static_cast<std::size_t>(i)].Fc = fc[i];
    }
    obs.sum_obs = 14.0f;
    float c = 0;
    Cost_F2obs_F2cal(c);
    EXPECT_NEAR(c, 23.809524f, 1e-4f);
    EXPECT_NEAR(obs.scale_factor, 14.0f / 6.0f, 1e-6f);
    Cost_Fobs_Fcal(c);
    EXPECT_NEAR(c, 35.714286f, 1e-4f);
    EXPECT_NEAR(obs.scale_factor, 3.5f, 1e-6f);

    obs.gobs.count = 2;
    obs.gobs.groups.resize(2);
    obs.gobs.groups[0].n = 2;
    obs.gobs.groups[0].ptr = {1, 2};
    obs.gobs.groups[0].gobs = 10.0f;
    obs.gobs.groups[1].n = 1;
    obs.gobs.groups[1].ptr = {3};
    obs.gobs.groups[1].gobs = 2.0f;
    obs.sum_obs = 12.0f;
    Cost_FoFc_Powder(c);
    EXPECT_NEAR(c, 16.666667f, 1e-4f);
    EXPECT_NEAR(obs.scale_factor, 3.0f, 1e-6f);

    obs.sum_obs = 14.0f;
    for (crystal::Reflection& r : obs.reflections.Refs) r.Fc = 0.0f;
    Cost_Fobs_Fcal(c);
    EXPECT_NEAR(c, 100.0f, 1e-4f);
    EXPECT_EQ(obs.scale_factor, 1.0f);
}

// Fc = 1, 2, 3; point 1 takes reflection 1 with factor 2 (P = 2), point 2
// reflections 2 and 3 with 1 and 0.5 (P = 4 + 4.5 = 8.5), point 3 none
// (P = 0); yobs 4, 20, 1, T = 25: scale = 25 / 10.5 = 2.380952, ycal =
// 4.761905, 20.238095, 0.
//   unweighted: 100 (0.761905 + 0.238095 + 1) / 25 = 8
//   sigma^2 = 1, 4, 0.5, NP = 1 (N - NP = 2):
//     scheme 3: (0.761905^2 / 1 + 0.238095^2 / 4 + 1 / 0.5) / 2 = 1.297336
//     scheme 1 (mean 2): (0.580499 + 0.056689 + 1) / 2 / 2 = 0.409297
//     scheme 2: h = 0.04 ((yobs + 2 ycal) / 3)^2 + sigma^2: 1.152695
//   (python: s = 25 / 10.5; yc = [s * p for p in (2, 8.5, 0)]; ...)
// No calculated intensity (all factors 0): scale 1, ycal 0, 100 x 25 / 25.
TEST(SingleCosts, ProfileCostByHand) {
    Reset_Coolsearch_State();
    refcode_module() = Refcode_Module{};
    Reset_Refcode_Arrays(2);
    refcode_module().params.RefParam_Count = 1;
    Observation_State& obs = observation_state();
    crystal::Allocate_Reflection_List(obs.reflections, 3);
    for (int i = 0; i < 3; ++i) obs.reflections.Refs[static_cast<std::size_t>(i)].Fc = static_cast<float>(i + 1);
    obs.profile.resize(3);
    obs.np_profile = 3;
    obs.sum_yobs = 25.0f;
    obs.mean_sigma2 = 2.0f;
    const float yobs[3] = {4, 20, 1}, sigma2[3] = {1, 4, 0.5f};
    for (int i = 0; i < 3; ++i) {
        obs.profile[static_cast<std::size_t>(i)].yobs = yobs[i];
        obs.profile[static_cast<std::size_t>(i)].sigma2 = sigma2[i];
    }
    obs.profile[0].nc = 1;
    obs.profile[0].NRef1 = 1;
    obs.profile[0].jLPC_x_Omega = {2.0f};
    obs.profile[1].nc = 2;
    obs.profile[1].NRef1 = 2;
    obs.profile[1].jLPC_x_Omega = {1.0f, 0.5f};
    float c = 0;
    Scale_Obs_Calc(c);
    EXPECT_NEAR(c, 8.0f, 1e-4f);
    EXPECT_NEAR(obs.scale_factor, 2.380952f, 1e-5f);
    EXPECT_NEAR(obs.profile[1].ycal, 20.238095f, 1e-4f);
    EXPECT_EQ(obs.profile[2].ycal, 0.0f);

    struct Scheme {
        int scheme;
        float cost;
    };
    cost_setup().profile_weighted = true;
    for (const Scheme& s : {Scheme{3, 1.297336f}, Scheme{1, 0.409297f}, Scheme{2, 1.152695f}}) {
        cost_setup().weight_scheme = s.scheme;
        Scale_Obs_Calc(c);
        EXPECT_NEAR(c, s.cost, 1e-5f) << "scheme " << s.scheme;
    }
    // N - NP = 0: refused by the divisor check, a large finite cost here.
    refcode_module().params.RefParam_Count = 3;
    Scale_Obs_Calc(c);
    EXPECT_GE(c, 1e29f);
    EXPECT_TRUE(std::isfinite(c));

    cost_setup().profile_weighted = false;
    obs.profile[0].jLPC_x_Omega = {0.0f};
    obs.profile[1].jLPC_x_Omega = {0.0f, 0.0f};
    Scale_Obs_Calc(c);
    EXPECT_EQ(obs.scale_factor, 1.0f);
    EXPECT_NEAR(c, 100.0f, 1e-4f);
}

}  // namespace
}  // namespace kestrel::coolsearch
