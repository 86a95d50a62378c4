// SPDX-License-Identifier: GPL-3.0-or-later
// The free-atoms and rigid-blocks dialog on the headless backend, on the
// rigid_blocks.pcr fixture (made by hand in the writer's column layout: free
// K, block C1-C3 with DEG 0, free Cl after it, block O1-O2 with DEG 1):
// the label rules against the engine's reader, the grids as filled, OK's
// rebuild of the phase from whole records, the refusals, Cancel, and the
// round trip through the editor's write and the engine's read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
#include "parameters/rigid_blocks_dialog.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::test;
using engine::Atom_Entry;
using engine::Engine_State;
using gui::Colour;

constexpr Colour Black{0, 0, 0}, Blue{0, 0, 255}, Red{255, 0, 0};
using Labels = std::vector<std::string>;

class Rigid_Blocks_Test : public Editor_Scratch_Test {
  protected:
    void start(const std::string& script, const char* fixture = "rigid_blocks.pcr") {
        dir.copy(fixture, "job.pcr");
        gui::Gui_Start_Headless(script);
        Set_Job_Code("job");
        ASSERT_TRUE(Load_Pcr_Job());
        editor().Job_Edited = false;
    }
    static void reload(const std::string& code) {
        editor().job = std::make_unique<engine::Engine_Job>();
        Set_Job_Code(code);
        ASSERT_TRUE(Load_Pcr_Job());
    }
    static Engine_State& s() { return editor().job->state; }
    static const Atom_Entry& atom(int i) { return Phase_Atom(s(), 1, i); }
    static Labels labels() {
        Labels out;
        for (int i = 1; i <= s().r.phase[0].Nat; ++i) out.push_back(atom(i).Atom);
        return out;
    }
    std::vector<std::string> boxes() const { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
    static void run() {
        int phase = 1;
        Dialog_Refphaatm3(phase);
    }
};

// The dialog's label rules are the engine reader's: each label as the
// reader files it (a block starts where the number after a prefix of one or
// two characters reads 1).
TEST(Rigid_Labels, AreReadAsTheEngineReadsThem) {
    struct Case {
        const char* label;
        Rigid_Label kind;
        const char* name;
    };
    const Case cases[] = {
        {"C1", Rigid_Label::Block_Start, "C"},   {"Zn1", Rigid_Label::Block_Start, "Zn"},
        {"X01", Rigid_Label::Block_Start, "X0"}, {"C2", Rigid_Label::Block_Member, ""},
        {"C10", Rigid_Label::Block_Member, ""},  {"Cl", Rigid_Label::Free, ""},
        {"O", Rigid_Label::Free, ""},            {"C0", Rigid_Label::Free, ""},
        // A name of three characters: its first label is not a block start.
        {"BZX1", Rigid_Label::Block_Member, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Rigid_Label_Kind(c.label), c.kind);
        if (c.kind == Rigid_Label::Block_Start) EXPECT_EQ(Rigid_Block_Name(c.label), c.name);
    }
    for (const char* ok : {"C", "BZ", "Zn"}) EXPECT_TRUE(Rigid_Block_Name_Valid(ok)) << ok;
    for (const char* bad : {"", "BZX", "C1", "B Z", "1"}) EXPECT_FALSE(Rigid_Block_Name_Valid(bad)) << bad;
}

// The grids as the dialog opens. Statuses by hand from the fixture's codes:
// K's B 41 is the only code of number 4: blue; block C's Theta 51 shares
// number 5 with the phase's scale (51): red; its X 61 shares 6 with U (61):
// red; C3's R 71 is alone: blue; zeros black with the box off.
TEST_F(Rigid_Blocks_Test, GridsShowFreeAtomsBlocksAndInternalCoordinates) {
    start("");
    Load_Refphaatm3(1);
    EXPECT_EQ(gui::WDialogGetInteger(Free_Count_Spin), 2);
    EXPECT_EQ(gui::WDialogGetInteger(Block_Count_Spin), 2);
    EXPECT_EQ(gui::Dialog_Field_Colour(Block_Count_Spin), (Colour{255, 255, 0}));
    EXPECT_EQ(gui::Dialog_Integer_Maximum(Free_Count_Spin), 500);
    // Cl is a free atom, not an atom of block C.
    ASSERT_EQ(gui::Grid_Row_Count(Free_Grid), 2);
    EXPECT_EQ(gui::WGridGetCellString(Free_Grid, 1, 1), "K");
    EXPECT_EQ(gui::WGridGetCellString(Free_Grid, 1, 2), "Cl");
    EXPECT_EQ(gui::Grid_Row_Label(Free_Grid, 2), "Atom #  2");
    ASSERT_EQ(gui::Grid_Row_Count(Block_Grid), 2);
    EXPECT_EQ(gui::WGridGetCellString(Block_Grid, 1, 1), "C");
    EXPECT_EQ(gui::WGridGetCellString(Block_Grid, 1, 2), "O");
    EXPECT_EQ(gui::WGridGetCellInteger(Block_Grid, 2, 1), 3);
    EXPECT_EQ(gui::WGridGetCellInteger(Block_Grid, 2, 2), 2);
    EXPECT_EQ(gui::Grid_Row_Label(Block_Grid, 2), "#2");
    ASSERT_EQ(gui::Grid_Row_Count(Internal_Grid), 5);
    EXPECT_EQ(gui::Grid_Row_Label(Internal_Grid, 5), "#5");
    EXPECT_EQ(gui::Grid_Columns(Internal_Grid).size(), 12u);
    EXPECT_FALSE(gui::WDialogGetCheckBox(Zmatrix_Check));
    struct Cell {
        int grid, column, row;
        double value;
        Colour colour;
        bool box;
    };
    const Cell cells[] = {
        {Free_Grid, 9, 1, 1.1, Blue, true},        {Free_Grid, 3, 2, 0.5, Black, false},
        {Block_Grid, 3, 1, 0.25, Red, true},       {Block_Grid, 7, 1, 0.375, Black, false},
        {Block_Grid, 9, 1, 10.0, Red, true},       {Block_Grid, 11, 1, 20.0, Black, false},
        {Block_Grid, 13, 1, 30.0, Black, false},   {Block_Grid, 9, 2, 45.123, Black, false},
        {Block_Grid, 13, 2, 15.25, Black, false},  {Internal_Grid, 2, 3, 1.4, Blue, true},
        {Internal_Grid, 6, 3, 60.0, Black, false}, {Internal_Grid, 8, 2, 0.6, Black, false},
        {Internal_Grid, 4, 5, 109.47, Black, false}, {Internal_Grid, 6, 5, 240.0, Black, false},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE("grid " + std::to_string(c.grid) + " column " + std::to_string(c.column) + " row " +
                     std::to_string(c.row));
        EXPECT_NEAR(gui::WGridGetCellReal(c.grid, c.column, c.row), c.value, 1e-5);
        EXPECT_EQ(gui::Grid_Cell_Text_Colour(c.grid, c.column, c.row), c.colour);
        EXPECT_EQ(gui::WGridGetCellCheckBox(c.grid, c.column + 1, c.row), c.box);
        EXPECT_EQ(gui::Grid_Cell_State(c.grid, c.column, c.row), gui::Cell_State::Enabled);
    }
    EXPECT_EQ(gui::WGridGetCellString(Internal_Grid, 1, 4), "O");
    gui::WDialogUnload();
}

// OK after edits: the phase is rebuilt from whole records, free atoms first
// (K, Cl), then C1-C3 and O1-O2; Cl keeps its kind, betas, species and
// remark, the blocks' atoms their DEG and KIND; the typed values are stored.
TEST_F(Rigid_Blocks_Test, OkRebuildsThePhaseFromWholeRecords) {
    start(
        // K's x ticked (0 -> 1).
        "enter 1361 1 4\ncell 1361 1 4 1\nenter 1361 1 4\n"
        // Block O's Chi typed; O2's B typed; C3's R typed.
        "cell 1407 2 13 20.5\ncell 1408 5 8 1.25\ncell 1408 3 2 1.5\n"
        "button 1\n");
    const Atom_Entry cl = atom(5);
    ASSERT_EQ(cl.Atom, "Cl");
    run();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_TRUE(editor().Job_Edited);
    EXPECT_EQ(labels(), (Labels{"K", "Cl", "C1", "C2", "C3", "O1", "O2"}));
    EXPECT_EQ(atom(1).Atom_Code[0], 1.0f);
    // Cl moved whole.
    EXPECT_EQ(atom(2).N_t, 2);
    EXPECT_EQ(atom(2).Spc, 3);
    EXPECT_EQ(atom(2).Atom_Comment, "#chloride");
    EXPECT_EQ(atom(2).Atom_Comment, cl.Atom_Comment);
    EXPECT_NEAR(atom(2).Atom_Value[14], 0.003f, 1e-7);
    // DEG (Vek) and KIND (Mag): 0 for C, 1 and 0 for O.
    for (int i = 3; i <= 5; ++i) EXPECT_EQ(atom(i).Vek, 0) << i;
    for (int i = 6; i <= 7; ++i) EXPECT_EQ(atom(i).Vek, 1) << i;
    EXPECT_EQ(atom(6).Mag, 0);
    EXPECT_NEAR(atom(6).Atom_Value[14], 20.5f, 1e-6);
    EXPECT_NEAR(atom(6).Atom_Value[6], 45.123f, 1e-4);
    EXPECT_NEAR(atom(7).Atom_Value[3], 1.25f, 1e-6);
    EXPECT_NEAR(atom(5).Atom_Value[8], 1.5f, 1e-6);
    EXPECT_EQ(atom(5).Atom_Code[8], 71.0f);
    EXPECT_NEAR(atom(3).Atom_Value[11], 0.25f, 1e-6);
    EXPECT_EQ(atom(3).Atom_Code[11], 61.0f);
}

// A block's atom count raised: the internal grid grows by a row at the end
// of that block, the next block's rows keep their cells; OK stores C4 (its
// empty cells reported) and block O as it was.
TEST_F(Rigid_Blocks_Test, ARaisedAtomCountAddsARowToItsOwnBlock) {
    start("cell 1407 1 2 4\nenter 1407 1 2\nbutton 1\n");
    run();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Some Cells are undefined in ridig blocks area"}));
    EXPECT_EQ(labels(), (Labels{"K", "Cl", "C1", "C2", "C3", "C4", "O1", "O2"}));
    EXPECT_NEAR(atom(8).Atom_Value[8], 1.2f, 1e-6);
    EXPECT_NEAR(atom(8).Atom_Value[9], 109.47f, 1e-4);
    EXPECT_EQ(atom(8).Vek, 1);
}

// A block's atom count lowered: its last rows go, the next block keeps
// its own (O2's internal coordinates stay O2's).
TEST_F(Rigid_Blocks_Test, ALoweredAtomCountRemovesTheBlocksLastRows) {
    start("cell 1407 1 2 1\nenter 1407 1 2\nbutton 1\n");
    run();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_EQ(labels(), (Labels{"K", "Cl", "C1", "O1", "O2"}));
    EXPECT_NEAR(atom(5).Atom_Value[8], 1.2f, 1e-6);
    EXPECT_NEAR(atom(5).Atom_Value[10], 240.0f, 1e-4);
}

// Labels the engine would read otherwise refuse OK (nothing stored, the
// dialog stays open); Cancel then keeps the job.
TEST_F(Rigid_Blocks_Test, LabelsTheEngineWouldMisreadAreRefused) {
    start("cell 1407 1 1 BZX\nbutton 1\ncell 1407 1 1 C\ncell 1361 2 1 O1\nbutton 1\nbutton 2\n");
    const Engine_State before = s();
    run();
    const std::vector<std::string> b = boxes();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NE(b[0].find("BZX"), std::string::npos) << b[0];
    EXPECT_NE(b[1].find("O1"), std::string::npos) << b[1];
    EXPECT_TRUE(s() == before);
    EXPECT_FALSE(editor().Job_Edited);
}

// The refine buttons, then OK: Refine Positions ticks x, y, z of the free
// atoms, the blocks' position and orientation and the internal R, Theta,
// Phi (a ticked non-zero code is kept: C's X 61, C3's R 71); Refine B_iso
// the free atoms' and the internal B. Fix All clears every value's box.
TEST_F(Rigid_Blocks_Test, RefineAndFixButtons) {
    start("button 1269\nbutton 1509\nbutton 1\n");
    run();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_EQ(atom(1).Atom_Code[0], 1.0f);
    EXPECT_EQ(atom(2).Atom_Code[2], 1.0f);
    EXPECT_EQ(atom(1).Atom_Code[3], 41.0f);
    EXPECT_EQ(atom(2).Atom_Code[3], 1.0f);
    EXPECT_EQ(atom(2).Atom_Code[4], 0.0f);
    EXPECT_EQ(atom(3).Atom_Code[11], 61.0f);
    EXPECT_EQ(atom(3).Atom_Code[12], 1.0f);
    EXPECT_EQ(atom(3).Atom_Code[14], 1.0f);
    EXPECT_EQ(atom(6).Atom_Code[7], 1.0f);
    EXPECT_EQ(atom(5).Atom_Code[8], 71.0f);
    EXPECT_EQ(atom(7).Atom_Code[10], 1.0f);
    EXPECT_EQ(atom(7).Atom_Code[3], 1.0f);
    EXPECT_EQ(atom(7).Atom_Code[4], 0.0f);
    start("button 1343\nbutton 1\n");
    run();
    // The slots whose boxes the dialog shows: a free atom's 1-5, a block's
    // first atom's 4, 5, 7-15, a further atom's 4, 5, 9-11.
    const std::vector<int> free_slots{1, 2, 3, 4, 5}, first_slots{4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        further_slots{4, 5, 9, 10, 11};
    for (int i = 1; i <= 7; ++i) {
        const std::vector<int>& slots = i <= 2 ? free_slots : (i == 3 || i == 6) ? first_slots : further_slots;
        for (int k : slots) EXPECT_EQ(atom(i).Atom_Code[static_cast<std::size_t>(k - 1)], 0.0f) << i << " " << k;
    }
}

// The Z-matrix layout: distance, angle, torsion and the reference atoms
// N1 to N3 of a further atom, stored in its slots 9-11 and 6-8; B and Occ,
// not shown, keep the job's values.
TEST_F(Rigid_Blocks_Test, ZMatrixLayoutStoresTheReferenceAtoms) {
    start("check 1311 1\nfield 1311 167\ncell 1408 3 2 1.45\ncell 1408 3 8 1\ncell 1408 3 9 2\ncell 1408 3 10 0\n"
          "cell 1408 2 8 1\ncell 1408 2 9 0\ncell 1408 2 10 0\ncell 1408 5 8 1\ncell 1408 5 9 0\ncell 1408 5 10 0\n"
          "button 1\n");
    run();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_EQ(labels(), (Labels{"K", "Cl", "C1", "C2", "C3", "O1", "O2"}));
    EXPECT_NEAR(atom(5).Atom_Value[8], 1.45f, 1e-6);
    EXPECT_EQ(atom(5).Atom_Value[5], 1.0f);
    EXPECT_EQ(atom(5).Atom_Value[6], 2.0f);
    EXPECT_EQ(atom(5).Atom_Value[7], 0.0f);
    EXPECT_NEAR(atom(5).Atom_Value[3], 0.7f, 1e-6);
    EXPECT_NEAR(atom(7).Atom_Value[3], 0.9f, 1e-6);
    // The first atom's P6, Theta and Phi are the block's, not reference atoms.
    EXPECT_EQ(atom(3).Atom_Value[5], 1.0f);
    EXPECT_NEAR(atom(3).Atom_Value[6], 10.0f, 1e-5);
}

// A phase whose labels carry no number: every atom free, the block
// controls disabled.
TEST_F(Rigid_Blocks_Test, UnnumberedLabelsAreAllFreeAtoms) {
    start("", "kcl.pcr");
    s().r.phase[0].Jbt = 4;
    Load_Refphaatm3(1);
    EXPECT_EQ(gui::Grid_Row_Count(Free_Grid), 2);
    EXPECT_EQ(gui::WDialogGetInteger(Block_Count_Spin), 0);
    EXPECT_EQ(gui::Dialog_Field_State(Block_Count_Spin), gui::Field_State::Disabled);
    EXPECT_EQ(gui::Dialog_Field_State(Zmatrix_Check), gui::Field_State::Disabled);
    EXPECT_EQ(gui::Grid_State(Block_Grid), gui::Cell_State::Disabled);
    EXPECT_EQ(gui::Grid_State(Internal_Grid), gui::Cell_State::Disabled);
    gui::WDialogUnload();
}

// The lines of a saved file but the one naming the job's files.
std::vector<std::string> file_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);)
        if (l.rfind("! Files =>", 0) != 0) v.push_back(l);
    return v;
}

// Read -> edit -> the editor's write -> the engine's read gives the values
// entered, the DEG 1 angles as the file gave them (no degree conversion at
// a save), and a second save of the read-back job writes the same lines (but the
// one naming the job's files).
TEST_F(Rigid_Blocks_Test, RoundTripThroughTheWriterAndTheReader) {
    start("cell 1407 2 13 20.5\ncell 1408 5 4 100.25\ncell 1407 1 1 BZ\nbutton 1\n");
    run();
    ASSERT_TRUE(boxes().empty()) << boxes().front();
    ASSERT_TRUE(Write_Job_File("saved"));
    reload("saved");
    EXPECT_EQ(labels(), (Labels{"K", "Cl", "BZ1", "BZ2", "BZ3", "O1", "O2"}));
    EXPECT_EQ(atom(2).N_t, 2);
    EXPECT_EQ(atom(2).Atom_Comment, "#chloride");
    EXPECT_EQ(atom(6).Vek, 1);
    // O1's Theta and Phi as the fixture gave them; Chi as typed.
    EXPECT_NEAR(atom(6).Atom_Value[6], 45.123f, 1e-4);
    EXPECT_NEAR(atom(6).Atom_Value[7], 60.5f, 1e-4);
    EXPECT_NEAR(atom(6).Atom_Value[14], 20.5f, 1e-4);
    EXPECT_NEAR(atom(7).Atom_Value[9], 100.25f, 1e-3);
    // BZ's Theta 10 (DEG 0) and C3's R code 71.
    EXPECT_NEAR(atom(3).Atom_Value[6], 10.0f, 1e-4);
    EXPECT_EQ(atom(5).Atom_Code[8], 71.0f);
    // The dialog reads the saved blocks back as it wrote them.
    Load_Refphaatm3(1);
    EXPECT_EQ(gui::WGridGetCellString(Block_Grid, 1, 1), "BZ");
    EXPECT_EQ(gui::WGridGetCellInteger(Block_Grid, 2, 1), 3);
    gui::WDialogUnload();
    ASSERT_TRUE(Write_Job_File("again"));
    EXPECT_EQ(file_lines("saved.pcr"), file_lines("again.pcr"));
}

}  // namespace
