// SPDX-License-Identifier: GPL-3.0-or-later
// The HKL shift parameters dialog on the headless backend, called directly
// on kcl.pcr loaded in-process and turned into each formulation in memory:
// Sol 0 and the box that enables the rest, the axis vector (ModS 0, -1 and
// 1), the rules, every Laue class with the block positions of its
// coefficients (table written out by hand: second-rank from position 1,
// fourth-rank from position 7), a class changed in the list, Cancel, the
// messages, and a save read back by the engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "parameters/coefficient_grids.hpp"
#include "parameters/shift_dialog.hpp"
#include "job_fixture.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using gui::Cell_State;
using gui::Field_State;

class Shifts : public ::testing::Test {
public:
    void start(const std::string& script = "") {
        gui::Gui_Start_Headless(script);
        ASSERT_TRUE(test::Load_Fixture_Job("kcl"));
        started = true;
    }
    void stop() {
        gui::Gui_End();
        started = false;
    }
    void TearDown() override {
        if (started) gui::Gui_End();
    }
    engine::Engine_State& s() { return editor().job->state; }
    engine::Phase_Control& pc() { return s().r.phase[0]; }
    engine::Phase_Profile& prof() { return s().r.profile[0]; }
    float& v(int slot) { return s().r.phase_params[0].ref().Par_Value[0][static_cast<std::size_t>(slot - 1)]; }
    float& c(int slot) { return s().r.phase_params[0].ref().Par_Code[0][static_cast<std::size_t>(slot - 1)]; }
    // Block position r (1 to 21) of the shift coefficients.
    float& block(int r) { return v(63 + r); }
    std::vector<std::string> boxes() const { return ::kestrel::ctlcraft::test::Recorded_Box_Lines(); }
    bool started = false;
};

// Sol 0: everything but the box disabled and nothing filled; ticking it
// enables grid 1259 empty and OK asks for its three values, then (ModS 0:
// the axis page) for the axis vector; with both typed OK stores Sol 1,
// Shift1-3, ModS -1 and the vector, and sets More so that the writer gives
// Sol its line.
TEST_F(Shifts, SolZeroThenTheBoxTicked) {
    start("check 1386 1\nfield 1386 199\nbutton 1\n"
          "cell 1259 1 1 0.1\ncell 1259 1 3 0.2\ncell 1259 1 5 0.3\ncell 1259 1 6 1\nbutton 1\n"
          "cell 130 1260 1 1 0\ncell 130 1260 1 2 0\ncell 130 1260 1 3 1\nbutton 1\n");
    pc().Sol = 0;
    pc().More = 0;
    ASSERT_TRUE(Open_Shift_Parameters(1, 1));
    gui::WDialogSelect(Shift_Dialog);
    EXPECT_EQ(gui::Grid_State(Shift_Global_Grid), Cell_State::Disabled);
    EXPECT_EQ(gui::Dialog_Field_State(Shift_Tabs), Field_State::Disabled);
    for (int p : {Shift_Axis_Page, Shift_Rules_Page, Shift_Laue_Page})
        EXPECT_EQ(gui::Dialog_Tab_State(Shift_Tabs, p), Field_State::Disabled) << p;
    EXPECT_EQ(gui::WDialogGetTab(Shift_Tabs), Shift_Axis_Page);
    EXPECT_EQ(gui::Dialog_Field_State(Shift_In_Use), Field_State::Enabled);
    double x = 0.0;
    EXPECT_FALSE(gui::WGridGetCellReal(Shift_Global_Grid, 1, 1, x));
    gui::WDialogSelect(Shift_Axis_Page);
    EXPECT_EQ(gui::Grid_State(Shift_Axis_Grid), Cell_State::Disabled);
    Run_Shift_Parameters();
    const auto b = boxes();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NE(b[0].find("\"Some cells are undefined\""), std::string::npos) << b[0];
    EXPECT_NE(b[1].find("Some cells are undefined in axis vector"), std::string::npos) << b[1];
    EXPECT_EQ(pc().Sol, 1);
    EXPECT_EQ(pc().More, 1);
    EXPECT_EQ(pc().ModS, -1);
    EXPECT_FLOAT_EQ(v(38), 0.1f);
    EXPECT_FLOAT_EQ(c(38), 0.0f);
    EXPECT_FLOAT_EQ(v(40), 0.3f);
    EXPECT_FLOAT_EQ(c(40), 1.0f);
    EXPECT_FLOAT_EQ(prof().Shift_Axis_Vector[2], 1.0f);
    EXPECT_TRUE(editor().Job_Edited);
}

// An OK refused at the shifts or at the axis vector, then Cancel: the job
// is as the dialog found it (no Sol, More, ModS or Shift1-3 stored).
TEST_F(Shifts, ARefusedOkThenCancelStoresNothing) {
    const char* shifts = "check 1386 1\nfield 1386 199\n";
    const std::string cases[] = {
        std::string(shifts) + "button 1\nbutton 2\n",
        std::string(shifts) + "cell 1259 1 1 0.1\ncell 1259 1 3 0.2\ncell 1259 1 5 0.3\nbutton 1\nbutton 2\n",
    };
    for (const std::string& script : cases) {
        SCOPED_TRACE(script);
        start(script);
        pc().Sol = 0;
        pc().More = 0;
        pc().ModS = 0;
        const engine::Engine_State found = editor().job->state;
        editor().Job_Edited = false;
        Dialog_Shift_Parameters(1, 1);
        EXPECT_EQ(boxes().size(), 1u);
        EXPECT_TRUE(editor().job->state == found);
        EXPECT_EQ(pc().Sol, 0);
        EXPECT_EQ(pc().More, 0);
        EXPECT_FALSE(editor().Job_Edited);
        stop();
    }
}

// Sol 1 and ModS 0: the axis page with the tab control and grid 1260
// disabled; OK stores ModS -1 and asks for the vector, which clearing and
// ticking the box again lets the user type. ModS 1 (cosine form) shows its
// vector and keeps its form; ModS -1 likewise.
TEST_F(Shifts, AxisVectorFormulations) {
    start("button 1\ncheck 1386 0\nfield 1386 199\ncheck 1386 1\nfield 1386 199\n"
          "cell 130 1260 1 1 1\ncell 130 1260 1 2 1\ncell 130 1260 1 3 0\nbutton 1\n");
    pc().Sol = 1;
    pc().ModS = 0;
    ASSERT_TRUE(Open_Shift_Parameters(1, 1));
    gui::WDialogSelect(Shift_Dialog);
    EXPECT_EQ(gui::Dialog_Field_State(Shift_Tabs), Field_State::Disabled);
    EXPECT_EQ(gui::Grid_State(Shift_Global_Grid), Cell_State::Enabled);
    gui::WDialogSelect(Shift_Axis_Page);
    EXPECT_EQ(gui::Grid_State(Shift_Axis_Grid), Cell_State::Disabled);
    Run_Shift_Parameters();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Some cells are undefined in axis vector"), std::string::npos);
    EXPECT_EQ(pc().ModS, -1);
    EXPECT_FLOAT_EQ(prof().Shift_Axis_Vector[1], 1.0f);
    stop();

    for (int mods : {1, -1}) {
        SCOPED_TRACE(mods);
        start("cell 130 1260 1 2 0.5\nbutton 1\n");
        pc().Sol = 1;
        pc().ModS = mods;
        prof().Shift_Axis_Vector = {0.123456789f, 0.0f, 1.0f, 0.0f};
        Dialog_Shift_Parameters(1, 1);
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(pc().ModS, mods);
        EXPECT_FLOAT_EQ(prof().Shift_Axis_Vector[0], 0.123456789f);  // shown in F8.4, kept whole
        EXPECT_FLOAT_EQ(prof().Shift_Axis_Vector[1], 0.5f);
        stop();
    }
}

// Rules: rows 1 to 3 complete and row 4 without its shift give ModS -3;
// a single complete rule says "Insufficient number of relations", keeps the
// dialog open and stores no rule (the script's Cancel closes it).
TEST_F(Shifts, RulesOnReflectionConditions) {
    const std::string rows =
        "cell 207 1277 1 1 1\ncell 207 1277 1 2 0\ncell 207 1277 1 3 0\ncell 207 1277 1 4 2\ncell 207 1277 1 5 0\n"
        "cell 207 1277 1 6 0.01\n";
    start("tab 1204 207\n" + rows +
          "cell 207 1277 2 1 0\ncell 207 1277 2 2 1\ncell 207 1277 2 3 0\ncell 207 1277 2 4 2\ncell 207 1277 2 5 1\n"
          "cell 207 1277 2 6 0.02\ncell 207 1277 2 7 1\n"
          "cell 207 1277 3 1 0\ncell 207 1277 3 2 0\ncell 207 1277 3 3 1\ncell 207 1277 3 4 3\ncell 207 1277 3 5 0\n"
          "cell 207 1277 3 6 0.03\n"
          "cell 207 1277 4 1 1\ncell 207 1277 4 2 1\ncell 207 1277 4 3 1\ncell 207 1277 4 4 1\ncell 207 1277 4 5 1\n"
          "button 1\n");
    pc().Sol = 1;
    pc().ModS = -2;
    block(4) = 7.5f;
    Dialog_Shift_Parameters(1, 1);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(pc().ModS, -3);
    EXPECT_FLOAT_EQ(block(1), 0.01f);
    EXPECT_FLOAT_EQ(block(2), 0.02f);
    EXPECT_FLOAT_EQ(c(65), 1.0f);
    EXPECT_FLOAT_EQ(block(3), 0.03f);
    EXPECT_FLOAT_EQ(block(4), 7.5f);
    EXPECT_EQ(prof().Shift_Conditions[2], (std::array<int, 5>{0, 0, 1, 3, 0}));
    stop();

    start("tab 1204 207\n" + rows + "button 1\nbutton 2\n");
    pc().Sol = 1;
    pc().ModS = 101;
    prof().Shift_Conditions[0] = {9, 9, 9, 9, 9};
    Dialog_Shift_Parameters(1, 1);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Insufficient number of relations"), std::string::npos);
    EXPECT_EQ(pc().ModS, 101);
    EXPECT_EQ(prof().Shift_Conditions[0], (std::array<int, 5>{9, 9, 9, 9, 9}));
    EXPECT_EQ(pc().Sol, 1);
}

// Every Laue class: chosen in the list, its coefficients typed in columns
// 1, 3, 5, ...; OK stores ModS and each coefficient at its block position,
// and leaves every other position as it was.
TEST_F(Shifts, EveryLaueClassStoresItsBlockPositions) {
    struct Row {
        int entry, mods;
        std::vector<int> positions;
    };
    const std::vector<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    const std::vector<int> mono{1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const std::vector<int> tetra{1, 2, 7, 8, 9, 10}, hexa{1, 2, 7, 8, 9}, cubic{1, 7, 8};
    const Row rows[] = {
        {1, 101, all},    {2, 102, mono},  {3, -102, mono}, {4, 103, {1, 2, 3, 7, 8, 9, 10, 11, 12}},
        {5, 104, tetra},  {6, 105, tetra}, {7, 106, tetra}, {8, 107, tetra},
        {9, 108, hexa},   {10, 109, hexa}, {11, 110, hexa}, {12, 111, hexa},
        {13, 112, hexa},  {14, 113, cubic}, {15, 114, cubic},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("menu " + std::to_string(r.entry));
        std::string script = "choose 1284 " + std::to_string(r.entry) + "\n";
        for (std::size_t j = 0; j < r.positions.size(); ++j)
            script += "cell 261 1412 1 " + std::to_string(2 * j + 1) + " " + std::to_string(j + 1) + ".5\n";
        script += "cell 261 1412 1 2 1\nbutton 1\n";
        start(script);
        pc().Sol = 1;
        pc().ModS = 101;
        for (int p = 1; p <= 21; ++p) {
            block(p) = 9.0f;
            c(63 + p) = 0.0f;
        }
        Dialog_Shift_Parameters(1, 1);
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(pc().ModS, r.mods);
        std::vector<bool> used(22, false);
        for (std::size_t j = 0; j < r.positions.size(); ++j) {
            EXPECT_FLOAT_EQ(block(r.positions[j]), static_cast<float>(j + 1) + 0.5f) << r.positions[j];
            used[static_cast<std::size_t>(r.positions[j])] = true;
        }
        for (int p = 1; p <= 21; ++p)
            if (!used[static_cast<std::size_t>(p)]) EXPECT_FLOAT_EQ(block(p), 9.0f) << p;
        EXPECT_FLOAT_EQ(c(64), 1.0f);
        stop();
    }
}

// A class changed in the list keeps the cells' values, stored under the new
// class: mmm's first six cells become 4/m's six coefficients. The m3m grid
// has a blank read-only fourth pair. The title names phase and pattern.
TEST_F(Shifts, AnotherClassKeepsTheCellsValues) {
    start("tab 1204 261\nchoose 1284 5\nbutton 1\n");
    pc().Sol = 1;
    pc().ModS = 103;
    const int mmm[] = {1, 2, 3, 7, 8, 9, 10, 11, 12};
    for (int p : mmm) block(p) = 0.1f * static_cast<float>(p);
    Dialog_Shift_Parameters(1, 1);
    EXPECT_EQ(pc().ModS, 104);
    const int tetra[] = {1, 2, 7, 8, 9, 10};
    const float want[] = {0.1f, 0.2f, 0.3f, 0.7f, 0.8f, 0.9f};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(block(tetra[k]), want[k]) << tetra[k];
    stop();

    start();
    pc().Sol = 1;
    pc().ModS = 114;
    ASSERT_TRUE(Open_Shift_Parameters(1, 1));
    gui::WDialogSelect(Shift_Laue_Page);
    EXPECT_EQ(gui::WDialogGetOption(Shift_Laue_List), 15);
    EXPECT_EQ(gui::Grid_Column_Label(Shift_Laue_Grid, 7), " ");
    EXPECT_EQ(gui::Grid_Cell_State(Shift_Laue_Grid, 7, 1), Cell_State::Read_Only);
    EXPECT_EQ(gui::Grid_Cell_State(Shift_Laue_Grid, 8, 1), Cell_State::Read_Only);
    EXPECT_EQ(gui::Grid_Column_Label(Shift_Laue_Grid, 5), "D4_220");
    gui::WDialogSelect(Shift_Dialog);
    gui::WDialogUnload();
    EXPECT_EQ(Shift_Dialog_Title(2, 12), "HKL Shifts: Phase  2   Pattern 12");
}

// Refine All ticks Shift1-3 and the coefficients of the page in front (m3:
// positions 1, 7, 8) and nothing of the pages behind; Fix All clears them,
// numbered codes too.
TEST_F(Shifts, RefineAllAndFixAllActOnThePageInFront) {
    start("button 1342\nbutton 1\n");
    pc().Sol = 1;
    pc().ModS = 113;
    for (int slot = 38; slot <= 84; ++slot) c(slot) = 0.0f;
    c(65) = 0.0f;
    Dialog_Shift_Parameters(1, 1);
    for (int slot : {38, 39, 40, 64, 70, 71}) EXPECT_FLOAT_EQ(c(slot), 1.0f) << slot;
    for (int slot : {65, 66, 72, 84}) EXPECT_FLOAT_EQ(c(slot), 0.0f) << slot;
    stop();

    start("button 1343\nbutton 1\n");
    pc().Sol = 1;
    pc().ModS = 113;
    c(38) = 121.0f;
    c(70) = 131.0f;
    Dialog_Shift_Parameters(1, 1);
    for (int slot : {38, 39, 40, 64, 70, 71}) EXPECT_FLOAT_EQ(c(slot), 0.0f) << slot;
}

// Cancel stores nothing; a job giving more shift rules than the table
// holds says so and shows none of them.
TEST_F(Shifts, CancelAndTooManyRules) {
    start("cell 261 1412 1 1 5\ncheck 1386 0\nfield 1386 199\nbutton 2\n");
    pc().Sol = 1;
    pc().ModS = 108;
    const engine::Engine_State before = s();
    Dialog_Shift_Parameters(1, 1);
    EXPECT_TRUE(s().r.phase[0] == before.r.phase[0]);
    EXPECT_TRUE(s().r.phase_params[0].get() == before.r.phase_params[0].get());
    EXPECT_FALSE(editor().Job_Edited);
    stop();

    start("button 2\n");
    pc().Sol = 1;
    pc().ModS = -12;
    Dialog_Shift_Parameters(1, 1);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("gives 12 shift rules (ModS -12); the job holds at most 10"), std::string::npos)
        << boxes()[0];
}

// OK's shifts survive the editor's save and the engine's reader: Sol on a
// phase without the second control line, ModS 107 (-3mR) and its six
// coefficients.
TEST_F(Shifts, OkEditsSurviveTheWriterAndTheReader) {
    start("check 1386 1\nfield 1386 199\n"
          "cell 1259 1 1 0.1\ncell 1259 1 3 0.2\ncell 1259 1 5 0.3\n"
          "tab 1204 261\nchoose 1284 8\n"
          "cell 261 1412 1 1 1.5\ncell 261 1412 1 3 2.5\ncell 261 1412 1 5 3.5\ncell 261 1412 1 6 1\n"
          "cell 261 1412 1 7 4.5\ncell 261 1412 1 9 5.5\ncell 261 1412 1 11 6.5\nbutton 1\n");
    ASSERT_EQ(pc().More, 0);
    ASSERT_EQ(pc().Sol, 0);
    Dialog_Shift_Parameters(1, 1);
    ASSERT_TRUE(boxes().empty());
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ctlcraft_shift_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string code = (dir / "kcl_shift").string();
    ASSERT_TRUE(Write_Job_File(code));
    editor().job = std::make_unique<engine::Engine_Job>();
    Set_Job_Code(code);
    ASSERT_TRUE(Load_Pcr_Job());
    std::filesystem::remove_all(dir);
    EXPECT_EQ(pc().Sol, 1);
    EXPECT_EQ(pc().ModS, 107);
    EXPECT_FLOAT_EQ(v(38), 0.1f);
    EXPECT_FLOAT_EQ(v(40), 0.3f);
    const int positions[] = {1, 2, 7, 8, 9, 10};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(block(positions[k]), 1.5f + static_cast<float>(k)) << positions[k];
    EXPECT_GT(std::fabs(c(70)), 0.5f);
    EXPECT_FLOAT_EQ(c(64), 0.0f);
}


// The dialog in the real program, from the phase page's HKL Shifts button
// (1383): two rules typed on their page with Shift2's box and the first
// rule's box ticked, OK, OK, Save. The file read back holds Sol 1, ModS -2,
// the rules' integers, Shift1 to Shift3 and the rules' Shift-par at block
// positions 1 and 2, each ticked one with a numbered code of multiplier 1,
// two refined parameters more, and every other phase parameter as before.
TEST(ShiftsProgram, RulesAndTheirCodesWhereTheFileKeepsThem) {
    namespace t = ::kestrel::ctlcraft::test;
    t::Scratch s("shift_program");
    const std::filesystem::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    engine::Engine_Job before;
    ASSERT_TRUE(engine::Read_Editor_Job(before, (work / "kcl.pcr").string()));
    ASSERT_EQ(before.state.r.phase[0].Sol, 0);
    std::vector<std::string> script{"button 1030", "button 1383", "check 1386 1", "field 1386 199",
                                    "cell 1259 1 1 0.01", "cell 1259 1 3 0.02", "cell 1259 1 4 1",
                                    "cell 1259 1 5 0.03", "tab 1204 207"};
    const char* rows[2][6] = {{"1", "0", "0", "2", "0", "0.25"}, {"0", "1", "1", "2", "1", "-0.125"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c)
            script.push_back("cell 207 1277 " + std::to_string(r + 1) + " " + std::to_string(c + 1) + " " + rows[r][c]);
    script.insert(script.end(), {"cell 207 1277 1 7 1", "button 1", "button 1", "menu 40008", "close 0"});
    t::Program_Run r = t::run_editor(s, work, {"kcl.pcr"}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
    engine::Engine_Job saved;
    ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "kcl.pcr").string()));
    const engine::Phase_Control& pc = saved.state.r.phase[0];
    EXPECT_EQ(pc.Sol, 1);
    EXPECT_EQ(pc.ModS, -2);
    const std::array<int, 5> n1{1, 0, 0, 2, 0}, n2{0, 1, 1, 2, 1};
    EXPECT_EQ(saved.state.r.profile[0].Shift_Conditions[0], n1);
    EXPECT_EQ(saved.state.r.profile[0].Shift_Conditions[1], n2);
    const engine::Phase_Params_Block& a = before.state.r.phase_params[0].get();
    const engine::Phase_Params_Block& b = saved.state.r.phase_params[0].get();
    // Slots (1-based): Shift1-3 38-40, block positions 1 and 2 at 64 and 65.
    const std::map<int, std::pair<float, bool>> edited{
        {38, {0.01f, false}}, {39, {0.02f, true}}, {40, {0.03f, false}}, {64, {0.25f, true}}, {65, {-0.125f, false}}};
    auto refined = [](float code) { return std::lround(std::fabs(code)) / 10 != 0; };
    for (int k = 1; k <= engine::MPAR; ++k) {
        const auto j = static_cast<std::size_t>(k - 1);
        if (const auto e = edited.find(k); e != edited.end()) {
            EXPECT_FLOAT_EQ(b.Par_Value[0][j], e->second.first) << k;
            EXPECT_EQ(refined(b.Par_Code[0][j]), e->second.second) << k;
            if (e->second.second) EXPECT_NEAR(std::fmod(std::fabs(b.Par_Code[0][j]), 10.0f), 1.0f, 1e-3f) << k;
            continue;
        }
        EXPECT_NEAR(b.Par_Value[0][j], a.Par_Value[0][j], 1e-5f * std::max(1.0f, std::fabs(a.Par_Value[0][j]))) << k;
        EXPECT_EQ(refined(b.Par_Code[0][j]), refined(a.Par_Code[0][j])) << k;
    }
    EXPECT_EQ(saved.state.r.run.Refined_Parameter_Count, before.state.r.run.Refined_Parameter_Count + 2);
}

}  // namespace
