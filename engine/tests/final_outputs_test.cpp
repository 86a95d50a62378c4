// SPDX-License-Identifier: GPL-3.0-or-later
// The final-outputs controller: which control file the end of a job writes
// (the chi-square of the cycles against the one the control file carried),
// the background joined to the calculated profile, the detector-count
// scaling of Ins -11 that leaves the observed pattern alone, and a whole
// simulated job through the job controller whose rewritten control file the
// reader reads back to the refined values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

const std::string Old_Text = "The user's control file\n";

void open_listing_and_summary() {
    ASSERT_EQ(core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
    ASSERT_EQ(core::unit_open(Summary_Unit, "job.sum", core::Open_Status::Replace, core::Open_Action::Write), 0);
}

std::unique_ptr<Engine_Job> one_pattern_job() {
    auto job = small_job(1);
    job->state.kept.header.Title = "COMM job";
    job->state.kept.header.Pattern_Flag[0] = 1;
    job->state.r.pattern[0].Job = 0;
    job->state.r.pattern[0].Prf = 0;
    job->state.r.pattern[0].Nba = 3;
    job->state.r.pattern[0].Nba_Sign = -1;
    job->state.r.pattern[0].Lambda1 = 1.5406f;
    return job;
}

TEST(FinalOutputs, ControlFileOrNewByTheChiSquareOfTheCycles) {
    struct Case {
        float carried, final_chi2;  // the control file's chi-square, the last cycle's
        int pcr;
        bool to_new, rewritten;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 1.2f * 2.5f is exactly 3.0f: equality keeps the control file.
    const std::vector<Case> cases = {
        {2.5f, 3.0f, 1, true, false},  {2.5f, 2.9f, 1, false, true}, {2.5f, nan, 1, true, false},
        {2.5f, 9.0f, 1, true, false},  {1.0e8f, 9.0f, 1, false, true},  // no chi-square carried
        {2.5f, 9.0f, 0, false, false},                                  // Pcr 0: nothing written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.carried << " " << c.final_chi2 << " Pcr " << c.pcr);
        Scratch_Dir dir;
        Message_Capture capture;
        engine_session().files.Control_Code = "job";
        dir.write("job.pcr", Old_Text);
        open_listing_and_summary();
        auto job = one_pattern_job();
        job->state.kept.header.Global_Chi2 = c.carried;
        job->state.r.cycle.Chi2 = c.final_chi2;
        job->state.r.cycle.Current_Cycle = 4;
        job->state.r.run.Pcr = c.pcr;
        Final_Outputs(*job, 16);
        EXPECT_EQ(fs::exists(dir.path() / "job.new"), c.to_new);
        EXPECT_EQ(dir.read("job.pcr") != Old_Text, c.rewritten);
        EXPECT_FALSE(core::unit_is_open(Control_Unit));
        EXPECT_FALSE(core::unit_is_open(New_Unit));
        const bool warned = std::find(capture.lines.begin(), capture.lines.end(),
                                      " =>  Current parameters are saved in a file of extension NEW") !=
                            capture.lines.end();
        EXPECT_EQ(warned, c.to_new);
        EXPECT_EQ(job->state.r.run.Pcr, c.to_new ? 2 : c.pcr);
        // The file written carries the chi-square of the last cycle (G14.4).
        const std::string written = dir.read(c.to_new ? "job.new" : "job.pcr");
        if (c.final_chi2 == 9.0f && c.pcr != 0)
            EXPECT_NE(written.find("! Current global Chi2 (Bragg contrib.) =      9.000"), std::string::npos);
        // The listing ends with the dimensions report.
        core::unit_close(Listing_Unit);
        const std::string out = dir.read("job.out");
        EXPECT_NE(out.find("    NSOL    =       10"), std::string::npos);
    }
}

// A pattern of 6 points with allocated arrays: Y, VAR, YC given, BK 10.
std::unique_ptr<Engine_Job> profile_job() {
    auto job = one_pattern_job();
    job->dims = {10, 5, 3, 4};
    Allocate_Dynamic_Arrays(*job);
    auto& p = job->state.r.pattern[0];
    p.NPTS = 6;
    p.Nba = 0;
    p.Nba_Sign = 0;
    auto& a = job->arrays;
    for (int i = 0; i < 6; ++i) {
        a.Y.data[static_cast<std::size_t>(i)] = 50.0f + i;
        a.VAR.data[static_cast<std::size_t>(i)] = 5.0f + i;
        a.YC.data[static_cast<std::size_t>(i)] = 40.0f + 2.0f * i;
        a.BK.data[static_cast<std::size_t>(i)] = 10.0f;
    }
    return job;
}

TEST(FinalOutputs, DetectorCountsScaleTheProfileAndLeaveTheObservedPattern) {
    // Four heading lines, first abscissa, step and last (m = (10.5 - 10)/0.1
    // + 1.5 truncated = 6), then (count F6.0, intensity F10.0) pairs. The
    // counts 100 200 300 100 200 300 average 200: the factors 0.5, 1, 1.5.
    const std::string data =
        "h1\nh2\nh3\nh4\n 10.0 0.1 10.5\n"
        "  100.     999.0  200.     999.0  300.     999.0  100.     999.0  200.     999.0\n"
        "  300.     999.0\n";
    struct Case {
        const char* file;
        bool scaled;
    };
    for (const Case& c : {Case{"data.dat", true}, Case{"", false}}) {
        SCOPED_TRACE(c.file);
        Scratch_Dir dir;
        Message_Capture capture;
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
        if (*c.file) dir.write(c.file, data);
        open_listing_and_summary();
        auto job = profile_job();
        job->state.r.run.Pcr = 0;
        job->state.r.pattern[0].Prf = 3;
        job->state.r.pattern[0].Ins = -11;
        Final_Outputs(*job, 16);
        const auto& a = job->arrays;
        const float factor[] = {0.5f, 1.0f, 1.5f, 0.5f, 1.0f, 1.5f};
        for (int i = 0; i < 6; ++i) {
            const auto u = static_cast<std::size_t>(i);
            const float total = 40.0f + 2.0f * i + 10.0f;
            EXPECT_FLOAT_EQ(a.YC.data[u], c.scaled ? total * factor[i] : total) << i;
            // The observed counts and their variances stay as refined.
            EXPECT_EQ(a.Y.data[u], 50.0f + i) << i;
            EXPECT_EQ(a.VAR.data[u], 5.0f + i) << i;
        }
        EXPECT_FLOAT_EQ(job->state.r.final_outputs.Bmin[0], 10.0f);
        EXPECT_FLOAT_EQ(job->state.r.final_outputs.Ymax[0], 40.0f + 10.0f + 10.0f);
        EXPECT_TRUE(fs::exists(dir.path() / "job.prf"));
        if (!c.scaled) {
            bool reported = false;
            for (const auto& l : capture.lines) reported = reported || l.find("data.dat") != std::string::npos;
            EXPECT_TRUE(reported);
        }
    }
}

// A profile flag that names no layout (8, -1) writes no profile file: the
// one of an earlier run stays as it was (it was replaced by an empty file),
// and the screen names the flag.
TEST(FinalOutputs, ProfileFlagOfNoLayoutLeavesTheOldProfileFile) {
    for (const int prf : {8, -1}) {
        SCOPED_TRACE(prf);
        Scratch_Dir dir;
        Message_Capture capture;
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
        dir.write("job.prf", "old\n");
        open_listing_and_summary();
        auto job = profile_job();
        job->state.r.run.Pcr = 0;
        job->state.r.pattern[0].Prf = prf;
        Final_Outputs(*job, 16);
        core::close_all_units();
        EXPECT_EQ(dir.read("job.prf"), "old\n");
        bool said = false;
        for (const auto& l : capture.lines) said = said || l.find("Prf = " + std::to_string(prf)) != std::string::npos;
        EXPECT_TRUE(said);
    }
}

TEST(FinalOutputs, SimulationTakesTheCalculatedPatternAsObserved) {
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = "job";
    open_listing_and_summary();
    auto job = profile_job();
    job->state.r.run.Pcr = 0;
    job->state.r.pattern[0].Job = 2;
    Final_Outputs(*job, 16);
    for (int i = 0; i < 6; ++i) {
        const auto u = static_cast<std::size_t>(i);
        EXPECT_EQ(job->arrays.YC.data[u], 40.0f + 2.0f * i + 10.0f);
        EXPECT_EQ(job->arrays.Y.data[u], job->arrays.YC.data[u]);
    }
}

TEST(FinalOutputs, StoredBackgroundCurveIsReadBeforeBKIsRewritten) {
    // Nba 1: the stored curve BK = 10, 20, ..., 60 on the abscissae 10.0,
    // 10.1, ... read at x' = x - 0.1 (slot 17 = -Step; a = 1, b = c = 0):
    // point i takes BK(i - 1), point 1 the line extended, 0. Rewriting BK
    // point by point would feed point 2 the new value of point 1.
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = "job";
    open_listing_and_summary();
    auto job = profile_job();
    job->state.r.run.Pcr = 0;
    auto& p = job->state.r.pattern[0];
    p.Nba = 1;
    p.Nba_Sign = 1;
    p.Thmin = 10.0f;
    p.Step = 0.1f;
    auto& g = job->state.r.pattern_params[0].Glb_Value;
    g[13] = 1.0f;
    g[16] = -0.1f;
    for (int i = 0; i < 6; ++i) {
        job->arrays.TXV.data[static_cast<std::size_t>(i)] = 10.0f + 0.1f * static_cast<float>(i);
        job->arrays.BK.data[static_cast<std::size_t>(i)] = 10.0f * static_cast<float>(i + 1);
    }
    Final_Outputs(*job, 16);
    for (int i = 0; i < 6; ++i) {
        const auto u = static_cast<std::size_t>(i);
        EXPECT_NEAR(job->arrays.BK.data[u], 10.0f * static_cast<float>(i), 1e-3) << i;
        EXPECT_NEAR(job->arrays.YC.data[u], 40.0f + 2.0f * static_cast<float>(i) + 10.0f * static_cast<float>(i), 1e-3) << i;
    }
    EXPECT_NEAR(job->state.r.final_outputs.Bmin[0], 0.0f, 1e-3);
}

std::string fixture(const std::string& name) {
    std::ifstream in(fs::path(KESTREL_ENGINE_TEST_DATA) / "refine" / name);
    EXPECT_TRUE(in) << name;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FinalOutputs, WholeJobRewritesTheControlFileThatReadsBack) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    // The silicon job with Mat 1, Pcr 1 and the profile file asked for.
    std::string pcr = fixture("silicon.pcr");
    const std::string flags = "   0   0   0   0   0   0   0   0   0   0  10   0   0   0   0   0   0";
    const std::size_t at = pcr.find(flags);
    ASSERT_NE(at, std::string::npos);
    pcr.replace(at, flags.size(), "   0   0   0   1   1   0   0   0   0   3  10   0   0   0   0   0   0");
    dir.write("job.pcr", pcr);
    dir.write("data.dat", fixture("silicon.dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto job = std::make_unique<Engine_Job>();
    job->Calculation_Threads = 2;
    Run_Pcr_Job(*job, 0);
    ASSERT_EQ(job->state.r.cycle.Abort, 0);

    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path())) files.insert(e.path().filename().string());
    // No temporaries left beside the outputs, no ".new" after a fit that improved.
    EXPECT_EQ(files, (std::set<std::string>{"data.dat", "job.out", "job.pcr", "job.prf", "job.sum", "job1.qsc",
                                            "kestrel.dim"}));
    const std::string out = dir.read("job.out");
    EXPECT_NE(out.find(" => Parameters with Correlation greater that 50% ==>"), std::string::npos);
    EXPECT_NE(out.find("      SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:"), std::string::npos);
    EXPECT_LT(out.find("    NSOL    =       10"), out.find(" => Run finished at: "));

    // The reader reads the rewritten file back to the refined values (the
    // global part and the pattern parameters: zero to 5 decimals, the
    // background coefficients to 3, the chi-square comment to 4 digits).
    ASSERT_NE(dir.read("job.pcr"), pcr);
    ASSERT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
    auto back = std::make_unique<Engine_Job>();
    Read_Pcr_Global_Part(*back);
    if (core::line_reader_state().Status == 0) Read_Pcr_Pattern_Parameters(*back);
    core::unit_close(Pcr_Unit);
    ASSERT_EQ(core::line_reader_state().Status, 0);
    const auto& v1 = job->state.r.pattern_params[0].Glb_Value;
    const auto& v2 = back->state.r.pattern_params[0].Glb_Value;
    EXPECT_NEAR(v2[0], v1[0], 0.6e-5);
    for (const std::size_t s : {13u, 14u, 15u, 16u}) EXPECT_NEAR(v2[s], v1[s], 0.6e-3) << s;
    EXPECT_EQ(back->state.r.run.Refined_Parameter_Count, 11);
    EXPECT_NEAR(back->state.kept.header.Global_Chi2, job->state.r.cycle.Chi2, 1e-3 * job->state.r.cycle.Chi2);
}

}  // namespace
}  // namespace kestrel::engine

namespace kestrel::engine {
namespace {

TEST(FinalOutputs, AnOutputAppearsOnlyWhenComplete) {
    // A new file and one that replaces an old file: neither shows partial
    // records under its name while its unit is open.
    for (const bool old_file : {false, true}) {
        Scratch_Dir dir;
        Message_Capture capture;
        engine_session().files.Control_Code = "job";
        if (old_file) dir.write("job.prf", "old\n");
        Open_Job_File(11, 1, 1);
        ASSERT_FALSE(engine_session().error.Engine_Error_Flag);
        core::unit_write_record(Profile_Unit, "partial");
        EXPECT_EQ(fs::exists(dir.path() / "job.prf"), old_file);
        if (old_file) EXPECT_EQ(dir.read("job.prf"), "old\n");
        core::unit_close(Profile_Unit);
        EXPECT_EQ(dir.read("job.prf"), "partial\n");
    }
}

}  // namespace
}  // namespace kestrel::engine
