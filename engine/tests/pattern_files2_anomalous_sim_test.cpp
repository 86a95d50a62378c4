// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated anomalous differences of a pattern.
// - The reflection map: a table of code lists (equal, reordered by a few
//   places, a reflection missing from either list, a reordering beyond the
//   five-slot restart, an empty reference).
// - A whole job on the simulated silicon pattern, the pattern its own
//   reference: the recalculated non-resonant profile is then the net
//   profile the cycle left in YC (the calculated difference vanishes), and
//   the observed difference, the data minus a Poisson draw of the model
//   (both scaled to a largest net intensity of 100), has the variance of two
//   Poisson counts of the model: sum (d/F)^2 / (2 y_calc) near 1.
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
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/pcr_reader.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/session.hpp"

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
    double chi = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        // The same structure-factor terms: the calculated difference is the
        // rounding of the recalculation (scaled to 100, three decimals) and
        // of single-precision sums of the overlapping peaks.
        EXPECT_NEAR(dcalc[s], 0.0, 2e-3 + 1e-4 * F * a.YC.data[s]) << "point " << i + 1;
        const double model = a.YC.data[s] + bg[s];
        chi += std::pow(dobs[s] / F, 2) / (2 * std::max(model, 1.0));
    }
    EXPECT_NEAR(chi / n, 1.0, 0.1);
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
