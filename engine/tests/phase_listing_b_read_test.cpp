// SPDX-License-Identifier: GPL-3.0-or-later
// The symmetry-mode listing of a phase whose atom block the control-file
// reader has read: the vectors, the missing-label warning and the amplitudes
// as the reader stores them, against lines written by hand.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"

namespace kestrel::engine {
namespace {

// Runs a short atom block through the control-file reader, then has the symmetry-mode listing
// written from the job state the reader filled, so the two must agree on how modes are stored. The
// block holds one atom, Ti1, while the second vector names Ba1; that mismatch has to show up both
// in the listing and as a captured message.
TEST(PhaseListingB, SymmetryModesAsRead) {
    test::Scratch_Dir dir;
    test::Message_Capture capture;
    auto job = std::make_unique<Engine_Job>();
    Phase_Control& pc = job->state.r.phase[0];
    // Only the atom reader runs here, so the phase values it relies on are set by hand first: Nat
    // matches the single atom in the text, and Jbt 6 marks a symmetry-mode phase.
    pc.Nat = 1;
    pc.Jbt = 6;
    dir.write("atoms.pcr",
              "Ti1 TI 0.5 0.5 0.5 0.3 1 0 0 0 0\n 0 0 0 0 0\n"
              "! Polarisation Vectors of Symmetry Modes for each atom \n"
              "V_MODES  2\n"
              "! Nm  Atm     Irrep               Vx        Vy        Vz         Coeff\n"
              "  1 Ti1    GM4-         0.0 0.0 1.0 1.0\n"
              "  2 Ba1    GM4-         0.0 0.0 -0.5 0.5\n"
              "! Amplitudes of Symmetry Modes  \n"
              "A_MODES  1 1\n"
              "A1_GM4-  0.0123 11.0\n");
    ASSERT_EQ(core::unit_open(Pcr_Unit, "atoms.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
    core::Init_Line_Reader();
    Read_Pcr_Atoms(*job, 1, 1);
    ASSERT_EQ(core::line_reader_state().Status, 0);
    // Drops anything captured while reading, so the message count at the end belongs to the
    // listing alone.
    capture.lines.clear();
    std::vector<std::string> out;
    core::Listing_Records listing(&out);
    Write_Symmetry_Modes(*job, 1, listing);
    // The unmatched vector keeps its row in the table and is repeated in the warning without its
    // coefficient. Labels are padded to six characters, hence four blanks between "Ba1" and "is".
    // In the amplitude line the 16 blanks are 7 + 3 + 6, and the 13 before 11.0000 are 10 + 3.
    const std::vector<std::string> want = {
        "",
        " ==>  Polarisation Vectors of Symmetry Modes for each atom ",
        "      Number of vector modes:    2",
        "",
        " NumMode    Atom_Label    Mode_label              Vx        Vy        Vz       Coeff",
        // I8 | 8X A6 | 8X A12 | 2X | 3F10.6 | F12.6
        "       1        Ti1           GM4-            0.000000  0.000000  1.000000    1.000000",
        "       2        Ba1           GM4-            0.000000  0.000000 -0.500000    0.500000",
        "",
        "  W A R N I N G! The following polarisation vector contribution not applied ",
        "       2        Ba1           GM4-            0.000000  0.000000 -0.500000",
        "  The atom label Ba1    is not in the asymmetric unit! ",
        "",
        " ==>   Amplitudes of Symmetry Modes  ",
        "       Number of independent modes:    1",
        "",
        "   Amplitude_Name         Amplitude_value      Refinement_code     ",
        // 6X | A14 (7 trailing blanks) | 3X | F14.6 (6 leading blanks) | 10X | F10.4
        "      A1_GM4-" + std::string(16, ' ') + "0.012300             11.0000",
    };
    // A size mismatch ends the test here, since the loop indexes both vectors by the expected
    // length.
    ASSERT_EQ(out.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(out[i], want[i]) << "line " << i + 1;
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], " =>   W A R N I N G! The atom label Ba1    is not in the asymmetric unit!");
}

}  // namespace
}  // namespace kestrel::engine
