// SPDX-License-Identifier: GPL-3.0-or-later
// The standard atoms dialog on the headless backend, called directly on a
// job read in-process: the grids and their code colours as filled from the
// job, the user's edits (ticks, kinds, rows added, deleted and moved, SASH
// records) stored by OK into the job's packed atom table, Cancel, and the
// refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/code_grid.hpp"
#include "dialogs/dialog_entries.hpp"
#include "editor_scratch_test.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"
#include "parameters/atom_table.hpp"
#include "parameters/standard_atoms_dialog.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"
#include "standard_atoms_fixture.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::test;
using engine::Atom_Entry;
using engine::Engine_State;
using gui::Colour;

constexpr Colour Black{0, 0, 0}, Blue{0, 0, 255}, Red{255, 0, 0};

class Atoms_Dialog_Test : public Editor_Scratch_Test {
  protected:
    // kcl.pcr loaded as the editor loads it, its phase made 20 atoms.
    void start_kcl(const std::string& script, bool twenty = true) {
        dir.copy("kcl.pcr", "kcl.pcr");
        gui::Gui_Start_Headless(script);
        Set_Job_Code("kcl");
        ASSERT_TRUE(Load_Pcr_Job());
        if (twenty) Make_Twenty_Atoms(s());
        editor().Job_Edited = false;
    }
    // The three-phase job with SASH atoms in phases 1 and 3, read in-process.
    void start_three(const std::string& script) {
        dir.copy("three_phases_sash.pcr", "job.pcr");
        for (int k = 1; k <= 4; ++k) std::ofstream("gen28_" + std::to_string(k) + ".dat") << "x\n";
        engine::engine_session().files.Control_Code = "job";
        core::unit_close(engine::Pcr_Unit);
        ASSERT_EQ(core::unit_open(engine::Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        engine::Read_Pcr_File(*editor().job);
        core::unit_close(engine::Pcr_Unit);
        ASSERT_EQ(s().r.run.Nph, 3);
        gui::Gui_Start_Headless(script);
    }
    static Engine_State& s() { return editor().job->state; }
    static const Atom_Entry& atom(int phase, int i) { return Phase_Atom(s(), phase, i); }
    std::vector<std::string> boxes() const { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
    static std::vector<std::string> labels(int phase) {
        std::vector<std::string> out;
        for (int i = 1; i <= s().r.phase[static_cast<std::size_t>(phase - 1)].Nat; ++i) out.push_back(atom(phase, i).Atom);
        return out;
    }
    static void run(int phase = 1) { Dialog_Refphaatm1(phase); }
};

using Labels = std::vector<std::string>;

// The grids as the dialog opens on the 20-atom phase. Expected statuses by
// hand from the codes: K's and Cl's B carry 41 (kcl.pcr), the only codes of
// number 4 in the job: red; row 3's x 71 is the only code of number 7:
// blue; rows 4 and 7 carry y 81 and -81.5 (both number 8): red; row 5's
// beta11 91 alone: blue; every code 0: black with its box off.
TEST_F(Atoms_Dialog_Test, GridsShowTheJobWithTheColoursOfTheCodes) {
    start_kcl("");
    Load_Refphaatm1(1);
    EXPECT_EQ(gui::WDialogGetInteger(Atom_Count_Spin), 20);
    EXPECT_EQ(gui::Grid_Row_Count(Atom_Grid), 20);
    EXPECT_EQ(gui::Grid_Row_Label(Atom_Grid, 7), "Atom #  7");
    EXPECT_EQ(gui::Dialog_Field_Colour(Atom_Count_Spin), (Colour{255, 255, 0}));
    EXPECT_EQ(gui::Dialog_Integer_Maximum(Atom_Count_Spin), 500);
    EXPECT_EQ(gui::WGridGetCellString(Atom_Grid, 1, 1), "K");
    struct Cell {
        int grid, column, row;
        Colour colour;
        bool box;
    };
    const Cell cells[] = {
        {Atom_Grid, 9, 1, Red, true},   {Atom_Grid, 9, 2, Red, true},   {Atom_Grid, 3, 1, Black, false},
        {Atom_Grid, 3, 3, Blue, true},  {Atom_Grid, 5, 4, Red, true},   {Atom_Grid, 5, 7, Red, true},
        {Atom_Grid, 11, 20, Black, false}, {Aniso_Grid, 1, 1, Blue, true}, {Aniso_Grid, 3, 1, Black, false},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE("grid " + std::to_string(c.grid) + " column " + std::to_string(c.column) + " row " +
                     std::to_string(c.row));
        EXPECT_EQ(gui::Grid_Cell_Text_Colour(c.grid, c.column, c.row), c.colour);
        EXPECT_EQ(gui::WGridGetCellCheckBox(c.grid, c.column + 1, c.row), c.box);
    }
    // Menus by N_t: rows 5, 6 anisotropic (2), 8, 9 form factor (3), 10 "BIso -> BAniso" (4).
    const int options[] = {1, 1, 1, 1, 2, 2, 1, 3, 3, 4};
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(gui::WGridGetCellMenu(Atom_Grid, 13, i), options[i - 1]) << i;
    // An anisotropic atom's B: 0.0, read-only, its box cleared.
    EXPECT_EQ(gui::WGridGetCellReal(Atom_Grid, 9, 5), 0.0);
    EXPECT_EQ(gui::Grid_Cell_State(Atom_Grid, 9, 5), gui::Cell_State::Read_Only);
    EXPECT_EQ(gui::Grid_Cell_State(Atom_Grid, 14, 1), gui::Cell_State::Read_Only);
    // Side grid: both kinds, the defined headings; rows of atoms 5, 6, 8, 9.
    ASSERT_EQ(gui::Grid_Row_Count(Aniso_Grid), 4);
    EXPECT_EQ(gui::Grid_Column_Label(Aniso_Grid, 1), "B11/F1");
    EXPECT_EQ(gui::Grid_Column_Label(Aniso_Grid, 27), "F14");
    EXPECT_EQ(gui::Grid_Row_Label(Aniso_Grid, 3), "Atom #  8");
    // Atom 5's beta11 = 0.001 * 50; atom 8's F14 = 0.5 + 13.
    EXPECT_NEAR(gui::WGridGetCellReal(Aniso_Grid, 1, 1), 0.05, 1e-6);
    EXPECT_NEAR(gui::WGridGetCellReal(Aniso_Grid, 27, 3), 13.5, 1e-6);
    EXPECT_EQ(gui::Grid_Cell_State(Aniso_Grid, 13, 1), gui::Cell_State::Read_Only);
    // The SASH triple of atom 8: ylmp (Spherical), 2 coefficients (2 0 1) and (4 2 -1).
    ASSERT_EQ(gui::Grid_Row_Count(Sash_Grid), 3);
    EXPECT_NE(gui::Grid_State(Sash_Grid), gui::Cell_State::Disabled);
    EXPECT_EQ(gui::WGridGetCellMenu(Sash_Grid, 1, 1), 1);
    EXPECT_EQ(gui::WGridGetCellInteger(Sash_Grid, 6, 1), 2);
    EXPECT_EQ(gui::WGridGetCellString(Sash_Grid, 7, 2), "m");
    const long indices[3][2] = {{2, 4}, {0, 2}, {1, -1}};
    for (int r = 1; r <= 3; ++r)
        for (int t = 0; t < 2; ++t) EXPECT_EQ(gui::WGridGetCellInteger(Sash_Grid, 8 + t, r), indices[r - 1][t]);
    EXPECT_EQ(gui::WGridGetCellReal(Sash_Grid, 3, 2), -1.0);  // matrix (2, 1)
    EXPECT_EQ(gui::Grid_Cell_State(Sash_Grid, 10, 1), gui::Cell_State::Read_Only);
    EXPECT_EQ(gui::Grid_Cell_State(Sash_Grid, 6, 2), gui::Cell_State::Read_Only);
    gui::WDialogUnload();
}

TEST_F(Atoms_Dialog_Test, TitleAndAPhaseWithoutAtoms) {
    start_three("button 1\n");
    Load_Refphaatm1(2);
    EXPECT_EQ(gui::WDialogGetInteger(Atom_Count_Spin), 0);
    for (int g : {Atom_Grid, Aniso_Grid, Sash_Grid}) EXPECT_EQ(gui::Grid_State(g), gui::Cell_State::Disabled) << g;
    gui::WDialogUnload();
    const std::vector<Atom_Entry> before = s().r.atoms;
    run(2);
    EXPECT_EQ(s().r.phase[1].Nat, 0);
    EXPECT_TRUE(s().r.atoms == before);
    bool titled = false;
    for (const auto& l : gui::Headless_Record())
        titled |= l.find("WDialogTitle") != std::string::npos && l.find("Atoms Information: Phase  2  ") != std::string::npos;
    EXPECT_TRUE(titled);
}

// A session of edits on the 20-atom phase, then OK: the job's atoms equal
// the table below (worked out by hand from the edits).
TEST_F(Atoms_Dialog_Test, OkStoresTheEditedRowsIntoTheJob) {
    start_kcl(
        // K's x ticked (code 0 -> 1): moved into the cell, then a click in it.
        "enter 1353 1 4\ncell 1353 1 4 1\nenter 1353 1 4\n"
        // Cl's B unticked (41 -> 0), Cl renamed.
        "enter 1353 2 10\ncell 1353 2 10 0\nenter 1353 2 10\ncell 1353 2 1 Cl2\n"
        // Row 11 (O11) made anisotropic: a side row of its own, beta11 typed.
        "cell 1353 11 13 2\nenter 1353 11 13\ncell 1354 5 1 0.0123\n"
        // The SASH record of O8: three coefficients, the third (6 3 1).
        "enter 1355 1 6\ncell 1355 1 6 3\nenter 1355 1 6\n"
        "cell 1355 1 10 6\ncell 1355 2 10 3\ncell 1355 3 10 1\ncell 1355 1 3 0.5\n"
        // A 21st atom, typed in, moved above O20.
        "set 1356 21\nfield 1356 174\n"
        "cell 1353 21 1 Na1\ncell 1353 21 2 NA\ncell 1353 21 3 0.125\ncell 1353 21 5 0.25\n"
        "cell 1353 21 7 0.375\ncell 1353 21 9 0.8\ncell 1353 21 11 0.5\ncell 1353 21 13 1\n"
        "enter 1353 21 1\nbutton 1359\n"
        // O3 deleted.
        "enter 1353 3 1\nbutton 1358\n"
        "button 1\n");
    const Engine_State before = s();
    run();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_TRUE(editor().Job_Edited);
    ASSERT_EQ(s().r.phase[0].Nat, 20);
    Labels want{"K", "Cl2"};
    for (int i = 4; i <= 19; ++i) want.push_back("O" + std::to_string(i));
    want.push_back("Na1");
    want.push_back("O20");
    EXPECT_EQ(labels(1), want);
    struct Row {
        int i;
        const char* typ;
        int N_t;
        float x, x_code, B, B_code, y_code;
    };
    // x of O<n> = 0.01 n, B 0.75; Na1 typed; O11 anisotropic: B 0.0, code 0.
    const Row rows[] = {
        {1, "K", 0, 0.0f, 1.0f, 1.1f, 41.0f, 0.0f},      {2, "CL", 0, 0.5f, 0.0f, 1.3f, 0.0f, 0.0f},
        {3, "O", 0, 0.04f, 0.0f, 0.75f, 0.0f, 81.0f},    {4, "O", 2, 0.05f, 0.0f, 0.0f, 0.0f, 0.0f},
        {6, "O", 0, 0.07f, 0.0f, 0.75f, 0.0f, -81.5f},   {7, "SASH", 4, 0.08f, 0.0f, 0.75f, 0.0f, 0.0f},
        {10, "O", 2, 0.11f, 0.0f, 0.0f, 0.0f, 0.0f},     {19, "NA", 0, 0.125f, 0.0f, 0.8f, 0.0f, 0.0f},
        {20, "O", 0, 0.2f, 0.0f, 0.75f, 0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("row " + std::to_string(r.i));
        const Atom_Entry& a = atom(1, r.i);
        EXPECT_EQ(a.Typ, r.typ);
        EXPECT_EQ(a.N_t, r.N_t);
        EXPECT_NEAR(a.Atom_Value[0], r.x, 1e-6);
        EXPECT_EQ(a.Atom_Code[0], r.x_code);
        EXPECT_NEAR(a.Atom_Value[3], r.B, 1e-6);
        EXPECT_EQ(a.Atom_Code[3], r.B_code);
        EXPECT_EQ(a.Atom_Code[1], r.y_code);
    }
    // O11's betas: beta11 typed, the rest its job's zeros; O5's kept, code 91 kept.
    EXPECT_NEAR(atom(1, 10).Atom_Value[12], 0.0123f, 1e-7);
    EXPECT_NEAR(atom(1, 4).Atom_Value[12], 0.05f, 1e-7);
    EXPECT_EQ(atom(1, 4).Atom_Code[12], 91.0f);
    // O9 (N_t 4, not SASH) keeps its 14 form factors.
    for (int k = 0; k < 14; ++k) EXPECT_NEAR(atom(1, 8).Atom_Value[static_cast<std::size_t>(18 + k)], 0.25f * k, 1e-6);
    // O8's record: 3 coefficients, matrix (1, 1) 0.5, the rest as it was.
    ASSERT_EQ(s().r.atom_tables.Sash.Count, 1);
    const engine::Sash_Record& rec = s().r.atom_tables.Sash.Records[0];
    EXPECT_EQ(rec.Kind, "ylmp");
    EXPECT_EQ(rec.Coefficients, 3);
    EXPECT_EQ(rec.Terms[0], (std::array<int, 3>{2, 0, 1}));
    EXPECT_EQ(rec.Terms[1], (std::array<int, 3>{4, 2, -1}));
    EXPECT_EQ(rec.Terms[2], (std::array<int, 3>{6, 3, 1}));
    EXPECT_EQ(rec.Local_Frame[0], (std::array<float, 3>{0.5f, 1.0f, 0.0f}));
    EXPECT_EQ(rec.Local_Frame[1], (std::array<float, 3>{-1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(atom(1, 7).Spc, 1);
    EXPECT_EQ(before.r.phase[0].Nat, 20);
}

// Cancel after an earlier OK keeps what the OK stored, and nothing more.
TEST_F(Atoms_Dialog_Test, CancelKeepsWhatTheEarlierOkStored) {
    start_kcl("cell 1353 1 1 K1\nbutton 1\n"
              "cell 1353 1 1 K2\nset 1356 22\nfield 1356 174\nenter 1353 2 1\nbutton 1358\n"
              "button 1343\ncell 1353 5 13 1\nenter 1353 5 13\nbutton 2\n");
    run();
    EXPECT_EQ(atom(1, 1).Atom, "K1");
    const Engine_State after_ok = s();
    run();
    EXPECT_EQ(atom(1, 1).Atom, "K1");
    EXPECT_EQ(s().r.phase[0].Nat, 20);
    EXPECT_TRUE(s().r.atoms == after_ok.r.atoms);
    EXPECT_TRUE(s().r.atom_tables.Sash == after_ok.r.atom_tables.Sash);
}

// "Refine Positions", "Refine B_iso", "Refine B_aniso" and "Fix All" as OK
// stores them: a box ticked over code 0 gives 1, one over a code keeps it,
// one cleared gives 0.
TEST_F(Atoms_Dialog_Test, RefineAndFixButtons) {
    start_kcl("button 1269\nbutton 1509\nbutton 1510\nbutton 1\n"
              "button 1343\nbutton 1\n");
    run();
    EXPECT_EQ(atom(1, 1).Atom_Code[0], 1.0f);   // x: 0 -> 1
    EXPECT_EQ(atom(1, 3).Atom_Code[0], 71.0f);  // kept
    EXPECT_EQ(atom(1, 4).Atom_Code[1], 81.0f);
    EXPECT_EQ(atom(1, 1).Atom_Code[3], 41.0f);  // B of an isotropic atom
    EXPECT_EQ(atom(1, 10).Atom_Code[3], 1.0f);  // B of "BIso -> BAniso"
    EXPECT_EQ(atom(1, 5).Atom_Code[3], 0.0f);   // an anisotropic atom's B stays fixed
    EXPECT_EQ(atom(1, 3).Atom_Code[4], 0.0f);   // Occ untouched
    EXPECT_EQ(atom(1, 6).Atom_Code[17], 1.0f);  // beta23 of O6
    EXPECT_EQ(atom(1, 8).Atom_Code[31], 1.0f);  // F14 of O8
    run();
    for (int i = 1; i <= 20; ++i)
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(atom(1, i).Atom_Code[static_cast<std::size_t>(k)], 0.0f) << i << " slot " << k + 1;
}

// Rows of a phase that is not the last one: moved and deleted, the later
// phases keep their atoms and SASH records (phase 1's O2 owns record 1,
// phase 3's Ca3 record 2, as the reader numbered them).
TEST_F(Atoms_Dialog_Test, EarlierPhaseRowsMoveAndGoWithoutTouchingLaterPhases) {
    start_three("enter 1353 2 1\nbutton 1359\nbutton 1\n"
                "set 1356 1\nfield 1356 174\ncell 1353 1 1 Zn1\ncell 1353 1 2 ZN\n"
                "cell 1353 1 3 0.1\ncell 1353 1 5 0.2\ncell 1353 1 7 0.3\ncell 1353 1 9 0.4\ncell 1353 1 11 1\n"
                "button 1\n"
                "enter 1353 1 1\nbutton 1358\nbutton 1\n");
    const Labels phase3 = labels(3);
    const engine::Sash_Record o2 = s().r.atom_tables.Sash.Records[0], ca3 = s().r.atom_tables.Sash.Records[1];
    ASSERT_EQ(o2.Coefficients, 5);
    ASSERT_EQ(ca3.Coefficients, 8);
    const Atom_Entry mn1 = atom(1, 1);
    run(1);  // O2 moved above Mn1
    EXPECT_EQ(labels(1), (Labels{"O2", "Mn1"}));
    // Mn1 is anisotropic: its B cell shows 0.0 and OK stores it; the rest is as read.
    auto mn1_values = mn1.Atom_Value;
    mn1_values[3] = 0.0f;
    EXPECT_EQ(atom(1, 2).Atom_Value, mn1_values);
    EXPECT_EQ(atom(1, 2).Atom_Code, mn1.Atom_Code);
    EXPECT_EQ(atom(1, 2).N_t, 2);
    EXPECT_EQ(*Phase_Sash_Record(s(), 1, 1), o2);
    run(2);  // the empty phase 2 gets Zn1
    EXPECT_EQ(labels(2), (Labels{"Zn1"}));
    EXPECT_NEAR(atom(2, 1).Atom_Value[3], 0.4f, 1e-6);
    EXPECT_EQ(labels(3), phase3);
    run(1);  // O2 deleted: its record goes, Ca3 keeps its own
    EXPECT_EQ(labels(1), (Labels{"Mn1"}));
    EXPECT_EQ(labels(3), phase3);
    ASSERT_EQ(s().r.atom_tables.Sash.Count, 1);
    EXPECT_EQ(*Phase_Sash_Record(s(), 3, 1), ca3);
    // Ca3's N_t -4 has no menu option: OK keeps it (and its record).
    EXPECT_EQ(atom(3, 3).N_t, -4);
    EXPECT_TRUE(boxes().empty());
}

// The SASH grid of a phase whose SASH atom owns the first record; a count
// above twelve is refused with the atom table's box and not stored.
TEST_F(Atoms_Dialog_Test, SashRecordOfTheDialogsOwnPhase) {
    start_three("cell 1355 1 1 1\nenter 1355 1 6\ncell 1355 1 6 13\nbutton 1\n");
    const engine::Sash_Record o2 = s().r.atom_tables.Sash.Records[0];
    Load_Refphaatm1(1);
    ASSERT_EQ(gui::Grid_Row_Count(Sash_Grid), 3);
    EXPECT_EQ(gui::WGridGetCellMenu(Sash_Grid, 1, 1), 2);  // "Klj" is Cubic
    EXPECT_EQ(gui::WGridGetCellString(Sash_Grid, 7, 2), "j");
    EXPECT_EQ(gui::WGridGetCellInteger(Sash_Grid, 6, 1), 5);
    // Third indices unused for klj.
    EXPECT_EQ(gui::Grid_Cell_State(Sash_Grid, 8, 3), gui::Cell_State::Read_Only);
    gui::WDialogUnload();
    run(1);
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0], "Too many SASH coefficients: 13 given for SASH atom 1 of Phase  1, at most 12 are allowed");
    EXPECT_EQ(s().r.atom_tables.Sash.Records[0], o2);
}

// The spin's count past the table's 830 atoms is refused with a box and
// set back; a cell that does not read as a number stops the store there.
TEST_F(Atoms_Dialog_Test, RefusalsAndUndefinedCells) {
    start_kcl("set 1356 500\nfield 1356 174\ncell 1353 4 5 abc\nbutton 1\n");
    engine::Engine_State& j = s();
    j.r.run.Nph = 2;
    j.r.phase[1].Nat = 0;
    ASSERT_TRUE(Set_Phase_Atom_Count(j, 2, 400));
    const float y3 = atom(1, 3).Atom_Value[1];
    run();
    const auto b = boxes();
    ASSERT_EQ(b.size(), 2u);
    // 500 in phase 1 + 400 in phase 2.
    EXPECT_EQ(b[0], "Too many atoms: with 500 atoms in Phase  1 the phases would hold 900 atoms, at most 830 are allowed");
    EXPECT_EQ(b[1], "Some cells are undefined (II)");
    EXPECT_EQ(j.r.phase[0].Nat, 20);
    EXPECT_EQ(j.r.phase[1].Nat, 400);
    EXPECT_EQ(atom(1, 3).Atom_Value[1], y3);
}

// The side grid's layouts: with anisotropic rows only it opens with 14
// columns headed "B11" to "B23", its seventh pair blank and read-only; a
// row made a form-factor row rebuilds it with 28 columns, pairs 1-6 headed
// "B11/F1" to "B23/F6" and pairs 7-14 "F 7" to "F14", so that OK reads the
// new row's 14 pairs. Species cells take entries with Jdi 3 and "BVS",
// within the species spin's range 0 to 20; a SASH atom's Spc stays the
// number of its record.
TEST_F(Atoms_Dialog_Test, SideGridLayoutsAndSpecies) {
    start_kcl("cell 1353 2 13 3\nenter 1353 2 13\n"
              "cell 1353 3 14 7\ncell 1353 8 14 9\ncell 1353 4 14 25\ncell 1353 6 14 -3\nbutton 1\n");
    s().r.phase[0].Jdi = 3;
    s().r.phase[0].BVS_Keyword = "BVS";
    // Only anisotropic rows: the form-factor atoms 8 and 9 made isotropic.
    ASSERT_TRUE(Set_Atom_Thermal_Kind(s(), 1, 8, 0));
    Phase_Atom(s(), 1, 9).N_t = 0;
    Load_Refphaatm1(1);
    const std::vector<gui::Grid_Column> cols = gui::Grid_Columns(Aniso_Grid);
    ASSERT_EQ(cols.size(), 14u);
    const char* betas[] = {"B11", "B22", "B33", "B12", "B13", "B23"};
    for (int p = 0; p < 6; ++p) EXPECT_EQ(cols[static_cast<std::size_t>(2 * p)].header, betas[p]);
    EXPECT_EQ(cols[12].header, "");
    EXPECT_TRUE(cols[12].read_only && cols[13].read_only);
    EXPECT_EQ(gui::Grid_Cell_State(Atom_Grid, 14, 3), gui::Cell_State::Enabled);
    EXPECT_EQ(gui::Grid_Row_Count(Sash_Grid), 0);
    gui::WDialogUnload();
    run();
    EXPECT_TRUE(boxes().empty());
    std::string last_columns;
    for (const auto& l : gui::Headless_Record())
        if (l.find("\"call\":\"WGridColumns\"") != std::string::npos && l.find("\"field\":1354") != std::string::npos)
            last_columns = l;
    EXPECT_NE(last_columns.find("\"B11/F1\",\"\""), std::string::npos) << last_columns;
    EXPECT_NE(last_columns.find("\"F 7\",\"\""), std::string::npos) << last_columns;
    EXPECT_NE(last_columns.find("\"F14\",\"\""), std::string::npos) << last_columns;
    EXPECT_EQ(atom(1, 2).N_t, 4);
    EXPECT_EQ(atom(1, 3).Spc, 7);
    EXPECT_EQ(atom(1, 8).Spc, 9);  // O8 is no SASH owner now (isotropic)
    EXPECT_EQ(atom(1, 4).Spc, 20);
    EXPECT_EQ(atom(1, 6).Spc, 0);
    EXPECT_EQ(atom(1, 5).Atom_Code[12], 91.0f);
}

// A count put into the spin without a field-change message of its own is
// taken with the next message: OK stores 19 atoms, O20 goes, and the later
// rows keep theirs.
TEST_F(Atoms_Dialog_Test, SpinCountIsTakenWithoutItsOwnMessage) {
    start_kcl("set 1356 19\nbutton 1\n");
    run();
    ASSERT_EQ(s().r.phase[0].Nat, 19);
    EXPECT_EQ(atom(1, 19).Atom, "O19");
    EXPECT_TRUE(boxes().empty());
}

}  // namespace
