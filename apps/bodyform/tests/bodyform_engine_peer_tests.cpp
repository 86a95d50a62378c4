// SPDX-License-Identifier: GPL-3.0-or-later
// Bodyform's three blocks pasted into the atom block of a rigid-body phase and read
// by the refinement engine's own reader and group set-up: every atom must be
// placed back on the fractional position of the input file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bodyform.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/rigid/rigid_body.hpp"
#include "kestrel/engine/rigid/rigid_groups.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"

namespace fs = std::filesystem;
using namespace kestrel;

namespace {

struct Stopped {};

// The lines of a block, from its first comment line to its last atom.
std::vector<std::string> block_lines(const std::vector<std::string>& out, const std::string& title) {
    std::vector<std::string> b;
    std::size_t i = 0;
    while (i < out.size() && out[i] != title) ++i;
    for (i += 2; i < out.size() && !out[i].empty(); ++i) b.push_back(out[i]);
    return b;
}

}  // namespace

TEST(EnginePeer, PastedBlocksPlaceTheInputPositions) {
    const fs::path dir = fs::temp_directory_path() / ("bodyform_engine_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);

    bodyform::Bodyform_State state;
    std::istringstream in;
    std::ostringstream screen;
    ASSERT_EQ(bodyform::Bodyform_Main({std::string(BODYFORM_TEST_DATA) + "/frame.gni", "frame"}, in, screen, state),
              bodyform::Run_End::Finished)
        << screen.str();
    // The input's fractional positions (frame.gni).
    const std::vector<std::array<float, 3>> input = {
        {0.10f, 0.20f, 0.30f}, {0.25f, 0.22f, 0.31f}, {0.12f, 0.35f, 0.28f}, {0.30f, 0.40f, 0.45f}, {0.05f, 0.15f, 0.40f}};
    const auto& cell = state.Cell;

    for (const std::string title : {" => Spherical internal coordinates r,the,phi",
                                    " => Cartesian internal coordinates xc,yc,zc",
                                    " => Z-matrix type: distance - bond angle - torsion angle"}) {
        std::vector<std::string> lines = block_lines(state.Output, title);
        ASSERT_EQ(lines.size(), 2u + 4u * input.size()) << title;
        // The engine groups a body's atoms by a common label prefix, the
        // first one numbered 1: the user renames them so when pasting.
        for (std::size_t a = 0; a < input.size(); ++a)
            lines[2 + 4 * a].replace(0, 4, "M" + std::to_string(a + 1) + std::string(a + 1 < 10 ? 2 : 1, ' '));
        {
            std::ofstream f(dir / "atoms.pcr");
            for (const auto& l : lines) f << l << '\n';
        }
        auto job = std::make_unique<engine::Engine_Job>();
        auto& session = engine::engine_session();
        session = engine::Engine_Session{};
        session.System_Name = "LIN";
        std::vector<std::string> messages;
        session.hooks.message_sink = [&](std::string_view l) { messages.emplace_back(l); };
        session.hooks.program_end = [](int) { throw Stopped{}; };
        auto& st = job->state;
        st.r.phase[0].Nat = static_cast<int>(input.size());
        st.r.phase[0].Jbt = 4;
        core::close_all_units();
        ASSERT_EQ(core::unit_open(engine::Pcr_Unit, "atoms.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        ASSERT_EQ(core::unit_open(engine::Listing_Unit, "job.out", core::Open_Status::Unknown, core::Open_Action::Write),
                  0);
        core::Init_Line_Reader();
        engine::Read_Pcr_Atoms(*job, 1, st.r.phase[0].Nat);
        ASSERT_EQ(core::line_reader_state().Status, 0) << title << core::line_reader_state().Message_Lines[0];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                st.r.cell_matrices[0].Cr_Orth[r][c] = cell.Cr_Orth_cel(r, c);
                st.r.cell_matrices[0].Orth_Cr[r][c] = cell.Orth_Cr_cel(r, c);
            }
        st.kept.structure[0].Cell = cell;
        try {
            engine::Write_Rigid_Body_Atoms(*job, 1);  // degrees to radians, as the set-up does
            engine::Rigid_Body_Group_Setup(*job, 1, st.r.phase[0].Nat, 0);
            // A Z-matrix group (P6 4) is placed by the Z-matrix groups.
            if (st.r.rigid.Phase[0].Type4_Count > 0) engine::Rigid_Body_Groups(*job, 1);
        } catch (const Stopped&) {
            FAIL() << title << " stopped: " << (messages.empty() ? "" : messages.back());
        }
        for (std::size_t a = 0; a < input.size(); ++a)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(st.r.atoms[a].Atom_Value[static_cast<std::size_t>(k)], input[a][static_cast<std::size_t>(k)],
                            1e-4f)
                    << title << " atom " << a + 1 << " axis " << k;
        core::close_all_units();
        session = engine::Engine_Session{};
    }
    fs::current_path(old);
    fs::remove_all(dir);
}
