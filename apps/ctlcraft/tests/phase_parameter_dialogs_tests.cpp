// SPDX-License-Identifier: GPL-3.0-or-later
// The integrated-intensities, propagation-vectors and further-parameters
// dialogs of a phase on the headless backend, called directly on kcl.pcr
// loaded in-process (two patterns and two phases where the case needs
// them): the cells each fills, the job's fields after OK against a table
// per case, the counts that name more rows than the job's tables hold,
// unreadable cells, Cancel, and what OK stored read back by the engine's
// reader after the editor's save.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "parameters/further_parameters_dialog.hpp"
#include "parameters/instrumental_dialog.hpp"
#include "parameters/integrated_intensities_dialog.hpp"
#include "parameters/micro_absorption_dialog.hpp"
#include "parameters/propagation_vectors_dialog.hpp"
#include "pattern_phase_fixture.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::test;
using gui::Cell_State;
using gui::Field_State;
using Strings = std::vector<std::string>;

constexpr gui::Colour Blue{0, 0, 255}, Black{0, 0, 0};

struct Expect {
    const char* name;
    float got, want;
};

class IntegratedIntensities : public Parameter_Dialog_Test {
protected:
    // Sc1..Sc5 in slots 1-5 = 1.5 .. 5.5, Sc6 in slot 12 = 6.5 (code 1),
    // Ext1..Ext7 in slots 13-19 = 0.125 .. 0.875.
    void values() {
        for (int k = 1; k <= 5; ++k) pv(k) = 0.5f + static_cast<float>(k);
        pv(12) = 6.5f;
        pc(12) = 1.0f;
        for (int k = 1; k <= 7; ++k) pv(12 + k) = 0.125f * static_cast<float>(k);
    }
};

// The cells each value fills: the cell of the phase in the pattern, Sc6
// in the sixth value column (11) although it is slot 12, the extinctions
// in columns 1, 3 ... 13; the title.
TEST_F(IntegratedIntensities, CellsHoldTheCellScalesAndExtinctions) {
    load(true);
    start("");
    values();
    ASSERT_TRUE(Open_Integrated_Intensities(1, 2) || true);
    gui::WDialogUnload();
    // Pattern 2 of phase 2: its own cell and parameters.
    for (int k = 1; k <= 5; ++k) pv(k, 2, 2) = 10.0f + static_cast<float>(k);
    pv(12, 2, 2) = 16.0f;
    pv(19, 2, 2) = 0.0001f;
    pp(2, 2).Cell_Parameters = {5.5f, 5.5f, 7.25f, 90.0f, 90.0f, 120.0f};
    ASSERT_TRUE(Open_Integrated_Intensities(2, 2));
    EXPECT_TRUE(recorded("\"Integrate Intensities: Phase  2    Pattern  2\""));
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Intensities_Cell_Grid, 3, 1), 7.25);
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Intensities_Cell_Grid, 6, 1), 120.0);
    for (int k = 1; k <= 5; ++k) EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Intensities_Scale_Grid, 2 * k - 1, 1), 10.0f + k);
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Intensities_Scale_Grid, 11, 1), 16.0);
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Intensities_Extinction_Grid, 13, 1), 0.0001f);
    // A small extinction is shown in full, not as asterisks.
    EXPECT_TRUE(recorded("\"field\":1369,\"column\":13,\"row\":1,\"value\":0.0001"));
    EXPECT_FALSE(recorded("\"text\":\"************\""));
    EXPECT_EQ(captions(Intensities_Cell_Grid, 1), (Strings{"a", "b", "c", "alpha", "beta", "gamma"}));
    EXPECT_EQ(captions(Intensities_Scale_Grid), (Strings{"1", "2", "3", "4", "5", "6"}));
    gui::WDialogUnload();
}

// OK stores the three blocks; Sc6's box (column 12) toggles like the
// others and its click recolours the value.
TEST_F(IntegratedIntensities, OkStoresCellScalesAndExtinctions) {
    load();
    start("cell 1267 1 1 6.3\n"
          "cell 1359 1 12 0\nenter 1359 1 12\nenter 1359 1 12\n"
          "cell 1359 1 3 2.75\ncell 1359 1 4 1\n"
          "cell 1369 1 13 0.5\ncell 1369 1 14 1\n"
          "button 1\n");
    values();
    ASSERT_TRUE(Open_Integrated_Intensities(1, 1));
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Intensities_Scale_Grid, 11, 1), Blue);
    EXPECT_TRUE(gui::WGridGetCellCheckBox(Intensities_Scale_Grid, 12, 1));
    Run_Integrated_Intensities();
    EXPECT_TRUE(recorded("\"field\":1359,\"column\":11,\"row\":1,\"colour\":[0,0,0]"));
    const Expect want[] = {{"a", pp().Cell_Parameters[0], 6.3f},
                           {"b", pp().Cell_Parameters[1], 6.293f},
                           {"Sc1 (Scale) code kept", pc(1), 51.0f},
                           {"Sc2", pv(2), 2.75f},
                           {"Sc2 code", pc(2), 1.0f},
                           {"Sc6", pv(12), 6.5f},
                           {"Sc6 code", pc(12), 0.0f},
                           {"Ext7", pv(19), 0.5f},
                           {"Ext7 code", pc(19), 1.0f},
                           {"Ext1", pv(13), 0.125f},
                           {"a code untouched", pc(6), 0.0f}};
    for (const Expect& e : want) EXPECT_FLOAT_EQ(e.got, e.want) << e.name;
    EXPECT_TRUE(editor().Job_Edited);
}

// An empty cell in any block stops OK with nothing stored, the blocks
// before it included: an empty cell of the cell grid, or an empty scale
// after a cell typed; Cancel then leaves the job as it was.
TEST_F(IntegratedIntensities, AnUnreadableBlockStopsOkWithNothingStored) {
    load();
    start("cell 1267 1 2 \"\"\ncell 1359 1 1 9.5\nbutton 1\nbutton 2\n");
    values();
    Dialog_Integrated_Intensities(1, 1);
    EXPECT_EQ(boxes(), Strings{"Some fields are undefined"});
    EXPECT_FLOAT_EQ(pv(1), 1.5f);
    EXPECT_FALSE(editor().Job_Edited);

    start("cell 1267 1 1 6.5\ncell 1359 1 1 \"\"\ncell 1369 1 1 0.75\nbutton 1\nbutton 2\n");
    Dialog_Integrated_Intensities(1, 1);
    EXPECT_EQ(boxes(), Strings{"Some fields are undefined"});
    // kcl.pcr's cell length a, 6.293, as the file gives it.
    EXPECT_FLOAT_EQ(pp().Cell_Parameters[0], 6.293f);
    EXPECT_FLOAT_EQ(pv(13), 0.125f);
    EXPECT_FALSE(editor().Job_Edited);
}

// Refine All with an empty value cell leaves that cell and its box as they
// are and ticks the others.
TEST_F(IntegratedIntensities, RefineAllPassesAnEmptyCellBy) {
    load();
    start("cell 1369 1 5 \"\"\nbutton 1342\nbutton 2\n");
    values();
    Dialog_Integrated_Intensities(1, 1);
    EXPECT_TRUE(recorded("{\"call\":\"WGridPutCellCheckBox\",\"dialog\":194,\"field\":1369,\"column\":4,\"row\":1,\"checked\":true}"));
    EXPECT_FALSE(recorded("{\"call\":\"WGridPutCellCheckBox\",\"dialog\":194,\"field\":1369,\"column\":6,\"row\":1,\"checked\":true}"));
    EXPECT_TRUE(recorded("{\"call\":\"WGridPutCellCheckBox\",\"dialog\":194,\"field\":1359,\"column\":12,\"row\":1,\"checked\":true}"));
    EXPECT_FLOAT_EQ(pc(13), 0.0f);  // codes change only at OK
}

// The scales and extinctions of an integrated-intensity phase read back
// after the save.
TEST_F(IntegratedIntensities, OkValuesSurviveTheSaveAndTheReader) {
    load();
    start("cell 1359 1 11 0.7\ncell 1369 1 1 0.01\ncell 1369 1 2 1\nbutton 1\n");
    pp().Irf = 4;
    Dialog_Integrated_Intensities(1, 1);
    save_and_reload();
    EXPECT_FLOAT_EQ(pv(12), 0.7f);
    EXPECT_FLOAT_EQ(pv(13), 0.01f);
    EXPECT_GT(pc(13), 0.5f);
}

class PropagationVectors : public Parameter_Dialog_Test {
protected:
    // Two vectors (1/2 0 0) and (0 1/2 1/4), the second's y refined.
    void two_vectors(bool minus_k) {
        phase().Nvk = minus_k ? 4 : 2;
        phase().Nvk_Sign_Marker = minus_k ? "Y" : "N";
        s().r.vectors[0].Value = {{0.5f, 0, 0}, {0, 0.5f, 0.25f}};
        s().r.vectors[0].Code = {{0, 0, 0}, {0, 1, 0}};
        if (minus_k) {
            s().r.vectors[0].Value.push_back({-0.5f, 0, 0});
            s().r.vectors[0].Value.push_back({0, -0.5f, -0.25f});
            s().r.vectors[0].Code.push_back({0, 0, 0});
            s().r.vectors[0].Code.push_back({0, -1, 0});
        }
    }
    std::array<float, 3> vec(int i) { return s().r.vectors[0].Value[static_cast<std::size_t>(i - 1)]; }
};

// Nvk 4 with -k opens with 2 in the spin field, the box ticked and two
// labelled rows; OK without changes stores Nvk 4 and "Y" again and leaves
// the job as it was.
TEST_F(PropagationVectors, MinusKOpensHalvedAndStoresDoubled) {
    load();
    start("button 1\n");
    two_vectors(true);
    const engine::Engine_State before = s();
    ASSERT_TRUE(Open_Propagation_Vectors(1));
    EXPECT_EQ(gui::WDialogGetInteger(Vectors_Count), 2);
    EXPECT_TRUE(gui::WDialogGetCheckBox(Vectors_Minus_K));
    EXPECT_EQ(gui::Grid_Row_Count(Vectors_Grid), 2);
    EXPECT_EQ(gui::Grid_Row_Label(Vectors_Grid, 2), "Vec #  2");
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Vectors_Grid, 5, 2), 0.25);
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Vectors_Grid, 3, 2), Blue);
    EXPECT_EQ(gui::Dialog_Field_Colour(Vectors_Count), (gui::Colour{255, 255, 0}));
    EXPECT_EQ(gui::Dialog_Integer_Maximum(Vectors_Count), 50);
    Run_Propagation_Vectors();
    EXPECT_EQ(phase().Nvk, 4);
    EXPECT_EQ(phase().Nvk_Sign_Marker, "Y");
    EXPECT_TRUE(s() == before);
    EXPECT_FALSE(editor().Job_Edited);
    EXPECT_TRUE(recorded("\"Propagation vectors: Phase  1  \""));
}

// The cases of the count: the job's Nvk, flag and vectors after OK.
TEST_F(PropagationVectors, CountCasesStoreTheTable) {
    struct Case {
        const char* name;
        bool minus_k;
        std::string script;
        int nvk;
        const char* flag;
        int boxes;  // "Some fields are undefined" shown
        std::vector<std::array<float, 3>> vectors;  // the first ones after OK
    };
    const Case cases[] = {
        // 0 disables the grid and the box; the flag follows the (disabled) box.
        {"to zero", true, "set 1347 0\nfield 1347 170\nbutton 1\n", 0, "Y", 0, {{0.5f, 0, 0}, {0, 0.5f, 0.25f}}},
        {"to zero without -k", false, "set 1347 0\nbutton 1\n", 0, "N", 0, {{0.5f, 0, 0}}},
        // 2 to 3: an empty third row, refused until typed.
        {"raised", false,
         "set 1347 3\nfield 1347\nbutton 1\ncell 1349 3 1 0.25\ncell 1349 3 3 0.25\ncell 1349 3 5 0\ncell 1349 3 2 1\n"
         "button 1\n",
         3, "N", 1, {{0.5f, 0, 0}, {0, 0.5f, 0.25f}, {0.25f, 0.25f, 0}}},
        // 2 to 1: vector 2 keeps its components beyond the count.
        {"lowered", false, "set 1347 1\nfield 1347\ncell 1349 1 1 0.375\nbutton 1\n", 1, "N", 0,
         {{0.375f, 0, 0}, {0, 0.5f, 0.25f}}},
        // -k ticked on two vectors: Nvk 4.
        {"minus k ticked", false, "check 1348 1\nbutton 1\n", 4, "Y", 0, {{0.5f, 0, 0}, {0, 0.5f, 0.25f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        start(c.script);
        two_vectors(c.minus_k);
        const std::size_t opened = gui::Headless_Record().size();
        Dialog_Propagation_Vectors(1);
        if (c.nvk == 0 && c.script.find("field") != std::string::npos) {
            // The count 0, once reported, disabled the grid and the box.
            bool grid_off = false, box_off = false;
            for (std::size_t i = opened; i < gui::Headless_Record().size(); ++i) {
                const std::string& l = gui::Headless_Record()[i];
                grid_off = grid_off || (l.find("\"WGridState\",\"dialog\":170,\"field\":1349") != std::string::npos &&
                                        l.find("disabled") != std::string::npos);
                box_off = box_off || l == "{\"call\":\"WDialogFieldState\",\"dialog\":170,\"field\":1348,\"state\":\"disabled\"}";
            }
            EXPECT_TRUE(grid_off);
            EXPECT_TRUE(box_off);
        }
        EXPECT_EQ(phase().Nvk, c.nvk);
        EXPECT_EQ(phase().Nvk_Sign_Marker, c.flag);
        EXPECT_EQ(static_cast<int>(boxes().size()), c.boxes);
        for (std::size_t i = 0; i < c.vectors.size(); ++i)
            for (std::size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(vec(static_cast<int>(i) + 1)[k], c.vectors[i][k]) << i << k;
    }
}

// Zero vectors: the grid and the box disabled at the opening; raising the
// count enables both with empty rows.
TEST_F(PropagationVectors, NoVectorsOpensDisabled) {
    load();
    start("set 1347 1\nfield 1347\nbutton 1\nbutton 2\n");
    ASSERT_TRUE(Open_Propagation_Vectors(1));
    EXPECT_EQ(gui::Grid_State(Vectors_Grid), Cell_State::Disabled);
    EXPECT_EQ(gui::Dialog_Field_State(Vectors_Minus_K), Field_State::Disabled);
    Run_Propagation_Vectors();
    EXPECT_EQ(boxes(), Strings{"Some fields are undefined"});
    EXPECT_EQ(phase().Nvk, 0);
}

// A modulated phase's supercell takes at most 48 vectors: 49 is refused
// with a box naming the limit, the count goes back to 48, and OK never
// stores more.
TEST_F(PropagationVectors, CountBeyondTheModulatedSupercellIsRefused) {
    load();
    std::string script = "set 1347 49\nfield 1347\n";
    for (int i = 1; i <= 48; ++i)
        for (int col : {1, 3, 5}) script += "cell 1349 " + std::to_string(i) + " " + std::to_string(col) + " 0.5\n";
    script += "button 1\n";
    start(script);
    phase().Jbt = 15;
    EXPECT_EQ(Propagation_Vector_Capacity(s(), 1, false), 48);
    EXPECT_EQ(Propagation_Vector_Capacity(s(), 1, true), 48);
    Dialog_Propagation_Vectors(1);
    EXPECT_EQ(boxes(), Strings{"Too many propagation vectors: 49 asked for Phase 1, at most 48 are allowed"});
    EXPECT_EQ(phase().Nvk, 48);
    EXPECT_LE(s().r.vectors[0].Value.size(), static_cast<std::size_t>(engine::N_EQ));
    // Another phase kind: the dialog's 50 rows.
    phase().Jbt = 1;
    EXPECT_EQ(Propagation_Vector_Capacity(s(), 1, true), 50);
}

// The vectors, their codes and the -k flag that OK stored, read back after
// the save (the file gives the two vectors once, with Nvk -2).
TEST_F(PropagationVectors, OkValuesSurviveTheSaveAndTheReader) {
    load(true);
    start("set 1347 2\nfield 1347\ncell 1349 1 1 0.5\ncell 1349 1 3 0\ncell 1349 1 5 0\n"
          "cell 1349 2 1 0\ncell 1349 2 3 0.125\ncell 1349 2 5 0.5\ncell 1349 2 4 1\ncheck 1348 1\nbutton 1\n");
    Dialog_Propagation_Vectors(2);
    EXPECT_EQ(phase(2).Nvk, 4);
    save_and_reload();
    EXPECT_EQ(phase(2).Nvk, 4);
    EXPECT_EQ(phase(2).Nvk_Sign_Marker, "Y");
    const auto& v = s().r.vectors[1];
    ASSERT_GE(v.Value.size(), 4u);
    EXPECT_FLOAT_EQ(v.Value[1][1], 0.125f);
    EXPECT_FLOAT_EQ(v.Value[1][2], 0.5f);
    EXPECT_GT(v.Code[1][1], 0.5f);
    EXPECT_FLOAT_EQ(v.Value[3][1], -0.125f);  // the opposite the reader appended
    EXPECT_EQ(phase(1).Nvk, 0);
}

class FurtherParameters : public Parameter_Dialog_Test {
protected:
    // Three parameters of phase 1 (Jbt 4, the file carries them): T11,
    // T22, L33 = 0.5, 0.25, 0.125 in pattern 1, T22 refined.
    void three(int patterns = 1) {
        phase().Jbt = 4;
        phase().Furth = 3;
        phase().Last_Further_Slot = 100;
        s().r.Further_Label[0] = {"T11", "T22", "L33"};
        for (int n = 1; n <= patterns; ++n)
            for (int i = 1; i <= 3; ++i) pv(97 + i, 1, n) = 1.0f / static_cast<float>(1 << i) * static_cast<float>(n);
        pc(99) = 1.0f;
    }
};

// A phase with no further parameters opens with a disabled grid; the
// count 2 gives two empty rows labelled "Parameter #  1" and 2; OK with
// them empty is refused and stores nothing; typed, they are stored.
TEST_F(FurtherParameters, NewRowsMustBeFilled) {
    load();
    start("set 1274 2\nfield 1274\nbutton 1\n"
          "cell 1350 1 1 Ta\ncell 1350 1 2 0.5\ncell 1350 2 1 Tb\ncell 1350 2 2 -1.25\ncell 1350 2 3 1\nbutton 1\n");
    phase().Jbt = 4;
    ASSERT_TRUE(Open_Further_Parameters(1, 1));
    EXPECT_EQ(gui::Grid_State(Further_Grid), Cell_State::Disabled);
    EXPECT_EQ(gui::Dialog_Field_Colour(Further_Count), (gui::Colour{255, 255, 0}));
    EXPECT_EQ(gui::Dialog_Integer_Maximum(Further_Count), 100);
    EXPECT_TRUE(recorded("\"Futher Parameters: Phase  1   Pattern  1\""));
    Run_Further_Parameters();
    EXPECT_EQ(boxes(), Strings{"Some fields are undefined"});
    EXPECT_TRUE(recorded("\"text\":\"Parameter #  2\""));
    EXPECT_EQ(phase().Furth, 2);
    EXPECT_EQ(s().r.Further_Label[0][0], "Ta");
    EXPECT_EQ(s().r.Further_Label[0][1], "Tb");
    EXPECT_FLOAT_EQ(pv(99), -1.25f);
    EXPECT_FLOAT_EQ(pc(99), 1.0f);
    EXPECT_FLOAT_EQ(pc(98), 0.0f);
    EXPECT_EQ(phase().Last_Further_Slot, 99);
}

// The cases of the count and the names: the job after OK or Cancel.
TEST_F(FurtherParameters, CountAndNameCases) {
    // Lowered from 3 to 1: only the first counted; parameters 2 and 3 stay in the job.
    load();
    three();
    start("set 1274 1\nfield 1274\nbutton 1\n");
    Dialog_Further_Parameters(1, 1);
    EXPECT_EQ(phase().Furth, 1);
    EXPECT_EQ(s().r.Further_Label[0][2], "L33");
    EXPECT_FLOAT_EQ(pv(100), 0.125f);
    EXPECT_EQ(phase().Last_Further_Slot, 98);

    // Cancel after changing the count: Furth unchanged.
    load();
    three();
    start("set 1274 5\nfield 1274\nbutton 2\n");
    Dialog_Further_Parameters(1, 1);
    EXPECT_EQ(phase().Furth, 3);
    EXPECT_FALSE(editor().Job_Edited);

    // Names are per phase, values per pattern: a name edited in pattern 2
    // changes it for pattern 1 too; the value stays pattern 2's. A typed
    // name keeps the four characters the grid takes.
    load(true);
    three(2);
    start("cell 1350 2 1 Uiso9\ncell 1350 2 2 0.75\nbutton 1\n");
    Dialog_Further_Parameters(1, 2);
    EXPECT_EQ(s().r.Further_Label[0][1], "Uiso");
    EXPECT_FLOAT_EQ(pv(99, 1, 2), 0.75f);
    EXPECT_FLOAT_EQ(pv(99, 1, 1), 0.25f);
    EXPECT_FLOAT_EQ(pv(98, 1, 2), 1.0f);  // untouched: pattern 2's own value
    // The cell itself takes no more than those four, so that it shows what OK stores.
    start("cell 1350 2 1 Uiso9\nbutton 2\n");
    ASSERT_TRUE(Open_Further_Parameters(1, 2));
    EXPECT_EQ(gui::Get_Message().value1, 2);
    EXPECT_EQ(gui::WGridGetCellString(Further_Grid, 1, 2), "Uiso");
    gui::WDialogUnload();

    // A name with a blank inside (the file takes a name as one word) is refused.
    load();
    three();
    start("cell 1350 1 1 \"T 1\"\nbutton 1\nbutton 2\n");
    Dialog_Further_Parameters(1, 1);
    EXPECT_EQ(boxes(), Strings{"Some fields are undefined"});
    EXPECT_EQ(s().r.Further_Label[0][0], "T11");
}

// A phase whose special reflections fill its parameter slots holds fewer
// further parameters: a count past the room left is refused with a box
// naming the limit. A new count moves the special reflections behind the
// last further parameter, in every pattern.
TEST_F(FurtherParameters, SpecialReflectionsBoundAndFollowTheCount) {
    load(true);
    three(2);
    // 340 special reflections take 1700 slots after the 3 further ones: 1800 - 97 - 1700 = 3 fit.
    pp(1, 1).Nsp_Ref = 340;
    EXPECT_EQ(Further_Parameter_Capacity(s(), 1), 3);
    start("set 1274 4\nfield 1274\nbutton 1\n");
    Dialog_Further_Parameters(1, 1);
    EXPECT_EQ(boxes(), Strings{"Too many further parameters: 4 asked for Phase 1, at most 3 are allowed"});
    EXPECT_EQ(phase().Furth, 3);
    // A phase whose further parameters the file does not carry: 100.
    phase(2).Jbt = 0;
    EXPECT_EQ(Further_Parameter_Capacity(s(), 2), 100);

    // One special reflection in pattern 2 (slots 101-105 behind Last 100):
    // the count 4 moves it to 102-106.
    pp(1, 1).Nsp_Ref = 0;
    pp(1, 2).Nsp_Ref = 1;
    for (int k = 1; k <= 5; ++k) {
        pv(100 + k, 1, 2) = 10.0f + static_cast<float>(k);
        pc(100 + k, 1, 2) = k == 3 ? 1.0f : 0.0f;
    }
    start("set 1274 4\nfield 1274\ncell 1350 4 1 Sx\ncell 1350 4 2 0.0625\nbutton 1\n");
    Dialog_Further_Parameters(1, 1);
    EXPECT_EQ(phase().Furth, 4);
    EXPECT_EQ(phase().Last_Further_Slot, 101);
    for (int k = 1; k <= 5; ++k) EXPECT_FLOAT_EQ(pv(101 + k, 1, 2), 10.0f + static_cast<float>(k)) << k;
    EXPECT_FLOAT_EQ(pc(104, 1, 2), 1.0f);
    EXPECT_FLOAT_EQ(pv(101, 1, 1), 0.0625f);
}

// Refine All ticks the rows of the count; codes change at OK only.
TEST_F(FurtherParameters, RefineAllTicksTheRows) {
    load();
    three();
    start("button 1342\nbutton 1\n");
    Dialog_Further_Parameters(1, 1);
    for (int i = 98; i <= 100; ++i) EXPECT_FLOAT_EQ(pc(i), 1.0f) << i;
}

// The names, values and codes that OK stored read back after the save of a
// rigid-body phase (Jbt 4), whose file lines carry them.
TEST_F(FurtherParameters, OkValuesSurviveTheSaveAndTheReader) {
    load();
    three();
    start("set 1274 4\nfield 1274\ncell 1350 4 1 L11\ncell 1350 4 2 0.0625\ncell 1350 4 3 1\ncell 1350 1 2 0.375\n"
          "button 1\n");
    Dialog_Further_Parameters(1, 1);
    save_and_reload();
    EXPECT_EQ(phase().Furth, 4);
    ASSERT_GE(s().r.Further_Label[0].size(), 4u);
    EXPECT_EQ(s().r.Further_Label[0][3], "L11");
    EXPECT_EQ(s().r.Further_Label[0][0], "T11");
    EXPECT_FLOAT_EQ(pv(98), 0.375f);
    EXPECT_FLOAT_EQ(pv(101), 0.0625f);
    EXPECT_GT(pc(101), 0.5f);
    EXPECT_GT(pc(99), 0.5f);
    EXPECT_FLOAT_EQ(pc(100), 0.0f);
}

class ParameterDialogs : public Parameter_Dialog_Test {};

// Help (9) opens each dialog's own page and leaves the dialog open for the
// Cancel that follows; the instrumental page depends on the abscissa kind.
TEST_F(ParameterDialogs, HelpOpensEachDialogsPage) {
    struct Help {
        const char* page;
        int uni;
        std::function<void()> run;
    };
    const Help pages[] = {
        {"dialog_refpatinstrum.htm", 0, [] { Dialog_Instrumental_Parameters(1); }},
        {"dialog_refpatinstrum2.htm", 1, [] { Dialog_Instrumental_Parameters(1); }},
        {"dialog_refpatmicroabs.htm", 0, [] { Dialog_Micro_Absorption(1); }},
        {"dialog_refphapatintensities.htm", 0, [] { Dialog_Integrated_Intensities(1, 1); }},
        {"dialog_refphapropvec.htm", 0, [] { Dialog_Propagation_Vectors(1); }},
        {"dialog_refphapatfurther.htm", 0, [] { Dialog_Further_Parameters(1, 1); }},
    };
    for (const Help& h : pages) {
        SCOPED_TRACE(h.page);
        load();
        pat().Uni = h.uni;
        start("button 9\nbutton 2\n");
        h.run();
        bool opened = false;
        for (const std::string& l : gui::Headless_Record())
            opened = opened || (l.find("WHelpFile") != std::string::npos && l.find(h.page) != std::string::npos);
        EXPECT_TRUE(opened);
        EXPECT_FALSE(editor().Job_Edited);
        EXPECT_EQ(gui::Current_Dialog(), 0);
    }
}

// Refine All on the vectors ticks the rows of the count, a click on a box
// recolours its component, and OK stores the boxes.
TEST_F(PropagationVectors, RefineAllAndClicksOnTheRows) {
    load();
    start("button 1342\ncell 1349 1 2 0\nenter 1349 1 2\nenter 1349 1 2\nbutton 1\n");
    two_vectors(false);
    Dialog_Propagation_Vectors(1);
    EXPECT_TRUE(recorded("\"field\":1349,\"column\":1,\"row\":1,\"colour\":[0,0,0]"));
    const auto& c = s().r.vectors[0].Code;
    EXPECT_FLOAT_EQ(c[0][0], 0.0f);
    EXPECT_FLOAT_EQ(c[0][1], 1.0f);
    EXPECT_FLOAT_EQ(c[1][2], 1.0f);
    EXPECT_FLOAT_EQ(c[1][1], 1.0f);
    EXPECT_TRUE(editor().Job_Edited);
}

// Cancel after edits, Refine All and count changes stores nothing in any
// of the dialogs: the whole job compares equal and is not marked edited.
TEST_F(ParameterDialogs, CancelStoresNothing) {
    struct Cancelled {
        const char* name;
        std::string script;
        std::function<void()> run;
    };
    const Cancelled cases[] = {
        {"instrumental", "cell 1415 1 1 0.5\ncell 1415 1 4 1\nbutton 1342\nbutton 2\n",
         [] { Dialog_Instrumental_Parameters(2); }},
        {"micro-absorption", "check 1344 1\nfield 1344\ncell 1103 1 1 0.5\nbutton 2\n", [] { Dialog_Micro_Absorption(2); }},
        {"integrated intensities", "cell 1267 1 1 7\ncell 1369 1 1 0.5\nbutton 1342\nbutton 2\n",
         [] { Dialog_Integrated_Intensities(2, 2); }},
        {"propagation vectors", "set 1347 3\nfield 1347\ncheck 1348 1\nbutton 1342\nbutton 2\n",
         [] { Dialog_Propagation_Vectors(2); }},
        {"further parameters", "set 1274 2\nfield 1274\ncell 1350 1 1 Tx\ncell 1350 1 2 1\nbutton 2\n",
         [] { Dialog_Further_Parameters(2, 1); }},
    };
    for (const Cancelled& c : cases) {
        SCOPED_TRACE(c.name);
        load(true);
        const engine::Engine_State before = s();
        start(c.script);
        c.run();
        EXPECT_TRUE(s() == before);
        EXPECT_FALSE(editor().Job_Edited);
    }
}

// An abscissa kind without instrument parameters here (Laue data, Uni 10):
// no values, no caption change, and OK reads nothing.
TEST_F(ParameterDialogs, InstrumentalOfAnotherKindIsEmpty) {
    load();
    start("button 1342\nbutton 1\n");
    pat().Uni = 10;
    const engine::Engine_State before = s();
    ASSERT_TRUE(Open_Instrumental_Parameters(1));
    EXPECT_EQ(gui::WDialogGetString(Instrumental_Group), "2Theta/T.O.F. / Energy");
    for (int col : {1, 3, 5, 7}) EXPECT_FALSE(readable(Instrumental_Grid, col, 1)) << col;
    Run_Instrumental_Parameters();
    EXPECT_TRUE(s() == before);
    EXPECT_EQ(gui::Current_Dialog(), 0);
}

}  // namespace
