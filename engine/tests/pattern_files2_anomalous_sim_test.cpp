// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated anomalous differences of a pattern.
// - The reflection map: a table of code lists (equal, reordered by a few
//   places, a reflection missing from either list, a reordering beyond the
//   five-slot restart, an empty reference).
// - A whole job on the simulated silicon pattern, the pattern its own
//   reference: the recalculated non-resonant profile is then the net
//   profile the cycle left in YC (the calculated difference vanishes), and
//   the observed difference, the data minus a Poisson draw of the model
//   (both scaled to a largest net intensity of 100), has, given the data,
//   the mean and variance of a Poisson count's distance from them: the
//   statistic sum (d/F)^2 / (2 y_calc) is held to its mean (near 1) within
//   five standard deviations, so that no draw of the clock-seeded noise
//   fails it by chance.
// - Two hand-made patterns: the reference's structure-factor terms of the
//   matching reflections against the normalised Gaussian by hand; an
//   unmatched reflection adds nothing.
// - A second run draws other noise and the same calculated lines.
// - A pattern without positive net intensity gives a message and no file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../src/outputs/pattern_files2_jqp.hpp"
#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

TEST(AnomalousSimulated, ReflectionMapTable) {
    struct Case {
        std::vector<int> a, r, map;
    } cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // Two neighbours swapped: found from five slots back.
        {{1, 2, 3, 4}, {1, 3, 2, 4}, {1, 3, 2, 4}},
        // A reflection of the pattern alone maps to 0; one of the reference
        // alone is passed over.
        {{1, 9, 2, 3}, {1, 2, 7, 3}, {1, 0, 2, 4}},
        // After code 10 at slot 10 the search starts at slot 5: codes 2-4
        // stand before it; code 1 lies more than five slots before the
        // last match (9 at slot 9).
        {{10, 2, 3, 4, 5, 6, 7, 8, 9, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {10, 0, 0, 0, 5, 6, 7, 8, 9, 0}},
        {{1, 2}, {}, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(pattern_files2::Anomalous_Reflection_Map(c.a, c.r), c.map);
}

std::string fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "refine" / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> l;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

// The values of a block of eight f7.3 fields a line from line `from`.
std::vector<double> block(const std::vector<std::string>& l, std::size_t& from, int count) {
    std::vector<double> v;
    while (static_cast<int>(v.size()) < count && from < l.size()) {
        const std::string& s = l[from++];
        for (std::size_t c = 0; c + 7 <= s.size() && static_cast<int>(v.size()) < count; c += 8)
            v.push_back(std::stod(s.substr(c, 7)));
    }
    return v;
}

struct Silicon_Run {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    Silicon_Run() {
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
        dir.write("job.pcr", fixture("silicon.pcr"));
        dir.write("data.dat", fixture("silicon.dat"));
        dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
        job.Calculation_Threads = 2;
        // YC without the background, as the final outputs call the writer.
        job.routines.Final_Outputs = nullptr;
        Run_Pcr_Job(job, 0);
    }
};

TEST(AnomalousSimulated, SiliconAsItsOwnReference) {
    Silicon_Run run;
    ASSERT_EQ(run.job.state.r.cycle.Abort, 0);
    Engine_Job& job = run.job;
    const auto& pc = job.state.r.pattern[0];
    const int n = pc.NPTS;
    Write_Anomalous_Simulated(job, 1, 1);
    const auto l = lines_of(run.dir.read("job_11.prf"));
    ASSERT_GT(l.size(), 6u);
    EXPECT_EQ(l[0].rfind("Anomalous-Difference patterns for : ", 0), 0u);
    EXPECT_EQ(l[1].substr(0, 13), "3111   1.0000");
    EXPECT_EQ(l[1].size(), 13u + 9u);
    EXPECT_EQ(l[2].size(), 8u * 3 + 16u);
    EXPECT_EQ(std::stoi(l[2].substr(24, 8)), 8);
    EXPECT_EQ(std::stoi(l[3].substr(3, 7)), n);

    // The scale: 100 over the largest net observed intensity.
    const auto& a = job.arrays;
    const Background_Points bp = Background_Points_Of(job, 1, pc.Constant_Step != 0);
    double omax = 0;
    std::vector<double> bg(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        bg[static_cast<std::size_t>(i)] = Point_Background(bp, i + 1);
        omax = std::max(omax, a.Y.data[static_cast<std::size_t>(i)] - bg[static_cast<std::size_t>(i)]);
    }
    const double F = 100.0 / omax;
    std::size_t k = 5;
    const std::vector<double> dobs = block(l, k, n), dcalc = block(l, k, n);
    ASSERT_EQ(static_cast<int>(dobs.size()), n);
    ASSERT_EQ(static_cast<int>(dcalc.size()), n);
    // The observed difference over F is Y - P, P a Poisson draw of mean m
    // (the model) and Y the fixed data. Given Y, with D = Y - m, its square
    // has the mean D^2 + m and the variance 4 D^2 m - 4 D m + m + 2 m^2
    // (the Poisson central moments m, m, m + 3 m^2): the statistic is held
    // to that mean within five of its standard deviations, whatever the
    // misfit of the data, and the mean itself lies near 1.
    double chi = 0, expect = 0, var = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        // The same structure-factor terms: the calculated difference is the
        // rounding of the recalculation (scaled to 100, three decimals) and
        // of single-precision sums of the overlapping peaks.
        EXPECT_NEAR(dcalc[s], 0.0, 2e-3 + 1e-4 * F * a.YC.data[s]) << "point " << i + 1;
        const double m = a.YC.data[s] + bg[s];
        const double w = 2 * std::max(m, 1.0);
        const double D = a.Y.data[s] - m;
        chi += std::pow(dobs[s] / F, 2) / w;
        expect += (D * D + m) / w;
        var += (4 * D * D * m - 4 * D * m + m + 2 * m * m) / (w * w);
    }
    EXPECT_NEAR(chi / n, expect / n, 5 * std::sqrt(var) / n);
    EXPECT_NEAR(expect / n, 1.0, 0.1);
    // The reflection codes follow.
    const int w = job.state.r.reflections.Phase_Reflection_Count[0][0];
    EXPECT_EQ(std::stoi(l[k].substr(0, 10)), Reflection_At(a.IREFS, 0, 0));
    EXPECT_EQ(l.back(), "       0");  // no excluded region, no propagation vector
    EXPECT_EQ(l.size(), k + (w + 7) / 8 + (w + 9) / 10 + 1);

    // The graphics file: four curves of every point, the second and third
    // (calculated, non-resonant calculated) equal.
    const auto g = lines_of(run.dir.read("job_11.jqp"));
    ASSERT_EQ(g.size(), 26u + 4 * (11 + static_cast<std::size_t>(n)) + 1);
    EXPECT_EQ(g[6].rfind("# MAIN LEGEND TEXT:  Anomalous dispersion patterns for : ", 0), 0u);
    EXPECT_EQ(g[7], "# X LEGEND TEXT   : 2Theta (degrees)");
    EXPECT_EQ(g[25], "# NUMBER OF PATTERNS:            4          ");
    const std::size_t c2 = 26 + (11 + n) + 11, c3 = 26 + 2 * (11 + n) + 11;
    EXPECT_EQ(g[c3 - 8], "#            TITLE  :  Ycal(non-res) ");
    for (int i = 0; i < n; i += 97) {
        double x2, y2, x3, y3;
        ASSERT_EQ(std::sscanf(g[c2 + i].c_str(), "%lf %lf", &x2, &y2), 2);
        ASSERT_EQ(std::sscanf(g[c3 + i].c_str(), "%lf %lf", &x3, &y3), 2);
        EXPECT_NEAR(x2, a.TXV.data[static_cast<std::size_t>(i)], 1e-5);
        EXPECT_NEAR(y3, y2, 2e-3 + 1e-5 * std::abs(y2));
    }

    // Run again: other noise, the same calculated difference.
    Write_Anomalous_Simulated(job, 1, 1);
    const auto l2 = lines_of(run.dir.read("job_11.prf"));
    std::size_t k2 = 5;
    const std::vector<double> dobs2 = block(l2, k2, n), dcalc2 = block(l2, k2, n);
    EXPECT_NE(dobs2, dobs);
    EXPECT_EQ(dcalc2, dcalc);
}

template <class T>
void make(Engine_Array<T>& a, std::int64_t n0, std::int64_t n1, int rank) {
    a.data.assign(static_cast<std::size_t>(n0 * n1), T{});
    a.extent = {n0, n1, 1};
    a.rank = rank;
    a.allocated = true;
}

// Two hand-made patterns of one phase: three Gaussian reflections (profile
// code 0, FWHM 0.2, at 21, 25 and 29 degrees; points 20 to 31.8 by 0.2).
// The reference lists the second reflection under another code. The
// non-resonant curve is, point by point, Scale I CORR FF_ref times the
// normalised Gaussian 2 sqrt(ln 2 / pi) / H exp(-4 ln 2 (x - T)^2 / H^2),
// scaled by 100 over the largest net observed intensity; the unmatched
// reflection adds nothing.
TEST(AnomalousSimulated, ReferenceStructureFactorsOfMatchingReflections) {
    Scratch_Dir dir;
    Message_Capture capture;
    constexpr int Npts = 60, MaxR = 100, R = 3;
    auto job = small_job(2, Npts, MaxR, 3);
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "res";
    engine_session().files.Data_Codes[1] = "nres";
    Engine_State& st = job->state;
    auto& a = job->arrays;
    for (auto* x : {&a.TXV, &a.Y, &a.YC, &a.BK}) make(*x, Npts, 2, 2);
    make(a.KR, Npts, 2, 2);
    make(a.REFS, R, 12, 3);
    a.REFS.extent = {R, 6, 2};
    for (auto* x : {&a.FF, &a.CORR}) make(*x, R, 2, 2);
    make(a.IREFS, R, 2, 2);
    st.r.run.Nph = 1;
    const float pos[R] = {21.0f, 25.0f, 29.0f}, ff[R] = {10.0f, 20.0f, 30.0f}, ff_ref[R] = {25.0f, 99.0f, 40.0f};
    const int codes[2][R][3] = {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {{1, 0, 0}, {2, 0, 0}, {1, 1, 1}}};
    for (int n = 0; n < 2; ++n) {
        auto& pc = st.r.pattern[static_cast<std::size_t>(n)];
        pc.NPTS = Npts;
        pc.Thmin = 20.0f;
        pc.Step = 0.2f;
        pc.Thmax = 31.8f;
        pc.Wdt = 8.0f;
        pc.Lambda1 = pc.Lambda2 = 1.5f;
        st.r.phase_pattern[static_cast<std::size_t>(n)][0].Npr = 0;
        st.r.reflections.Phase_Reflection_Count[static_cast<std::size_t>(n)][0] = R;
        st.r.phase_params[static_cast<std::size_t>(n)].ref().Par_Value[0][phase_slot::Scale - 1] = 2.0f;
        for (int r = 0; r < R; ++r) {
            REFS_at(a.REFS, r, Refs_Position, n) = pos[r];
            REFS_at(a.REFS, r, Refs_Fwhm, n) = 0.2f;
            REFS_at(a.REFS, r, Refs_Intensity, n) = 1.5f;
            Reflection_At(a.CORR, r, n) = 1.0f;
            Reflection_At(a.FF, r, n) = n == 0 ? ff[r] : ff_ref[r];
            Reflection_At(a.IREFS, r, n) =
                *Encode_Reflection_Code(codes[n][r][0], codes[n][r][1], codes[n][r][2], 1, 1);
        }
        for (int i = 0; i < Npts; ++i) {
            const float x = 20.0f + 0.2f * static_cast<float>(i);
            a.TXV.data[static_cast<std::size_t>(i + Npts * n)] = x;
            a.BK.data[static_cast<std::size_t>(i + Npts * n)] = 10.0f;
            a.Y.data[static_cast<std::size_t>(i + Npts * n)] = 10.0f + (i == 30 ? 50.0f : 5.0f);
            a.YC.data[static_cast<std::size_t>(i + Npts * n)] = 3.0f;
            int first = 0, last = 0;
            for (int r = 0; r < R; ++r)
                if (std::abs(x - pos[r]) <= 8.0f * 0.2f) {
                    if (first == 0) first = r + 1;
                    last = r + 1;
                }
            a.KR.data[static_cast<std::size_t>(i + Npts * n)] = first == 0 ? 0 : first + std::int64_t{MaxR} * last;
        }
    }
    Write_Anomalous_Simulated(*job, 1, 2);
    const auto g = lines_of(dir.read("job_12.jqp"));
    ASSERT_EQ(g.size(), 26u + 4 * (11 + Npts) + 1);
    const double F = 100.0 / 50.0;  // the largest net observed intensity is 50
    const std::size_t c3 = 26 + 2 * (11 + Npts) + 11;
    for (int i = 0; i < Npts; ++i) {
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(g[c3 + static_cast<std::size_t>(i)].c_str(), "%lf %lf", &x, &y), 2);
        double want = 0;
        for (int r : {0, 2}) {
            const double d = x - pos[r];
            if (std::abs(d) <= 8 * 0.2)
                want += 2.0 * 1.5 * ff_ref[r] * 2 * std::sqrt(std::log(2.0) / M_PI) / 0.2 *
                        std::exp(-4 * std::log(2.0) * d * d / 0.04);
        }
        EXPECT_NEAR(y, F * want, 1e-5 * F * want + 2e-6) << "x " << x;
    }
    // The point at 25 degrees sees only the unmatched reflection: nothing.
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(g[c3 + 25].c_str(), "%lf %lf", &x, &y), 2);
    EXPECT_NEAR(x, 25.0, 1e-5);
    EXPECT_EQ(y, 0.0);
}

TEST(AnomalousSimulated, NoNetIntensityNoFile) {
    Scratch_Dir dir;
    Message_Capture capture;
    auto job = small_job(2, 10);
    engine_session().files.Control_Code = "job";
    Write_Anomalous_Simulated(*job, 1, 2);
    EXPECT_FALSE(std::filesystem::exists("job_12.prf"));
    EXPECT_FALSE(std::filesystem::exists("job_12.jqp"));
    ASSERT_FALSE(capture.lines.empty());
    EXPECT_NE(capture.lines.back().find("not written: no positive net observed intensity"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::engine
