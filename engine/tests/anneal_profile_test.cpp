// SPDX-License-Identifier: GPL-3.0-or-later
// The annealing cost on profile points (pattern Ipr -1 or -2): each point of
// the profile-intensity table is Scale1 times its weights times the squared
// structure factors of its reflections; the R-factor and the chi-square of
// the points against hand values, the scale normalisation, the plot layout,
// the refusal of undefined divisions; and a search of one atom and the scale
// against points formed from cctbx intensities (the three-atom P1 reference
// of tools/engine/anneal_p1_reference.py) that reaches the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anneal_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/job/profile_tables.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace anneal_test;

// A point of the table: observed value, variance, background, abscissa, the
// file's serial numbers first..last of its reflections (first > last: none)
// and one weight per reflection in that order.
void add_point(Engine_Job& job, float obs, float var, float bkg, float x, int first, int last,
               std::vector<float> weights) {
    Spr_Group_Table& t = job.state.r.spr;
    Spr_Group g;
    g.Value1 = obs;
    g.Value2 = var;
    g.Value4 = bkg;
    g.Value5 = x;
    g.Reflection_Count = last - first + 1;
    // The rows of the reflections, as the reader sets them.
    g.First_From_End = std::max(job.dims.MaxREFLX - last, 0) + 1;
    g.Last_From_End = std::max(job.dims.MaxREFLX - first, 0) + 1;
    g.Values = std::move(weights);
    t.Groups.push_back(g);
    ++t.Group_Count;
    t.First_Value_Sum += obs;
}

// Two atoms in P 1: f = 2 at the origin and f = 1 at (1/4, 0, 0), so F(h00)
// = 2 + i^h and FF = 5, 1, 5, 9 for h = 1..4; reflection (h 0 0) at row h,
// which is the file's serial number 5 - h (rows count down from MaxREFLX 4).
// Three points, Scale1 2:
//   serials 1..2 = rows 4, 3, weights 0.5, 0.25: I = 2 (0.5 x 9 + 0.25 x 5) = 11.5
//   serials 2..4 = rows 3, 2, 1, weights 0.1, 0.2, 0.4: I = 2 (0.5 + 0.2 + 2.0) = 5.4
//   no reflection: I = 0.
// Observed 12, 5, 0.5 (sum 17.5); variances 1, 0.25, 0.5.
std::unique_ptr<Engine_Job> profile_job() {
    auto job = anneal_job(4, 8, 100);
    auto& st = job->state;
    st.r.phase[0].Nat = 2;
    constant_species(*job, 1, 2.0f);
    constant_species(*job, 2, 1.0f);
    for (int i = 1; i <= 2; ++i) {
        set_atom_slot(*job, i, 5, 1.0f);
        Set_Species_Index(st.r.atoms[static_cast<std::size_t>(i - 1)], 1, 0, i);
    }
    set_atom_slot(*job, 2, 1, 0.25f);
    auto& ft = st.r.anneal_search.Form_Table;
    ft.clear();
    for (int r = 0; r < 4; ++r) {
        ft.push_back({2.0f, 0.0f});
        ft.push_back({1.0f, 0.0f});
    }
    set_phase_slot(*job, 1, 2.0f);
    for (int h = 1; h <= 4; ++h) reflection(*job, h, h, 0, 0, 0.1f * h, 1.0f);
    st.r.pattern[0].Ipr = -2;
    st.r.run.Nre = 1;
    add_point(*job, 12.0f, 1.0f, 3.0f, 10.0f, 1, 2, {0.5f, 0.25f});
    add_point(*job, 5.0f, 0.25f, 2.0f, 11.0f, 2, 4, {0.1f, 0.2f, 0.4f});
    add_point(*job, 0.5f, 0.5f, 1.0f, 12.0f, 1, 0, {});
    st.r.spr.Second_Value_Mean = 0.5f;
    return job;
}

TEST(Anneal_Profile_Cost, PointsFromWeightsAndSquaredStructureFactors) {
    test::Message_Capture capture;
    auto job = profile_job();
    Anneal_Context ctx;
    auto& st = job->state;
    const std::vector<float> ff{5.0f, 1.0f, 5.0f, 9.0f};
    // The observed sum of the reflections is not the denominator.
    EXPECT_NEAR(Sim_Anneal_Cost(*job, ctx, 1, 1, 0, 4, 1, 1000.0f), 100.0 * (0.5 + 0.4 + 0.5) / 17.5, 1e-4);
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(job->arrays.FF.data[r], ff[r], 1e-5) << r;
    const auto& g = st.r.spr.Groups;
    EXPECT_NEAR(g[0].Value3, 11.5f, 1e-5);
    EXPECT_NEAR(g[1].Value3, 5.4f, 1e-5);
    EXPECT_EQ(g[2].Value3, 0.0f);
    // The plot lays out the points; the cost is the same.
    EXPECT_NEAR(Sim_Anneal_Cost(*job, ctx, 1, 1, 0, 4, 1, 1000.0f, true), 8.0f, 1e-4);
    EXPECT_EQ(st.r.pattern[0].NPTS, 3);
    const auto& a = job->arrays;
    EXPECT_EQ((std::vector<float>{a.Y.data[0], a.Y.data[1], a.Y.data[2]}), (std::vector<float>{12.0f, 5.0f, 0.5f}));
    EXPECT_NEAR(a.YC.data[1], 5.4f, 1e-5);
    EXPECT_EQ(a.TXV.data[2], 12.0f);
    // Chi-square over 3 points - 1 selected parameter, by weighting scheme.
    st.kept.anneal.Accept_Negative = true;
    const double obs[] = {12.0, 5.0, 0.5}, I[] = {11.5, 5.4, 0.0}, var[] = {1.0, 0.25, 0.5};
    auto chi2 = [&](auto V) {
        double s = 0;
        for (int r = 0; r < 3; ++r) s += (obs[r] - I[r]) * (obs[r] - I[r]) / V(r);
        return s / 2.0;
    };
    struct Case {
        int iwg;
        double want;
    };
    auto& wg = job->arrays.WGHT.data[0].Values;
    wg = {0.1f, 0.3f, 5.0f, 0.2f, 7.0f, 0.25f};  // a b c d e f; c and e take no part on points
    const Case cases[] = {
        {0, chi2([&](int r) { return var[r]; })},
        {1, chi2([](int) { return 0.5; })},
        {2, chi2([&](int r) { return var[r] + 0.04 * std::pow((obs[r] + 2.0 * I[r]) / 3.0, 2); })},
        {3, chi2([&](int r) {
             const double P = 0.25 * obs[r] + 0.75 * I[r];
             return var[r] + 0.2 + std::pow(0.1 * P, 2) + 0.3 * P;
         })},
    };
    for (const Case& c : cases) {
        st.r.pattern[0].Iwg = c.iwg;
        EXPECT_NEAR(Sim_Anneal_Cost(*job, ctx, 1, 1, 0, 4, 1, 1000.0f), c.want, 1e-5 * c.want) << "Iwg " << c.iwg;
    }
    EXPECT_FALSE(st.r.anneal_search.Error);
}

TEST(Anneal_Profile_Cost, ScaleNormalisationRescalesScale1Only) {
    test::Message_Capture capture;
    auto job = profile_job();
    Anneal_Context ctx;
    job->state.r.anneal.Nscalef = 1;
    set_phase_slot(*job, 2, 3.0f);
    // Sum of the points 16.9 against 17.5: Scale1 2 x 17.5 / 16.9; the
    // points then sum to 17.5 and are 5.75 and 2.7 times the new scale.
    const float c = Sim_Anneal_Cost(*job, ctx, 1, 1, 0, 4, 1, 1000.0f);
    const double s1 = 2.0 * 17.5 / 16.9;
    EXPECT_NEAR(phase_value(*job, 1), s1, 1e-5);
    EXPECT_EQ(phase_value(*job, 2), 3.0f);
    EXPECT_NEAR(c, 100.0 * (std::abs(12.0 - 5.75 * s1) + std::abs(5.0 - 2.7 * s1) + 0.5) / 17.5, 1e-4);
}

TEST(Anneal_Profile_Cost, UndefinedDivisionsAreRefused) {
    struct Case {
        bool chi2;
        int nre;
        float obs_scale;  // the observed values times this
        const char* text;
    };
    const Case cases[] = {
        {false, 1, 0.0f, "The observed profile points sum to zero"},
        {true, 3, 1.0f, "No degrees of freedom for the chi-square of the profile points (points3, selected parameters3)"},
        {true, 4, 1.0f, "No degrees of freedom"},
    };
    for (const Case& c : cases) {
        test::Message_Capture capture;
        auto job = profile_job();
        auto& st = job->state;
        st.kept.anneal.Accept_Negative = c.chi2;
        st.r.run.Nre = c.nre;
        for (auto& g : st.r.spr.Groups) g.Value1 *= c.obs_scale;
        st.r.spr.First_Value_Sum *= c.obs_scale;
        Anneal_Context ctx;
        const float cost = Sim_Anneal_Cost(*job, ctx, 1, 1, 0, 4, 1, 1000.0f);
        EXPECT_FALSE(std::isnan(cost)) << c.text;
        EXPECT_EQ(cost, Unfilled_Solution_Cost) << c.text;
        EXPECT_TRUE(st.r.anneal_search.Error) << c.text;
        EXPECT_NE(st.r.anneal_search.Error_Message.find(c.text), std::string::npos) << st.r.anneal_search.Error_Message;
    }
}

// ---- A search on profile points ---------------------------------------------------

struct Reference {
    std::array<float, 6> cell{};
    std::vector<std::array<float, 4>> atoms;  // f, x, y, z
    struct Refl {
        int h, k, l;
        float stl, f2;
    };
    std::vector<Refl> refl;
};

Reference reference() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/anneal/p1_three_atoms.txt");
    EXPECT_TRUE(in) << "missing p1_three_atoms.txt";
    Reference r;
    std::string line, key, label;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        s >> key;
        if (key == "cell") {
            for (float& v : r.cell) s >> v;
        } else if (key == "atom") {
            std::array<float, 4> a{};
            s >> label >> a[0] >> a[1] >> a[2] >> a[3];
            r.atoms.push_back(a);
        } else if (key == "refl") {
            Reference::Refl f{};
            s >> f.h >> f.k >> f.l >> f.stl >> f.f2;
            r.refl.push_back(f);
        }
    }
    // Serial numbers in the order of sin(theta)/lambda, so that the
    // reflections of a point form a range.
    std::stable_sort(r.refl.begin(), r.refl.end(), [](const auto& a, const auto& b) { return a.stl < b.stl; });
    return r;
}

// The P1 reference's atoms 1 and 3 fixed at their places (they fix the
// origin and the hand), atom 2 annealed (parameters 1..3, limits 0..1,
// wrapped) with the scale renormalised at every cost (Nscalef 1, started at
// 1 against the truth 2.5). The points: Gaussian peaks of width 0.002 in
// sin(theta)/lambda at every 0.001, each point taking the reflections
// within three widths: observed = 2.5 sum w F^2(cctbx), variance obs + 1.
constexpr float Truth_Scale = 2.5f;

std::unique_ptr<Engine_Job> profile_search_job(const Reference& ref, int seed) {
    const int nref = static_cast<int>(ref.refl.size());
    auto job = anneal_job(nref, 10, 3 * nref);
    auto& st = job->state;
    st.r.run.Cry = 3;
    st.r.phase[0].Nat = 3;
    st.r.phase[0].Phase_Name = "P1 profile";
    st.r.phase_pattern[0][0].Irf = 4;
    st.r.pattern[0].Ipr = -2;
    st.r.reflections.Phase_Reflection_Count[0][0] = nref;
    std::array<float, 6> m{};
    EXPECT_TRUE(Reciprocal_Metric_Coefficients(ref.cell, m));
    for (int j = 0; j < 6; ++j) set_phase_slot(*job, 6 + j, m[j]);
    set_phase_slot(*job, 1, 1.0f);
    for (int i = 0; i < nref; ++i) {
        const auto& f = ref.refl[i];
        reflection(*job, nref - i, f.h, f.k, f.l, f.stl, f.f2, 1.0f, 1);  // serial i + 1
    }
    const float width = 0.002f;
    for (float x = ref.refl.front().stl; x <= ref.refl.back().stl; x += 0.001f) {
        int first = 0, last = -1;
        std::vector<float> w;
        double obs = 0;
        for (int i = 0; i < nref; ++i) {
            const float d = (x - ref.refl[i].stl) / width;
            if (std::abs(d) > 3.0f) continue;
            if (w.empty()) first = i + 1;
            last = i + 1;
            w.push_back(std::exp(-d * d));
            obs += Truth_Scale * w.back() * ref.refl[i].f2;
        }
        add_point(*job, static_cast<float>(obs), static_cast<float>(obs) + 1.0f, 10.0f, x, first, last, w);
    }
    for (int i = 0; i < 3; ++i) {
        constant_species(*job, i + 1, ref.atoms[i][0]);
        Set_Species_Index(st.r.atoms[i], 1, 0, i + 1);
        set_atom_slot(*job, i + 1, 5, 1.0f);
        for (int c = 0; c < 3; ++c)
            set_atom_slot(*job, i + 1, c + 1, i == 1 ? 0.5f : ref.atoms[i][c + 1], i == 1 ? c + 1 : 0);
    }
    for (int v = 1; v <= 3; ++v) select(*job, v, v, 0.0f, 1.0f, 0.1f, 1);
    auto& as = st.kept.anneal;
    as.T_ini = 40.0f;
    as.Anneal = 0.85f;
    as.Accept = 0.001f;
    as.NumTemps = 60;
    as.NumThCyc = 2;
    as.InitConf = 0;
    as.Seed_Random = seed;
    as.Seed_Copies.fill(seed);
    as.NAlgor = 0;
    st.r.anneal.NCyclM = 20;
    st.r.anneal.Nsolu = 3;
    st.r.anneal.Nscalef = 1;
    return job;
}

double distance(const std::array<float, 6>& c, std::array<double, 3> d) {
    for (double& v : d) v -= std::nearbyint(v);
    const double r = M_PI / 180.0;
    const double ca = std::cos(c[3] * r), cb = std::cos(c[4] * r), cg = std::cos(c[5] * r);
    const double q = c[0] * c[0] * d[0] * d[0] + c[1] * c[1] * d[1] * d[1] + c[2] * c[2] * d[2] * d[2] +
                     2 * c[0] * c[1] * cg * d[0] * d[1] + 2 * c[0] * c[2] * cb * d[0] * d[2] +
                     2 * c[1] * c[2] * ca * d[1] * d[2];
    return std::sqrt(std::max(q, 0.0));
}

// The search is repeatable for its seed; with these settings about one seed
// in three ends in a false minimum (RF 8 to 20 %), as an annealing run may
// (the user runs several seeds); this one reaches the truth.
TEST(Anneal_Profile_Search, OneAtomAndTheScaleFromProfilePoints) {
    test::Message_Capture capture;
    test::Scratch_Dir dir;
    engine_session().files.Control_Code = (dir.path() / "profile").string();
    const Reference ref = reference();
    ASSERT_EQ(ref.atoms.size(), 3u);
    auto job = profile_search_job(ref, 3);
    const int points = job->state.r.spr.Group_Count;
    ASSERT_GT(points, 100);
    ASSERT_EQ(core::unit_open(Listing_Unit, (dir.path() / "profile.out").string(), core::Open_Status::Replace,
                              core::Open_Action::Write),
              0);
    Sim_Anneal_Structure(*job, 1, 3);
    core::unit_close(Listing_Unit);
    const auto& st = job->state;
    EXPECT_FALSE(st.r.anneal_search.Error) << st.r.anneal_search.Error_Message;
    EXPECT_LT(st.r.phase_pattern[0][0].R_Bragg, 1.0f) << dir.read("profile.anl");
    std::array<double, 3> d{};
    for (int c = 0; c < 3; ++c) d[c] = st.r.atoms[1].Atom_Value[c] - ref.atoms[1][c + 1];
    EXPECT_LT(distance(ref.cell, d), 0.05) << dir.read("profile.anl");
    EXPECT_NEAR(phase_value(*job, 1), Truth_Scale, 0.01 * Truth_Scale);
    // The listing closes with the points of the best configuration: the
    // abscissa, observed and calculated values with the background.
    std::istringstream out(dir.read("profile.out"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(out, l);) lines.push_back(l);
    const auto head = std::find(lines.begin(), lines.end(),
                                "--- OBSERVED AND CALCULATED PROFILE FOR THE BEST CONFIGURATION USING SIMULATED "
                                "ANNEALING ---");
    ASSERT_NE(head, lines.end());
    ASSERT_EQ(lines.end() - head, 4 + points);
    EXPECT_EQ(*(head + 1), std::string(92, '-'));
    const auto& g = st.r.spr.Groups[0];
    char want[80];
    std::snprintf(want, sizeof want, "%14.5f%14.5f%14.5f%14.5f", g.Value5, g.Value1 + 10.0f, g.Value3 + 10.0f, 10.0f);
    EXPECT_EQ(*(head + 4), want);
}

// A phase whose profile points leave the cost undefined is not searched:
// the model stays as it was and the message says why.
TEST(Anneal_Profile_Search, PhasesWithoutUsablePointsAreNotSearched) {
    const Reference ref = reference();
    struct Case {
        int keep;  // points kept (-1 all)
        float obs_scale;
        bool chi2;
        const char* text;
    };
    const Case cases[] = {{0, 1.0f, false, "the profile intensity file gives no points"},
                          {-1, 0.0f, false, "the observed profile points sum to zero"},
                          {3, 1.0f, true, "its chi-square has no degrees of freedom (points3, selected parameters3)"}};
    for (const Case& c : cases) {
        test::Message_Capture capture;
        test::Scratch_Dir dir;
        engine_session().files.Control_Code = (dir.path() / "none").string();
        auto job = profile_search_job(ref, 5);
        Spr_Group_Table& t = job->state.r.spr;
        if (c.keep >= 0) {
            t.Groups.resize(static_cast<std::size_t>(c.keep));
            t.Group_Count = c.keep;
        }
        for (auto& g : t.Groups) g.Value1 *= c.obs_scale;
        t.First_Value_Sum *= c.obs_scale;
        job->state.kept.anneal.Accept_Negative = c.chi2;
        const auto atoms = job->state.r.atoms;
        Sim_Anneal_Structure(*job, 1, 3);
        EXPECT_TRUE(job->state.r.atoms == atoms) << c.text;
        bool said = false;
        for (const auto& l : capture.lines) said |= l.find("Phase 1 is not annealed: " + std::string(c.text)) != std::string::npos;
        EXPECT_TRUE(said) << c.text;
    }
}

}  // namespace
}  // namespace kestrel::engine
