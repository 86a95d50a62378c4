// SPDX-License-Identifier: GPL-3.0-or-later
// The atoms dialogs of magnetic phases with anisotropic terms (Jbt 10) and
// with real and imaginary moments (Jbt 15) on the headless backend, called
// directly on the hand-made fixtures as the editor loads them: the grids
// cell by cell (text, colour, box, state), the user's edits stored by OK
// into the job, Cancel, the refusals, round trips through the editor's
// write and the engine's reader, and one run of the real program.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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
#include "parameters/moment_atoms_dialog.hpp"
#include "parameters/standard_atoms_dialog.hpp"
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

class Moment_Atoms_Test : public Editor_Scratch_Test {
  protected:
    // A fixture loaded as the editor loads it.
    void start(const std::string& fixture, const std::string& script) {
        dir.copy(fixture + ".pcr", fixture + ".pcr");
        gui::Gui_Start_Headless(script);
        Set_Job_Code(fixture);
        ASSERT_TRUE(Load_Pcr_Job());
        editor().Job_Edited = false;
    }
    static Engine_State& s() { return editor().job->state; }
    static void run6(int phase = 1) { Dialog_Refphaatm6(phase); }
    static void run5(int phase = 1) { Dialog_Refphaatm5(phase); }
    static const Atom_Entry& atom(int i) { return Phase_Atom(s(), 1, i); }
    static float v(int i, int slot) { return atom(i).Atom_Value[static_cast<std::size_t>(slot - 1)]; }
    static float c(int i, int slot) { return atom(i).Atom_Code[static_cast<std::size_t>(slot - 1)]; }
    std::vector<std::string> boxes() const { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
};

// One expected cell: grid, column, row, and what it shows.
struct Cell {
    int grid, column, row;
    double value;
    Colour colour;
    bool box;
};

void expect_cells(const std::vector<Cell>& cells) {
    for (const Cell& e : cells) {
        SCOPED_TRACE("grid " + std::to_string(e.grid) + " column " + std::to_string(e.column) + " row " +
                     std::to_string(e.row));
        EXPECT_NEAR(gui::WGridGetCellReal(e.grid, e.column, e.row), e.value, 1e-6);
        EXPECT_EQ(gui::Grid_Cell_Text_Colour(e.grid, e.column, e.row), e.colour);
        EXPECT_EQ(gui::WGridGetCellCheckBox(e.grid, e.column + 1, e.row), e.box);
    }
}

std::vector<std::string> headings(int grid, int first, int last) {
    std::vector<std::string> h;
    for (int col = first; col <= last; col += 2) h.push_back(gui::Grid_Column_Label(grid, col));
    return h;
}

// ---- Jbt 15 -------------------------------------------------------------------------

// moments_jbt15.pcr: Mn1 magnetic (N_t 1) with two further moment lines,
// O1 isotropic, O2 anisotropic (N_t 2) with one line. Statuses by hand from
// the codes: Mn1's Rx 71 and O2's beta11 91 and O1's B 41 each carry a
// number no other code has: blue; Mn1's line-1 Dy 81 and line-2 DPhas
// -81.5 share number 8: red; every code 0 black with its box off.
TEST_F(Moment_Atoms_Test, RealAndImaginaryMomentsOpenWithTheJob) {
    start("moments_jbt15", "");
    Load_Moment_Atoms(Refphaatm6_Kind(), 1);
    EXPECT_EQ(gui::WDialogGetInteger(Atom_Count_Spin), 3);
    EXPECT_EQ(gui::Dialog_Field_Colour(Atom_Count_Spin), (Colour{255, 255, 0}));
    EXPECT_EQ(gui::Dialog_Integer_Maximum(Atom_Count_Spin), 500);
    const int A = Atm6_Atom_Grid, M = Atm6_Moment_Grid, B = Atm6_Aniso_Grid, V = Atm6_Vector_Grid;
    ASSERT_EQ(gui::Grid_Row_Count(A), 3);
    EXPECT_EQ(gui::WGridGetCellString(A, 1, 1), "Mn1");
    EXPECT_EQ(gui::WGridGetCellString(A, 2, 1), "MMN2");
    EXPECT_EQ(gui::WGridGetCellInteger(A, 3, 1), 1);
    EXPECT_EQ(gui::WGridGetCellInteger(A, 4, 1), 1);
    EXPECT_EQ(gui::Grid_Row_Label(A, 3), "Atom #  3");
    // Kinds N_t 1, 0, 2: options 2, 1, 3; Nki 2, 0, 1.
    const int options[] = {2, 1, 3}, nki[] = {2, 0, 1};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(gui::WGridGetCellMenu(A, 15, i), options[i - 1]) << i;
        EXPECT_EQ(gui::WGridGetCellInteger(A, 16, i), nki[i - 1]) << i;
    }
    // The moment grid: Mn1 alone, Cartesian headings (Jbt 15), rows headed
    // with the number left-aligned.
    ASSERT_EQ(gui::Grid_Row_Count(M), 1);
    EXPECT_EQ(gui::Grid_Row_Label(M, 1), "Atom #1  ");
    EXPECT_EQ(headings(M, 1, 13),
              (std::vector<std::string>{"Re[x]", "Re[y]", "Re[z]", "Im[x]", "Im[y]", "Im[z]", "MPhase"}));
    // The betas grid: O2 alone, 14 columns, the seventh pair blank and read-only.
    ASSERT_EQ(gui::Grid_Row_Count(B), 1);
    EXPECT_EQ(gui::Grid_Columns(B).size(), 14u);
    EXPECT_EQ(gui::Grid_Row_Label(B, 1), "Atom #3  ");
    EXPECT_EQ(headings(B, 1, 13), (std::vector<std::string>{"B11", "B22", "B33", "B12", "B13", "B23", ""}));
    EXPECT_EQ(gui::Grid_Cell_State(B, 13, 1), Cell_State::Read_Only);
    EXPECT_EQ(gui::Grid_Cell_State(B, 14, 1), Cell_State::Read_Only);
    // The vector grid: Mn1's two lines and O2's one, headed right-aligned.
    ASSERT_EQ(gui::Grid_Row_Count(V), 3);
    EXPECT_EQ(gui::Grid_Row_Label(V, 1), "Atom #  1");
    EXPECT_EQ(gui::Grid_Row_Label(V, 2), "Atom #  1");
    EXPECT_EQ(gui::Grid_Row_Label(V, 3), "Atom #  3");
    const long dep[] = {1, 0, 0}, dvek[] = {1, 1, 1};
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(gui::WGridGetCellInteger(V, 15, r), dep[r - 1]) << r;
        EXPECT_EQ(gui::WGridGetCellInteger(V, 16, r), dvek[r - 1]) << r;
    }
    expect_cells({
        {A, 5, 1, 0.0, Black, false},    {A, 11, 1, 0.3, Black, false}, {A, 11, 2, 0.5, Blue, true},
        {A, 7, 3, 0.25, Black, false},   {M, 1, 1, 1.0, Blue, true},    {M, 13, 1, 0.0625, Black, false},
        {B, 1, 1, 0.001, Blue, true},    {B, 11, 1, 0.0006, Black, false}, {V, 3, 1, 0.02, Red, true},
        {V, 13, 2, 0.17, Red, true},     {V, 1, 3, -0.5, Black, false}, {V, 5, 3, 0.25, Black, false},
    });
    gui::WDialogUnload();
}

TEST_F(Moment_Atoms_Test, SphericalHeadingsForANegativeJobType) {
    start("moments_jbt15", "");
    s().r.phase[0].Jbt = -15;
    Load_Moment_Atoms(Refphaatm6_Kind(), 1);
    EXPECT_EQ(headings(Atm6_Moment_Grid, 1, 13), (std::vector<std::string>{"Re[m]", "Re[Phi]", "Re[Thet]", "Im[m]",
                                                                            "Im[Phi]", "Im[Thet]", "MPhase"}));
    // The same seven numbers either way.
    EXPECT_NEAR(gui::WGridGetCellReal(Atm6_Moment_Grid, 3, 1), 2.0, 1e-9);
    gui::WDialogUnload();
}

// Edits, then OK: the job holds the table below, worked out by hand from
// the fixture and the edits.
TEST_F(Moment_Atoms_Test, OkStoresMomentsBetasAndFurtherLines) {
    start("moments_jbt15",
          // Mn1's Rz ticked (code 0 -> 1), its Mag. Rot. 2, Prog. Vec. 0.
          "enter 1366 1 6\ncell 1366 1 6 1\nenter 1366 1 6\ncell 1365 1 3 2\ncell 1365 1 4 0\n"
          // O1 becomes "Mag + Aniso": a moment row and a betas row of its own.
          "cell 1365 2 15 4\nenter 1365 2 1\n"
          // Its moment (now row 2 of the moment grid) and beta22.
          "cell 1366 2 1 0.75\ncell 1366 2 13 45\ncell 1367 1 3 0.0125\n"
          // Mn1's second line: Dx 0.5, Dep 1, its DPhas box cleared (-81.5 -> 0).
          "cell 1368 2 1 0.5\ncell 1368 2 15 1\nenter 1368 2 14\ncell 1368 2 14 0\nenter 1368 2 14\n"
          // O2's one line grows to two: the new line's values typed.
          "cell 1365 3 16 2\nenter 1365 3 1\n"
          "cell 1368 4 1 0.125\ncell 1368 4 15 1\ncell 1368 4 16 1\n"
          "button 1\n");
    run6();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_TRUE(editor().Job_Edited);
    ASSERT_EQ(s().r.phase[0].Nat, 3);
    EXPECT_EQ(atom(1).Mag, 2);
    EXPECT_EQ(atom(1).Vek, 0);
    EXPECT_FLOAT_EQ(c(1, 8), 1.0f);  // Rz ticked
    EXPECT_FLOAT_EQ(c(1, 6), 71.0f);  // Rx keeps its number
    EXPECT_EQ(atom(2).N_t, 3);
    EXPECT_FLOAT_EQ(v(2, 6), 0.75f);
    EXPECT_FLOAT_EQ(v(2, 12), 45.0f);
    EXPECT_FLOAT_EQ(v(2, 7), 0.0f);
    // Betas rows: O1 (row 1, now first in atom order), O2 (row 2).
    EXPECT_FLOAT_EQ(v(2, 14), 0.0125f);
    EXPECT_FLOAT_EQ(v(3, 13), 0.001f);
    EXPECT_FLOAT_EQ(c(3, 13), 91.0f);
    // Mn1 line 2 in slots 26-32.
    EXPECT_FLOAT_EQ(v(1, 26), 0.5f);
    EXPECT_FLOAT_EQ(c(1, 32), 0.0f);
    EXPECT_FLOAT_EQ(v(1, 32), 0.17f);
    EXPECT_EQ(atom(1).Dep.get()[1], 1);
    // Line 1 untouched, with its shared code.
    EXPECT_FLOAT_EQ(v(1, 20), 0.02f);
    EXPECT_FLOAT_EQ(c(1, 20), 81.0f);
    // O2: two lines, the second as typed, the first as in the file.
    EXPECT_EQ(atom(3).Nki, 2);
    EXPECT_FLOAT_EQ(v(3, 19), -0.5f);
    EXPECT_FLOAT_EQ(v(3, 26), 0.125f);
    EXPECT_EQ(atom(3).Dep.get()[1], 1);
    EXPECT_EQ(atom(3).Dvek.get()[1], 1);
    // The occupancy 1 and the positions keep the file's digits.
    EXPECT_FLOAT_EQ(v(3, 1), 0.75f);
}

// A kind changed from "Isotropic" to "Magnetic" before a magnetic atom:
// the moment rows stay with their atoms (the earlier atom's row comes in
// with the job's slots, here zeros), and OK stores each atom's own moment.
TEST_F(Moment_Atoms_Test, SideRowsFollowTheirAtomsWhenKindsChange) {
    start("moments_jbt15", "cell 1365 2 15 2\nenter 1365 1 1\nbutton 1\n");
    run6();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_EQ(atom(2).N_t, 1);
    // Mn1 keeps (1, 2, 3, 0.5, 0.25, 0.125, 0.0625).
    const float mn[] = {1.0f, 2.0f, 3.0f, 0.5f, 0.25f, 0.125f, 0.0625f};
    for (int k = 0; k < 7; ++k) {
        EXPECT_FLOAT_EQ(v(1, 6 + k), mn[k]) << k;
        EXPECT_FLOAT_EQ(v(2, 6 + k), 0.0f) << k;
    }
}

TEST_F(Moment_Atoms_Test, TooManyFurtherMomentLinesAreRefused) {
    // Seven lines asked for Mn1, then OK: the box names the limit, the
    // count goes back to 2 and the job keeps its lines.
    start("moments_jbt15", "cell 1365 1 16 7\nenter 1365 1 1\nbutton 1\n");
    run6();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0],
              "Atom #  1: 7 further moment lines (Ndvk) do not fit the atom's parameters: at most 6 lines are allowed");
    EXPECT_EQ(atom(1).Nki, 2);
    EXPECT_FALSE(editor().Job_Edited);
}

TEST_F(Moment_Atoms_Test, CancelStoresNothingAndFixAllChangesOnlyTheGrids) {
    start("moments_jbt15", "button 1343\ncell 1365 1 1 Mn9\nset 1356 5\nfield 1356 189\nbutton 2\n");
    const std::vector<Atom_Entry> before = s().r.atoms;
    run6();
    EXPECT_TRUE(s().r.atoms == before);
    EXPECT_EQ(s().r.phase[0].Nat, 3);
    EXPECT_FALSE(editor().Job_Edited);
}

TEST_F(Moment_Atoms_Test, FixAllClearsEveryBoxAndOkStoresTheCodes) {
    start("moments_jbt15", "button 1343\nbutton 1\n");
    run6();
    for (int i = 1; i <= 3; ++i)
        for (int slot = 1; slot <= 32; ++slot) EXPECT_FLOAT_EQ(c(i, slot), 0.0f) << i << " " << slot;
    // The vector grid's boxes were cleared on screen too.
    EXPECT_TRUE(editor().Job_Edited);
}

TEST_F(Moment_Atoms_Test, APhaseWithoutAtoms) {
    start("moments_jbt15", "button 1\n");
    ASSERT_TRUE(Set_Phase_Atom_Count(s(), 1, 0));
    Load_Moment_Atoms(Refphaatm6_Kind(), 1);
    for (int g : {Atm6_Atom_Grid, Atm6_Moment_Grid, Atm6_Aniso_Grid, Atm6_Vector_Grid})
        EXPECT_EQ(gui::Grid_State(g), Cell_State::Disabled) << g;
    gui::WDialogUnload();
    const std::vector<Atom_Entry> before = s().r.atoms;
    run6();
    EXPECT_EQ(s().r.phase[0].Nat, 0);
    EXPECT_TRUE(s().r.atoms == before);
}

// An atom added by the spin with an empty row: OK stores the count and
// says which cells it could not read; the rows before are stored.
TEST_F(Moment_Atoms_Test, AnEmptyNewRowIsReportedOnOk) {
    start("moments_jbt15", "set 1356 4\nfield 1356 189\ncell 1365 1 1 Mn2\nbutton 1\n");
    run6();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Some Cells are undefined"}));
    EXPECT_EQ(s().r.phase[0].Nat, 4);
    EXPECT_EQ(atom(1).Atom, "Mn2");
    EXPECT_EQ(atom(3).Atom, "O2");
}

// A kind the menu starts without (N_t 5 from the job) shows no option and
// stays as it is; choosing "Biso -> BAniso" stores N_t 5.
TEST_F(Moment_Atoms_Test, KindFiveKeepsOrTakesItsOption) {
    struct Case {
        const char* script;
        int n_t;
    };
    const Case cases[] = {{"button 1\n", 5}, {"cell 1365 2 15 6\nbutton 1\n", 5}, {"cell 1365 2 15 1\nbutton 1\n", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.script);
        start("moments_jbt15", k.script);
        ASSERT_TRUE(Set_Atom_Thermal_Kind(s(), 1, 2, 5));
        Load_Moment_Atoms(Refphaatm6_Kind(), 1);
        EXPECT_EQ(gui::WGridGetCellMenu(Atm6_Atom_Grid, 15, 2), 0);
        gui::WDialogUnload();
        run6();
        EXPECT_EQ(atom(2).N_t, k.n_t);
        gui::Gui_End();
    }
}

// Ticking a further moment line's box turns its value blue (a code of its
// own); clearing it again turns it black.
TEST_F(Moment_Atoms_Test, BoxesOfTheVectorGridRecolourTheirValues) {
    start("moments_jbt15", "");
    Load_Moment_Atoms(Refphaatm6_Kind(), 1);
    const int V = Atm6_Vector_Grid;
    for (bool on : {true, false}) {
        gui::WGridPutCellCheckBox(V, 2, 3, on);
        Grid_Toggle_Refinement(V, 2, Atom_Value_Format, {2, 3}, {2, 3});
        EXPECT_EQ(gui::Grid_Cell_Text_Colour(V, 1, 3), on ? Blue : Black);
    }
    gui::WDialogUnload();
}

// ---- Jbt 10 -------------------------------------------------------------------------

// moments_jbt10.pcr: K isotropic, Fe1 magnetic, Fe2 magnetic and
// anisotropic, O1 anisotropic, Cl with form factors. K's and Cl's B share
// number 4: red; Fe1's Rx 71, Fe2's Ry 81, Fe2's beta11 91 and Cl's F7 101
// stand alone: blue; O1's beta13 -81.5 shares number 8 with Fe2's Ry: red.
TEST_F(Moment_Atoms_Test, AnisotropicTermsOpenWithTheJob) {
    start("moments_jbt10", "");
    Load_Moment_Atoms(Refphaatm5_Kind(), 1);
    const int A = Atm5_Atom_Grid, M = Atm5_Moment_Grid, T = Atm5_Third_Grid;
    ASSERT_EQ(gui::Grid_Row_Count(A), 5);
    const int options[] = {1, 2, 4, 3, 5};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(gui::WGridGetCellMenu(A, 15, i), options[i - 1]) << i;
    EXPECT_EQ(gui::Grid_Column_Label(A, 16), "Species");
    EXPECT_EQ(gui::WGridGetCellInteger(A, 16, 4), 3);
    ASSERT_EQ(gui::Grid_Row_Count(M), 2);
    EXPECT_EQ(gui::Grid_Row_Label(M, 2), "Atom #3  ");
    // Rows of Fe2, O1 (betas) and Cl (form factors): 28 columns, the defined headings.
    ASSERT_EQ(gui::Grid_Row_Count(T), 3);
    EXPECT_EQ(gui::Grid_Columns(T).size(), 28u);
    EXPECT_EQ(gui::Grid_Column_Label(T, 1), "B11/F1");
    EXPECT_EQ(gui::Grid_Column_Label(T, 27), "F14");
    EXPECT_EQ(gui::Grid_Row_Label(T, 3), "Atom #5  ");
    EXPECT_EQ(gui::Grid_Cell_State(T, 13, 1), Cell_State::Read_Only);
    expect_cells({
        {A, 11, 1, 1.1, Red, true},  {A, 11, 5, 1.3, Red, true},   {A, 11, 2, 0.4, Black, false},
        {M, 1, 1, 1.5, Blue, true},  {M, 3, 2, 3.0, Red, true},    {M, 11, 1, -0.2, Black, false},
        {T, 1, 1, 0.001, Blue, true}, {T, 9, 2, 0.005, Red, true}, {T, 13, 3, 6.5, Blue, true},
        {T, 27, 3, 13.5, Black, false},
    });
    gui::WDialogUnload();
}

struct Heading_Case {
    int jbt, isy;
    const char* first;
};

TEST_F(Moment_Atoms_Test, MomentHeadingsByJobTypeAndSymmetryMode) {
    const Heading_Case cases[] = {{10, 0, "Re[x]"}, {10, -2, "Re[x]"}, {-10, -2, "C1"}, {-10, 0, "Re[m]"}};
    for (const Heading_Case& h : cases) {
        const std::vector<std::string> got = Moment_Headings(h.jbt, h.isy, true);
        EXPECT_EQ(got.front(), h.first) << h.jbt << " " << h.isy;
        EXPECT_EQ(got.size(), 6u);
    }
    // Jbt -15 has no basis-function reading.
    EXPECT_EQ(Moment_Headings(-15, -2, false).front(), "Re[m]");
}

TEST_F(Moment_Atoms_Test, ThirdGridLayouts) {
    const Third_Grid_Layout only_ff = Third_Grid_Headings(0, 2);
    EXPECT_EQ(only_ff.columns, 28);
    EXPECT_EQ(only_ff.headings.front(), "F1");
    EXPECT_EQ(only_ff.headings.back(), "F14");
    const Third_Grid_Layout betas = Third_Grid_Headings(3, 0);
    EXPECT_EQ(betas.columns, 14);
    EXPECT_TRUE(betas.blank_last_pair);
    EXPECT_EQ(Third_Grid_Headings(1, 1).headings[5], "B23/F6");
}

// The only form-factor atom made anisotropic narrows the third grid to 14
// columns; back to "Form Factor" it widens again with the values it had.
TEST_F(Moment_Atoms_Test, KindChangesRelayTheThirdGrid) {
    start("moments_jbt10",
          "cell 1362 5 15 3\nenter 1362 1 1\n"
          "cell 1362 5 15 5\nenter 1362 1 1\n"
          "cell 1362 2 15 1\ncell 1362 3 15 1\ncell 1362 4 15 1\nenter 1362 1 1\n"
          "button 1\n");
    run5();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    // Only Cl remains in the third grid: 28 columns headed F1 to F14.
    bool narrowed = false, only_ff = false;
    for (const auto& l : gui::Headless_Record()) {
        if (l.find("\"call\":\"WGridColumns\"") == std::string::npos || l.find("1364") == std::string::npos) continue;
        narrowed |= l.find("\"B11\"") != std::string::npos && l.find("F14") == std::string::npos;
        only_ff |= l.find("\"F1\"") != std::string::npos;
    }
    EXPECT_TRUE(narrowed);
    EXPECT_TRUE(only_ff);
    EXPECT_EQ(atom(5).N_t, 4);
    for (int k = 0; k < 14; ++k) EXPECT_FLOAT_EQ(v(5, 19 + k), 0.5f + static_cast<float>(k)) << k;
    EXPECT_EQ(atom(2).N_t, 0);
    EXPECT_EQ(atom(4).N_t, 0);
}

TEST_F(Moment_Atoms_Test, RefineButtonsAndSpeciesAreStored) {
    start("moments_jbt10", "button 1269\nbutton 1510\ncell 1362 4 16 7\ncell 1362 2 3 3\nbutton 1\n");
    // O1's beta13 as the load numbered it (the file's -81.5 under the
    // phase's symmetry constraints): a numbered code stays through the ticks.
    const float o1_beta13 = c(4, 17);
    ASSERT_NEAR(std::fabs(o1_beta13), 81.0f, 1.0f);
    run5();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    for (int i = 1; i <= 5; ++i)
        for (int slot = 1; slot <= 3; ++slot) EXPECT_FLOAT_EQ(c(i, slot), 1.0f) << i << " " << slot;
    // B_aniso: every value of the third grid refined; codes kept where numbered.
    EXPECT_FLOAT_EQ(c(3, 13), 91.0f);
    EXPECT_FLOAT_EQ(c(3, 14), 1.0f);
    EXPECT_FLOAT_EQ(c(4, 17), o1_beta13);
    EXPECT_FLOAT_EQ(c(5, 32), 1.0f);
    EXPECT_EQ(atom(4).Spc, 7);
    EXPECT_EQ(atom(2).Mag, 3);
    // The moment of a magnetic atom is not touched by B_aniso.
    EXPECT_FLOAT_EQ(c(2, 7), 0.0f);
}

// With no anisotropic or form-factor atom the third grid is disabled and
// "Refine B_aniso" changes nothing.
TEST_F(Moment_Atoms_Test, RefineBanisoWithoutTheThirdGridDoesNothing) {
    start("moments_jbt10", "cell 1362 3 15 2\ncell 1362 4 15 1\ncell 1362 5 15 1\nenter 1362 1 1\nbutton 1510\nbutton 1\n");
    std::vector<float> before;
    for (int i = 1; i <= 5; ++i)
        for (int slot = 13; slot <= 32; ++slot) before.push_back(c(i, slot));
    run5();
    for (int i = 1, n = 0; i <= 5; ++i)
        for (int slot = 13; slot <= 32; ++slot, ++n) EXPECT_FLOAT_EQ(c(i, slot), before[static_cast<std::size_t>(n)]) << i;
}

// ---- Round trips ----------------------------------------------------------------

// read -> edit in the dialog -> the editor's write -> the engine's reader.
TEST_F(Moment_Atoms_Test, RoundTripsThroughTheWriterAndTheReader) {
    struct Trip {
        const char* fixture;
        bool lines;
        std::string script;
    };
    const Trip trips[] = {
        {"moments_jbt15", true,
         "cell 1366 1 5 -1.25\ncell 1368 3 9 0.375\ncell 1368 3 15 1\ncell 1365 1 13 0.5\nbutton 1\n"},
        {"moments_jbt10", false, "cell 1363 1 5 -1.25\ncell 1364 3 27 0.375\ncell 1362 4 16 9\ncell 1362 1 13 0.5\nbutton 1\n"},
    };
    for (const Trip& t : trips) {
        SCOPED_TRACE(t.fixture);
        start(t.fixture, t.script);
        int phase = 1;
        if (t.lines) Dialog_Refphaatm6(phase);
        else Dialog_Refphaatm5(phase);
        ASSERT_TRUE(boxes().empty()) << boxes().front();
        ASSERT_TRUE(Write_Job_File(t.fixture));
        engine::Engine_Job back;
        ASSERT_TRUE(engine::Read_Editor_Job(back, std::string(t.fixture) + ".pcr"));
        const auto& b = back.state.r.atoms;
        EXPECT_FLOAT_EQ(b[0].Atom_Value[4], 0.5f);  // the first atom's Occ
        if (t.lines) {
            EXPECT_FLOAT_EQ(b[0].Atom_Value[7], -1.25f);   // Mn1's Rz (column 5, slot 8)
            EXPECT_FLOAT_EQ(b[2].Atom_Value[22], 0.375f);  // O2's line 1 Dxi (slot 23)
            EXPECT_EQ(b[2].Dep.get()[0], 1);
            EXPECT_EQ(b[0].Nki, 2);
            EXPECT_FLOAT_EQ(b[0].Atom_Value[31], 0.17f);
        } else {
            EXPECT_FLOAT_EQ(b[1].Atom_Value[7], -1.25f);   // Fe1's Rz
            EXPECT_FLOAT_EQ(b[4].Atom_Value[31], 0.375f);  // Cl's F14 (slot 32)
            EXPECT_EQ(b[3].Spc, 9);
            EXPECT_FLOAT_EQ(b[2].Atom_Value[12], 0.001f);
        }
        gui::Gui_End();
    }
}

// The real program: Refinement, the phase page's Atoms, the Jbt 15 dialog,
// an edit, OK, OK, Save; the engine's reader reads the edit back.
TEST(MomentAtomsProgram, OpenedFromTheRefinementDialog) {
    Scratch sc("moments_program");
    const fs::path work = sc / "work";
    sc.copy("moments_jbt15.pcr", "work/job.pcr");
    const Program_Run r =
        run_editor(sc, work, {"job.pcr"},
                   {"button 1030", "tab 1093 263", "button 1034", "cell 1366 1 3 -2.5", "cell 1368 2 15 1",
                    "button 1", "button 1", "menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
    EXPECT_TRUE(r.has(R"({"call":"WDialogLoad","dialog":189})"));
    engine::Engine_Job saved;
    ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "job.pcr").string()));
    EXPECT_FLOAT_EQ(saved.state.r.atoms[0].Atom_Value[6], -2.5f);
    EXPECT_EQ(saved.state.r.atoms[0].Dep.get()[1], 1);
}

}  // namespace
