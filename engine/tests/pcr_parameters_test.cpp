// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter part around the phase blocks: pattern parameters with the
// VARY and FIX rules, the background kinds, the additional background
// profiles, time-of-flight banks, limits, search settings and restraints.
#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/editor_read.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

// A one-pattern file: the global line's Nba, Uni, Nre, Cry and NLI, the
// instrument line and its VARY/FIX lines, then the parameter lines.
std::string one_pattern(int nba, int uni, int nre, int cry, int nli, const std::string& vary,
                        const std::string& parameters) {
    char global[160], flags[160];
    std::snprintf(global, sizeof global, "   0   5   1 %3d   0   0   0   0   0   0   0   0   0 %3d %3d %3d   0   0   0",
                  nba, nre, cry, uni);
    std::snprintf(flags, sizeof flags, "   0   0   1   0   1   0   0   0 %3d   1   0   0   0   0   0   0   0", nli);
    std::string instrument = uni == 1 ? " 5000.0  8.0  1\n" : " 1.54056 1.54439 0.5 40.0 8.0 0.8 0.0 50.0 0.0 0.0\n";
    std::string range = cry == 0 ? " 20 0.1 1.0 1.0 1.0 1.0  10.0 0.02 120.0 0.0 0.0\n" : " 20 0.1 1.0 1.0 1.0 1.0  0 0 0 0 0\n";
    return "title\n" + std::string(global) + "\n" + flags + "\n" + (cry != 0 && uni != 10 ? "" : instrument) + vary + range +
           parameters;
}

class Pcr_Parameters : public ::testing::Test {
protected:
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job;
    void SetUp() override {
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
    }
    // Reads the global part and the pattern parameters; returns the status.
    int read(const std::string& text, bool settings = false) {
        job = std::make_unique<Engine_Job>();
        dir.write("job.pcr", text);
        core::close_all_units();
        EXPECT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        Read_Pcr_Global_Part(*job);
        if (core::line_reader_state().Status != 0) return core::line_reader_state().Status;
        Read_Pcr_Pattern_Parameters(*job);
        if (core::line_reader_state().Status != 0 || !settings) return core::line_reader_state().Status;
        Read_Pcr_Limits_And_Settings(*job);
        return core::line_reader_state().Status;
    }
    const Pattern_Params& g() const { return job->state.r.pattern_params[0]; }
    std::string message() const {
        const auto& st = core::line_reader_state();
        return st.Message_Count > 0 ? st.Message_Lines[0] : std::string();
    }
};

}  // namespace

TEST_F(Pcr_Parameters, GlobalLineMicroabsorptionAndTheVaryKeys) {
    const std::string parameters =
        "!Number of refined parameters\n   5\n"
        "  0.0100 0.0005  0.0200 -21.0  0.0300 0.00 1.540560 0.00  1\n"
        "   1.0  0.0  2.0  0.0 3.0 41.0\n"
        "   10 0 0 0 0 0\n 0 0 0 0 0 0\n";
    ASSERT_EQ(read(one_pattern(0, 0, 0, 0, 0, "VARY zero sycos back_4 P0 Tau\nFIX Cp\n", parameters)), 0) << message();
    EXPECT_EQ(job->state.r.run.Refined_Parameter_Count, 5);
    EXPECT_FLOAT_EQ(g().Glb_Value[0], 0.01f);
    EXPECT_FLOAT_EQ(g().Glb_Code[0], 1.0f);     // 0.0005 switched on
    EXPECT_FLOAT_EQ(g().Glb_Code[1], -21.0f);   // a code already set stays
    EXPECT_FLOAT_EQ(g().Glb_Code[2], 0.0f);     // no key for slot 3
    EXPECT_FLOAT_EQ(g().Glb_Value[8], 1.54056f);
    EXPECT_FLOAT_EQ(g().Glb_Value[11], 3.0f);
    EXPECT_FLOAT_EQ(g().Glb_Code[9], 1.0f);     // P0
    EXPECT_FLOAT_EQ(g().Glb_Code[10], 0.0f);    // Cp fixed
    EXPECT_FLOAT_EQ(g().Glb_Code[11], 41.0f);   // Tau already set
    EXPECT_FLOAT_EQ(g().Glb_Value[13], 10.0f);
    for (int slot = 14; slot <= 17; ++slot) EXPECT_FLOAT_EQ(g().Glb_Code[slot - 1], 1.0f) << slot;
    EXPECT_FLOAT_EQ(g().Glb_Code[17], 0.0f);    // back_4 stops at slot 17
}

TEST_F(Pcr_Parameters, BackgroundKinds) {
    const std::string six = " 1 2 3 4 5 6\n 0 0 0 0 0 0\n";
    struct Case { int nba; std::string lines; std::vector<int> slots_set; };
    const std::vector<Case> cases = {
        {-1, six + six + " 1 2 3 4 0 0\n 0 0 0 0 0 0\n", {14, 19, 26, 31, 32, 35}},
        {-3, six + six, {14, 19, 20, 25}},
        {-4, six + six + "! no third group\n", {14, 25}},
        {-4, six + six + six, {14, 25, 26, 31}},
        {-5, six + six + "!\n" + six, {14, 25, 32, 37}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nba);
        const std::string parameters = "   0\n 0 0 0 0 0 0 1.54 0 0\n" + c.lines + "! after\n";
        ASSERT_EQ(read(one_pattern(c.nba, 0, 0, 0, 0, "", parameters)), 0) << message();
        for (int slot : c.slots_set) EXPECT_NE(g().Glb_Value[slot - 1], 0.0f) << slot;
        if (c.nba == -1) {
            EXPECT_FLOAT_EQ(g().Glb_Value[35], 1.0f);  // slots 36 and 37 below 1e-5 become 1.0
            EXPECT_FLOAT_EQ(g().Glb_Value[36], 1.0f);
        }
        if (c.nba == -4 && c.lines.size() == 2 * six.size() + 17) EXPECT_EQ(g().Glb_Value[25], 0.0f);
    }
    // -2: the window of the Revavuz filtering; 1: the transformation coefficients.
    ASSERT_EQ(read(one_pattern(-2, 0, 0, 0, 0, "", "   0\n 0 0 0 0 0 0 1.54 0 0\n  12.5\n")), 0) << message();
    EXPECT_FLOAT_EQ(job->state.r.pattern[0].Revavuz_Window, 12.5f);
    ASSERT_EQ(read(one_pattern(1, 0, 0, 0, 0, "", "   0\n 0 0 0 0 0 0 1.54 0 0\n 0 7 8 9\n 0 0 0 0\n")), 0);
    EXPECT_FLOAT_EQ(g().Glb_Value[13], 1.0f);  // slot 14 below 1e-10 becomes 1.0
    EXPECT_FLOAT_EQ(g().Glb_Value[16], 9.0f);
}

TEST_F(Pcr_Parameters, TimeOfFlightBankAngle) {
    for (float angle : {90.0f, 1.41421f}) {
        SCOPED_TRACE(angle);
        const std::string parameters = "   0\n 0.0 0.0 7000.0 11.0 -2.0 0.0 " + std::to_string(angle) + "\n" +
                                       " 1 2 3 4 5 6\n 0 0 0 0 0 0\n";
        ASSERT_EQ(read(one_pattern(0, 1, 0, 0, 0, "", parameters)), 0) << message();
        // 2 sin(45 degrees) = sqrt(2).
        EXPECT_NEAR(g().Glb_Value[8], std::sqrt(2.0f), 2e-5f);
        EXPECT_NEAR(job->state.r.pattern[0].Bank_2Theta, 90.0f, 2e-3f);
        EXPECT_EQ(g().Glb_Code[8], 0.0f);
        EXPECT_FLOAT_EQ(job->state.r.pattern[0].Dtt1_Total, 7000.0f);
        EXPECT_EQ(job->state.r.pattern[0].MORE, 0);  // the missing fields read as 0
    }
}

TEST_F(Pcr_Parameters, AdditionalBackgroundProfiles) {
    const std::string base = "   0\n 0 0 0 0 0 0 1.54 0 2\n";
    ASSERT_EQ(read(one_pattern(0, 0, 0, 0, 0, "VARY add_back\n",
                               base + " 2 0.5 0.7\n 0 31.0\n! Codes of the profiles\n file1 file2\n" +
                                   " 1 2 3 4 5 6\n 0 0 0 0 0 0\n")),
              0)
        << message();
    EXPECT_EQ(job->state.r.pattern[0].N_Back_Profiles, 2);
    EXPECT_FLOAT_EQ(g().Glb_Value[291], 0.7f);
    EXPECT_FLOAT_EQ(g().Glb_Code[290], 1.0f);
    EXPECT_FLOAT_EQ(g().Glb_Code[291], 31.0f);
    EXPECT_EQ(job->state.r.pattern[0].Back_Profile_Codes[1], "file2");
    // Without the "Codes" line the next line is read again as the background.
    ASSERT_EQ(read(one_pattern(0, 0, 0, 0, 0, "", base + " 1 0.5\n 0\n 1 2 3 4 5 6\n 0 0 0 0 0 0\n")), 0) << message();
    EXPECT_FLOAT_EQ(g().Glb_Value[18], 6.0f);
    EXPECT_TRUE(job->state.r.pattern[0].Back_Profile_Codes[0].empty());
    // A code names its file with ".bac", looked for beside the control file
    // first, then in the current directory: the refinement programs keep
    // the path found (a code found nowhere as written), the editor the code.
    std::filesystem::create_directories("sub");  // the test works in its scratch directory
    dir.write("sub/file2.bac", "x\n");
    dir.write("file1.bac", "x\n");
    engine_session().files.Control_Code = "sub/job";
    for (const bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "editor" : "refinement");
        editor_read_state().Editor_Read = editor;
        const int status = read(one_pattern(0, 0, 0, 0, 0, "",
                                            base + " 3 0.5 0.7 0.9\n 0 0 0\n! Codes of the profiles\n file1 file2 file3\n" +
                                                " 1 2 3 4 5 6\n 0 0 0 0 0 0\n"));
        editor_read_state().Editor_Read = false;
        ASSERT_EQ(status, 0) << message();
        const auto& codes = job->state.r.pattern[0].Back_Profile_Codes;
        EXPECT_EQ(codes[0], "file1");
        EXPECT_EQ(codes[1], editor ? "file2" : "sub/file2");
        EXPECT_EQ(codes[2], "file3");
    }
    engine_session().files.Control_Code = "job";
    EXPECT_EQ(read(one_pattern(0, 0, 0, 0, 0, "", base + " 11 0.5\n")), 100);
    EXPECT_EQ(message(), " Too many profiles contributing to background of pattern#   1");
}

TEST_F(Pcr_Parameters, LimitsSettingsAndRestraints) {
    // Simulated annealing: the count becomes the largest limited parameter.
    const std::string parameters =
        "   3\n"
        "   4  0.0 1.0 -0.5 0 X_Fe\n"
        "  12  0.0 2.0  0.1 1 Y_Fe\n"
        "   7  0.0 3.0  0.1 0 Z_Fe\n"
        " 10.0 0.9 -0.2 100 10 1 12345\n"
        " 1000 1 0 1 0\n"
        " 0 0 0 0 0\n"
        "SumOcc  2  1.0 0.01\n 1.0 4 -1.0 7\n";
    ASSERT_EQ(read(one_pattern(0, 0, 3, 3, 1, "", parameters), true), 0) << message();
    const Dynamic_Arrays& a = job->arrays;
    EXPECT_EQ(job->state.r.run.Refined_Parameter_Count, 12);
    EXPECT_EQ(a.ILI.data[0], 4);
    // The steps and boundary words are the limits block's own, not the
    // cycle's recorded shifts and clamped list.
    const Limit_Lines& lim = job->state.r.limits;
    EXPECT_FLOAT_EQ(lim.Step[0], 0.5f);
    EXPECT_EQ(lim.Negative_Step[0], 1);
    EXPECT_EQ(lim.Negative_Step[1], 0);
    EXPECT_FLOAT_EQ(a.DVX.data[0], 0.0f);
    EXPECT_FLOAT_EQ(a.VX.data[0], 0.0f);
    EXPECT_FLOAT_EQ(a.VLIM2.data[11], 2.0f);
    EXPECT_EQ(a.NAMPAR.data[6], "Z_Fe");
    EXPECT_EQ(a.NUMPAR.data[3], 1);
    EXPECT_EQ(lim.Bound[1], 1);
    EXPECT_EQ(a.JPOUT.data[1], 0);
    const Anneal_Settings& as = job->state.kept.anneal;
    EXPECT_FLOAT_EQ(as.Accept, 0.2f);
    EXPECT_TRUE(as.Accept_Negative);
    EXPECT_EQ(as.Seed_Copies[6], 12345);
    EXPECT_EQ(job->state.r.anneal.NCyclM, 1000);
    ASSERT_EQ(job->state.kept.restraints.size(), 1u);
    const Linear_Restraint& r = job->state.kept.restraints[0];
    EXPECT_EQ(r.Restraint_Id, "SumOcc");
    EXPECT_EQ(r.Restraint_Param[1], 7);
    EXPECT_FLOAT_EQ(r.Restraint_Coeff[1], -1.0f);
    // A limit on a parameter above MaxPARAM is refused with its line.
    EXPECT_EQ(read(one_pattern(0, 0, 1, 0, 0, "", "   3\n 0 0 0 0 0 0 1.54 0 0\n 1 2 3 4 5 6\n 0 0 0 0 0 0\n"
                                                  " 900 0.0 1.0 0.1 0 Big\n"), true),
              100);
    EXPECT_NE(message().find("900"), std::string::npos);
    // A restraint line that does not decode.
    EXPECT_EQ(read(one_pattern(0, 0, 0, 0, 1, "", "   3\n 0 0 0 0 0 0 1.54 0 0\n 1 2 3 4 5 6\n 0 0 0 0 0 0\n"
                                                  "SumOcc  x  1.0 0.01\n"), true),
              100);
    EXPECT_EQ(message(), " Error reading the  1 linear restraints# ");
}

TEST_F(Pcr_Parameters, SingleCrystalRunReadsNoPatternLine) {
    ASSERT_EQ(read(one_pattern(0, 0, 2, 4, 0, "", "   9\n 0.84 1 0 0.0 0.0 1\n 1 0 0\n 0 1 0\n 0 0 1\n"), true), 0)
        << message();
    EXPECT_EQ(job->state.r.run.Refined_Parameter_Count, 0);
    EXPECT_EQ(job->state.r.run.Nre, 0);
    EXPECT_TRUE(job->state.kept.single_crystal.UB_Given);
    EXPECT_FLOAT_EQ(job->state.kept.single_crystal.UB_matrix[2][2], 1.0f);
    EXPECT_FLOAT_EQ(job->state.kept.single_crystal.Lambda, 0.84f);
}
