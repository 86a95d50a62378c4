// SPDX-License-Identifier: GPL-3.0-or-later
// The microstructure dialog on the headless backend, called directly on
// kcl.pcr loaded in-process (one phase, one pattern) and turned into each
// model in memory: the lists, pages and grids the opening shows per Str,
// Strain-Model and Size-Model, the job after OK for every model with its
// grids (the expected fields worked out from the dialog's rules), Cancel,
// the steps that cannot be read, and a save read back by the engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "parameters/coefficient_grids.hpp"
#include "parameters/microstructure_dialog.hpp"
#include "job_fixture.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using gui::Cell_State;
using gui::Field_State;
using Strings = std::vector<std::string>;

class Microstructure : public ::testing::Test {
public:
    void start(const std::string& script = "") {
        gui::Gui_Start_Headless(script);
        ASSERT_TRUE(test::Load_Fixture_Job("kcl"));
        started = true;
    }
    void restart(const std::string& script) {
        gui::Gui_End();
        gui::Gui_Start_Headless(script);
    }
    void TearDown() override {
        if (started) gui::Gui_End();
    }
    engine::Engine_State& s() { return editor().job->state; }
    engine::Phase_Control& pc() { return s().r.phase[0]; }
    engine::Phase_Profile& prof() { return s().r.profile[0]; }
    engine::Phase_Pattern& q() { return s().r.phase_pattern[0][0]; }
    float& v(int slot) { return s().r.phase_params[0].ref().Par_Value[0][static_cast<std::size_t>(slot - 1)]; }
    float& c(int slot) { return s().r.phase_params[0].ref().Par_Code[0][static_cast<std::size_t>(slot - 1)]; }
    std::vector<std::string> boxes() const { return ::kestrel::ctlcraft::test::Recorded_Box_Lines(); }
    static int option(int page, int list) {
        gui::WDialogSelect(page);
        return gui::WDialogGetOption(list);
    }
    static Field_State tab(int page, int tabs, int sub) {
        gui::WDialogSelect(page);
        return gui::Dialog_Tab_State(tabs, sub);
    }
    static int front(int page, int tabs) {
        gui::WDialogSelect(page);
        return gui::WDialogGetTab(tabs);
    }
    static Strings headings(int page, int grid) {
        gui::WDialogSelect(page);
        Strings out;
        const int n = static_cast<int>(gui::Grid_Columns(grid).size());
        for (int col = 1; col <= n; col += 2) out.push_back(gui::Grid_Column_Label(grid, col));
        return out;
    }
    // A cell's value in single precision (the job's), -999 when it does not read.
    static float cell(int page, int grid, int column, int row = 1) {
        gui::WDialogSelect(page);
        double x = -999.0;
        if (!gui::WGridGetCellReal(grid, column, row, x)) return -999.0f;
        return static_cast<float>(x);
    }
    static void close() {
        gui::WDialogSelect(Microstructure_Dialog);
        gui::WDialogUnload();
    }
    bool started = false;
};

constexpr Field_State On = Field_State::Enabled, Off = Field_State::Disabled;

// The opening by Str, Strain-Model and Size-Model: the entries of the three
// lists, which strain and size sub-pages are enabled and in front.
TEST_F(Microstructure, OpeningShowsTheModelsOfThePhase) {
    struct Row {
        int str, sm, zm;
        int formulation, strain, size;
        Field_State axial, additional, quartic;
        int strain_front;
        Field_State platelet, rules, harmonic, general;
        int size_front;
    };
    const Row rows[] = {
        // Strain-Model 3 with Str 0 and Size-Model 5 are no model of these lists: "None".
        {0, 3, 5, 1, 1, 1, Off, Off, Off, Micro_Axial_Page, Off, Off, Off, Off, Micro_Platelet_Page},
        {0, 7, -1, 1, 2, 2, On, Off, Off, Micro_Axial_Page, On, Off, Off, Off, Micro_Platelet_Page},
        {0, 12, -3, 1, 3, 3, Off, On, Off, Micro_Additional_Page, Off, On, Off, Off, Micro_Rules_Page},
        {1, 0, 17, 2, 3, 4, Off, On, Off, Micro_Additional_Page, Off, Off, On, Off, Harmonic_Page},
        {1, 5, 1, 2, 4, 2, Off, Off, On, Quartic_Page, On, Off, Off, Off, Micro_Platelet_Page},
        {-1, 13, 0, 4, 4, 1, Off, Off, On, Quartic_Page, Off, Off, Off, On, Micro_Platelet_Page},
        {2, 0, 0, 3, 1, 1, Off, Off, Off, Micro_Axial_Page, Off, Off, Off, On, Micro_Platelet_Page},
        {3, 0, -2, 5, 3, 3, Off, Off, Off, Micro_Additional_Page, Off, On, Off, On, Micro_Rules_Page},
    };
    start();
    for (const Row& r : rows) {
        SCOPED_TRACE("Str " + std::to_string(r.str) + " Strain-Model " + std::to_string(r.sm) + " Size-Model " +
                     std::to_string(r.zm));
        pc().Str = r.str;
        pc().Strain_Model = r.sm;
        pc().Size_Model = r.zm;
        ASSERT_TRUE(Open_Microstructure(1, 1));
        EXPECT_EQ(option(Microstructure_Dialog, Micro_Formulation_List), r.formulation);
        EXPECT_EQ(option(Micro_Strain_Page, Micro_Strain_List), r.strain);
        EXPECT_EQ(option(Micro_Size_Page, Micro_Size_List), r.size);
        EXPECT_EQ(tab(Micro_Strain_Page, Micro_Strain_Tabs, Micro_Axial_Page), r.axial);
        EXPECT_EQ(tab(Micro_Strain_Page, Micro_Strain_Tabs, Micro_Additional_Page), r.additional);
        EXPECT_EQ(tab(Micro_Strain_Page, Micro_Strain_Tabs, Quartic_Page), r.quartic);
        EXPECT_EQ(front(Micro_Strain_Page, Micro_Strain_Tabs), r.strain_front);
        EXPECT_EQ(tab(Micro_Size_Page, Micro_Size_Tabs, Micro_Platelet_Page), r.platelet);
        EXPECT_EQ(tab(Micro_Size_Page, Micro_Size_Tabs, Micro_Rules_Page), r.rules);
        EXPECT_EQ(tab(Micro_Size_Page, Micro_Size_Tabs, Harmonic_Page), r.harmonic);
        EXPECT_EQ(tab(Micro_Size_Page, Micro_Size_Tabs, Micro_General_Size_Page), r.general);
        EXPECT_EQ(front(Micro_Size_Page, Micro_Size_Tabs), r.size_front);
        close();
    }
    EXPECT_EQ(Microstructure_Dialog_Title(2, 12), "Size / Strain Information: Phase  2   Pattern 12");
}

// The grids the opening fills: the additional parameters in 10 columns
// headed Str4 to Str8, the 12 general ones headed "Str 1" to "Str12" on the
// page retitled "General Parameters", the quartic coefficients of 4/mmm,
// the rules rounded to whole numbers, the harmonics of m3; Str1 to Str3 as
// zeros with code 0 where the quartic form holds their slots; grid 1414
// disabled for Npr below 7.
TEST_F(Microstructure, OpeningFillsTheGridsOfTheModels) {
    start();
    for (int k = 0; k < 15; ++k) v(18 + k) = 0.01f * static_cast<float>(k + 1);
    for (int k = 0; k < 9; ++k) v(51 + k) = 0.5f + 0.01f * static_cast<float>(k);
    v(33) = 0.16f;
    c(21) = 11.0f;
    pc().Str = 0;
    pc().Strain_Model = 9;
    pc().Size_Model = -2;
    prof().Selective_Size_Terms[0] = {1.0f, 0.0f, 0.0f, 2.0f, 0.5f};
    prof().Selective_Size_Terms[1] = {-0.5f, 1.4f, 0.0f, 3.0f, 1.0f};
    q().Npr = 7;
    ASSERT_TRUE(Open_Microstructure(1, 1));
    EXPECT_EQ(headings(Micro_Additional_Page, Micro_Additional_Grid), (Strings{"Str4", "Str5", "Str6", "Str7", "Str8"}));
    EXPECT_FLOAT_EQ(cell(Micro_Additional_Page, Micro_Additional_Grid, 1), 0.04f);  // slot 21
    EXPECT_TRUE(gui::WGridGetCellCheckBox(Micro_Additional_Grid, 2, 1));
    EXPECT_FLOAT_EQ(cell(Micro_Strain_Page, Micro_Strain_Grid, 1), 0.01f);
    EXPECT_FLOAT_EQ(cell(Micro_Strain_Page, Micro_Lorentz_Grid, 1), 0.16f);  // slot 33
    // Rules: n rounded half away from zero (-0.5 gives -1, 1.4 gives 1), Sz in column 6.
    gui::WDialogSelect(Micro_Rules_Page);
    EXPECT_EQ(gui::WGridGetCellInteger(Micro_Rules_Grid, 1, 2), -1);
    EXPECT_EQ(gui::WGridGetCellInteger(Micro_Rules_Grid, 2, 2), 1);
    EXPECT_EQ(gui::WGridGetCellInteger(Micro_Rules_Grid, 5, 1), 1);
    EXPECT_FLOAT_EQ(cell(Micro_Rules_Page, Micro_Rules_Grid, 6, 2), 0.51f);  // slot 52
    EXPECT_FLOAT_EQ(cell(Micro_Rules_Page, Micro_Rules_Grid, 6, 3), -999.0f);  // no rule 3: empty
    close();
    // A phase's function 0 is its pattern's (a Thompson-Cox-Hastings
    // pattern here): the Lorentzian strain is shown as for Npr 7.
    q().Npr = 0;
    editor().job->state.r.pattern[0].Npr = 7;
    ASSERT_TRUE(Open_Microstructure(1, 1));
    EXPECT_FLOAT_EQ(cell(Micro_Strain_Page, Micro_Lorentz_Grid, 1), 0.16f);
    close();
    editor().job->state.r.pattern[0].Npr = 5;

    pc().Str = 1;
    pc().Strain_Model = 0;
    pc().Size_Model = 17;
    q().Npr = 6;
    ASSERT_TRUE(Open_Microstructure(1, 1));
    EXPECT_EQ(headings(Micro_Additional_Page, Micro_Additional_Grid),
              (Strings{"Str 1", "Str 2", "Str 3", "Str 4", "Str 5", "Str 6", "Str 7", "Str 8", "Str 9", "Str10",
                       "Str11", "Str12"}));
    EXPECT_FLOAT_EQ(cell(Micro_Additional_Page, Micro_Additional_Grid, 23), 0.15f);  // slot 32
    bool retitled = false;
    for (const std::string& l : gui::Headless_Record())
        retitled = retitled || (l.find("WDialogTitle") != std::string::npos && l.find("General Parameters") != std::string::npos);
    EXPECT_TRUE(retitled);
    EXPECT_EQ(headings(Harmonic_Page, Harmonic_Grid), (Strings{"K00", "K41", "K61", "K62", "K81"}));
    EXPECT_EQ(option(Harmonic_Page, Harmonic_List), 4);
    EXPECT_FLOAT_EQ(cell(Harmonic_Page, Harmonic_Grid, 9), 0.54f);  // K81, slot 55
    // Str 1 with no strain model and Npr 6: grid 1414 disabled and empty.
    gui::WDialogSelect(Micro_Strain_Page);
    EXPECT_EQ(gui::Grid_State(Micro_Lorentz_Grid), Cell_State::Disabled);
    EXPECT_FLOAT_EQ(cell(Micro_Strain_Page, Micro_Lorentz_Grid, 1), -999.0f);
    close();

    pc().Strain_Model = 5;
    ASSERT_TRUE(Open_Microstructure(1, 1));
    EXPECT_EQ(headings(Quartic_Page, Quartic_Grid), (Strings{"S_400", "S_004", "S_220", "S_202"}));
    EXPECT_EQ(option(Quartic_Page, Quartic_List), 6);
    EXPECT_FLOAT_EQ(cell(Quartic_Page, Quartic_Grid, 7), 0.04f);  // S_202, slot 21
    EXPECT_FLOAT_EQ(cell(Micro_Strain_Page, Micro_Strain_Grid, 3), 0.0f);
    EXPECT_FALSE(gui::WGridGetCellCheckBox(Micro_Strain_Grid, 4, 1));
    close();
}

// OK for each model and its grids: the fields the job holds after the
// script (values typed, boxes ticked), against the fields worked out from
// the dialog's rules.
TEST_F(Microstructure, OkStoresEachModelWithItsGrids) {
    struct Case {
        const char* name;
        std::function<void(Microstructure&)> setup;
        const char* script;
        std::function<void(Microstructure&)> check;
    };
    const Case cases[] = {
        {"Strain-Model 3 with Str 0 opens as none and is stored as 0; Size-Model 5 likewise",
         [](Microstructure& t) {
             t.pc().Strain_Model = 3;
             t.pc().Size_Model = 5;
         },
         "button 1\n",
         [](Microstructure& t) {
             EXPECT_EQ(t.pc().Strain_Model, 0);
             EXPECT_EQ(t.pc().Size_Model, 0);
             EXPECT_EQ(t.pc().Str, 0);
         }},
        {"Size-Model -1 opens as the platelet vector and is stored as 1",
         [](Microstructure& t) {
             t.pc().Size_Model = -1;
             t.prof().Platelet_Vector = {0.0f, 0.0f, 1.0f, 0.0f};
         },
         "tab 1208 134\ncell 205 1294 1 1 0.5\nbutton 1\n",
         [](Microstructure& t) {
             EXPECT_EQ(t.pc().Size_Model, 1);
             EXPECT_FLOAT_EQ(t.prof().Platelet_Vector[0], 0.5f);
             EXPECT_FLOAT_EQ(t.prof().Platelet_Vector[2], 1.0f);
         }},
        {"Strain-Model 12 with Str 0 opens on the additional parameters and is stored as 9",
         [](Microstructure& t) {
             t.pc().Strain_Model = 12;
             for (int k = 0; k < 5; ++k) t.v(21 + k) = 0.1f * static_cast<float>(k + 1);
         },
         "cell 244 1398 1 3 0.25\ncell 244 1398 1 4 1\nbutton 1\n",
         [](Microstructure& t) {
             EXPECT_EQ(t.pc().Strain_Model, 9);
             EXPECT_FLOAT_EQ(t.v(21), 0.1f);
             EXPECT_FLOAT_EQ(t.v(22), 0.25f);
             EXPECT_FLOAT_EQ(t.c(22), 1.0f);
             EXPECT_FLOAT_EQ(t.v(25), 0.5f);
         }},
        {"the axial vector chosen: Strain-Model 7 and the vector",
         [](Microstructure&) {},
         "tab 1208 210\nchoose 1310 2\ncell 169 1247 1 1 1\ncell 169 1247 1 2 0\ncell 169 1247 1 3 0\nbutton 1\n",
         [](Microstructure& t) {
             EXPECT_EQ(t.pc().Strain_Model, 7);
             EXPECT_FLOAT_EQ(t.prof().Axial_Strain_Vector[0], 1.0f);
             EXPECT_FLOAT_EQ(t.prof().Axial_Strain_Vector[1], 0.0f);
         }},
        {"Str 1 and the quartic form of mmm: six coefficients from Str1's slot on, Str1-3 of grid 1385 not stored; "
         "the class and headings survive a switch to None and back",
         [](Microstructure& t) { t.v(18) = 0.75f; },
         "choose 1413 2\nchoose 1310 4\nchoose 1392 4\nchoose 1310 1\nchoose 1310 4\n"
         "cell 210 1385 1 1 9.5\n"
         "cell 269 1402 1 1 0.11\ncell 269 1402 1 2 1\ncell 269 1402 1 3 0.12\ncell 269 1402 1 5 0.13\n"
         "cell 269 1402 1 7 0.14\ncell 269 1402 1 9 0.15\ncell 269 1402 1 11 0.16\ncell 269 1402 1 12 1\nbutton 1\n",
         [](Microstructure& t) {
             EXPECT_EQ(t.pc().Str, 1);
             EXPECT_EQ(t.pc().Strain_Model, 3);
             const float want[] = {0.11f, 0.12f, 0.13f, 0.14f, 0.15f, 0.16f};
             for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(t.v(18 + k), want[k]) << k;
             EXPECT_FLOAT_EQ(t.c(18), 1.0f);
             EXPECT_FLOAT_EQ(t.c(19), 0.0f);
             EXPECT_FLOAT_EQ(t.c(23), 1.0f);
         }},
        {"Str 1 with the additional page: Strain-Model 0 and the 12 general strain parameters",
         [](Microstructure&) {},
         "choose 1413 2\nchoose 1310 3\n"
         "cell 244 1398 1 1 1\ncell 244 1398 1 3 2\ncell 244 1398 1 5 3\ncell 244 1398 1 7 4\n"
         "cell 244 1398 1 9 5\ncell 244 1398 1 11 6\ncell 244 1398 1 13 7\ncell 244 1398 1 15 8\n"
         "cell 244 1398 1 17 9\ncell 244 1398 1 19 10\ncell 244 1398 1 21 11\ncell 244 1398 1 23 12\n"
         "cell 244 1398 1 24 1\nbutton 1\n",
         [](Microstructure& t) {
             EXPECT_EQ(t.pc().Str, 1);
             EXPECT_EQ(t.pc().Strain_Model, 0);
             for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(t.v(21 + k), static_cast<float>(k + 1)) << k;
             EXPECT_FLOAT_EQ(t.c(32), 1.0f);
             EXPECT_FLOAT_EQ(t.v(18), 0.0f);  // Str1 from grid 1385 (Str 1, no strain model)
         }},
        {"three complete rule rows and an empty fourth: Size-Model -3",
         [](Microstructure&) {},
         "tab 1208 134\nchoose 1255 3\n"
         "cell 265 1387 1 1 1\ncell 265 1387 1 2 0\ncell 265 1387 1 3 0\ncell 265 1387 1 4 2\ncell 265 1387 1 5 0\n"
         "cell 265 1387 1 6 0.1\n"
         "cell 265 1387 2 1 0\ncell 265 1387 2 2 1\ncell 265 1387 2 3 0\ncell 265 1387 2 4 2\ncell 265 1387 2 5 1\n"
         "cell 265 1387 2 6 0.2\ncell 265 1387 2 7 1\n"
         "cell 265 1387 3 1 1\ncell 265 1387 3 2 1\ncell 265 1387 3 3 1\ncell 265 1387 3 4 3\ncell 265 1387 3 5 0\n"
         "cell 265 1387 3 6 0.3\n"
         "cell 265 1387 4 1 1\nbutton 1\n",
         [](Microstructure& t) {
             EXPECT_EQ(t.pc().Size_Model, -3);
             EXPECT_FLOAT_EQ(t.v(51), 0.1f);
             EXPECT_FLOAT_EQ(t.v(52), 0.2f);
             EXPECT_FLOAT_EQ(t.c(52), 1.0f);
             EXPECT_FLOAT_EQ(t.v(53), 0.3f);
             EXPECT_FLOAT_EQ(t.prof().Selective_Size_Terms[1][4], 1.0f);
             EXPECT_FLOAT_EQ(t.prof().Selective_Size_Terms[2][3], 3.0f);
         }},
        {"the spherical harmonics of 4/mmm: code 21 and eight coefficients from LorSiz's slot",
         [](Microstructure&) {},
         "tab 1208 134\nchoose 1255 4\nchoose 1393 11\n"
         "cell 280 1391 1 1 1\ncell 280 1391 1 3 2\ncell 280 1391 1 5 3\ncell 280 1391 1 7 4\n"
         "cell 280 1391 1 9 5\ncell 280 1391 1 11 6\ncell 280 1391 1 13 7\ncell 280 1391 1 15 8\ncell 280 1391 1 16 1\n"
         "button 1\n",
         [](Microstructure& t) {
             EXPECT_EQ(t.pc().Size_Model, 21);
             for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(t.v(51 + k), static_cast<float>(k + 1)) << k;
             EXPECT_FLOAT_EQ(t.c(58), 1.0f);
         }},
        {"Str 2: the generalised size parameters",
         [](Microstructure&) {},
         "choose 1413 3\ntab 1208 134\ntab 1290 286\n"
         "cell 286 1394 1 1 1\ncell 286 1394 1 3 2\ncell 286 1394 1 5 3\ncell 286 1394 1 7 4\ncell 286 1394 1 9 5\n"
         "cell 286 1394 1 11 6\nbutton 1\n",
         [](Microstructure& t) {
             EXPECT_EQ(t.pc().Str, 2);
             for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(t.v(51 + k), static_cast<float>(k + 1)) << k;
         }},
        {"Npr 6 with Strain-Model 7: grid 1414 stays disabled, the Lorentzian coefficient untouched",
         [](Microstructure& t) {
             t.pc().Strain_Model = 7;
             t.q().Npr = 6;
             t.v(33) = 0.321f;
             t.c(33) = 71.0f;
         },
         "button 1\n",
         [](Microstructure& t) {
             EXPECT_EQ(t.pc().Strain_Model, 7);
             EXPECT_FLOAT_EQ(t.v(33), 0.321f);
             EXPECT_FLOAT_EQ(t.c(33), 71.0f);
         }},
        {"Refine All on the strain page ticks Str1 to Str3 (Str 0) and XI (Npr 7)",
         [](Microstructure& t) {
             t.pc().Strain_Model = 7;
             t.q().Npr = 7;
         },
         "button 1342\nbutton 1\n",
         [](Microstructure& t) {
             for (int slot : {18, 19, 20, 33}) EXPECT_FLOAT_EQ(t.c(slot), 1.0f) << slot;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start(k.script);
        k.setup(*this);
        Dialog_Microstructure(1, 1);
        EXPECT_EQ(gui::Current_Dialog(), 0);
        EXPECT_TRUE(boxes().empty());
        k.check(*this);
        gui::Gui_End();
        started = false;
    }
}

// Cancel stores nothing; an untouched OK keeps every digit and leaves the
// job unedited.
TEST_F(Microstructure, CancelAndAnUntouchedOk) {
    start("choose 1413 2\nchoose 1310 4\ncell 269 1402 1 1 0.5\ntab 1208 134\nchoose 1255 2\nbutton 2\n");
    pc().Strain_Model = 7;
    prof().Axial_Strain_Vector = {0.123456789f, 1.0f, 0.0f, 0.0f};
    const engine::Engine_State before = s();
    Dialog_Microstructure(1, 1);
    EXPECT_TRUE(s().r.phase[0] == before.r.phase[0]);
    EXPECT_TRUE(s().r.profile[0] == before.r.profile[0]);
    EXPECT_TRUE(s().r.phase_params[0].get() == before.r.phase_params[0].get());
    EXPECT_FALSE(editor().Job_Edited);
    restart("button 1\n");
    Dialog_Microstructure(1, 1);
    EXPECT_TRUE(s().r.profile[0] == before.r.profile[0]);
    EXPECT_TRUE(s().r.phase_params[0].get() == before.r.phase_params[0].get());
    EXPECT_FALSE(editor().Job_Edited);
}

// A job giving more selective size rules than the table holds says so at
// the opening and shows none; OK then keeps no such model.
TEST_F(Microstructure, TooManySizeRules) {
    start("button 1\n");
    pc().Size_Model = -12;
    Dialog_Microstructure(1, 1);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("gives 12 selective size rules (Size-Model -12); the job holds at most 9"),
              std::string::npos)
        << boxes()[0];
    EXPECT_EQ(pc().Size_Model, 0);
}

// Str 4 (the harmonic strain form) is none of the dialog's formulations:
// the opening says so and OK keeps the phase's size and strain.
TEST_F(Microstructure, AFormulationOutsideTheListIsKept) {
    start("choose 1310 1\nbutton 1\n");
    pc().Str = 4;
    pc().Strain_Model = 9;
    pc().Size_Model = 19;
    const engine::Engine_State before = s();
    Dialog_Microstructure(1, 1);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("uses the general formulation Str 4"), std::string::npos) << boxes()[0];
    EXPECT_TRUE(s().r.phase[0] == before.r.phase[0]);
    EXPECT_TRUE(s().r.phase_params[0].get() == before.r.phase_params[0].get());
    EXPECT_FALSE(editor().Job_Edited);
}

// The steps that cannot be read: one complete rule, an empty rules page, an
// unfilled quartic grid; each shows its message and the dialog stays open
// (the script's Cancel then closes it); the refused OK stores nothing, so
// the job after Cancel is as the dialog found it (Str 0 kept).
TEST_F(Microstructure, UnreadableStepsKeepTheDialogOpen) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"choose 1413 2\ntab 1208 134\nchoose 1255 3\ncell 265 1387 1 1 1\ncell 265 1387 1 2 0\ncell 265 1387 1 3 0\n"
         "cell 265 1387 1 4 1\ncell 265 1387 1 5 0\ncell 265 1387 1 6 0.1\nbutton 1\nbutton 2\n",
         "Incorrect number of rules"},
        {"choose 1413 2\ntab 1208 134\nchoose 1255 3\nbutton 1\nbutton 2\n", "Incorrect number of rules"},
        {"choose 1413 2\nchoose 1310 4\ncell 269 1402 1 1 0.5\nbutton 1\nbutton 2\n",
         "Broadening model was not completly fill"},
        {"cell 210 1385 1 3 x\nbutton 1\nbutton 2\n", "Undefine Values parameters"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.script);
        start(k.script);
        pc().Size_Model = 0;
        const engine::Engine_State found = editor().job->state;
        editor().Job_Edited = false;
        Dialog_Microstructure(1, 1);
        const auto b = boxes();
        ASSERT_EQ(b.size(), 1u);
        EXPECT_NE(b[0].find(k.message), std::string::npos) << b[0];
        EXPECT_EQ(pc().Size_Model, 0);
        EXPECT_EQ(pc().Str, 0);
        EXPECT_TRUE(editor().job->state == found);
        EXPECT_FALSE(editor().Job_Edited);
        gui::Gui_End();
        started = false;
    }
}

// What OK stored survives the editor's save and the engine's reader: the
// quartic strain of mmm with Str 1 and the harmonic size of m3.
TEST_F(Microstructure, OkEditsSurviveTheWriterAndTheReader) {
    start("choose 1413 2\nchoose 1310 4\nchoose 1392 4\n"
          "cell 269 1402 1 1 0.11\ncell 269 1402 1 3 0.12\ncell 269 1402 1 5 0.13\ncell 269 1402 1 6 1\n"
          "cell 269 1402 1 7 0.14\ncell 269 1402 1 9 0.15\ncell 269 1402 1 11 0.16\n"
          "tab 1208 134\nchoose 1255 4\nchoose 1393 5\n"
          "cell 280 1391 1 1 1.5\ncell 280 1391 1 3 2.5\ncell 280 1391 1 5 3.5\ncell 280 1391 1 7 4.5\n"
          "cell 280 1391 1 9 5.5\ncell 280 1391 1 10 1\nbutton 1\n");
    Dialog_Microstructure(1, 1);
    ASSERT_TRUE(editor().Job_Edited);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ctlcraft_micro_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string code = (dir / "kcl_micro").string();
    ASSERT_TRUE(Write_Job_File(code));
    editor().job = std::make_unique<engine::Engine_Job>();
    Set_Job_Code(code);
    ASSERT_TRUE(Load_Pcr_Job());
    std::filesystem::remove_all(dir);
    EXPECT_EQ(pc().Str, 1);
    EXPECT_EQ(pc().Strain_Model, 3);
    EXPECT_EQ(pc().Size_Model, 17);  // m3m shares m3's code
    const float strain[] = {0.11f, 0.12f, 0.13f, 0.14f, 0.15f, 0.16f};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(v(18 + k), strain[k]) << k;
    for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(v(51 + k), 1.5f + static_cast<float>(k)) << k;
    EXPECT_GT(std::fabs(c(20)), 0.5f);  // refined, numbered by the save
    EXPECT_GT(std::fabs(c(55)), 0.5f);
    EXPECT_FLOAT_EQ(c(18), 0.0f);
}

}  // namespace
