// SPDX-License-Identifier: GPL-3.0-or-later
// The instrumental parameters and micro-absorption dialogs of a pattern on
// the headless backend, called directly on kcl.pcr loaded in-process and
// turned into the other instrument kinds in memory: the captions, cells and
// states shown per abscissa kind, the job's fields after OK against a table
// per kind, a cell that cannot be read, Cancel after Refine All, the MORE
// switches, and what OK stored read back by the engine's reader after the
// editor's save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "parameters/instrumental_dialog.hpp"
#include "parameters/micro_absorption_dialog.hpp"
#include "pattern_phase_fixture.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::test;
using gui::Cell_State;
using Strings = std::vector<std::string>;

constexpr gui::Colour Red{255, 0, 0}, Blue{0, 0, 255}, Black{0, 0, 0};

class Instrumental : public Parameter_Dialog_Test {};

// One field of the job after OK and the value it must hold.
struct Expect {
    const char* name;
    float* got;
    float want;
};

// Per instrument kind: the captions shown, whether the thermal grid shows,
// the OK of a script, and the job's fields after it. kcl.pcr's pattern has
// Zero -0.02 (code 11), SyCos 0, SySin 0, Lambda 1.594 (codes 0); the
// other kinds are set up in memory below with the values in the comments.
TEST_F(Instrumental, EachInstrumentKindShowsAndStoresItsParameters) {
    struct Kind {
        const char* name;
        int uni, npr;
        const char* group;
        Strings upper;
        bool thermal;
        std::string script;
    };
    const Kind kinds[] = {
        // Constant wavelength: SyCos typed, the wavelength's box ticked.
        {"constant wavelength", 0, 5, "2_Theta", {"Zero", "Displacement", "Transparency", "Wavelength"}, false,
         "cell 1415 1 3 0.0125\ncell 1415 1 8 1\nbutton 1\n"},
        // Time of flight, quadratic: Dtt1 7000 typed 7010.5, the bank angle 145 typed 150.5, Zero's box cleared.
        {"time of flight", 1, 5, "T.O.F. (TOF vs D_Spacing -> quadratic)", {"Zero", "Dtt1", "Dtt2", "2Theta(\xBA)"},
         false, "cell 1415 1 3 7010.5\ncell 1415 1 7 150.5\ncell 1415 1 2 0\nbutton 1\n"},
        // Epithermal and thermal: x-cross typed 0.25 and ticked, Width 0.1 kept.
        {"epithermal/thermal time of flight", 1, 10, "T.O.F. (TOF vs D_Spacing -> J. Reziro)",
         {"Zero-epithermal", "Dtt1-epithermal", "Dtt2 (not used)", "2Theta(\xBA)"}, true,
         "cell 1416 1 7 0.25\ncell 1416 1 8 1\ncell 1416 1 1 -2.5\nbutton 1\n"},
        // Energy: StE1 typed 6.2, the bank angle 20 kept.
        {"energy dispersive", 2, 5, "Energy", {"Zero", "Energy Pos.1", "Energy Pos.2", "2Theta(\xBA)"}, false,
         "cell 1415 1 3 6.2\ncell 1415 1 6 1\nbutton 1\n"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        load();
        start(k.script);
        pat().Uni = k.uni;
        pat().Npr = k.npr;
        if (k.uni != 0) {
            pat().Bank_2Theta = k.uni == 1 ? 145.0f : 20.0f;
            gv(2) = k.uni == 1 ? 7000.0f : 6.0f;
            gc(9) = 0.0f;
        }
        if (k.npr == 10)
            for (int slot = 4; slot <= 8; ++slot) gv(slot) = 0.1f * static_cast<float>(slot - 3);  // 0.1 .. 0.5
        ASSERT_TRUE(Open_Instrumental_Parameters(1));
        EXPECT_EQ(gui::WDialogGetString(Instrumental_Group), k.group);
        EXPECT_EQ(captions(Instrumental_Grid), k.upper);
        EXPECT_EQ(gui::Dialog_Field_State(Thermal_Grid) != gui::Field_State::Hidden, k.thermal);
        EXPECT_EQ(gui::Dialog_Field_State(Thermal_Group) != gui::Field_State::Hidden, k.thermal);
        EXPECT_EQ(gui::Dialog_Height(Instrumental_Dialog), k.thermal ? Instrumental_Tall_Height : Instrumental_Short_Height);
        if (k.thermal)
            EXPECT_EQ(captions(Thermal_Grid),
                      (Strings{"Zero-thermal", "Dtt1-thermal", "Dtt2-thermal", "Centre Crossover", "Width Crossover"}));
        // Zero's code 11 is alone in the job: blue, box on.
        EXPECT_EQ(gui::Grid_Cell_Text_Colour(Instrumental_Grid, 1, 1), Blue);
        EXPECT_TRUE(gui::WGridGetCellCheckBox(Instrumental_Grid, 2, 1));
        // The bank angle: fixed, black, its box read-only.
        if (k.uni != 0) {
            EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Instrumental_Grid, 7, 1), pat().Bank_2Theta);
            EXPECT_EQ(gui::Grid_Cell_Text_Colour(Instrumental_Grid, 7, 1), Black);
            EXPECT_FALSE(gui::WGridGetCellCheckBox(Instrumental_Grid, 8, 1));
            EXPECT_EQ(gui::Grid_Cell_State(Instrumental_Grid, 8, 1), Cell_State::Read_Only);
        }
        Run_Instrumental_Parameters();
        EXPECT_TRUE(boxes().empty());
        EXPECT_TRUE(editor().Job_Edited);
        EXPECT_EQ(gui::Current_Dialog(), 0);
        std::vector<Expect> want;
        switch (k.uni) {
            case 0:
                want = {{"Zero", &gv(1), -0.02f},  {"Zero code", &gc(1), 11.0f}, {"SyCos", &gv(2), 0.0125f},
                        {"SyCos code", &gc(2), 0.0f}, {"SySin", &gv(3), 0.0f},   {"Lambda", &gv(9), 1.594f},
                        {"Lambda code", &gc(9), 1.0f}};
                break;
            case 1:
                want = {{"Zero code", &gc(1), 0.0f}, {"Dtt1", &gv(2), k.npr == 10 ? 7000.0f : 7010.5f},
                        {"2ThetaBank", &pat().Bank_2Theta, k.npr == 10 ? 145.0f : 150.5f}, {"slot 9 code", &gc(9), 0.0f}};
                if (k.npr == 10)
                    want = {{"Zero code", &gc(1), 11.0f}, {"Zerot", &gv(4), -2.5f}, {"x-cross", &gv(7), 0.25f},
                            {"x-cross code", &gc(7), 1.0f}, {"Width", &gv(8), 0.5f}, {"Width code", &gc(8), 0.0f},
                            {"2ThetaBank", &pat().Bank_2Theta, 145.0f}};
                break;
            default:
                want = {{"StE1", &gv(2), 6.2f}, {"StE2 code", &gc(3), 1.0f}, {"2ThetaBank", &pat().Bank_2Theta, 20.0f},
                        {"slot 9 code", &gc(9), 0.0f}};
                break;
        }
        for (const Expect& e : want) EXPECT_FLOAT_EQ(*e.got, e.want) << e.name;
        gui::Gui_End();
        started = false;
    }
}

// Without the epithermal model the thermal grid is neither shown nor read:
// a value typed into it stays out of the job.
TEST_F(Instrumental, ThermalGridIsNotReadWithoutTheEpithermalModel) {
    load();
    start("button 1\n");
    pat().Uni = 1;
    pat().Npr = 9;
    gv(7) = 0.75f;
    ASSERT_TRUE(Open_Instrumental_Parameters(1));
    // The headless script cannot type into a hidden grid; the program's put stands for it.
    gui::WGridPutCellReal(Thermal_Grid, 7, 1, 9.0);
    Run_Instrumental_Parameters();
    EXPECT_FLOAT_EQ(gv(7), 0.75f);
}

// A cleared cell stops OK with the message and keeps the dialog open;
// nothing of the block is stored (the value typed before it included), and
// the Cancel that follows leaves the job as it was.
TEST_F(Instrumental, AnUnreadableCellKeepsTheDialogAndStoresNothing) {
    load();
    start("cell 1415 1 1 0.5\ncell 1415 1 5 \"\"\nbutton 1\nbutton 2\n");
    const engine::Engine_State before = s();
    Dialog_Instrumental_Parameters(1);
    EXPECT_EQ(boxes(), Strings{"Some fields are undefined"});
    EXPECT_TRUE(s() == before);
    EXPECT_FALSE(editor().Job_Edited);
}

// Refine All ticks and recolours every readable value, the bank angle's
// included; Cancel then leaves every code as it was. OK after it numbers
// nothing: the unnumbered codes become 1, Zero keeps 11.
TEST_F(Instrumental, RefineAllChangesCodesOnlyAtOk) {
    load();
    start("button 1342\nbutton 2\n");
    const engine::Engine_State before = s();
    Dialog_Instrumental_Parameters(1);
    EXPECT_TRUE(s() == before);
    EXPECT_FALSE(editor().Job_Edited);
    EXPECT_TRUE(recorded("{\"call\":\"WGridPutCellCheckBox\",\"dialog\":131,\"field\":1415,\"column\":8,\"row\":1,\"checked\":true}"));

    start("button 1342\nbutton 1\n");
    Dialog_Instrumental_Parameters(1);
    for (int slot : {2, 3, 9}) EXPECT_FLOAT_EQ(gc(slot), 1.0f) << slot;
    EXPECT_FLOAT_EQ(gc(1), 11.0f);

    start("button 1343\nbutton 1\n");
    Dialog_Instrumental_Parameters(1);
    for (int slot : {1, 2, 3, 9}) EXPECT_FLOAT_EQ(gc(slot), 0.0f) << slot;
}

// A code shared with another parameter shows red (Zero's number 1 given to
// SyCos too); a click on a box recolours its value at once.
TEST_F(Instrumental, SharedCodesShowRedAndClicksRecolour) {
    load();
    start("cell 1415 1 8 1\nenter 1415 1 8\nenter 1415 1 8\nbutton 2\n");
    gc(2) = -11.0f;
    ASSERT_TRUE(Open_Instrumental_Parameters(1));
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Instrumental_Grid, 1, 1), Red);
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Instrumental_Grid, 3, 1), Red);
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Instrumental_Grid, 7, 1), Black);
    Run_Instrumental_Parameters();
    EXPECT_TRUE(recorded("{\"call\":\"WGridColourCell\",\"dialog\":131,\"field\":1415,\"column\":7,\"row\":1,\"colour\":[0,0,255]"));
    EXPECT_TRUE(recorded("\"Instrumental Parameters Refinement: Pattern  1\""));
}

// What OK stored is what the engine's writer writes and its reader reads
// back: constant wavelength, and the epithermal model of time of flight
// with its thermal terms and the bank angle.
TEST_F(Instrumental, OkValuesSurviveTheSaveAndTheReader) {
    load();
    start("cell 1415 1 3 0.0125\ncell 1415 1 4 1\ncell 1415 1 7 1.5406\nbutton 1\n");
    Dialog_Instrumental_Parameters(1);
    save_and_reload();
    EXPECT_FLOAT_EQ(gv(2), 0.0125f);
    EXPECT_GT(gc(2), 0.5f);  // refined, numbered by the save
    EXPECT_FLOAT_EQ(gv(9), 1.5406f);
    EXPECT_FLOAT_EQ(gv(1), -0.02f);

    load();
    start("cell 1415 1 7 150.5\ncell 1416 1 7 0.25\ncell 1416 1 8 1\ncell 1416 1 9 0.0625\nbutton 1\n");
    pat().Uni = 1;
    pat().Npr = 10;
    pat().Bank_2Theta = 145.0f;
    gv(2) = 7000.0f;
    Dialog_Instrumental_Parameters(1);
    save_and_reload();
    EXPECT_EQ(pat().Uni, 1);
    EXPECT_FLOAT_EQ(pat().Bank_2Theta, 150.5f);
    EXPECT_FLOAT_EQ(gv(7), 0.25f);
    EXPECT_GT(gc(7), 0.5f);
    EXPECT_FLOAT_EQ(gv(8), 0.0625f);
    EXPECT_FLOAT_EQ(gv(2), 7000.0f);
}

class MicroAbsorption : public Parameter_Dialog_Test {};

// MORE as the box leaves it: the micro-absorption part (1) set or cleared,
// the background profiles' part (2) kept.
TEST_F(MicroAbsorption, BoxSetsOnlyTheMicroAbsorptionPartOfMore) {
    struct Row {
        int more;
        bool on;
        int after;
    };
    const Row rows[] = {{0, true, 1}, {0, false, 0}, {1, false, 0}, {1, true, 1},
                        {2, true, 3}, {2, false, 2}, {3, false, 2}, {3, true, 3}};
    for (const Row& r : rows) {
        EXPECT_EQ(More_With_Micro_Absorption(r.more, r.on), r.after) << r.more << " " << r.on;
        EXPECT_EQ(Micro_Absorption_In_More(r.more), r.more == 1 || r.more == 3) << r.more;
    }
    // Through the dialog: MORE 2 ticked gives 3 with the coefficients; MORE 3 unticked gives 2.
    load();
    start("check 1344 1\nfield 1344\ncell 1103 1 1 0.5\ncell 1103 1 3 0.25\ncell 1103 1 5 0.125\ncell 1103 1 4 1\n"
          "button 1\n");
    pat().MORE = 2;
    Dialog_Micro_Absorption(1);
    EXPECT_EQ(pat().MORE, 3);
    EXPECT_FLOAT_EQ(gv(11), 0.25f);
    EXPECT_FLOAT_EQ(gc(11), 1.0f);
    start("check 1344 0\nfield 1344\nbutton 1\n");
    Dialog_Micro_Absorption(1);
    EXPECT_EQ(pat().MORE, 2);
}

// A pattern without micro-absorption opens with the box off and an empty,
// disabled grid; ticking it enables the grid, and OK asks for all three
// values until they are typed; then MORE is 1 with the values and codes.
TEST_F(MicroAbsorption, TickingTheBoxAsksForTheThreeCoefficients) {
    load();
    start("check 1344 1\nfield 1344\ncell 1103 1 1 0.5\nbutton 1\n"
          "cell 1103 1 3 0.25\ncell 1103 1 5 0.125\ncell 1103 1 6 1\nbutton 1\n");
    ASSERT_TRUE(Open_Micro_Absorption(1));
    EXPECT_FALSE(gui::WDialogGetCheckBox(Micro_Absorption_Check));
    EXPECT_EQ(gui::Grid_State(Micro_Absorption_Grid), Cell_State::Disabled);
    for (int col : {1, 3, 5}) EXPECT_FALSE(readable(Micro_Absorption_Grid, col, 1)) << col;
    Run_Micro_Absorption();
    EXPECT_EQ(boxes(), Strings{"Some fields are undefined"});
    const Expect want[] = {{"P0", &gv(10), 0.5f},       {"P0 code", &gc(10), 0.0f}, {"Cp", &gv(11), 0.25f},
                           {"Tau", &gv(12), 0.125f},    {"Tau code", &gc(12), 1.0f}};
    for (const Expect& e : want) EXPECT_FLOAT_EQ(*e.got, e.want) << e.name;
    EXPECT_EQ(pat().MORE, 1);
    EXPECT_TRUE(recorded("\"Micro-absorption parameters: Pattern  1\""));
}

// Unticking the box keeps P0, Cp, Tau and their codes and sets MORE 0;
// Refine All with the box off changes nothing; Cancel stores nothing.
TEST_F(MicroAbsorption, UntickingKeepsTheCoefficientsAndRefineAllNeedsTheGrid) {
    load();
    pat().MORE = 1;
    gv(10) = 0.5f;
    gc(10) = 21.0f;
    gv(12) = 0.125f;
    start("check 1344 0\nfield 1344\nbutton 1342\nbutton 1\n");
    ASSERT_TRUE(Open_Micro_Absorption(1));
    EXPECT_TRUE(gui::WDialogGetCheckBox(Micro_Absorption_Check));
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Micro_Absorption_Grid, 1, 1), 0.5);
    EXPECT_TRUE(gui::WGridGetCellCheckBox(Micro_Absorption_Grid, 2, 1));
    const std::size_t before = gui::Headless_Record().size();
    Run_Micro_Absorption();
    EXPECT_EQ(pat().MORE, 0);
    EXPECT_FLOAT_EQ(gv(10), 0.5f);
    EXPECT_FLOAT_EQ(gc(10), 21.0f);
    EXPECT_FLOAT_EQ(gv(12), 0.125f);
    for (std::size_t i = before; i < gui::Headless_Record().size(); ++i)
        EXPECT_EQ(gui::Headless_Record()[i].find("WGridPutCellCheckBox"), std::string::npos) << gui::Headless_Record()[i];

    pat().MORE = 1;
    editor().Job_Edited = false;
    start("cell 1103 1 1 0.75\nbutton 1342\nbutton 2\n");
    const engine::Engine_State kept = s();
    Dialog_Micro_Absorption(1);
    EXPECT_TRUE(s() == kept);
    EXPECT_FALSE(editor().Job_Edited);
}

// The coefficients and MORE that OK stored, read back after the save.
TEST_F(MicroAbsorption, OkValuesSurviveTheSaveAndTheReader) {
    load();
    start("check 1344 1\nfield 1344\ncell 1103 1 1 0.5\ncell 1103 1 3 0.25\ncell 1103 1 5 0.125\ncell 1103 1 4 1\n"
          "button 1\n");
    Dialog_Micro_Absorption(1);
    save_and_reload();
    EXPECT_EQ(pat().MORE, 1);
    EXPECT_FLOAT_EQ(gv(10), 0.5f);
    EXPECT_FLOAT_EQ(gv(11), 0.25f);
    EXPECT_FLOAT_EQ(gv(12), 0.125f);
    EXPECT_GT(gc(11), 0.5f);
    EXPECT_FLOAT_EQ(gc(10), 0.0f);
}

}  // namespace
