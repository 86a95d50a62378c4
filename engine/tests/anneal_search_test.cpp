// SPDX-License-Identifier: GPL-3.0-or-later
// The annealing cost on reflection groups (hand values), the Metropolis
// test, the step control and the trial bounds (tables with scripted
// deviates), the refusal of settings that leave divisions undefined, and the
// whole search: three atoms in P1 recovered from a seeded random start
// against cctbx intensities (tools/engine/anneal_p1_reference.py), and one
// seed giving byte-identical progress files twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <cmath>
#include <fstream>
#include <sstream>

#include "anneal_fixture.hpp"
#include "kestrel/engine/job/profile_tables.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace anneal_test;

// One atom of f = 2 at the origin: FF = 4 for every reflection. Scale 1 is
// 1.5, scale 2 is 1. Walking from row 5 down: rows 5 and 4 (FOBS < 0) join
// row 3 (FOBS 20): o = 3 x 1.5 x 4 = 18; row 2 (ICOD 0) takes no part; row 1
// (scale 2): o = 4 against 3. Sum |FOBS - o| = 2 + 1 = 3.
std::unique_ptr<Engine_Job> group_job() {
    auto job = anneal_job(5, 8, 100);
    auto& st = job->state;
    st.r.phase[0].Nat = 1;
    constant_species(*job, 1, 2.0f);
    set_atom_slot(*job, 1, 5, 1.0f);
    Set_Species_Index(st.r.atoms[0], 1, 0, 1);
    st.r.anneal_search.Form_Table.assign(5, {2.0f, 0.0f});
    set_phase_slot(*job, 1, 1.5f);
    set_phase_slot(*job, 2, 1.0f);
    reflection(*job, 5, 1, 0, 0, 0.1f, -1.0f, 1.0f, 1);
    reflection(*job, 4, 2, 0, 0, 0.2f, -1.0f, 1.0f, 1);
    reflection(*job, 3, 3, 0, 0, 0.3f, 20.0f, 2.0f, 1);
    reflection(*job, 2, 4, 0, 0, 0.4f, 10.0f, 1.0f, 0);
    reflection(*job, 1, 5, 0, 0, 0.5f, 3.0f, 1.0f, 2);
    return job;
}

TEST(Anneal_Cost, ReflectionGroupsAndTheirChiSquare) {
    test::Message_Capture capture;
    auto job = group_job();
    Anneal_Context ctx;
    EXPECT_FLOAT_EQ(Sim_Anneal_Cost(*job, ctx, 1, 1, 0, 5, 1, 23.0f), 100.0f * 3.0f / 23.0f);
    for (int r = 1; r <= 5; ++r) EXPECT_FLOAT_EQ(job->arrays.FF.data[r - 1], 4.0f);
    // The plot lays the two groups out; the cost is the same.
    EXPECT_FLOAT_EQ(Sim_Anneal_Cost(*job, ctx, 1, 1, 0, 5, 1, 23.0f, true), 100.0f * 3.0f / 23.0f);
    EXPECT_EQ(job->state.r.pattern[0].NPTS, 2);
    EXPECT_FLOAT_EQ(job->arrays.Y.data[0], 20.0f);
    EXPECT_FLOAT_EQ(job->arrays.YC.data[0], 18.0f);
    EXPECT_FLOAT_EQ(job->arrays.Y.data[1], 3.0f);
    EXPECT_FLOAT_EQ(job->arrays.YC.data[1], 4.0f);
    EXPECT_FLOAT_EQ(job->arrays.TXV.data[1], 0.5f);
    // Chi-square, weights 1/sigma^2: (2/2)^2 + (1/1)^2 over 4 - 2 degrees of freedom.
    auto& st = job->state;
    st.kept.anneal.Accept_Negative = true;
    auto& d = st.r.intensities.Data[0][0];
    d.Sums.Nobserv = 4;
    d.Phase_Param_Count = 2;
    EXPECT_FLOAT_EQ(Sim_Anneal_Cost(*job, ctx, 1, 1, 0, 5, 1, 23.0f), 1.0f);
    // Iwg 2: V = sigma^2 + 0.04 ((FOBS + 2 o)/3)^2.
    st.r.pattern[0].Iwg = 2;
    const double v3 = 4.0 + 0.04 * std::pow((20.0 + 36.0) / 3.0, 2), v1 = 1.0 + 0.04 * std::pow(11.0 / 3.0, 2);
    EXPECT_NEAR(Sim_Anneal_Cost(*job, ctx, 1, 1, 0, 5, 1, 23.0f), (4.0 / v3 + 1.0 / v1) / 2.0, 1e-6);
    EXPECT_FALSE(st.r.anneal_search.Error);
}

TEST(Anneal_Cost, UndefinedDivisionsAreRefused) {
    test::Message_Capture capture;
    auto job = group_job();
    Anneal_Context ctx;
    auto& rec = job->state.r.anneal_search;
    // No observed sum: no R-factor (it was a division by zero).
    const float c = Sim_Anneal_Cost(*job, ctx, 1, 1, 0, 5, 1, 0.0f);
    EXPECT_FALSE(std::isnan(c));
    EXPECT_EQ(c, Unfilled_Solution_Cost);
    EXPECT_TRUE(rec.Error);
    EXPECT_NE(rec.Error_Message.find("sum to zero"), std::string::npos);
    // No degrees of freedom for the chi-square.
    rec = Anneal_Search_Records{};
    rec.Form_Table.assign(5, {2.0f, 0.0f});
    job->state.kept.anneal.Accept_Negative = true;
    job->state.r.intensities.Data[0][0].Sums.Nobserv = 2;
    job->state.r.intensities.Data[0][0].Phase_Param_Count = 2;
    EXPECT_EQ(Sim_Anneal_Cost(*job, ctx, 1, 1, 0, 5, 1, 23.0f), Unfilled_Solution_Cost);
    EXPECT_NE(rec.Error_Message.find("No degrees of freedom"), std::string::npos);
}

TEST(Anneal_Cost, ScaleNormalisationRescalesEverySlot) {
    test::Message_Capture capture;
    auto job = group_job();
    Anneal_Context ctx;
    job->state.r.anneal.Nscalef = 1;
    set_phase_slot(*job, 38, 2.0f);
    // S = 6 + 6 + 6 + 4 = 22 over the reflections with ICOD: factor 23 / 22.
    Sim_Anneal_Cost(*job, ctx, 1, 1, 0, 5, 1, 23.0f);
    EXPECT_FLOAT_EQ(phase_value(*job, 1), 1.5f * 23.0f / 22.0f);
    EXPECT_FLOAT_EQ(phase_value(*job, 2), 23.0f / 22.0f);
    EXPECT_FLOAT_EQ(phase_value(*job, 38), 2.0f * 23.0f / 22.0f);
    EXPECT_FLOAT_EQ(phase_value(*job, 35), 0.0f);
}

TEST(Anneal_Rules, MetropolisDrawsOneDeviatePerUphillMove) {
    struct Case {
        float dR, T, u;
        bool accepted;
        std::size_t draws;
    };
    const Case cases[] = {
        {-1.0f, 1.0f, 0.9f, true, 0},    // downhill: no draw
        {0.0f, 1.0f, 0.9f, true, 0},     // level counts as downhill
        {1.0f, 1.0f, 0.3f, true, 1},     // p = exp(-1) = 0.3679
        {1.0f, 1.0f, 0.4f, false, 1},
        {2.0f, 4.0f, 0.6f, true, 1},     // exp(-0.5) = 0.6065
        {100.0f, 1.0f, 0.0f, false, 1},  // beyond 88.7228: p = 0, the draw is still made
    };
    for (const Case& c : cases) {
        Script s{{c.u}};
        EXPECT_EQ(Metropolis_Accept(c.dR, c.T, s.fn()), c.accepted) << c.dR << " " << c.T << " " << c.u;
        EXPECT_EQ(s.next, c.draws);
    }
}

TEST(Anneal_Rules, StepControlAndTrialBounds) {
    struct Step_Case {
        float s, c, r, range, want;
    };
    const Step_Case steps[] = {
        {1.0f, 2.0f, 0.8f, 10.0f, 2.0f},   // 1 (1 + 2 (0.2)/0.4)
        {1.0f, 2.0f, 0.2f, 10.0f, 0.5f},   // 1 / (1 + 2 (0.2)/0.4)
        {1.0f, 2.0f, 0.6f, 10.0f, 1.0f},   // 0.4..0.6 keeps the step
        {1.0f, 2.0f, 0.4f, 10.0f, 1.0f},
        {1.0f, 2.0f, 1.0f, 2.0f, 2.0f},    // 3, held to the range
    };
    for (const Step_Case& c : steps) EXPECT_FLOAT_EQ(Adapt_Step(c.s, c.c, c.r, c.range), c.want) << c.r;
    struct Trial_Case {
        float y;
        int bound;
        float want;
    };
    const Trial_Case trials[] = {
        {1.2f, 0, 1.0f}, {-0.1f, 0, 0.0f}, {0.5f, 0, 0.5f},
        {1.25f, 1, 0.25f}, {-0.25f, 1, 0.75f},
        {2.5f, 1, 1.5f}, {-1.5f, 1, -0.5f},  // more than a range outside: one wrap only
    };
    for (const Trial_Case& c : trials) EXPECT_FLOAT_EQ(Anneal_Trial_Value(c.y, 0.0f, 1.0f, c.bound), c.want) << c.y;
}

// A scripted search over a parameter that no place of the phase carries:
// every move leaves the cost as it is (accepted without a deviate), so the
// deviates are exactly one per trial and the states follow by hand:
//   t 1 (s 0.1): u 0.75 -> 0 + 0.5 x 0.1 = 0.05; u 0.5 -> 0.05.
//   acceptance 1 > 0.6: s = 0.1 (1 + 2 (0.4)/0.4) = 0.3.
//   t 2 (s 0.3): u 0.25 -> 0.05 - 0.15 < 0, clamped to 0; u 0.9 -> 0.24.
//   s = 0.9 (below the range 1); average (0 + 0.24)/2 = 0.12, sigma 0.12.
TEST(Anneal_Search, ScriptedStepsAndStatistics) {
    test::Message_Capture capture;
    test::Scratch_Dir dir;
    engine_session().files.Control_Code = (dir.path() / "scripted").string();
    auto job = group_job();
    auto& st = job->state;
    st.r.phase_pattern[0][0].Irf = 4;
    st.r.reflections.Phase_Reflection_Count[0][0] = 5;
    select(*job, 1, 7, 0.0f, 1.0f, 0.1f, 0);
    auto& as = st.kept.anneal;
    as.T_ini = 1.0f;
    as.Anneal = 0.5f;
    as.Accept = 0.01f;
    as.NumTemps = 2;
    as.NumThCyc = 0;
    as.InitConf = 1;
    as.NAlgor = 1;
    as.Seed_Random = 3;
    st.r.anneal.NCyclM = 2;
    st.r.anneal.Nsolu = 2;
    Script u{{0.75f, 0.5f, 0.25f, 0.9f}};
    Anneal_Context ctx;
    ctx.uniform = u.fn();
    Sim_Anneal_Structure(*job, ctx, 1, 1);
    EXPECT_EQ(u.next, 4u);
    EXPECT_FLOAT_EQ(st.r.limits.Step[0], 0.9f);
    EXPECT_FLOAT_EQ(job->arrays.VALX.data[7], 0.12f);
    EXPECT_NEAR(job->arrays.SVALX.data[7], 0.12f, 1e-6f);
    std::istringstream cfg(dir.read("scripted.cfg"));
    std::vector<float> x;
    std::vector<float> T;
    std::string line;
    while (std::getline(cfg, line)) {
        if (line[0] == '!') continue;
        std::istringstream s(line);
        int t;
        float temp, r, v;
        s >> t >> temp >> r >> v;
        T.push_back(temp);
        x.push_back(v);
    }
    EXPECT_EQ(x, (std::vector<float>{0.05f, 0.05f, 0.0f, 0.24f}));
    // The first step runs at T_ini, the second at T_ini Anneal.
    EXPECT_EQ(T, (std::vector<float>{1.0f, 1.0f, 0.5f, 0.5f}));
    // Every move accepted; the screen reports the counts.
    bool step2 = false;
    for (const auto& l : capture.lines)
        step2 |= l.find(" => NT:   2 Temp:  0.5000 (%Acc):100.0000  <Step>:  0.3000") != std::string::npos;
    EXPECT_TRUE(step2) << [&] { std::string t; for (auto& l : capture.lines) t += l + "\n"; return t; }();
    // The best configurations: solution 1 the start (nothing improved on
    // it), solution 2 never filled.
    EXPECT_EQ(st.r.anneal_search.Solution_Costs[1], Unfilled_Solution_Cost);
    bool unfilled = false;
    for (const auto& l : capture.lines) unfilled |= l.find(" Sol#: 2 <R-factor(F2)>: ******** ::") != std::string::npos;
    EXPECT_TRUE(unfilled) << [&] { std::string t; for (auto& l : capture.lines) t += l + "\n"; return t; }();
}

// An annealing run asking for more solutions than the ten a search keeps
// says so, as the Monte Carlo search does, and holds Nsolu at ten, so that
// the solution files and a rewritten control file say what was kept.
TEST(Anneal_Search, MoreSolutionsThanKeptAreSaid) {
    test::Message_Capture capture;
    test::Scratch_Dir dir;
    engine_session().files.Control_Code = (dir.path() / "many").string();
    auto job = group_job();
    auto& st = job->state;
    st.r.phase_pattern[0][0].Irf = 4;
    st.r.reflections.Phase_Reflection_Count[0][0] = 5;
    select(*job, 1, 7, 0.0f, 1.0f, 0.1f, 0);
    auto& as = st.kept.anneal;
    as.T_ini = 1.0f;
    as.Anneal = 0.5f;
    as.Accept = 0.01f;
    as.NumTemps = 1;
    as.InitConf = 1;
    as.NAlgor = 2;
    st.r.anneal.NCyclM = 1;
    st.r.anneal.Nsolu = 12;
    Script u{{0.75f, 0.5f}};
    Anneal_Context ctx;
    ctx.uniform = u.fn();
    Sim_Anneal_Structure(*job, ctx, 1, 1);
    EXPECT_EQ(st.r.anneal.Nsolu, NSOL);
    bool said = false;
    for (const auto& l : capture.lines) said |= l.find("Nsolu =  12 is above the 10 solutions") != std::string::npos;
    EXPECT_TRUE(said) << [&] { std::string t; for (auto& l : capture.lines) t += l + "\n"; return t; }();
}

// The cost label of the listed solutions follows the kind of the phase's
// intensity data: flipping ratios are listed as such; powder intensities of
// peak clusters (the file's powder flag 2) are F^2 like single-crystal ones.
TEST(Anneal_Search, CostLabelFollowsTheKindOfIntensityData) {
    struct Case {
        const char* what;
        int powder, kind;
        const char* label;
    };
    const Case cases[] = {{"single-crystal F2", 0, 0, "<R-factor(F2)>"},
                          {"powder peak clusters", 2, 0, "<R-factor(F2)>"},
                          {"flipping ratios", 0, 2, "<R-factor(Flip)>"}};
    for (const Case& c : cases) {
        test::Message_Capture capture;
        test::Scratch_Dir dir;
        engine_session().files.Control_Code = (dir.path() / "label").string();
        auto job = group_job();
        auto& st = job->state;
        st.r.phase_pattern[0][0].Irf = 4;
        st.r.phase_pattern[0][0].Intensity_Data_Kind = c.powder;
        st.r.intensities.Data[0][0].Itypdata = c.kind;
        st.r.reflections.Phase_Reflection_Count[0][0] = 5;
        select(*job, 1, 7, 0.0f, 1.0f, 0.1f, 0);
        auto& as = st.kept.anneal;
        as.T_ini = 1.0f;
        as.Anneal = 0.5f;
        as.Accept = 0.01f;
        as.NumTemps = 1;
        as.InitConf = 1;
        as.NAlgor = 2;
        st.r.anneal.NCyclM = 1;
        st.r.anneal.Nsolu = 1;
        Script u{{0.75f, 0.5f}};
        Anneal_Context ctx;
        ctx.uniform = u.fn();
        Sim_Anneal_Structure(*job, ctx, 1, 1);
        const std::string want = std::string(" Sol#: 1 ") + c.label + ": ";
        bool seen = false;
        for (const auto& l : capture.lines) seen |= l.find(want) != std::string::npos;
        EXPECT_TRUE(seen) << c.what << [&] { std::string t; for (auto& l : capture.lines) t += l + "\n"; return t; }();
    }
}

// ---- The whole search ----------------------------------------------------------

struct P1_Reference {
    std::array<float, 6> cell{};
    std::vector<std::array<float, 4>> atoms;  // f, x, y, z
    struct Refl {
        int h, k, l;
        float stl, f2;
    };
    std::vector<Refl> refl;
};

P1_Reference p1_reference() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/anneal/p1_three_atoms.txt");
    EXPECT_TRUE(in) << "missing p1_three_atoms.txt";
    P1_Reference r;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key, label;
        s >> key;
        if (key == "cell") {
            for (float& v : r.cell) s >> v;
        } else if (key == "atom") {
            std::array<float, 4> a{};
            s >> label >> a[0] >> a[1] >> a[2] >> a[3];
            r.atoms.push_back(a);
        } else if (key == "refl") {
            P1_Reference::Refl f{};
            s >> f.h >> f.k >> f.l >> f.stl >> f.f2;
            r.refl.push_back(f);
        }
    }
    return r;
}

// The three atoms of the reference; the first fixed at the origin, the
// coordinates of the others parameters 1..6 (limits 0..1, wrapped).
std::unique_ptr<Engine_Job> p1_job(const P1_Reference& ref, int seed, int num_temps) {
    const int nref = static_cast<int>(ref.refl.size());
    auto job = anneal_job(nref, 10, 3 * nref);
    auto& st = job->state;
    st.r.run.Cry = 3;
    st.r.phase[0].Nat = 3;
    st.r.phase[0].Phase_Name = "P1 three atoms";
    st.r.phase_pattern[0][0].Irf = 4;
    st.r.reflections.Phase_Reflection_Count[0][0] = nref;
    std::array<float, 6> m{};
    EXPECT_TRUE(Reciprocal_Metric_Coefficients(ref.cell, m));
    for (int j = 0; j < 6; ++j) set_phase_slot(*job, 6 + j, m[j]);
    set_phase_slot(*job, 1, 1.0f);
    double sum = 0;
    for (int i = 0; i < nref; ++i) {
        const auto& f = ref.refl[i];
        reflection(*job, nref - i, f.h, f.k, f.l, f.stl, f.f2, 1.0f, 1);
        sum += f.f2;
    }
    auto& d = st.r.intensities.Data[0][0];
    d.Sums.SumF2 = static_cast<float>(sum);
    d.Sums.Nobserv = nref;
    for (int i = 0; i < 3; ++i) {
        constant_species(*job, i + 1, ref.atoms[i][0]);
        Set_Species_Index(st.r.atoms[i], 1, 0, i + 1);
        set_atom_slot(*job, i + 1, 5, 1.0f);
        for (int c = 0; c < 3; ++c) set_atom_slot(*job, i + 1, c + 1, i == 0 ? 0.0f : 0.5f, i == 0 ? 0 : 3 * (i - 1) + c + 1);
    }
    for (int v = 1; v <= 6; ++v) select(*job, v, v, 0.0f, 1.0f, 0.1f, 1);
    auto& as = st.kept.anneal;
    as.T_ini = 40.0f;
    as.Anneal = 0.9f;
    as.Accept = 0.001f;
    as.NumTemps = num_temps;
    as.NumThCyc = 2;
    as.InitConf = 0;
    as.Seed_Random = seed;
    as.Seed_Copies.fill(seed);
    as.NAlgor = 0;
    st.r.anneal.NCyclM = 25;
    st.r.anneal.Nsolu = 3;
    return job;
}

// The distance (angstroms) between fractional points under the cell metric.
double distance(const std::array<float, 6>& c, std::array<double, 3> d) {
    for (double& v : d) v -= std::nearbyint(v);
    const double r = M_PI / 180.0;
    const double ca = std::cos(c[3] * r), cb = std::cos(c[4] * r), cg = std::cos(c[5] * r);
    const double a = c[0], b = c[1], cc = c[2];
    const double q = a * a * d[0] * d[0] + b * b * d[1] * d[1] + cc * cc * d[2] * d[2] + 2 * a * b * cg * d[0] * d[1] +
                     2 * a * cc * cb * d[0] * d[2] + 2 * b * cc * ca * d[1] * d[2];
    return std::sqrt(std::max(q, 0.0));
}

// The search is repeatable for its seed; with these settings about half of
// the seeds tried end in a false minimum near RF2 = 20 % (as an annealing
// run may: the user runs several seeds), this one reaches the structure.
TEST(Anneal_Search, RecoversThreeAtomsInP1) {
    test::Message_Capture capture;
    test::Scratch_Dir dir;
    engine_session().files.Control_Code = (dir.path() / "p1").string();
    const P1_Reference ref = p1_reference();
    ASSERT_EQ(ref.atoms.size(), 3u);
    auto job = p1_job(ref, 4711, 100);
    Sim_Anneal_Structure(*job, 1, 6);
    const auto& st = job->state;
    EXPECT_FALSE(st.r.anneal_search.Error) << st.r.anneal_search.Error_Message;
    const float rf2 = st.r.phase_pattern[0][0].R_Bragg;
    EXPECT_LT(rf2, 1.0f);
    // Atom 1 at the origin leaves the structure or its inverse (F^2 of
    // atoms without anomalous scattering cannot tell them apart).
    double best = 1e9;
    for (const double sg : {1.0, -1.0}) {
        double worst = 0;
        for (int i = 1; i < 3; ++i) {
            std::array<double, 3> d{};
            for (int c = 0; c < 3; ++c) d[c] = sg * st.r.atoms[i].Atom_Value[c] - ref.atoms[i][c + 1];
            worst = std::max(worst, distance(ref.cell, d));
        }
        best = std::min(best, worst);
    }
    EXPECT_LT(best, 0.05) << "RF2 " << rf2 << "\n" << dir.read("p1.anl");
    // The solutions are ranked: solution 1 the best.
    const auto& c = st.r.anneal_search.Solution_Costs;
    EXPECT_LE(c[0], c[1]);
    EXPECT_LE(c[1], c[2]);
    // The steps go back to the limit lines for the rewritten control file.
    for (int v = 0; v < 6; ++v) EXPECT_LE(st.r.limits.Step[v], 1.0f);
}

TEST(Anneal_Search, OneSeedGivesTheSameFilesTwice) {
    test::Message_Capture capture;
    test::Scratch_Dir dir;
    const P1_Reference ref = p1_reference();
    std::string anl[2], cfg[2];
    for (int run = 0; run < 2; ++run) {
        engine_session().files.Control_Code = (dir.path() / ("run" + std::to_string(run))).string();
        auto job = p1_job(ref, 987, 3);
        Sim_Anneal_Structure(*job, 1, 6);
        anl[run] = dir.read("run" + std::to_string(run) + ".anl");
        cfg[run] = dir.read("run" + std::to_string(run) + ".cfg");
    }
    EXPECT_EQ(anl[0], anl[1]);
    EXPECT_EQ(cfg[0], cfg[1]);
    // Title, phase name, header and one line per temperature step; one line
    // per cycle in the configuration log.
    std::istringstream a(anl[0]), g(cfg[0]);
    std::string first, second;
    std::getline(a, first);
    std::getline(a, second);
    EXPECT_EQ(first, "! Simulated Anneling Run from Kestrel 2000");
    EXPECT_EQ(second, "! P1 three atoms" + std::string(16, ' '));
    const auto count = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    EXPECT_EQ(count(anl[0]), 3 + 3);
    EXPECT_EQ(count(cfg[0]), 2 + 3 * 25);
    // Another seed starts elsewhere.
    engine_session().files.Control_Code = (dir.path() / "other").string();
    auto job = p1_job(ref, 988, 3);
    Sim_Anneal_Structure(*job, 1, 6);
    EXPECT_NE(dir.read("other.cfg"), cfg[0]);
}

// With Ls2 6 every cycle appends a crystal frame to the frames file: a line
// of three blanks and one line per position (P 1: one per atom), the
// species and label only in the first frame.
TEST(Anneal_Search, FramesFileTakesOneFramePerCycle) {
    test::Message_Capture capture;
    test::Scratch_Dir dir;
    engine_session().files.Control_Code = (dir.path() / "frames").string();
    const P1_Reference ref = p1_reference();
    auto job = p1_job(ref, 987, 2);
    job->state.r.pattern[0].Ls2 = 6;
    for (int i = 0; i < 3; ++i) {
        job->state.r.atoms[static_cast<std::size_t>(i)].Atom = "C" + std::to_string(i + 1);
        job->state.r.atoms[static_cast<std::size_t>(i)].Typ = "C";
    }
    Sim_Anneal_Structure(*job, 1, 6);
    std::istringstream in(dir.read("frames.snl"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const auto first = std::find(lines.begin(), lines.end(), "   ");
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "   "), 2 * 25);
    const std::size_t f = static_cast<std::size_t>(first - lines.begin());
    ASSERT_GT(lines.size(), f + 7);
    for (std::size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(lines[f + i].substr(52), "C     C" + std::to_string(i) + std::string(8, ' ')) << lines[f + i];
    EXPECT_EQ(lines[f + 4], "   ");
    for (std::size_t i = 5; i <= 7; ++i) EXPECT_EQ(lines[f + i].substr(52), std::string(16, ' ')) << lines[f + i];
}

TEST(Anneal_Search, SettingsThatLeaveDivisionsUndefinedAreRefused) {
    const P1_Reference ref = p1_reference();
    struct Case {
        int ncyclm, numthcyc;
        float t_ini, anneal;
        const char* text;
    };
    // NCyclM <= NumThCyc left no counted cycles (averages 0/0 and NaN in the
    // statistics); T_ini or Anneal 0 a zero temperature.
    const Case cases[] = {{2, 2, 5.0f, 0.85f, "NCyclM (2) must be greater than NumThCyc (2)"},
                          {1, 3, 5.0f, 0.85f, "NCyclM (1) must be greater than NumThCyc (3)"},
                          {20, 2, 5.0f, 0.0f, "T_ini and Anneal must be positive"},
                          {20, 2, 0.0f, 0.9f, "T_ini and Anneal must be positive"}};
    for (const Case& c : cases) {
        test::Stop_Capture capture;
        test::Scratch_Dir dir;
        engine_session().files.Control_Code = (dir.path() / "bad").string();
        auto job = p1_job(ref, 5, 2);
        job->state.r.anneal.NCyclM = c.ncyclm;
        job->state.kept.anneal.NumThCyc = c.numthcyc;
        job->state.kept.anneal.T_ini = c.t_ini;
        job->state.kept.anneal.Anneal = c.anneal;
        EXPECT_THROW(Sim_Anneal_Structure(*job, 1, 6), test::Stopped) << c.text;
        ASSERT_FALSE(capture.lines.empty());
        EXPECT_NE(capture.lines[0].find(c.text), std::string::npos) << capture.lines[0];
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.anl"));
    }
}

TEST(Anneal_Search, PhasesWithoutAnObservedSumAreNotSearched) {
    test::Message_Capture capture;
    test::Scratch_Dir dir;
    engine_session().files.Control_Code = (dir.path() / "zero").string();
    const P1_Reference ref = p1_reference();
    auto job = p1_job(ref, 5, 2);
    for (auto& f : job->arrays.FOBS.data) f = 0.0f;
    const auto atoms = job->state.r.atoms;
    Sim_Anneal_Structure(*job, 1, 6);
    EXPECT_TRUE(job->state.r.atoms == atoms);
    bool said = false;
    for (const auto& l : capture.lines) said |= l.find("Phase 1 is not annealed") != std::string::npos;
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace kestrel::engine
