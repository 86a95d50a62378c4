// SPDX-License-Identifier: GPL-3.0-or-later
// The Laue and single-crystal data block: files, models, coefficients, and
// the VARY and FIX keys of the coefficients.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/editor_read.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"

#include <filesystem>

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

// Builds a one-pattern control file around the block under test: title, global line, flags line,
// block, then the range line. The 16th word of the global line, 10, is Uni and makes the reader
// expect a Laue block. Since the range line comes straight after the block, a block that is one
// line short makes the reader take the range line for the missing one.
std::string laue_file(const std::string& block) {
    return "Laue test\n"
           "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0  10   0   0   0\n"
           "   0   0   1   0   1   0   0   0   0   1   0   0   0   0   0   0   0\n" +
           block + " 20 0.1 1.0 1.0 1.0 1.0  0 0 0 0 0\n";
}

class Pcr_Laue : public ::testing::Test {
protected:
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job;
    // Returns the line reader's status, 0 on success. Each call replaces the job, so references
    // taken into the previous one dangle, while files written to the scratch directory stay for
    // later calls.
    int read(const std::string& text) {
        job = std::make_unique<Engine_Job>();
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
        dir.write("job.pcr", text);
        // An earlier read in the same test may have left Pcr_Unit open on the old text.
        core::close_all_units();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        Read_Pcr_Global_Part(*job);
        return core::line_reader_state().Status;
    }
    std::string message() const {
        const auto& st = core::line_reader_state();
        return st.Message_Count > 0 ? st.Message_Lines[0] : std::string();
    }
};

}  // namespace

TEST_F(Pcr_Laue, ModelsCoefficientsAndKeys) {
    dir.write("laue1.int", "x\n");
    dir.write("laue2.int", "x\n");
    // The first line asks for 2 intensity files, 3 flux lines, the absorption lines and the
    // efficiency line pair. A flux line holds wavelength, flux and code. The absorption part gives
    // four values with their four codes (slots 13 to 16), then 24 values without codes (slots 17
    // to 40). The last two lines are the 12 values of slots 1 to 12, also without codes.
    const std::string block =
        "   2  3  1  1   0.0 0.8 0.0\n"
        "! intensity files\n"
        "laue1.int\n"
        "# between the names\n"
        "   laue2.int\n"
        "VARY eff_20 flux_3 abs_2 multiphase\n"
        "FIX flux_10\n"
        " 0.5 3.0 -1.0\n"
        " 1.0 4.0 0.0\n"
        " 2.0 5.0 0.0\n"
        " 0.1 0.2 0.3 0.4\n 11.0 0 0 0\n"
        " 1 2 3 4 5 6\n 7 8 9 10 11 12\n 13 14 15 16 17 18\n 19 20 21 22 23 24\n"
        " 0.9 2 3 4 5 6\n 7 8 9 10 11 12\n";
    ASSERT_EQ(read(laue_file(block)), 0) << message();
    const Pattern_Kept& k = job->state.kept.pattern[0];
    const Pattern_Params& g = job->state.r.pattern_params[0];
    EXPECT_EQ(job->state.r.run.Cry, 1);  // Uni 10 makes it an integrated-intensity job
    EXPECT_EQ(k.Laue_Sets, 2);
    // The ! and # lines around the names are skipped and the leading blanks of the second name are
    // dropped.
    EXPECT_EQ(k.Intensity_Files, (std::vector<std::string>{"laue1.int", "laue2.int"}));
    EXPECT_FLOAT_EQ(k.SinTL_Step, 0.01f);  // 0 becomes 0.01
    EXPECT_FLOAT_EQ(job->state.r.pattern[0].Thmax, 0.8f);
    // The range is that of the flux table: 0.5 on its first line, 2.0 on its last.
    EXPECT_FLOAT_EQ(k.Lambda_min, 0.5f);
    EXPECT_FLOAT_EQ(k.Lambda_max, 2.0f);
    EXPECT_FLOAT_EQ(job->state.r.pattern[0].Bkg_Position[1], 1.0f);
    // Flux n sits in slot 40 + n, index 39 + n: the second flux, 4.0, is at index 41.
    EXPECT_FLOAT_EQ(g.Glb_Value[41], 4.0f);
    EXPECT_FLOAT_EQ(g.Glb_Code[40], -1.0f);  // a code already set stays
    EXPECT_FLOAT_EQ(g.Glb_Code[41], 1.0f);
    // FIX flux_10 starts at slot 50, so it leaves the codes that flux_3 sets in slots 41 to 43.
    EXPECT_FLOAT_EQ(g.Glb_Code[42], 1.0f);
    EXPECT_FLOAT_EQ(g.Glb_Code[43], 0.0f);
    for (int slot = 1; slot <= 11; ++slot) EXPECT_FLOAT_EQ(g.Glb_Code[slot - 1], 1.0f) << slot;
    EXPECT_FLOAT_EQ(g.Glb_Code[11], 0.0f);  // eff_ stops at 11
    // The 24 values are two sets of 12, from slots 17 and 29, and abs_2 frees the first two of
    // each.
    for (int slot : {17, 18, 29, 30}) EXPECT_FLOAT_EQ(g.Glb_Code[slot - 1], 1.0f) << slot;
    EXPECT_FLOAT_EQ(g.Glb_Code[18], 0.0f);
    EXPECT_FLOAT_EQ(g.Glb_Code[12], 11.0f);
    EXPECT_FLOAT_EQ(g.Glb_Value[39], 24.0f);
    EXPECT_FLOAT_EQ(g.Glb_Value[0], 0.9f);
    EXPECT_FLOAT_EQ(g.Glb_Value[11], 12.0f);
    EXPECT_EQ(job->state.r.pattern[0].Multiphase, 1);
}

TEST_F(Pcr_Laue, FixKeysAndErrors) {
    // Needed by every later block that names a.int; without it the reader would stop at the
    // missing file.
    dir.write("a.int", "x\n");
    // FIX flux_10 clears slots 50..300; FIX abs_12 the last coefficient of each variable.
    ASSERT_EQ(read(laue_file("   1  5  1  0   0.0 0.8 0.01\na.int\nVARY flux_5 abs_12\nFIX flux_2 abs_12\n"
                             " 1 1 0\n 2 1 0\n 3 1 0\n 4 1 0\n 5 1 0\n"
                             " 0 0 0 0\n 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0\n")),
              0)
        << message();
    // Refers into the current job, so its checks must come before the next read.
    const Pattern_Params& g = job->state.r.pattern_params[0];
    EXPECT_FLOAT_EQ(g.Glb_Code[40], 1.0f);  // flux 1 kept
    EXPECT_FLOAT_EQ(g.Glb_Code[41], 0.0f);  // fluxes 2.. cleared
    // Index 26 is slot 27. FIX abs_12 clears the twelfth coefficient alone, unlike FIX flux_2,
    // which also clears what follows.
    EXPECT_FLOAT_EQ(g.Glb_Code[26], 1.0f);  // abs coefficient 11
    EXPECT_FLOAT_EQ(g.Glb_Code[27], 0.0f);  // slot 28
    EXPECT_FLOAT_EQ(g.Glb_Code[39], 0.0f);  // slot 40
    // A file that ends where the names should be.
    std::string ends = laue_file("   1  0  0  0   0.0 0.8 0.01\n");
    // Cuts off the range line, which would otherwise be there to read in place of a file name.
    ends.resize(ends.rfind(" 20 0.1"));
    EXPECT_EQ(read(ends), 100);
    EXPECT_EQ(message(), " Error reading the names of Laue reflections files of pattern   1");
    struct Case { std::string block; std::string message; };
    // With 2 as the second word, one line of numbers and a W_HISTOGRAM line follow instead of a
    // flux table. The second case leaves W_HISTOGRAM out, so the range line is found in its place.
    const std::vector<Case> cases = {
        {"   1  0  0  0   0.0 0.8 0.01\nmissing.int\n", " The LAUE reflection file: missing.int does not exist! -> Pattern#  1"},
        {"   1  2  0  0   0.0 0.8 0.01\na.int\n 1 2 3\n",
         " Error reading the name of Flux vs. wavelength histogram file of pattern   1"},
        {"   1  2  0  0   0.0 0.8 0.01\na.int\n 1 2 3\nW_HISTOGRAM  flux.dat\n",
         " The F(L) histogram file: flux.dat does not exist! -> Pattern#  1"},
        {"   0  0  0  0   0.0 0.8 0.01\n", " The intensity-file count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(read(laue_file(c.block)), 100);
        // Compares only the start, so a case may give just the opening words of its message.
        EXPECT_EQ(message().substr(0, c.message.size()), c.message);
    }
    // Written only now, because the case above needs flux.dat to be absent.
    dir.write("flux.dat", "x\n");
    ASSERT_EQ(read(laue_file("   1  2  0  0   0.0 0.8 0.01\na.int\n 1 2 3\nW_HISTOGRAM  flux.dat\n")), 0) << message();
    EXPECT_EQ(job->state.kept.pattern[0].Histogram_File, "flux.dat");
}

// The intensity and spectrum files are looked for as data files are: beside
// the control file first, then in the current directory. The refinement
// programs keep the path that opens each; the editor the name as written.
TEST_F(Pcr_Laue, FilesBesideTheControlFileThenInTheCurrentDirectory) {
    std::filesystem::create_directories("sub");  // the test works in its scratch directory
    dir.write("sub/laue1.int", "x\n");
    dir.write("laue1.int", "x\n");  // beside the control file wins
    dir.write("here.int", "x\n");   // only in the current directory
    dir.write("sub/flux.dat", "x\n");
    const std::string text =
        laue_file("   2  2  0  0   0.0 0.8 0.01\nlaue1.int\nhere.int\n 1 2 3\nW_HISTOGRAM  flux.dat\n");
    for (const bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "editor" : "refinement");
        editor_read_state().Editor_Read = editor;
        job = std::make_unique<Engine_Job>();
        // The steps of read() are repeated here because it would set the control code back to
        // "job", which has no directory.
        engine_session().files.Control_Code = "sub/job";
        engine_session().files.Data_Codes[0] = "data";
        dir.write("sub/job.pcr", text);
        core::close_all_units();
        ASSERT_EQ(core::unit_open(Pcr_Unit, "sub/job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        Read_Pcr_Global_Part(*job);
        // The flag is shared state. It is cleared before the status check, as a failed ASSERT
        // leaves the test at once and later tests would then read in editor mode.
        editor_read_state().Editor_Read = false;
        ASSERT_EQ(core::line_reader_state().Status, 0) << message();
        const Pattern_Kept& k = job->state.kept.pattern[0];
        // laue1.int exists in both places, so the sub/ prefix shows which one was taken; here.int
        // has no copy in sub and keeps its plain name in both modes.
        EXPECT_EQ(k.Intensity_Files, (std::vector<std::string>{editor ? "laue1.int" : "sub/laue1.int", "here.int"}));
        EXPECT_EQ(k.Histogram_File, editor ? "flux.dat" : "sub/flux.dat");
    }
}
