// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection contribution file of a pattern.
// - A whole job on the simulated silicon pattern: the listed points are the
//   points nearest to the Bragg angles of the reflections (2 asin(lambda/2d)
//   + Zero, d = a / sqrt(h^2 + k^2 + l^2), by hand), the calculated value of
//   each point equals the net profile the cycle left in YC, and the file
//   reads back through the profile-intensity reader with each group's
//   contributions summing (times scale and F^2) to its calculated value.
// - The reader takes a point without contributing reflections (an empty
//   group) and goes on with the next one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/crystal/peak_tof.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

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

float at(const Engine_Array<float>& a, int i) { return a.data[static_cast<std::size_t>(i)]; }

TEST(SprFile, SiliconPointsValuesAndReadBack) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", fixture("silicon.pcr"));
    dir.write("data.dat", fixture("silicon.dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    Engine_Job job;
    job.Calculation_Threads = 2;
    // The state as the cycles leave it: YC without the background, as the
    // final outputs call the writer.
    job.routines.Final_Outputs = nullptr;
    Run_Pcr_Job(job, 0);
    ASSERT_EQ(job.state.r.cycle.Abort, 0);

    // The phase as a profile-matching phase.
    job.state.r.phase[0].Jbt = 2;
    auto& pc = job.state.r.pattern[0];
    pc.Ipr = -1;
    engine_session().files.Spr_Files[0] = "job";
    Write_Spr_File(job, 1);
    const auto l = lines_of(dir.read("job.spr"));
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[0], "! Npoi  Neff x-unit");
    int npoi = 0, neff = 0, uni = -1;
    ASSERT_EQ(std::sscanf(l[1].c_str(), "%d %d %d", &npoi, &neff, &uni), 3);
    EXPECT_EQ(uni, 0);
    EXPECT_EQ(l[2].size(), 78u + 30u);
    EXPECT_EQ(l[2].substr(78), "2theta     2theta1     2theta2");

    // The points by hand: the nearest point to each Bragg angle below Thmax,
    // in reflection order (angles increase), the last one not written.
    const auto& a = job.arrays;
    const int nref = job.state.r.reflections.Phase_Reflection_Count[0][0];
    const double lambda = pc.Lambda1, cell_a = job.state.r.phase_pattern[0][0].Cell_Parameters[0];
    const double zero = Pattern_Param(job.state, 0, pattern_slot::Zero);
    std::vector<int> expected;
    for (int r = 0; r < nref; ++r) {
        const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, r, 0));
        const double d = cell_a / std::sqrt(double(c.h * c.h + c.k * c.k + c.l * c.l));
        const double tt = 2.0 * std::asin(lambda / (2.0 * d)) * 180.0 / M_PI + zero;
        if (tt > pc.Thmax) continue;
        // The nearest point with a constant step; otherwise the point below
        // (TXV(i) < 2theta <= TXV(i + 1)), found by a plain search.
        int i = 1;
        if (pc.Constant_Step != 0) {
            i = static_cast<int>((tt - pc.Thmin) / pc.Step + 1.5);
        } else {
            while (i < pc.NPTS && at(a.TXV, i) < tt) ++i;
        }
        if (expected.empty() || expected.back() != i) expected.push_back(i);
    }
    ASSERT_GT(expected.size(), 10u);
    ASSERT_EQ(npoi, static_cast<int>(expected.size()) - 1);

    const float scale = Phase_Param(job.state, 0, 0, phase_slot::Scale);
    std::size_t k = 4;
    int last_nr2 = 0;
    for (int n = 1; n <= npoi; ++n) {
        ASSERT_LT(k, l.size());
        int nn = 0, i = 0, nr1 = 0, nr2 = 0;
        double v[7];
        ASSERT_EQ(std::sscanf(l[k].c_str(), "%d %d %d %d %lf %lf %lf %lf %lf %lf %lf", &nn, &i, &nr1, &nr2, &v[0],
                              &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]),
                  11)
            << l[k];
        EXPECT_EQ(nn, n);
        EXPECT_EQ(i, expected[static_cast<std::size_t>(n - 1)]) << l[k];
        // The calculated value: the net profile of the one phase.
        const float yc = at(a.YC, i - 1);
        EXPECT_NEAR(v[0], yc, 5e-4 + 2e-4 * std::abs(yc)) << l[k];
        EXPECT_NEAR(v[1], at(a.VAR, i - 1), 5e-4 + 1e-6 * at(a.VAR, i - 1));
        EXPECT_NEAR(v[4], at(a.TXV, i - 1), 5e-4);
        EXPECT_GE(nr2, nr1);  // every listed point lies under a reflection
        EXPECT_GE(nr1, 1);
        EXPECT_LE(nr1, last_nr2 + 1);
        last_nr2 = nr2;
        if (n == npoi) {
            EXPECT_EQ(neff, nr2);  // one phase: serial numbers are reflection numbers
        }
        const int m = nr2 - nr1 + 1;
        k += 1 + static_cast<std::size_t>((m + 7) / 8);
    }
    EXPECT_EQ(k, l.size());

    // Read back: one group per point; the contributions times scale and F^2
    // make up the calculated value written with the group.
    core::line_reader_state() = {};
    job.state.r.anneal.Num_Ref = 0;
    Read_Spr_File(job, 1);
    ASSERT_EQ(core::line_reader_state().Status, 0) << core::line_reader_state().Message_Lines[0];
    const Spr_Group_Table& t = job.state.r.spr;
    ASSERT_EQ(t.Group_Count, npoi);
    EXPECT_EQ(t.Reflection_Count, neff);
    ASSERT_EQ(static_cast<int>(t.Groups.size()), npoi);
    for (const Spr_Group& g : t.Groups) {
        ASSERT_EQ(static_cast<int>(g.Values.size()), g.Reflection_Count);
        const int first = job.dims.MaxREFLX + 1 - g.Last_From_End;
        double sum = 0.0, rounding = 0.0;
        for (int j = 0; j < g.Reflection_Count; ++j) {
            const float ff = Reflection_At(a.FF, first - 1 + j, 0);
            sum += g.Values[static_cast<std::size_t>(j)] * scale * ff;
            rounding += 5e-5 * scale * ff;
        }
        EXPECT_NEAR(sum, g.Value1, 5e-4 + rounding + 2e-5 * std::abs(g.Value1));
    }
}

// The phase contribution file of the one phase of the silicon job after its
// final outputs (YC and BK then hold the profile with its background and the
// background): its values are the calculated profile, with the background
// (Ipr 3) or without it (Ipr 2), rounded to integers ten to a line.
TEST(SubFile, SiliconContributionIsTheCalculatedProfile) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", fixture("silicon.pcr"));
    dir.write("data.dat", fixture("silicon.dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    Engine_Job job;
    job.Calculation_Threads = 2;
    Run_Pcr_Job(job, 0);
    ASSERT_EQ(job.state.r.cycle.Abort, 0);
    auto& pc = job.state.r.pattern[0];
    const auto& a = job.arrays;
    const double zero = Pattern_Param(job.state, 0, pattern_slot::Zero);
    for (int step : {0, 1})
        for (int ipr : {3, 2}) {
            pc.Ipr = ipr;
            pc.Constant_Step = step;  // the data are at a constant step: both layouts apply
            Write_Sub_File(job, 1, 1);
            const auto l = lines_of(dir.read("job1.sub"));
            std::vector<double> v;
            if (step == 1) {
                ASSERT_EQ(l.size(), 1u + static_cast<std::size_t>((pc.NPTS + 9) / 10));
                EXPECT_EQ(l[0].substr(30, 22), "   ! Phase No:   1 sil");
                EXPECT_EQ(l[0].size(), 30u + 15 + 3 + 1 + 30);
                EXPECT_NEAR(std::stod(l[0].substr(0, 10)), pc.Thmin - zero, 1e-4);
                EXPECT_NEAR(std::stod(l[0].substr(10, 10)), pc.Step, 1e-6);
                for (std::size_t k = 1; k < l.size(); ++k) {
                    EXPECT_EQ(l[k].size() % 8, 0u);
                    for (std::size_t c = 0; c + 8 <= l[k].size(); c += 8) v.push_back(std::stod(l[k].substr(c, 8)));
                }
            } else {
                ASSERT_EQ(l.size(), 1u + static_cast<std::size_t>(pc.NPTS));
                EXPECT_EQ(l[0], "! Phase No:   1 silicon" + std::string(23, ' '));
                for (std::size_t k = 1; k < l.size(); ++k) {
                    ASSERT_EQ(l[k].size(), 28u);
                    // Zero only: the pattern has no displacement terms (single
                    // precision: a few units of 1e-6 at 100 degrees).
                    EXPECT_NEAR(std::stod(l[k].substr(0, 14)), at(a.TXV, static_cast<int>(k - 1)) - zero, 1.5e-5);
                    v.push_back(std::stod(l[k].substr(14)));
                }
            }
            ASSERT_EQ(static_cast<int>(v.size()), pc.NPTS);
            const double rounding = step == 1 ? 0.5 : 5e-5;
            for (int i = 0; i < pc.NPTS; ++i) {
                const double expected = at(a.YC, i) - (ipr == 2 ? at(a.BK, i) : 0.0f);
                EXPECT_NEAR(v[static_cast<std::size_t>(i)], expected, rounding + 1e-4 * std::abs(expected))
                    << "Ipr " << ipr << " step " << step << " point " << i + 1;
            }
        }
}

TEST(SprFile, ReaderTakesAPointWithoutContributions) {
    Scratch_Dir dir;
    Message_Capture capture;
    auto job = small_job(1, 10, 2000);
    // Point 1 has no contributing reflection (group 0 .. -1), point 2 has
    // reflections 1 and 2.
    dir.write("p.spr",
              "! Npoi  Neff x-unit\n     2     2     0\n! h1\n! h2\n"
              "     1     3     0    -1       0.000      10.000       5.000       1.000      20.000       0.000       0.000\n"
              "     2     9     1     2      30.000      12.000      28.000       1.000      20.400      20.400      20.450\n"
              "                              1.5000      2.2500\n");
    core::line_reader_state() = {};
    engine_session().files.Spr_Files[0] = "p";
    job->state.r.anneal.Num_Ref = 0;
    Read_Spr_File(*job, 1);
    ASSERT_EQ(core::line_reader_state().Status, 0) << core::line_reader_state().Message_Lines[0];
    const Spr_Group_Table& t = job->state.r.spr;
    ASSERT_EQ(t.Group_Count, 2);
    ASSERT_EQ(t.Groups.size(), 2u);
    EXPECT_EQ(t.Groups[0].Reflection_Count, 0);
    EXPECT_TRUE(t.Groups[0].Values.empty());
    ASSERT_EQ(t.Groups[1].Values.size(), 2u);
    EXPECT_FLOAT_EQ(t.Groups[1].Values[1], 2.25f);
    EXPECT_FLOAT_EQ(t.First_Value_Sum, 30.0f);
    EXPECT_FLOAT_EQ(t.Second_Value_Mean, 11.0f);  // (10 + 12) / 2
}

// The time-of-flight silicon job with a Lorentzian width (nothing refined),
// its one phase as a profile-matching phase, for the back-to-back shapes 9
// and 13: the writer sets the shapes' Lorentzian switch by each reflection's
// own width, whatever an earlier calculation left it at, and takes kappa as
// the resolution file's value plus the phase's shift.
TEST(SprFile, TimeOfFlightContributionsFollowEachReflectionAndKappa) {
    for (const int npr : {9, 13}) {
        SCOPED_TRACE(npr);
        Scratch_Dir dir;
        Stop_Capture cap;
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
        std::string pcr = fixture("silicon_tof.pcr");
        const std::string gammas = "   0.00000   0.00000   0.00000   0.00000   0.00000\n";
        ASSERT_NE(pcr.find(gammas), std::string::npos);
        pcr.replace(pcr.find(gammas), gammas.size(), "   0.00000   0.00000   1.00000   0.00000   0.00000\n");
        // Nothing refined: the calculation of the starting values is the
        // profile the file is checked against, for both shapes.
        const std::string count = "  11    !Number of refined parameters";
        ASSERT_NE(pcr.find(count), std::string::npos);
        pcr.replace(pcr.find(count), count.size(), "   0    !Number of refined parameters");
        for (const std::string code : {" 11.00", " 21.00", " 31.00", " 41.00", " 51.00", " 61.00", " 71.00", " 81.00",
                                       " 91.00", " 101.00", " 111.00"})
            for (std::size_t at = pcr.find(code); at != std::string::npos; at = pcr.find(code))
                pcr.replace(at, code.size(), std::string(code.size() - 4, ' ') + "0.00");
        const std::string phase_line = "0.00   0   9   0\n";
        ASSERT_NE(pcr.find(phase_line), std::string::npos);
        pcr.replace(pcr.find(phase_line), phase_line.size(), "0.00   0  " + std::to_string(npr) + "   0\n");
        dir.write("job.pcr", pcr);
        dir.write("data.dat", fixture("silicon_tof.dat"));
        dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
        Engine_Job job;
        job.routines.Final_Outputs = nullptr;
        Run_Pcr_Job(job, 0);
        ASSERT_EQ(job.state.r.cycle.Abort, 0);
        ASSERT_EQ(job.state.r.phase_pattern[0][0].Npr, npr);
        const auto& a = job.arrays;
        ASSERT_GT(Reflection_At(a.HALFL, 0, 0), 0.01f);

        job.state.r.phase[0].Jbt = 2;
        job.state.r.pattern[0].Ipr = -1;
        engine_session().files.Spr_Files[0] = "job";
        // The file as the cycle left the shapes' switch (on: every width is
        // above 0.001), then with the switch left off by an earlier
        // calculation and, for shape 13, kappa moved from the phase's shift
        // to the resolution file's value: the same file.
        crystal::Set_Tof_Lorentz_Component(true);
        Write_Spr_File(job, 1);
        const std::string first = dir.read("job.spr");
        crystal::Set_Tof_Lorentz_Component(false);
        if (npr == 13) {
            job.state.r.irf.pattern[0].Beta1_i += 0.3f;
            job.state.r.phase_params[0].ref().Par_Value[0][phase_slot::Asy4 - 1] -= 0.3f;
        }
        Write_Spr_File(job, 1);
        crystal::Set_Tof_Lorentz_Component(false);
        const std::string second = dir.read("job.spr");
        const auto l = lines_of(first);
        ASSERT_GE(l.size(), 5u);
        int npoi = 0, neff = 0, uni = -1;
        ASSERT_EQ(std::sscanf(l[1].c_str(), "%d %d %d", &npoi, &neff, &uni), 3);
        EXPECT_EQ(uni, 1);
        ASSERT_GT(npoi, 10);
        EXPECT_GT(l.size(), 4u + static_cast<std::size_t>(npoi));  // contribution lines
        EXPECT_EQ(second, first);
    }
}

}  // namespace
}  // namespace kestrel::engine
