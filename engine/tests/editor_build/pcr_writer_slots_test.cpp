// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer in the editor's build of the engine (7 pattern
// slots): a job filling every slot is written and read back by the reader.
#include <gtest/gtest.h>

#include "../engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

// Sends a job with all seven patterns in use through the control-file writer, then reads the
// result into a second job and compares the two. The global part is read before the pattern
// parameters, with the reader's status checked after each step so that a failed read ends the test
// there.
TEST(Editor_Build, WriterFillsEverySlotAndReadsBack) {
    Scratch_Dir dir;
    Message_Capture capture;
    // Taken after the capture is built, because its constructor replaces the session and would
    // wipe names set earlier.
    Job_Files& f = engine_session().files;
    f.Control_Code = "job";
    auto job = small_job(NPATT);
    job->state.kept.header.Title = "Seven patterns";
    job->state.r.run.Pcr = 2;
    for (int i = 0; i < NPATT; ++i) {
        f.Data_Codes[i] = "d" + std::to_string(i + 1);
        f.Data_Extensions[i] = ".dat";
        dir.write(f.Data_Codes[i] + ".dat", "x\n");
        job->state.kept.header.Pattern_Flag[i] = 1;
        job->state.kept.header.W_PAT[i] = 1.0f / NPATT;
        job->state.r.pattern[i].Nba_Sign = 1;
        // With 10 times the slot number below, pattern 1 gets 5 and 10, pattern 7 gets 11 and 70;
        // a value landing in the wrong slot therefore shows.
        job->state.r.pattern[i].Thmin = 5.0f + i;  // one range per pattern
        job->state.r.pattern_params[i].Glb_Value[13] = 10.0f * (i + 1);
    }
    Write_Pcr_File(*job);
    ASSERT_EQ(core::line_reader_state().Status, 0);
    const std::string text = dir.read("job.new");
    EXPECT_NE(text.find("\nNPATT      7       1 1 1 1 1 1 1 <- Flags"), std::string::npos);
    // The bare name is enough because the scratch folder is the current directory.
    ASSERT_EQ(core::unit_open(Pcr_Unit, "job.new", core::Open_Status::Old, core::Open_Action::Read), 0);
    // A fresh job, so the parameters compared below cannot be left over from the one written.
    auto back = std::make_unique<Engine_Job>();
    Read_Pcr_Global_Part(*back);
    ASSERT_EQ(core::line_reader_state().Status, 0) << core::line_reader_state().Message_Lines[0];
    Read_Pcr_Pattern_Parameters(*back);
    ASSERT_EQ(core::line_reader_state().Status, 0) << core::line_reader_state().Message_Lines[0];
    EXPECT_EQ(back->state.kept.header.NPATT, NPATT);
    for (int i = 0; i < NPATT; ++i) {
        // Exact comparison works since small whole numbers have no rounding error in a float.
        EXPECT_EQ(back->state.r.pattern[i].Thmin, 5.0f + i);
        EXPECT_EQ(back->state.r.pattern_params[i].Glb_Value[13], 10.0f * (i + 1));
        EXPECT_EQ(engine_session().files.Data_Codes[i], "d" + std::to_string(i + 1));
    }
}
