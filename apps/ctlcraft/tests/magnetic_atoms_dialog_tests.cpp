// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic atoms dialog (moments or basis-function coefficients) and
// the helical atoms dialog on the headless backend, on jobs loaded as the
// editor loads them: the grids cell by cell as filled from the job, the
// user's edits stored by OK into the job's atom table (compared with a
// table worked out by hand), Cancel, the refusals, and the round trip
// through the editor's save and the engine's reader.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/code_grid.hpp"
#include "dialogs/dialog_entries.hpp"
#include "editor_scratch_test.hpp"
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"
#include "parameters/atom_table.hpp"
#include "parameters/helical_atoms_dialog.hpp"
#include "parameters/magnetic_atoms_dialog.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::test;
using engine::Atom_Entry;
using engine::Engine_State;
using gui::Cell_State;
using gui::Colour;

constexpr Colour Black{0, 0, 0}, Blue{0, 0, 255}, Red{255, 0, 0};

class Magnetic_Atoms_Test : public Editor_Scratch_Test {
  protected:
    // A fixture loaded as the editor loads it, the script ready.
    void start(const std::string& fixture, const std::string& script) {
        dir.copy(fixture, "job.pcr");
        gui::Gui_Start_Headless(script);
        Set_Job_Code("job");
        ASSERT_TRUE(Load_Pcr_Job()) << (boxes().empty() ? "" : boxes().back());
        ASSERT_EQ(s().r.run.Nph, 1);
        ASSERT_EQ(s().r.phase[0].Nat, 2);
        editor().Job_Edited = false;
    }
    static Engine_State& s() { return editor().job->state; }
    static Atom_Entry& atom(int i) { return Phase_Atom(s(), 1, i); }
    static std::vector<std::string> boxes() { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
    // The job saved by the editor's writer and read back by the engine's reader.
    engine::Engine_Job round_trip() {
        const std::string code = (dir.path() / "saved").string();
        EXPECT_TRUE(Write_Job_File(code));
        engine::Engine_Job back;
        EXPECT_TRUE(engine::Read_Editor_Job(back, code + ".pcr"));
        return back;
    }
};

// A cell as the user sees it: its text (a number for value cells, a word
// for text cells, empty: not checked), the text colour and box of a value
// cell, and its state.
struct Cell {
    int grid, row, column;
    std::string text;
    std::optional<Colour> colour;
    std::optional<bool> box;
    Cell_State state = Cell_State::Enabled;
};

void check_cells(const std::vector<Cell>& cells) {
    for (const Cell& c : cells) {
        SCOPED_TRACE("grid " + std::to_string(c.grid) + " row " + std::to_string(c.row) + " column " +
                     std::to_string(c.column));
        const gui::Grid_Column kind = gui::Grid_Columns(c.grid).at(static_cast<std::size_t>(c.column - 1));
        if (!c.text.empty()) {
            if (kind.kind == gui::Cell_Kind::Real) {
                double v = 0.0;
                ASSERT_TRUE(gui::WGridGetCellReal(c.grid, c.column, c.row, v));
                EXPECT_NEAR(v, std::stod(c.text), 1e-6);
            } else if (kind.kind == gui::Cell_Kind::Integer) {
                EXPECT_EQ(gui::WGridGetCellInteger(c.grid, c.column, c.row), std::stol(c.text));
            } else {
                EXPECT_EQ(gui::WGridGetCellString(c.grid, c.column, c.row), c.text);
            }
        }
        if (c.colour) EXPECT_EQ(gui::Grid_Cell_Text_Colour(c.grid, c.column, c.row), *c.colour);
        if (c.box) EXPECT_EQ(gui::WGridGetCellCheckBox(c.grid, c.column + 1, c.row), *c.box);
        EXPECT_EQ(gui::Grid_Cell_State(c.grid, c.column, c.row), c.state);
    }
}

std::vector<std::string> headings(int grid) {
    std::vector<std::string> h;
    const auto columns = gui::Grid_Columns(grid);
    for (std::size_t c = 0; c < columns.size(); c += 2) h.push_back(gui::Grid_Column_Label(grid, static_cast<int>(c) + 1));
    return h;
}

bool titled(const std::string& title) {
    for (const auto& l : gui::Headless_Record())
        if (l.find("WDialogTitle") != std::string::npos && l.find(title) != std::string::npos) return true;
    return false;
}

// ---- Moments ----------------------------------------------------------------------

// magnetic_moments.pcr by hand: Fe1 and Fe2 share B's number (41 both:
// red) and Rx's (71 and -71: red); Fe1's beta11 (81) and Fe2's MagPh (91)
// carry numbers of their own (blue); every other code 0 (black, box off).
TEST_F(Magnetic_Atoms_Test, MomentGridsShowTheJobCellByCell) {
    start("magnetic_moments.pcr", "");
    Load_Refphaatm2(1);
    EXPECT_TRUE(titled("Atoms Information: Phase  1  "));
    EXPECT_EQ(gui::WDialogGetInteger(Atom_Count_Spin), 2);
    EXPECT_EQ(gui::Dialog_Field_Colour(Atom_Count_Spin), (Colour{255, 255, 0}));
    EXPECT_EQ(gui::Dialog_Integer_Maximum(Atom_Count_Spin), 500);
    EXPECT_EQ(gui::WDialogGetString(Moment_Caption), "Magnetic Parameters");
    EXPECT_EQ(gui::WDialogGetString(Other_Parameters_Caption), "Other Parameters");
    EXPECT_EQ(headings(Moment_Grid), (std::vector<std::string>{"Rx", "Ry", "Rz", "Ix", "Iy", "Iz", "MPhase"}));
    EXPECT_EQ(headings(Other_Parameters_Grid),
              (std::vector<std::string>{"B11", "B22", "B33", "", "", "", "", "", "", ""}));
    for (int g : {Magnetic_Atom_Grid, Moment_Grid, Other_Parameters_Grid}) {
        EXPECT_EQ(gui::Grid_Row_Count(g), 2) << g;
        EXPECT_EQ(gui::Grid_Row_Label(g, 2), "Atom #  2") << g;
        EXPECT_EQ(gui::Grid_State(g), Cell_State::Enabled) << g;
    }
    const Cell_State RO = Cell_State::Read_Only;
    check_cells({
        {Magnetic_Atom_Grid, 1, 1, "Fe1", {}, {}},
        {Magnetic_Atom_Grid, 2, 2, "MFE3", {}, {}},
        {Magnetic_Atom_Grid, 1, 3, "1", {}, {}},
        {Magnetic_Atom_Grid, 1, 4, "0", {}, {}},
        {Magnetic_Atom_Grid, 2, 4, "1", {}, {}},
        {Magnetic_Atom_Grid, 2, 5, "0.5", Black, false},
        {Magnetic_Atom_Grid, 1, 11, "0.35", Red, true},
        {Magnetic_Atom_Grid, 2, 11, "0.35", Red, true},
        {Magnetic_Atom_Grid, 2, 13, "1", Black, false},
        {Moment_Grid, 1, 1, "2.2", Red, true},
        {Moment_Grid, 2, 1, "-2.2", Red, true},
        {Moment_Grid, 1, 3, "0.1", Black, false},
        {Moment_Grid, 2, 5, "1.5", Black, false},
        {Moment_Grid, 1, 9, "0.3", Black, false},
        {Moment_Grid, 2, 11, "0.4", Black, false},
        {Moment_Grid, 1, 13, "0.25", Black, false},
        {Moment_Grid, 2, 13, "0", Blue, true},
        {Other_Parameters_Grid, 1, 1, "0.001", Blue, true},
        {Other_Parameters_Grid, 1, 5, "0.003", Black, false},
        {Other_Parameters_Grid, 2, 7, "", {}, {}, RO},
        {Other_Parameters_Grid, 2, 20, "", {}, {}, RO},
    });
    gui::WDialogUnload();
}

TEST_F(Magnetic_Atoms_Test, SphericalMomentsHaveTheirOwnHeadings) {
    start("magnetic_moments.pcr", "");
    s().r.phase[0].Jbt = -1;
    Load_Refphaatm2(1);
    EXPECT_EQ(headings(Moment_Grid),
              (std::vector<std::string>{"Re[M]", "Re[Phi]", "Re[Thet]", "Im[M]", "Im[Phi]", "Im[The]", "MPhase"}));
    // The same slots: Rm of Fe1 is slot 6.
    check_cells({{Moment_Grid, 1, 1, "2.2", Red, true}});
    gui::WDialogUnload();
}

// Edits in every grid, then OK; the expected job is the job before with
// the edits applied by hand.
TEST_F(Magnetic_Atoms_Test, OkStoresTheEditsOfEveryGrid) {
    start("magnetic_moments.pcr",
          // Fe1 renamed, its Vek 2, its x 0.125 and ticked; Fe2's B unticked.
          "cell 1357 1 1 Fe1a\ncell 1357 1 4 2\ncell 1357 1 5 0.125\ncell 1357 1 6 1\n"
          "cell 1357 2 12 0\n"
          // Fe2's Iz 0.75 ticked, Fe1's MagPh 0.5; Fe1's beta11 unticked, beta33 0.004.
          "cell 1358 2 11 0.75\ncell 1358 2 12 1\ncell 1358 1 13 0.5\n"
          "cell 1272 1 2 0\ncell 1272 1 5 0.004\n"
          "button 1\n");
    Engine_State expected = s();
    Atom_Entry& e1 = expected.r.atoms[0];
    Atom_Entry& e2 = expected.r.atoms[1];
    e1.Atom = "Fe1a";
    e1.Vek = 2;
    e1.Atom_Value[0] = 0.125f;
    e1.Atom_Code[0] = 1.0f;          // ticked over code 0
    e2.Atom_Code[3] = 0.0f;          // B unticked
    e2.Atom_Value[10] = 0.75f;       // Iz, slot 11
    e2.Atom_Code[10] = 1.0f;
    e1.Atom_Value[11] = 0.5f;        // MagPh, slot 12
    e1.Atom_Code[12] = 0.0f;         // beta11, slot 13
    e1.Atom_Value[14] = 0.004f;      // beta33, slot 15
    int phase = 1;
    Dialog_Refphaatm2(phase);
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_TRUE(s() == expected);
    EXPECT_TRUE(editor().Job_Edited);
    // Mag and Vek go back to the file as the integers typed.
    const engine::Engine_Job back = round_trip();
    const Atom_Entry& b1 = back.state.r.atoms[0];
    EXPECT_EQ(b1.Atom, "Fe1a");
    EXPECT_EQ(b1.Mag, 1);
    EXPECT_EQ(b1.Vek, 2);
    EXPECT_FLOAT_EQ(b1.Atom_Value[0], 0.125f);
    EXPECT_FLOAT_EQ(b1.Atom_Value[11], 0.5f);
    EXPECT_FLOAT_EQ(b1.Atom_Value[14], 0.004f);
    EXPECT_FLOAT_EQ(back.state.r.atoms[1].Atom_Value[10], 0.75f);
    EXPECT_GT(std::fabs(back.state.r.atoms[1].Atom_Code[10]), 0.5f);
    EXPECT_LT(std::fabs(back.state.r.atoms[1].Atom_Code[3]), 0.001f);
}

TEST_F(Magnetic_Atoms_Test, CancelStoresNothing) {
    start("magnetic_moments.pcr", "cell 1357 1 5 0.125\ncell 1358 1 2 0\nset 1356 1\nfield 1356 178\nbutton 2\n");
    const Engine_State before = s();
    int phase = 1;
    Dialog_Refphaatm2(phase);
    EXPECT_TRUE(s() == before);
    EXPECT_FALSE(editor().Job_Edited);
}

// A third atom: its rows come empty and labelled in the three grids; OK
// with them empty is refused and stores nothing; filled, OK stores Nat 3.
// Fix All then clears every box whose value cell holds a number.
TEST_F(Magnetic_Atoms_Test, NewAtomsAndUndefinedCells) {
    std::string fill = "cell 1357 3 1 Mn3\ncell 1357 3 2 MMN2\ncell 1357 3 3 1\ncell 1357 3 4 0\n";
    for (int c = 5; c <= 13; c += 2) fill += "cell 1357 3 " + std::to_string(c) + " 0.5\n";
    for (int c = 1; c <= 13; c += 2) fill += "cell 1358 3 " + std::to_string(c) + " 1.5\n";
    start("magnetic_moments.pcr", "set 1356 3\nfield 1356 178\nbutton 1\n" + fill +
                                      "cell 1272 3 1 0.01\nbutton 1\ncell 1272 3 3 0.02\ncell 1272 3 5 0.03\n"
                                      "cell 1272 3 6 1\nbutton 1343\nbutton 1\n");
    int phase = 1;
    const Engine_State before = s();
    // The job is not touched by the refused OKs: checked through the boxes
    // and the final table (Nat 2 until the last OK).
    Dialog_Refphaatm2(phase);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Some Cells are undefined", "Some Cells are undefined"}));
    ASSERT_EQ(s().r.phase[0].Nat, 3);
    const Atom_Entry& a = atom(3);
    EXPECT_EQ(a.Atom, "Mn3");
    EXPECT_EQ(a.Typ, "MMN2");
    for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(a.Atom_Value[k], 0.5f) << k;
    for (int k = 5; k < 12; ++k) EXPECT_FLOAT_EQ(a.Atom_Value[k], 1.5f) << k;
    EXPECT_FLOAT_EQ(a.Atom_Value[12], 0.01f);
    EXPECT_FLOAT_EQ(a.Atom_Value[14], 0.03f);
    // Fix All: every code of the phase's atoms is 0 now.
    for (int i = 1; i <= 3; ++i)
        for (int k = 0; k < 15; ++k) EXPECT_EQ(atom(i).Atom_Code[k], 0.0f) << i << " slot " << k + 1;
    // The first two atoms keep their values.
    EXPECT_EQ(atom(1).Atom_Value, before.r.atoms[0].Atom_Value);
}

TEST_F(Magnetic_Atoms_Test, RefineButtonsAndAPhaseWithoutAtoms) {
    start("magnetic_moments.pcr", "button 1269\nbutton 1509\nbutton 1\n");
    int phase = 1;
    Dialog_Refphaatm2(phase);
    for (int i = 1; i <= 2; ++i) {
        for (int k = 0; k < 4; ++k) EXPECT_GT(std::fabs(atom(i).Atom_Code[k]), 0.5f) << i << " " << k;
        EXPECT_EQ(atom(i).Atom_Code[4], 0.0f);
    }
    // Count 0: OK stores Nat 0; the dialog opens again with its grids disabled.
    gui::Gui_End();
    gui::Gui_Start_Headless("set 1356 0\nfield 1356 178\nbutton 1\n");
    Dialog_Refphaatm2(phase);
    EXPECT_EQ(s().r.phase[0].Nat, 0);
    Load_Refphaatm2(1);
    for (int g : {Magnetic_Atom_Grid, Moment_Grid, Other_Parameters_Grid})
        EXPECT_EQ(gui::Grid_State(g), Cell_State::Disabled) << g;
    gui::WDialogUnload();
}

// 430 atoms in a second phase: 401 in the first would make 831 atoms, one
// above the table's 830: refused with a box, the spin back at 2.
TEST_F(Magnetic_Atoms_Test, CountsBeyondTheTableAreRefused) {
    start("magnetic_moments.pcr", "set 1356 401\nfield 1356 178\nbutton 2\n");
    s().r.run.Nph = 2;
    ASSERT_TRUE(Set_Phase_Atom_Count(s(), 2, 430));
    int phase = 1;
    Dialog_Refphaatm2(phase);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Too many atoms: with 401 atoms in Phase  1 the phases would hold 831 atoms, at most 830 "
                          "are allowed");
    EXPECT_EQ(s().r.phase[0].Nat, 2);
}

// Atom 2 of phase 1 taken away: the second phase's atoms move up with
// their fields, its Nat kept.
TEST_F(Magnetic_Atoms_Test, LaterPhasesKeepTheirAtoms) {
    start("magnetic_moments.pcr", "set 1356 1\nfield 1356 178\nbutton 1\n");
    s().r.run.Nph = 2;
    ASSERT_TRUE(Set_Phase_Atom_Count(s(), 2, 2));
    Phase_Atom(s(), 2, 1).Atom = "O1";
    Phase_Atom(s(), 2, 2).Atom = "O2";
    Phase_Atom(s(), 2, 2).Atom_Value[0] = 0.375f;
    const Atom_Entry o2 = Phase_Atom(s(), 2, 2);
    int phase = 1;
    Dialog_Refphaatm2(phase);
    EXPECT_EQ(s().r.phase[0].Nat, 1);
    ASSERT_EQ(s().r.phase[1].Nat, 2);
    EXPECT_EQ(s().r.atoms[1].Atom, "O1");
    EXPECT_TRUE(s().r.atoms[2] == o2);
    EXPECT_TRUE(editor().Job_Edited);
}

// Clicks in the integer and text columns change nothing (they are no
// refine boxes); Help opens the dialog's own page.
TEST_F(Magnetic_Atoms_Test, ClicksInIntegerColumnsAndHelp) {
    start("magnetic_moments.pcr",
          "enter 1357 1 4\nenter 1357 1 4\nenter 1357 2 2\nenter 1357 2 2\nbutton 9\nbutton 1\n");
    const Engine_State before = s();
    int phase = 1;
    Dialog_Refphaatm2(phase);
    EXPECT_TRUE(s() == before);
    EXPECT_FALSE(editor().Job_Edited);
    bool help = false;
    for (const auto& l : gui::Headless_Record())
        help |= l.find("WHelpFile") != std::string::npos && l.find("dialog_refphaatm2.htm") != std::string::npos;
    EXPECT_TRUE(help);
    bool integer_put_over = false;
    for (const auto& l : gui::Headless_Record())
        integer_put_over |= l.find("WGridPutCellReal") != std::string::npos &&
                            l.find("\"field\":1357,") != std::string::npos &&
                            l.find("\"column\":3,") != std::string::npos;
    EXPECT_FALSE(integer_put_over);
}

// ---- Basis functions --------------------------------------------------------------

// magnetic_basis.pcr by hand: C1 of both atoms carries 71 (red), Fe1's C9
// 81 and Fe2's MagPh 91 (blue each).
TEST_F(Magnetic_Atoms_Test, BasisFunctionCoefficients) {
    start("magnetic_basis.pcr",
          "set 1356 3\nfield 1356 178\nset 1356 2\nfield 1356 178\n"
          "cell 1272 2 9 3.5\ncell 1272 2 19 0.75\ncell 1272 1 18 0\nbutton 1\n");
    Load_Refphaatm2(1);
    EXPECT_EQ(gui::Grid_State(Moment_Grid), Cell_State::Disabled);
    EXPECT_EQ(gui::WDialogGetString(Other_Parameters_Caption), "Basis Functions Coefficients");
    EXPECT_EQ(gui::WDialogGetString(Moment_Caption), " ");
    EXPECT_EQ(headings(Other_Parameters_Grid),
              (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "MPhase"}));
    check_cells({
        {Other_Parameters_Grid, 1, 1, "1.1", Red, true},
        {Other_Parameters_Grid, 2, 1, "2.1", Red, true},
        {Other_Parameters_Grid, 1, 11, "1.6", Black, false},
        {Other_Parameters_Grid, 1, 13, "1.7", Black, false},
        {Other_Parameters_Grid, 1, 17, "1.9", Blue, true},
        {Other_Parameters_Grid, 2, 19, "0.5", Blue, true},
        {Other_Parameters_Grid, 2, 20, "", {}, {}},
    });
    gui::WDialogUnload();
    Engine_State expected = s();
    expected.r.atoms[1].Atom_Value[9] = 3.5f;   // C5, slot 10
    expected.r.atoms[1].Atom_Value[11] = 0.75f; // MagPh, slot 12
    expected.r.atoms[0].Atom_Code[14] = 0.0f;   // C9 unticked
    int phase = 1;
    Dialog_Refphaatm2(phase);
    // Raised and lowered again, the moment grid stays disabled.
    bool enabled_1358 = false;
    for (const auto& l : gui::Headless_Record())
        enabled_1358 |= l.find("WGridState") != std::string::npos && l.find("1358") != std::string::npos &&
                        l.find("\"state\":\"enabled\"") != std::string::npos;
    EXPECT_FALSE(enabled_1358);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(s() == expected);
    const engine::Engine_Job back = round_trip();
    EXPECT_FLOAT_EQ(back.state.r.atoms[1].Atom_Value[9], 3.5f);
    EXPECT_FLOAT_EQ(back.state.r.atoms[1].Atom_Value[11], 0.75f);
    EXPECT_FLOAT_EQ(back.state.r.atoms[0].Atom_Value[14], 1.9f);
    EXPECT_LT(std::fabs(back.state.r.atoms[0].Atom_Code[14]), 0.001f);
    EXPECT_EQ(back.state.r.phase[0].Isy, -2);
}

// ---- Helical ----------------------------------------------------------------------

// helical.pcr by hand: B of both atoms 41 (red), Mom of both 71 (red),
// Fe1's cone Theta 81 (blue).
TEST_F(Magnetic_Atoms_Test, HelicalGridsShowTheJob) {
    start("helical.pcr", "");
    Load_Refphaatm4(1);
    EXPECT_TRUE(titled("Atoms Information: Phase  1  "));
    EXPECT_EQ(headings(Helix_Grid),
              (std::vector<std::string>{"Moment", "Beta", "Phase", "Cone (Phi)", "Cone (Theta)"}));
    check_cells({
        {Helical_Atom_Grid, 1, 1, "Fe1", {}, {}},
        {Helical_Atom_Grid, 2, 2, "MFE3", {}, {}},
        {Helical_Atom_Grid, 2, 3, "0.25", Black, false},
        {Helical_Atom_Grid, 1, 9, "0.35", Red, true},
        {Helical_Atom_Grid, 2, 11, "0.5", Black, false},
        {Helix_Grid, 1, 1, "2.5", Red, true},
        {Helix_Grid, 2, 1, "1.5", Red, true},
        {Helix_Grid, 1, 3, "30", Black, false},
        {Helix_Grid, 2, 5, "0.25", Black, false},
        {Helix_Grid, 1, 7, "10", Black, false},
        {Helix_Grid, 1, 9, "20", Blue, true},
        {Helix_Grid, 2, 9, "50", Black, false},
    });
    EXPECT_EQ(gui::Grid_Row_Label(Helix_Grid, 1), "Atom #  1");
    gui::WDialogUnload();
}

// Undefined cells: the box, the dialog open, the job unchanged (Cancel
// then keeps it so); OK once complete stores the helix and the round trip
// gives it back.
TEST_F(Magnetic_Atoms_Test, HelicalOkCancelAndRoundTrip) {
    start("helical.pcr",
          "set 1356 3\nfield 1356 183\ncell 1360 1 3 0.0625\nbutton 1\nbutton 2\n");
    const Engine_State before = s();
    int phase = 1;
    Dialog_Refphaatm4(phase);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Some Cells are undefined"}));
    EXPECT_TRUE(s() == before);
    EXPECT_FALSE(editor().Job_Edited);

    gui::Gui_End();
    gui::Gui_Start_Headless(
        "cell 1440 2 3 75\ncell 1440 2 4 1\ncell 1440 1 9 25\ncell 1440 1 10 0\ncell 1360 2 1 Co2\n"
        "set 1356 1\nfield 1356 183\nset 1356 2\nfield 1356 183\n"
        "cell 1360 2 1 Co2\ncell 1360 2 2 MCO2\n"
        "cell 1360 2 3 0.5\ncell 1360 2 5 0.5\ncell 1360 2 7 0.5\ncell 1360 2 9 0.4\ncell 1360 2 11 1\n"
        "cell 1440 2 1 3\ncell 1440 2 3 75\ncell 1440 2 4 1\ncell 1440 2 5 0.5\ncell 1440 2 7 45\ncell 1440 2 9 90\n"
        "button 1\n");
    Engine_State expected = s();
    Atom_Entry& e1 = expected.r.atoms[0];
    Atom_Entry& e2 = expected.r.atoms[1];
    e1.Atom_Value[9] = 25.0f;   // cone Theta, slot 10
    e1.Atom_Code[9] = 0.0f;     // unticked
    // Atom 2 lowered away and raised again: a new blank atom, typed in.
    e2 = Atom_Entry{};
    e2.Atom = "Co2";
    e2.Typ = "MCO2";
    const float v2[] = {0.5f, 0.5f, 0.5f, 0.4f, 1.0f, 3.0f, 75.0f, 0.5f, 45.0f, 90.0f};
    for (int k = 0; k < 10; ++k) e2.Atom_Value[static_cast<std::size_t>(k)] = v2[k];
    e2.Atom_Code[6] = 1.0f;     // Beta ticked
    Dialog_Refphaatm4(phase);
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_EQ(s().r.phase[0].Nat, 2);
    EXPECT_TRUE(s().r.atoms[1] == e2);
    EXPECT_TRUE(s() == expected);
    const engine::Engine_Job back = round_trip();
    const Atom_Entry& b2 = back.state.r.atoms[1];
    EXPECT_EQ(b2.Atom, "Co2");
    EXPECT_EQ(b2.Typ, "MCO2");
    for (int k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(b2.Atom_Value[static_cast<std::size_t>(k)], v2[k]) << k;
    EXPECT_GT(std::fabs(b2.Atom_Code[6]), 0.5f);
    EXPECT_FLOAT_EQ(back.state.r.atoms[0].Atom_Value[9], 25.0f);
    EXPECT_EQ(back.state.r.phase[0].Jbt, 5);
}

// Fix All clears every box of both grids whose cell holds a number (the
// empty cells of a third atom are passed by); Refine Positions then ticks
// x, y, z of the first two atoms only. Cancel: the job keeps its codes.
TEST_F(Magnetic_Atoms_Test, HelicalFixAllAndRefinePositions) {
    start("helical.pcr", "set 1356 3\nfield 1356 183\nbutton 1343\nbutton 1269\nset 1356 2\nfield 1356 183\nbutton 1\n");
    const Engine_State before = s();
    int phase = 1;
    Dialog_Refphaatm4(phase);
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    for (int i = 1; i <= 2; ++i)
        for (int k = 0; k < 10; ++k) {
            // Refine Positions gives code 1 to x, y, z (their codes were 0).
            const float want = k < 3 ? 1.0f : 0.0f;
            EXPECT_EQ(atom(i).Atom_Code[static_cast<std::size_t>(k)], want) << i << " slot " << k + 1;
        }
    EXPECT_EQ(atom(1).Atom_Value, before.r.atoms[0].Atom_Value);

    gui::Gui_End();
    gui::Gui_Start_Headless("button 1343\nbutton 2\n");
    const Engine_State stored = s();
    Dialog_Refphaatm4(phase);
    EXPECT_TRUE(s() == stored);
}

}  // namespace
