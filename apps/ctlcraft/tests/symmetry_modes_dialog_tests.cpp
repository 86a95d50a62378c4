// SPDX-License-Identifier: GPL-3.0-or-later
// The symmetry-mode atoms dialog on the headless backend, on the
// symmetry_modes.pcr fixture (KCl, Jbt 6, made by hand in the writer's
// column layout: three polarisation vectors, two amplitudes with QSC flags
// 0 and 1, the second refined with code 71): the grids as filled, OK with
// vectors and modes added (the table keeps the vectors, Furth follows the
// modes and the special-reflection parameters move behind them), the
// undefined-cell and count refusals, Cancel, and the round trip through the
// editor's write and the engine's read.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/code_grid.hpp"
#include "dialogs/dialog_entries.hpp"
#include "editor_scratch_test.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"
#include "parameters/atom_table.hpp"
#include "parameters/symmetry_modes_dialog.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::test;
using engine::Engine_State;
using gui::Colour;

constexpr Colour Black{0, 0, 0}, Blue{0, 0, 255}, Red{255, 0, 0};

class Symmetry_Modes_Test : public Editor_Scratch_Test {
  protected:
    void start(const std::string& script) {
        dir.copy("symmetry_modes.pcr", "job.pcr");
        gui::Gui_Start_Headless(script);
        Set_Job_Code("job");
        ASSERT_TRUE(Load_Pcr_Job());
        editor().Job_Edited = false;
    }
    static Engine_State& s() { return editor().job->state; }
    static engine::Phase_Modes& pm() { return s().r.atom_tables.Modes[0]; }
    static float slot(int k) { return s().r.phase_params[0].get().Par_Value[0][static_cast<std::size_t>(k - 1)]; }
    static float code(int k) { return s().r.phase_params[0].get().Par_Code[0][static_cast<std::size_t>(k - 1)]; }
    std::vector<std::string> boxes() const { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
    static void run() {
        int phase = 1;
        Dialog_Atoms_Symmetry_Modes(phase);
    }
};

// The grids at load. Amplitude 2's code 71 is the only code of number 7:
// blue with its box on; amplitude 1's code 0: black, box off.
TEST_F(Symmetry_Modes_Test, GridsShowAtomsVectorsAndModes) {
    start("");
    ASSERT_EQ(s().r.phase[0].Furth, 2);
    Load_Symmetry_Modes(1);
    EXPECT_EQ(gui::WDialogGetInteger(Atom_Count_Spin), 2);
    EXPECT_EQ(gui::WGridGetCellString(Modes_Atom_Grid, 1, 2), "Cl");
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Modes_Atom_Grid, 9, 1), Red);  // K's and Cl's B share 41
    EXPECT_EQ(gui::Grid_State(Modes_Aniso_Grid), gui::Cell_State::Disabled);
    EXPECT_EQ(gui::WDialogGetInteger(Vector_Count_Spin), 3);
    ASSERT_EQ(gui::Grid_Row_Count(Vector_Grid), 3);
    EXPECT_EQ(gui::Grid_Row_Label(Vector_Grid, 3), "Vector #  3");
    EXPECT_EQ(gui::WGridGetCellInteger(Vector_Grid, 1, 3), 2);
    EXPECT_EQ(gui::WGridGetCellString(Vector_Grid, 2, 2), "Cl");
    EXPECT_EQ(gui::WGridGetCellString(Vector_Grid, 3, 3), "X3+");
    EXPECT_NEAR(gui::WGridGetCellReal(Vector_Grid, 4, 2), -0.1, 1e-7);
    EXPECT_NEAR(gui::WGridGetCellReal(Vector_Grid, 6, 3), 0.125, 1e-7);
    EXPECT_NEAR(gui::WGridGetCellReal(Vector_Grid, 7, 3), 0.5, 1e-7);
    EXPECT_EQ(gui::WDialogGetInteger(Mode_Count_Spin), 2);
    ASSERT_EQ(gui::Grid_Row_Count(Mode_Grid), 2);
    EXPECT_EQ(gui::Grid_Row_Label(Mode_Grid, 2), "Mode #  2");
    EXPECT_EQ(gui::WGridGetCellString(Mode_Grid, 1, 1), "GM4-_A1");
    EXPECT_NEAR(gui::WGridGetCellReal(Mode_Grid, 2, 2), -0.0125, 1e-7);
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Mode_Grid, 2, 2), Blue);
    EXPECT_TRUE(gui::WGridGetCellCheckBox(Mode_Grid, 3, 2));
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Mode_Grid, 2, 1), Black);
    EXPECT_FALSE(gui::WGridGetCellCheckBox(Mode_Grid, 3, 1));
    EXPECT_EQ(gui::WGridGetCellInteger(Mode_Grid, 4, 1), 0);
    EXPECT_EQ(gui::WGridGetCellInteger(Mode_Grid, 4, 2), 1);
    gui::WDialogUnload();
    bool titled = false;
    for (const auto& l : gui::Headless_Record())
        titled |= l.find("Atoms Information (Symmetry Modes): Phase  1  ") != std::string::npos;
    EXPECT_TRUE(titled);
    EXPECT_EQ(Symmetry_Modes_Title(3).size(), 46u);
}

// A fourth vector and a third mode added, mode 1 ticked: the vectors kept
// and the new one stored, Furth 3, and the first special-reflection
// parameter moves from slot 100 (97 + Furth 2 + 1) to slot 101, behind the
// three amplitudes.
TEST_F(Symmetry_Modes_Test, OkStoresVectorsAndModesAndMovesTheSpecialParameters) {
    start("set 1062 4\nfield 1062 115\ncell 1065 4 1 3\ncell 1065 4 2 K\ncell 1065 4 3 X5-\n"
          "cell 1065 4 4 0.5\ncell 1065 4 5 0.25\ncell 1065 4 6 0\ncell 1065 4 7 2\n"
          "set 1061 3\nfield 1061 115\ncell 1066 3 1 X5-_A3\ncell 1066 3 2 0.03125\ncell 1066 3 4 2\n"
          "cell 1066 1 3 1\nenter 1066 1 3\nbutton 1\n");
    engine::Phase_Params_Block& b = s().r.phase_params[0].ref();
    b.Par_Value[0][99] = 7.5f;
    b.Par_Code[0][99] = 81.0f;
    run();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_TRUE(editor().Job_Edited);
    ASSERT_EQ(pm().Vector_Mode_Count, 4);
    ASSERT_EQ(pm().Vector_Modes.size(), 4u);
    EXPECT_EQ(pm().Vector_Modes[1].Atom, "Cl");
    EXPECT_NEAR(pm().Vector_Modes[2].Vector[2], 0.125f, 1e-7);
    EXPECT_EQ(pm().Vector_Modes[3].Mode_Number, 3);
    EXPECT_EQ(pm().Vector_Modes[3].Irrep, "X5-");
    EXPECT_NEAR(pm().Vector_Modes[3].Vector[1], 0.25f, 1e-7);
    EXPECT_NEAR(pm().Vector_Modes[3].Coeff, 2.0f, 1e-7);
    EXPECT_EQ(pm().Amplitude_Count, 3);
    EXPECT_EQ(s().r.phase[0].Furth, 3);
    EXPECT_EQ(s().r.phase[0].Last_Further_Slot, 100);
    EXPECT_EQ(s().r.Further_Label[0][2], "X5-_A3");
    EXPECT_NEAR(slot(100), 0.03125f, 1e-7);
    EXPECT_EQ(code(98), 1.0f);
    EXPECT_EQ(code(99), 71.0f);
    EXPECT_EQ(pm().Amplitude_Selection[2], 2);
    EXPECT_NEAR(slot(101), 7.5f, 1e-7);
    EXPECT_EQ(code(101), 81.0f);
}

// With bond-valence sums asked for (Jdi 3, "BVS") the species cells take
// entries within their spin's range 0 to 16: 17 is held at 16.
TEST_F(Symmetry_Modes_Test, SpeciesHeldToTheSpinsRange) {
    start("cell 1028 1 14 17\ncell 1028 2 14 5\nbutton 1\n");
    s().r.phase[0].Jdi = 3;
    s().r.phase[0].BVS_Keyword = "BVS";
    run();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_EQ(s().r.atoms[0].Spc, 16);
    EXPECT_EQ(s().r.atoms[1].Spc, 5);
}

// Vector 2's Vy emptied: vector 1 and the other cells of vector 2 stored,
// its Vy kept, vector 3 not stored (its X typed over), the modes stored.
TEST_F(Symmetry_Modes_Test, AnUndefinedVectorCellStopsTheVectors) {
    start("cell 1065 2 1 5\ncell 1065 2 5 \"\"\ncell 1065 3 4 0.75\ncell 1066 1 2 0.5\nbutton 1\n");
    run();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Some cells are undefined (III)"}));
    EXPECT_EQ(pm().Vector_Modes[1].Mode_Number, 5);
    EXPECT_NEAR(pm().Vector_Modes[1].Vector[1], 0.0f, 1e-7);
    EXPECT_NEAR(pm().Vector_Modes[2].Vector[0], 0.0f, 1e-7);
    EXPECT_NEAR(slot(98), 0.5f, 1e-7);
}

// Counts the tables cannot take refuse OK (nothing stored, the dialog
// stays open); Cancel then keeps the job.
TEST_F(Symmetry_Modes_Test, CountsBeyondTheTablesAreRefused) {
    start("set 1062 0\nfield 1062 115\nbutton 1\nbutton 2\n");
    const Engine_State before = s();
    run();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("polarisation vector"), std::string::npos);
    EXPECT_TRUE(s() == before);
    EXPECT_FALSE(editor().Job_Edited);
}

// A phase without atoms still shows its vectors and modes, so that OK keeps
// them (a V_MODES count of 0 would make a file the reader refuses).
// Refine Mode Amplitudes ticks both (code 71 kept); Fix All of the modes,
// pressed first on another run, clears them.
TEST_F(Symmetry_Modes_Test, APhaseWithoutAtomsKeepsItsModesAndTheModeButtons) {
    start("button 1060\nbutton 1\n");
    ASSERT_TRUE(Set_Phase_Atom_Count(s(), 1, 0));
    run();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_EQ(s().r.phase[0].Nat, 0);
    EXPECT_EQ(pm().Vector_Mode_Count, 3);
    EXPECT_EQ(pm().Amplitude_Count, 2);
    EXPECT_EQ(s().r.phase[0].Furth, 2);
    EXPECT_EQ(code(98), 1.0f);
    EXPECT_EQ(code(99), 71.0f);
    start("button 1063\nbutton 1\n");
    run();
    EXPECT_EQ(code(98), 0.0f);
    EXPECT_EQ(code(99), 0.0f);
}

// Two symmetry-mode phases: phase 1's count sizes the table of both, and a
// new size keeps phase 2's vectors; phase 1 below phase 2's count, or phase
// 2 above phase 1's, is refused with the limit named.
TEST_F(Symmetry_Modes_Test, ResizingTheTableKeepsTheOtherPhasesVectors) {
    start("set 1062 4\nfield 1062 115\nbutton 1\n");
    s().r.run.Nph = 2;
    s().r.phase[1] = s().r.phase[0];
    s().r.phase[1].Nat = 0;
    engine::Phase_Modes& second = s().r.atom_tables.Modes[1];
    second = pm();
    second.Vector_Mode_Count = 2;
    second.Vector_Modes[0].Irrep = "P2-";
    second.Vector_Modes[1].Coeff = 0.75f;
    const std::vector<engine::Vector_Mode> kept(second.Vector_Modes.begin(), second.Vector_Modes.begin() + 2);
    run();
    // The fourth vector's cells are empty: stored counts all the same.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Some cells are undefined (III)"}));
    ASSERT_EQ(second.Vector_Modes.size(), 4u);
    EXPECT_EQ(second.Vector_Mode_Count, 2);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), second.Vector_Modes.begin()));
    EXPECT_EQ(pm().Vector_Mode_Count, 4);

    gui::Gui_End();
    gui::Gui_Start_Headless("set 1062 1\nfield 1062 115\nbutton 1\nbutton 2\n");
    run();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Phase 2 has 2"), std::string::npos) << boxes()[0];
    EXPECT_EQ(pm().Vector_Mode_Count, 4);
    gui::Gui_End();
    gui::Gui_Start_Headless("set 1062 5\nfield 1062 115\nbutton 1\nbutton 2\n");
    int phase = 2;
    Dialog_Atoms_Symmetry_Modes(phase);
    const std::vector<std::string> b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].find("at most 4"), std::string::npos) << b[0];
    EXPECT_EQ(pm().Vector_Mode_Count, 4);
    EXPECT_EQ(second.Vector_Mode_Count, 2);
}

// Read -> edit -> the editor's write -> the engine's read gives the values
// entered.
TEST_F(Symmetry_Modes_Test, RoundTripThroughTheWriterAndTheReader) {
    start("set 1062 4\nfield 1062 115\ncell 1065 4 1 2\ncell 1065 4 2 K\ncell 1065 4 3 X3+\n"
          "cell 1065 4 4 0.5\ncell 1065 4 5 0.25\ncell 1065 4 6 0\ncell 1065 4 7 2\n"
          "cell 1066 2 2 0.0625\ncell 1066 1 1 GM4-_B1\nbutton 1\n");
    run();
    ASSERT_TRUE(boxes().empty()) << boxes().front();
    ASSERT_TRUE(Write_Job_File("saved"));
    editor().job = std::make_unique<engine::Engine_Job>();
    Set_Job_Code("saved");
    ASSERT_TRUE(Load_Pcr_Job());
    ASSERT_EQ(pm().Vector_Mode_Count, 4);
    EXPECT_EQ(pm().Vector_Modes[3].Atom, "K");
    EXPECT_NEAR(pm().Vector_Modes[3].Vector[1], 0.25f, 1e-6);
    EXPECT_NEAR(pm().Vector_Modes[0].Vector[0], 0.1f, 1e-6);
    EXPECT_EQ(pm().Amplitude_Count, 2);
    EXPECT_EQ(s().r.Further_Label[0][0].substr(0, 7), "GM4-_B1");
    EXPECT_NEAR(slot(99), 0.0625f, 1e-6);
    EXPECT_EQ(code(99), 71.0f);
}

}  // namespace
