// SPDX-License-Identifier: GPL-3.0-or-later
// The free-atoms and rigid-blocks dialog and the symmetry-mode atoms dialog
// in the real program: the main window's Refinement button (1030), the
// phase page's Atoms (1034), edits, OK, Save, and the file read back by the
// engine's reader.
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "parameters/atom_table.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

TEST(RigidBlocksProgram, OpenedThroughTheRefinementDialogAndSaved) {
    Scratch s("rigid_program");
    const fs::path work = s / "work";
    s.copy("rigid_blocks.pcr", "work/rigid.pcr");
    // Block O's Chi typed, block C renamed BZ; OK, OK, Save.
    Program_Run r = run_editor(s, work, {"rigid.pcr"},
                               {"button 1030", "button 1034", "cell 1407 2 13 20.5", "cell 1407 1 1 BZ",
                                "button 1", "button 1", "menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
    engine::Engine_Job saved;
    ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "rigid.pcr").string()));
    const engine::Engine_State& st = saved.state;
    ASSERT_EQ(st.r.phase[0].Nat, 7);
    const char* labels[] = {"K", "Cl", "BZ1", "BZ2", "BZ3", "O1", "O2"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(st.r.atoms[static_cast<std::size_t>(i)].Atom, labels[i]) << i;
    const engine::Atom_Entry& o1 = st.r.atoms[5];
    EXPECT_NEAR(o1.Atom_Value[14], 20.5f, 1e-4);
    // The DEG 1 block's angles as the fixture gave them.
    EXPECT_NEAR(o1.Atom_Value[6], 45.123f, 1e-4);
    EXPECT_NEAR(o1.Atom_Value[7], 60.5f, 1e-4);
    EXPECT_EQ(o1.Vek, 1);
    EXPECT_EQ(st.r.atoms[1].N_t, 2);
}

}  // namespace

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

// The symmetry-mode atoms dialog the same way: a fourth polarisation vector
// and an amplitude typed, OK, OK, Save, read back.
TEST(SymmetryModesProgram, OpenedThroughTheRefinementDialogAndSaved) {
    Scratch s("modes_program");
    const fs::path work = s / "work";
    s.copy("symmetry_modes.pcr", "work/modes.pcr");
    Program_Run r = run_editor(s, work, {"modes.pcr"},
                               {"button 1030", "button 1034", "set 1062 4", "field 1062 115", "cell 1065 4 1 2",
                                "cell 1065 4 2 K", "cell 1065 4 3 X3+", "cell 1065 4 4 0.5", "cell 1065 4 5 0.25",
                                "cell 1065 4 6 0", "cell 1065 4 7 2", "cell 1066 1 2 0.375", "button 1", "button 1",
                                "menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
    engine::Engine_Job saved;
    ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "modes.pcr").string()));
    const engine::Phase_Modes& pm = saved.state.r.atom_tables.Modes[0];
    ASSERT_EQ(pm.Vector_Mode_Count, 4);
    EXPECT_EQ(pm.Vector_Modes[3].Atom, "K");
    EXPECT_NEAR(pm.Vector_Modes[3].Vector[1], 0.25f, 1e-6);
    EXPECT_NEAR(pm.Vector_Modes[1].Vector[0], -0.1f, 1e-6);
    EXPECT_EQ(pm.Amplitude_Count, 2);
    EXPECT_NEAR(saved.state.r.phase_params[0].get().Par_Value[0][97], 0.375f, 1e-6);
}

}  // namespace
