// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement-code rules of the parameter grids: status and colour,
// split and join, the sharers of a parameter number across the four code
// families of a job, the check boxes and their clicks, the refined-name
// lists and the texts of constraint relations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/code_grid.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"

namespace {

using namespace kestrel;
using ctlcraft::Code_Family;

TEST(CodeGridSplitJoin, SplitGivesNumberAndSignedMultiplier) {
    // n = nint(|c|) div 10 (half away from zero); m = c - 10 trunc(c / 10).
    struct Case {
        float code;
        int n;
        float m;
    };
    const Case cases[] = {
        {-21.5f, 2, -1.5f},  // nint 21.5 = 22, 22 div 10 = 2; -21.5 - 10 (-2) = -1.5
        {11.0f, 1, 1.0f},    // 11 div 10 = 1; 11 - 10 = 1
        {-31.0f, 3, -1.0f},  // 31 div 10 = 3; -31 + 30 = -1
        {20.5f, 2, 0.5f},    // nint 20.5 = 21 -> 2; 20.5 - 20 = 0.5
        {24.5f, 2, 4.5f},    // nint 24.5 = 25 (half away) -> 2
        {1.0f, 0, 1.0f},     // refined, not yet numbered
        {0.0f, 0, 0.0f},
        // A multiplier of 9.6 rounds the number up (nint 29.6 = 30), the
        // remainder keeps 29.6 - 20.
        {29.6f, 3, 9.6f},
        // 9.5 rounds to 10: number 1 by the rounding rule, remainder 9.5.
        {9.5f, 1, 9.5f},
        {-105.0f, 10, -5.0f},  // 105 div 10 = 10; -105 + 100 = -5
    };
    for (const Case& c : cases) {
        int n = -7;
        float m = -7.0f;
        ctlcraft::Split_Refinement_Code(c.code, n, m);
        EXPECT_EQ(n, c.n) << "code " << c.code;
        EXPECT_NEAR(m, c.m, 1e-5f) << "code " << c.code;
    }
}

TEST(CodeGridSplitJoin, JoinTakesTheMultipliersSign) {
    // s (10 n + |m|), s = -1 for m < 0.
    struct Case {
        int n;
        float m;
        float code;
    };
    const Case cases[] = {
        {3, -1.0f, -31.0f}, {2, -1.5f, -21.5f}, {1, 1.0f, 11.0f}, {4, 0.0f, 40.0f}, {2, 0.5f, 20.5f},
        {0, 1.0f, 1.0f},    {12, -2.0f, -122.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ctlcraft::Join_Refinement_Code(c.n, c.m), c.code) << c.n << " " << c.m;
    // Split and join are inverse for multipliers below 9.5 in magnitude.
    for (float code : {-21.5f, 11.0f, -31.0f, 20.5f, 124.25f, -1.0f}) {
        int n = 0;
        float m = 0.0f;
        ctlcraft::Split_Refinement_Code(code, n, m);
        EXPECT_NEAR(ctlcraft::Join_Refinement_Code(n, m), code, 1e-5f) << code;
    }
}

TEST(CodeGridRules, RoundedAndTruncatedNumbersDifferFromMultiplier9Point5) {
    // The judged code is rounded, the counted codes truncated in single
    // precision: they part for a multiplier part of 9.5 or more.
    struct Case {
        double written;  // as a control file gives it
        int rounded, truncated;
    };
    const Case cases[] = {
        {21.0, 2, 2},
        {29.4, 2, 2},
        {29.6, 3, 2},  // nint 30 -> 3; 2.96 -> 2
        {9.5, 1, 0},   // nint 10 -> 1; 0.95 -> 0
        {9.4, 0, 0},
        // Held in single precision: 19.999999999 is the float 20 (the floats
        // next to 20 are 20 -/+ 1.9e-6), so both rules give 2; in double the
        // truncation would give 1.
        {19.999999999, 2, 2},
        // 29.9999999 is the float 30 as well: 3 by both rules.
        {29.9999999, 3, 3},
        // The float next below 30 (30 - 1.9e-6): divided by 10 in single
        // precision it stays below 3 (half a float step at 3 is 1.2e-7,
        // the quotient is 1.9e-7 under 3), so it truncates to 2.
        {static_cast<double>(std::nextafter(30.0f, 0.0f)), 3, 2},
        {-35.0, 3, 3},
    };
    for (const Case& c : cases) {
        const float code = static_cast<float>(c.written);
        EXPECT_EQ(ctlcraft::Code_Rounded_Number(code), c.rounded) << c.written;
        EXPECT_EQ(ctlcraft::Code_Truncated_Number(code), c.truncated) << c.written;
    }
}

// A job of two phases and one pattern whose codes spread over the four
// families; beside them codes outside the job (an atom beyond Nat, a vector
// beyond Nvk, a pattern beyond NPATT) that must not be counted.
std::unique_ptr<engine::Engine_State> sharer_job() {
    auto s = std::make_unique<engine::Engine_State>();
    auto& r = s->r;
    s->kept.header.NPATT = 1;
    r.run.Nph = 2;
    r.phase[0].Nat = 2;
    r.phase[1].Nat = 1;
    r.atoms[0].Atom = "A1";
    r.atoms[1].Atom = "A2";
    r.atoms[2].Atom = "B1";
    // "gl"
    r.pattern_params[0].Glb_Code[0] = 21.0f;
    r.pattern_params[0].Glb_Code[8] = 12.0f;
    r.pattern_params[0].Glb_Code[13] = 0.0005f;
    // "xl"
    r.atoms[0].Atom_Code[0] = -21.5f;
    r.atoms[0].Atom_Code[1] = 29.6f;
    r.atoms[1].Atom_Code[3] = 31.0f;
    r.atoms[2].Atom_Code[0] = static_cast<float>(19.999999999);
    r.atoms[2].Atom_Code[4] = 9.5f;
    // "pa"
    auto& pa = r.phase_params[0].ref();
    pa.Par_Code[0][0] = -31.0f;
    pa.Par_Code[1][0] = 41.0f;
    pa.Par_Code[1][11] = 101.0f;
    pa.Par_Code[0][2] = 5.0f;
    // "nv"
    r.phase[0].Nvk = 1;
    r.vectors[0].Code = {{30.5f, -1.0f, 0.0f}};
    // Outside the job.
    r.atoms[3].Atom_Code[0] = 21.0f;
    r.vectors[1].Code = {{21.0f, 21.0f, 21.0f}};
    r.pattern_params[1].Glb_Code[0] = 21.0f;
    r.phase_params[1].ref().Par_Code[0][0] = 21.0f;
    r.phase_params[0].ref().Par_Code[2][0] = 21.0f;  // phase 3 of 2
    return s;
}

TEST(CodeGridSharers, CountsAgreeWithANumpyGroupBy) {
    const auto job = sharer_job();
    // /usr/bin/python3 (numpy 1.24) on the job's codes in family order:
    //   codes = np.array([21, 12, 0.0005, -21.5, 29.6, 31, 19.999999999, 9.5,
    //                     -31, 41, 101, 5, 30.5, -1], dtype=np.float32)
    //   n = np.trunc(np.abs(codes) / np.float32(10)).astype(int)
    //   num, cnt = np.unique(n[n != 0], return_counts=True)
    //   d = np.floor(np.abs(codes).astype(float) + 0.5).astype(int) // 10
    //   sharers = -1 where d == 0, else cnt[num == d] - 1 (0 - 1 when absent)
    // printed groups {1: 1, 2: 4, 3: 3, 4: 1, 10: 1} and the sharers below.
    struct Case {
        float code;
        int sharers;
        const char* status;
    };
    const Case cases[] = {
        {21.0f, 3, "refco"},  {12.0f, 0, "refin"},  {0.0005f, -1, "fixed"},
        {-21.5f, 3, "refco"}, {29.6f, 2, "refco"},  {31.0f, 2, "refco"},
        {static_cast<float>(19.999999999), 3, "refco"},
        {9.5f, 0, "refin"},   {-31.0f, 2, "refco"}, {41.0f, 0, "refin"},
        {101.0f, 0, "refin"}, {5.0f, -1, "refin"},  {30.5f, 2, "refco"},
        {-1.0f, -1, "refin"},
    };
    const ctlcraft::Code_Sharer_Counts counts(*job);
    for (const Case& c : cases) {
        EXPECT_EQ(ctlcraft::Count_Code_Sharers(*job, c.code), c.sharers) << c.code;
        EXPECT_EQ(ctlcraft::Count_Code_Sharers(counts, c.code), c.sharers) << c.code;
        EXPECT_EQ(ctlcraft::Code_Status(*job, c.code), c.status) << c.code;
        EXPECT_EQ(ctlcraft::Code_Status(counts, c.code), c.status) << c.code;
    }
    EXPECT_EQ(counts.count(2), 4);
    EXPECT_EQ(counts.count(3), 3);
    EXPECT_EQ(counts.count(0), 0);
}

TEST(CodeGridSharers, FamiliesWalkOnlyTheJobsCodes) {
    const auto job = sharer_job();
    auto nonzero = [](const std::vector<float>& v) {
        std::vector<float> out;
        for (float c : v)
            if (c != 0.0f) out.push_back(c);
        return out;
    };
    // 300 per pattern, 64 per atom, 1800 per phase and pattern, 3 per vector.
    EXPECT_EQ(ctlcraft::Family_Codes(*job, Code_Family::Pattern).size(), 300u);
    EXPECT_EQ(ctlcraft::Family_Codes(*job, Code_Family::Atom).size(), 3u * 64u);
    EXPECT_EQ(ctlcraft::Family_Codes(*job, Code_Family::Phase).size(), 2u * 1800u);
    EXPECT_EQ(ctlcraft::Family_Codes(*job, Code_Family::Vector).size(), 3u);
    EXPECT_EQ(nonzero(ctlcraft::Family_Codes(*job, Code_Family::Pattern)), (std::vector<float>{21.0f, 12.0f, 0.0005f}));
    EXPECT_EQ(nonzero(ctlcraft::Family_Codes(*job, Code_Family::Phase)), (std::vector<float>{-31.0f, 5.0f, 41.0f, 101.0f}));
    EXPECT_EQ(nonzero(ctlcraft::Family_Codes(*job, Code_Family::Vector)), (std::vector<float>{30.5f, -1.0f}));
}

TEST(CodeGridSharers, SettingOneOfTwoSharersToZeroTurnsTheOtherBlue) {
    // 21 and -21.5 (an atom's x and another atom's y) share number 2.
    auto s = std::make_unique<engine::Engine_State>();
    s->kept.header.NPATT = 1;
    s->r.run.Nph = 1;
    s->r.phase[0].Nat = 2;
    s->r.atoms[0].Atom_Code[0] = 21.0f;
    s->r.atoms[1].Atom_Code[1] = -21.5f;
    EXPECT_EQ(ctlcraft::Code_Status(*s, 21.0f), "refco");
    EXPECT_EQ(ctlcraft::Code_Status(*s, -21.5f), "refco");
    s->r.atoms[0].Atom_Code[0] = 0.0f;
    EXPECT_EQ(ctlcraft::Code_Status(*s, -21.5f), "refin");
    // A code not in the job is judged against the job's codes alone.
    EXPECT_EQ(ctlcraft::Code_Status(*s, 22.0f), "refin");
    EXPECT_EQ(ctlcraft::Count_Code_Sharers(*s, 22.0f), 0);
}

TEST(CodeGridStatus, StatusColourAndBoxPerCode) {
    auto s = std::make_unique<engine::Engine_State>();  // no codes of its own
    struct Case {
        float code;
        const char* status;
        gui::Colour colour;
        bool box;
    };
    const Case cases[] = {
        {0.0005f, "fixed", {0, 0, 0}, false},  // |c| <= 0.001
        {0.001f, "fixed", {0, 0, 0}, false},   // the tolerance itself is fixed
        {0.0f, "fixed", {0, 0, 0}, false},
        {1.0f, "refin", {0, 0, 255}, true},
        {-1.0f, "refin", {0, 0, 255}, true},
        {1.0005f, "refin", {0, 0, 255}, true},  // within 0.001 of 1
        {5.0f, "refin", {0, 0, 255}, true},     // parameter number 0
        {31.0f, "refin", {0, 0, 255}, true},    // a number no other code carries
    };
    for (const Case& c : cases) {
        const std::string st = ctlcraft::Code_Status(*s, c.code);
        EXPECT_EQ(st, c.status) << c.code;
        const auto put = ctlcraft::Refinable_Value_Put(3, 7, 0.25, st, "(F10.5)");
        ASSERT_TRUE(put.colour.has_value());
        EXPECT_EQ(*put.colour, c.colour) << c.code;
        ASSERT_TRUE(put.check_box.has_value());
        EXPECT_EQ(*put.check_box, c.box) << c.code;
        EXPECT_EQ(put.column, 3);
        EXPECT_EQ(put.row, 7);
        EXPECT_EQ(put.format, "(F10.5)");
    }
    EXPECT_EQ(ctlcraft::Status_Colour("refco"), (gui::Colour{255, 0, 0}));
    EXPECT_EQ(ctlcraft::Status_Colour("refcoXX"), (gui::Colour{255, 0, 0}));  // first 5 characters
    EXPECT_FALSE(ctlcraft::Status_Colour("other").has_value());
    // Another word leaves the colour, and still sets the box (not "fixed").
    const auto other = ctlcraft::Refinable_Value_Put(1, 1, 0.0, "     ", "(F10.5)");
    EXPECT_FALSE(other.colour.has_value());
    EXPECT_TRUE(other.check_box.value_or(false));
    // The coloured put leaves the box alone.
    EXPECT_FALSE(ctlcraft::Refinable_Value_Put(1, 1, 0.0, "refin", "(F10.5)", false).check_box.has_value());
    // By the code alone: "fixed" below 0.001, else "refin", never "refco".
    EXPECT_EQ(ctlcraft::Status_By_Code_Alone(0.0009f), "fixed");
    EXPECT_EQ(ctlcraft::Status_By_Code_Alone(0.001f), "refin");
    EXPECT_EQ(ctlcraft::Status_By_Code_Alone(21.0f), "refin");
}

TEST(CodeGridBoxes, CheckBoxBackToCode) {
    struct Case {
        bool on;
        float code, result;
    };
    const Case cases[] = {
        {true, 0.0f, 1.0f},     {true, 0.0005f, 1.0f}, {true, 31.0f, 31.0f}, {true, -21.5f, -21.5f},
        {false, 31.0f, 0.0f},   {false, 0.0f, 0.0f},   {false, 1.0f, 0.0f},  {true, 1.0f, 1.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(ctlcraft::Refine_Flag_Code(c.on, c.code), c.result) << c.on << " " << c.code;
}

TEST(CodeGridBoxes, OnlyAClickInsideOneCheckBoxCellToggles) {
    using ctlcraft::Grid_Cell;
    // Group width 2: boxes in columns 2, 4, ...; width 3: 3, 6, ...
    EXPECT_EQ(ctlcraft::Toggled_Check_Box(2, {4, 3}, {4, 3}), (Grid_Cell{4, 3}));
    EXPECT_FALSE(ctlcraft::Toggled_Check_Box(2, {3, 3}, {3, 3}));  // a value column
    EXPECT_FALSE(ctlcraft::Toggled_Check_Box(2, {4, 3}, {4, 4}));  // moved to another cell
    EXPECT_FALSE(ctlcraft::Toggled_Check_Box(2, {2, 3}, {4, 3}));
    EXPECT_EQ(ctlcraft::Toggled_Check_Box(3, {6, 1}, {6, 1}), (Grid_Cell{6, 1}));
    EXPECT_FALSE(ctlcraft::Toggled_Check_Box(3, {4, 1}, {4, 1}));
    EXPECT_EQ(ctlcraft::Toggled_Check_Box(7, {14, 2}, {14, 2}), (Grid_Cell{14, 2}));
}

TEST(CodeGridBoxes, ToggleTurnsTheValueBlueOrBlack) {
    auto& st = ctlcraft::code_grid_state();
    st.Grid_Scratch_Code = 0.0f;
    // Ticked: the scratch code becomes 1, the value left of the box blue with
    // the box on.
    auto put = ctlcraft::Toggle_Refinement_Put({4, 2}, true, 0.125, "(F10.5)");
    ASSERT_TRUE(put.has_value());
    EXPECT_EQ(st.Grid_Scratch_Code, 1.0f);
    EXPECT_EQ(st.Grid_Scratch_Status, "refin");
    EXPECT_FLOAT_EQ(st.Grid_Scratch_Value, 0.125f);
    EXPECT_EQ(put->column, 3);
    EXPECT_EQ(put->row, 2);
    EXPECT_EQ(*put->colour, (gui::Colour{0, 0, 255}));
    EXPECT_TRUE(*put->check_box);
    // Cleared: 0, black, box off.
    put = ctlcraft::Toggle_Refinement_Put({4, 2}, false, 0.125, "(F10.5)");
    ASSERT_TRUE(put.has_value());
    EXPECT_EQ(st.Grid_Scratch_Code, 0.0f);
    EXPECT_EQ(st.Grid_Scratch_Status, "fixed");
    EXPECT_EQ(*put->colour, (gui::Colour{0, 0, 0}));
    EXPECT_FALSE(*put->check_box);
    // A value cell that does not read as a real: nothing is put.
    st.Grid_Scratch_Status = "fixed";
    EXPECT_FALSE(ctlcraft::Toggle_Refinement_Put({4, 2}, true, std::nullopt, "(F10.5)").has_value());
    EXPECT_EQ(st.Grid_Scratch_Status, "fixed");
}

TEST(CodeGridNames, RefinedNameListsPerFamily) {
    const auto job = sharer_job();
    // Codes with nint(|c|) div 10 not 0, in walk order; names X_<label>_ph<n>,
    // Kx_<vector>_ph<n> as the engine names atom and vector slots.
    EXPECT_EQ(ctlcraft::Refined_Names(*job, Code_Family::Atom),
              (std::vector<std::string>{"X_A1_ph1", "Y_A1_ph1", "Biso_A2_ph1", "X_B1_ph2", "Occ_B1_ph2"}));
    EXPECT_EQ(ctlcraft::Refined_Names(*job, Code_Family::Vector), (std::vector<std::string>{"Kx_1_ph1"}));
    EXPECT_EQ(ctlcraft::Refined_Names(*job, Code_Family::Pattern).size(), 2u);  // 21, 12 (0.0005 is not)
    EXPECT_EQ(ctlcraft::Refined_Names(*job, Code_Family::Phase).size(), 3u);    // -31, 41, 101 (5 is not)

    auto& st = ctlcraft::code_grid_state();
    ctlcraft::Build_Refined_Name_List(*job, "xl");
    EXPECT_EQ(st.Refined_Name_Count[1], 5);
    EXPECT_TRUE(st.List_Built[1]);
    ctlcraft::Build_Refined_Name_List(*job, "zz");  // any other key does nothing
    EXPECT_EQ(st.Refined_Name_Count[1], 5);
    // A job without refined atom codes: count 0 and no list.
    auto empty = std::make_unique<engine::Engine_State>();
    empty->r.phase[0].Nat = 1;
    ctlcraft::Build_Refined_Name_List(*empty, "xl");
    EXPECT_EQ(st.Refined_Name_Count[1], 0);
    EXPECT_FALSE(st.List_Built[1]);
    EXPECT_TRUE(st.Refined_Names[1].empty());
    ctlcraft::Build_Refined_Name_List(*job, "nv");
    EXPECT_TRUE(st.List_Built[3]);
    ctlcraft::Free_Refined_Name_Lists();
    EXPECT_FALSE(st.List_Built[3]);
    EXPECT_TRUE(st.Refined_Names[3].empty());
}

TEST(CodeGridRelations, RelationTexts) {
    // Head: the name in 29 characters, "Factor:", F12.4 of the factor.
    //   "X_A1_ph1" + 21 blanks, "Factor:", "      0.5000" (12 wide, 4 decimals)
    EXPECT_EQ(ctlcraft::Relation_Head_Text("X_A1_ph1", 0.5f),
              "X_A1_ph1" + std::string(21, ' ') + "Factor:" + "      0.5000");
    // Member: 27 characters of name; a blank after the label when asked.
    EXPECT_EQ(ctlcraft::Relation_Member_Text("Y_A2_ph1", -1.5f, true),
              "Y_A2_ph1" + std::string(19, ' ') + "Factor: " + "     -1.5000");
    // A longer name is cut to its field.
    EXPECT_EQ(ctlcraft::Relation_Member_Text(std::string(30, 'N'), 1.0f).substr(0, 34), std::string(27, 'N') + "Factor:");
    // F12.4 overflows into asterisks.
    EXPECT_EQ(ctlcraft::Relation_Head_Text("Scale_ph1_pat1", 1.0e9f).substr(36), std::string(12, '*'));
    // The name back from a text.
    EXPECT_EQ(ctlcraft::Relation_Text_Name(ctlcraft::Relation_Head_Text("X_A1_ph1", 0.5f)), "X_A1_ph1");
    EXPECT_EQ(ctlcraft::Relation_Text_Name("Biso_A2_ph1   "), "Biso_A2_ph1");
}

// The grid calls on a headless dialog: a grid of two value and box pairs.
class CodeGridCells : public ::testing::Test {
protected:
    static constexpr int Dialog = 9001, Grid = 9002;
    void SetUp() override {
        using gui::Cell_Kind;
        gui::Dialog_Field grid{Grid, gui::Field_Kind::Grid, ""};
        grid.columns = {{"X", Cell_Kind::Real}, {"", Cell_Kind::Check_Box}, {"Y", Cell_Kind::Real},
                        {"", Cell_Kind::Check_Box}};
        gui::Register_Dialog({Dialog, "Atoms", {grid}});
        gui::Gui_Start_Headless("");
        gui::WDialogLoad(Dialog);
        gui::WGridRows(Grid, 2);
    }
    void TearDown() override { gui::Gui_End(); }
};

TEST_F(CodeGridCells, PutsValuesAndBoxesAndReadsBoxesBack) {
    ctlcraft::Grid_Put_Refinable_Value(Grid, 1, 1, 0.5, "refco", "(F10.5)");
    ctlcraft::Grid_Put_Refinable_Value(Grid, 3, 1, 0.25, "fixed", "(F10.5)");
    EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Grid, 1, 1), 0.5);
    EXPECT_TRUE(gui::WGridGetCellCheckBox(Grid, 2, 1));
    EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Grid, 3, 1), 0.25);
    EXPECT_FALSE(gui::WGridGetCellCheckBox(Grid, 4, 1));
    // The cells take their status's colour: coded red, fixed black.
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Grid, 1, 1), (gui::Colour{255, 0, 0}));
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Grid, 3, 1), (gui::Colour{0, 0, 0}));
    // The coloured put leaves the box as it is, and recolours the value.
    ctlcraft::Grid_Put_Coloured_Value(Grid, 1, 1, 0.75, "fixed", "(F10.5)");
    EXPECT_TRUE(gui::WGridGetCellCheckBox(Grid, 2, 1));
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Grid, 1, 1), (gui::Colour{0, 0, 0}));
    // By the code alone: 21 ticks, 0 clears.
    ctlcraft::Grid_Put_Value_By_Code(Grid, 1, 2, 1.0, 21.0f, "(F10.5)");
    ctlcraft::Grid_Put_Value_By_Code(Grid, 3, 2, 1.0, 0.0f, "(F10.5)");
    EXPECT_TRUE(gui::WGridGetCellCheckBox(Grid, 2, 2));
    EXPECT_FALSE(gui::WGridGetCellCheckBox(Grid, 4, 2));
    // Boxes back into codes: a ticked 31 stays, a ticked 0 becomes 1, a
    // cleared box gives 0.
    float code = 31.0f;
    ctlcraft::Grid_Get_Refine_Flag(Grid, 2, 1, code);
    EXPECT_EQ(code, 31.0f);
    code = 0.0f;
    ctlcraft::Grid_Get_Refine_Flag(Grid, 2, 2, code);
    EXPECT_EQ(code, 1.0f);
    code = 31.0f;
    ctlcraft::Grid_Get_Refine_Flag(Grid, 4, 1, code);
    EXPECT_EQ(code, 0.0f);
}

TEST_F(CodeGridCells, ToggleRewritesTheValueLeftOfTheClickedBox) {
    gui::WGridPutCellReal(Grid, 3, 2, 0.125, "(F10.5)");
    gui::WGridPutCellCheckBox(Grid, 4, 2, true);  // the user's tick
    auto& st = ctlcraft::code_grid_state();
    st.Grid_Scratch_Code = 0.0f;
    // A change that moved between cells, or one on a value column, does nothing.
    ctlcraft::Grid_Toggle_Refinement(Grid, 2, "(F10.5)", {4, 1}, {4, 2});
    ctlcraft::Grid_Toggle_Refinement(Grid, 2, "(F10.5)", {3, 2}, {3, 2});
    EXPECT_EQ(st.Grid_Scratch_Code, 0.0f);
    ctlcraft::Grid_Toggle_Refinement(Grid, 2, "(F10.5)", {4, 2}, {4, 2});
    EXPECT_EQ(st.Grid_Scratch_Code, 1.0f);
    EXPECT_EQ(st.Grid_Scratch_Status, "refin");
    EXPECT_TRUE(gui::WGridGetCellCheckBox(Grid, 4, 2));
    EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Grid, 3, 2), 0.125);
    gui::WGridPutCellCheckBox(Grid, 4, 2, false);  // cleared again
    ctlcraft::Grid_Toggle_Refinement(Grid, 2, "(F10.5)", {4, 2}, {4, 2});
    EXPECT_EQ(st.Grid_Scratch_Code, 0.0f);
    EXPECT_EQ(st.Grid_Scratch_Status, "fixed");
    EXPECT_FALSE(gui::WGridGetCellCheckBox(Grid, 4, 2));
}

}  // namespace
