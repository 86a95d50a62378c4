// SPDX-License-Identifier: GPL-3.0-or-later
// The engine built with the control-file editor's 7 pattern slots: the
// limit of the pattern services, Code_ph's columns and the editor's fixed
// memory figure; the command block without NN_GRID.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/job/stores.hpp"

using namespace kestrel::engine;

// Checks how an engine compiled for seven patterns behaves at that limit and how it reads a
// phase's command block. One test sizes a job's arrays and then tries to add patterns to a full
// job; the other feeds a small control file through the line reader and looks at what the phase
// keeps. The assertion stops the build under any other limit, since the expected figures below
// hold for seven slots.
static_assert(NPATT == 7, "this test is built with 7 pattern slots");

TEST(Editor_Build, SevenPatternSlots) {
    std::vector<std::string> lines;
    engine_session().hooks.message_sink = [&](std::string_view l) { lines.emplace_back(l); };
    Engine_Job job;
    job.dims = {10, 100, 3, 4};
    job.state.kept.header.NPATT = 6;
    // Read before anything is allocated, so a newly built job must already carry this figure.
    EXPECT_EQ(job.Allocated_Memory, 70705820);
    Allocate_Dynamic_Arrays(job);
    // The job has 6 patterns here, yet 7 columns are expected: the width follows the build's
    // limit, not the job's count.
    EXPECT_EQ(job.arrays.Code_ph.columns(), 7);
    Reset_Global_State(job);
    ASSERT_TRUE(Append_Pattern_Copy(job, 2));
    // Set by hand so that both calls below meet a job with no free slot.
    job.state.kept.header.NPATT = 7;
    EXPECT_FALSE(Append_Pattern_Copy(job, 1));
    EXPECT_FALSE(Increase_Pattern_Count(job));
    EXPECT_EQ(lines.back(), " => Error increasing the number of Patterns. You have the maximum possible!");
    EXPECT_EQ(job.arrays.TXV.columns(), 7);
    EXPECT_EQ(job.state.r.pattern.size(), 7u);
}

// The editor's build knows no NN_GRID: the command is only stored.
TEST(Editor_Build, CommandBlockWithoutTheDensityGrid) {
    namespace core = kestrel::core;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kestrel_editor_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "job.pcr";
    std::ofstream(file) << "Phase\nCOMMANDS\nNN_GRID x y z\nEND\n   1   0   0 0.0 0.0 0.0   0   0   0   0   0   0.0"
                           "   0   0   0\nP 1\n";
    Engine_Job job;
    ASSERT_EQ(core::unit_open(Pcr_Unit, file.string(), core::Open_Status::Old, core::Open_Action::Read), 0);
    core::Init_Line_Reader();
    // Cleared first, so that a nonzero status afterwards can only come from this read.
    core::line_reader_state().Status = 0;
    int nat = 0;
    Read_Pcr_Phase_Commands(job, 1, nat);
    EXPECT_EQ(core::line_reader_state().Status, 0);
    EXPECT_EQ(job.state.r.phase[0].Command_Count, 1);
    // The command is counted, but its grid must keep the zeros of a new job.
    EXPECT_EQ(job.state.kept.phase[0].Density_Map_Grid, (std::array<int, 3>{}));
    core::close_all_units();
    fs::remove_all(dir);
}
