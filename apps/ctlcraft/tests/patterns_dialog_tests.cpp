// SPDX-License-Identifier: GPL-3.0-or-later
// The patterns dialog and its per-pattern dialogs on the headless backend,
// called directly on kcl.pcr loaded in-process (one pattern, one phase) and
// on that job reshaped into two patterns and two phases: the job's fields
// after OK against a table per case, Cancel storing nothing, the boxes of
// refused counts and unreadable cells; the real program from the main
// window's Patterns button; and a job reshaped through the dialogs, saved by
// the editor and read back by the engine's reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/background_dialogs.hpp"
#include "dialogs/dialog_entries.hpp"
#include "dialogs/pattern_geometry.hpp"
#include "dialogs/patterns_dialog.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/tables/anomalous.hpp"
#include "pattern_jobs.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::test;
using Strings = std::vector<std::string>;

const std::string Data = CTLCRAFT_DATA;

// The line reader's message lines after a failed read (for a failure's text).
std::string reader_lines() {
    const core::Line_Reader_State& lr = core::line_reader_state();
    std::string t;
    for (int m = 0; m < lr.Message_Count && m < core::Line_Reader_State::max_messages; ++m)
        t += lr.Message_Lines[static_cast<std::size_t>(m)] + "\n";
    return t;
}

class PatternDialogs : public ::testing::Test {
  protected:
    // A headless run of script on kcl.pcr (two_by_two: the reshaped job).
    void start(const std::string& script, bool two_by_two = false) {
        gui::Gui_Start_Headless(script);
        started = true;
        ASSERT_TRUE(two_by_two ? load_two_by_two() : load_kcl());
    }
    // Another script on the same job.
    void again(const std::string& script) {
        gui::Gui_End();
        gui::Gui_Start_Headless(script);
    }
    void TearDown() override {
        if (started) gui::Gui_End();
    }
    static engine::Engine_State& s() { return editor().job->state; }
    static engine::Pattern_Control& pat(int p) { return s().r.pattern[static_cast<std::size_t>(p - 1)]; }
    static float& glb(int p, int slot) { return s().r.pattern_params[static_cast<std::size_t>(p - 1)].Glb_Value[static_cast<std::size_t>(slot - 1)]; }
    static float& glc(int p, int slot) { return s().r.pattern_params[static_cast<std::size_t>(p - 1)].Glb_Code[static_cast<std::size_t>(slot - 1)]; }
    static engine::Job_Files& files() { return engine::engine_session().files; }
    static Strings boxes() { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
    // A key of the last record line of a call on a field of a dialog.
    static std::string last(const std::string& call, int dialog, int fieldid, const std::string& key) {
        const std::string head = "{\"call\":\"" + call + "\",\"dialog\":" + std::to_string(dialog) +
                                 ",\"field\":" + std::to_string(fieldid) + ",";
        std::string out;
        for (const auto& l : gui::Headless_Record())
            if (l.rfind(head, 0) == 0) out = field(l, key).value_or("");
        return out;
    }
    static std::string state_of(int dialog, int fieldid) { return last("WDialogFieldState", dialog, fieldid, "state"); }
    bool started = false;
};

// ---- The patterns dialog ------------------------------------------------------------

// Add on the one-pattern job: the engine's arrays grow with the count, the
// new pattern takes the weight typed and the NPATT line's flag, and OK
// leaves the single-pattern layout.
TEST_F(PatternDialogs, AddGrowsTheArraysAndOkLeavesTheSinglePatternLayout) {
    start("button 1138\nset 1132 0.4\nbutton 1\n");
    ASSERT_EQ(editor().job->arrays.TXV.columns(), 1);
    Dialog_Patterns();
    EXPECT_EQ(s().kept.header.NPATT, 2);
    EXPECT_FLOAT_EQ(s().kept.header.W_PAT[1], 0.4f);
    EXPECT_EQ(s().kept.header.Pattern_Flag[1], 1);
    EXPECT_FALSE(s().kept.header.Single_Pattern_Layout);
    EXPECT_EQ(editor().job->arrays.TXV.columns(), 2);
    EXPECT_EQ(editor().job->arrays.WGHT.columns(), 2);
    EXPECT_TRUE(editor().Job_Edited);
    EXPECT_TRUE(boxes().empty());
}

// Seven patterns fill the editor's slots: the eighth Add is refused with a
// box and changes nothing (the weight of pattern 7 stays), and deletions
// after it keep the arrays' columns equal to the count (the second delete
// after a refused add is the one that would read past arrays left longer
// than the count).
TEST_F(PatternDialogs, SevenPatternsRefuseAnAddAndDeletesKeepTheArraysInStep) {
    std::string script;
    for (int k = 0; k < 6; ++k) script += "button 1138\n";
    script += "set 1132 0.3\nbutton 1138\nbutton 1136\nbutton 1139\nbutton 1139\nbutton 1\n";
    start(script);
    Dialog_Patterns();
    EXPECT_EQ(boxes(), (Strings{"The job has 7 patterns, the most this editor holds (7): no pattern was added."}));
    EXPECT_EQ(s().kept.header.NPATT, 5);
    EXPECT_EQ(editor().job->arrays.TXV.columns(), 5);
    EXPECT_EQ(editor().job->arrays.Y.columns(), 5);
    // Patterns 3..7 moved down to 1..5: the weight 0.3 of the old pattern 7
    // is now pattern 5's.
    EXPECT_FLOAT_EQ(s().kept.header.W_PAT[4], 0.3f);
}

// Deleting pattern 1 of 3 moves patterns 2 and 3 down (their values, file
// names and weights) and shows the old pattern 2's weight; deleting the
// last pattern only lowers the count.
TEST_F(PatternDialogs, DeleteMovesTheLaterPatternsDown) {
    start("button 1138\nset 1132 0.25\nbutton 1138\nset 1132 0.75\nbutton 1136\nbutton 1139\nbutton 1\n");
    pat(2).Thmin = 2.0f;
    pat(3).Thmin = 3.0f;
    files().Data_Codes[1] = "second";
    files().Data_Codes[2] = "third";
    Dialog_Patterns();
    EXPECT_EQ(s().kept.header.NPATT, 2);
    EXPECT_FLOAT_EQ(pat(1).Thmin, 2.0f);
    EXPECT_FLOAT_EQ(pat(2).Thmin, 3.0f);
    EXPECT_EQ(files().Data_Codes[0], "second");
    EXPECT_EQ(files().Data_Codes[1], "third");
    EXPECT_FLOAT_EQ(s().kept.header.W_PAT[0], 0.25f);
    EXPECT_FLOAT_EQ(s().kept.header.W_PAT[1], 0.75f);
    EXPECT_EQ(last("WDialogPutReal", Patterns_Dialog, Patterns_Weight, "text"), "0.2500");
    EXPECT_EQ(last("WDialogPutString", Patterns_Dialog, Patterns_Label, "text"), "Pattern: 1/2");

    again("button 1141\nbutton 1139\nbutton 1\n");
    Dialog_Patterns();
    EXPECT_EQ(s().kept.header.NPATT, 1);
    EXPECT_FLOAT_EQ(pat(1).Thmin, 2.0f);
    EXPECT_EQ(editor().job->arrays.TXV.columns(), 1);
}

// Deleting the only pattern: pattern 0 of 0, every per-pattern button and
// the weight disabled; Add enables them again.
TEST_F(PatternDialogs, DeletingTheOnlyPatternDisablesEverythingUntilAdd) {
    start("button 1139\nbutton 1\n");
    Dialog_Patterns();
    EXPECT_EQ(s().kept.header.NPATT, 0);
    EXPECT_EQ(last("WDialogPutString", Patterns_Dialog, Patterns_Label, "text"), "Pattern: 0/0");
    for (int b : {Patterns_Data_File, Patterns_Geometry, Patterns_Scattering, Patterns_Excluded, Patterns_Background,
                  Patterns_Delete, Patterns_Next, Patterns_Weight})
        EXPECT_EQ(state_of(Patterns_Dialog, b), "disabled") << b;
    // The job has no pattern: the dialog's label from its opening.
    again("button 1138\nbutton 1\n");
    Dialog_Patterns();
    EXPECT_EQ(s().kept.header.NPATT, 1);
    for (int b : {Patterns_Data_File, Patterns_Geometry, Patterns_Scattering, Patterns_Excluded, Patterns_Background,
                  Patterns_Delete})
        EXPECT_EQ(state_of(Patterns_Dialog, b), "enabled") << b;
    EXPECT_EQ(last("WDialogPutString", Patterns_Dialog, Patterns_Label, "text"), "Pattern: 1/1");
}

// The single-pattern layout: the weight cannot be edited, and Cancel (or
// OK with one pattern) keeps the layout.
TEST_F(PatternDialogs, SinglePatternLayoutKeptUnlessOkWithAnotherCount) {
    start("button 2\n");
    const engine::Engine_State before = s();
    Dialog_Patterns();
    EXPECT_EQ(state_of(Patterns_Dialog, Patterns_Weight), "disabled");
    EXPECT_TRUE(s() == before);
    EXPECT_FALSE(editor().Job_Edited);
    again("button 1\n");
    Dialog_Patterns();
    EXPECT_TRUE(s().kept.header.Single_Pattern_Layout);
    EXPECT_FALSE(editor().Job_Edited);
}

// A job holding more patterns than the pages (set in memory: the editor's
// reader refuses such a file) says so in a box and keeps its count; Last
// stops at page 7 and Add is refused.
TEST_F(PatternDialogs, MorePatternsThanPagesAreKept) {
    start("button 1141\nbutton 1138\nbutton 1\n");
    s().kept.header.NPATT = 8;
    Dialog_Patterns();
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0], "The job has 8 patterns: this dialog shows the first 7. Every pattern is kept.");
    EXPECT_EQ(boxes()[1], "The job has 8 patterns, the most this editor holds (7): no pattern was added.");
    EXPECT_EQ(s().kept.header.NPATT, 8);
    EXPECT_EQ(last("WDialogPutString", Patterns_Dialog, Patterns_Label, "text"), "Pattern: 7/8");
}

// ---- The data file --------------------------------------------------------------------

TEST(AnodeTable, ItemsAndWavelengthsAreTheLibrarysAndAgreeWithPublishedValues) {
    EXPECT_EQ(Anode_Items(), (Strings{"User Defined", "Cr", "Fe", "Cu", "Mo", "Ag", "Co", "Ni"}));
    // K-alpha1 in angstroms. Co, Cu, Mo: xrayutilities 1.7.4,
    //   /usr/bin/python3 -c "import xrayutilities as xu; print([xu.utilities.wavelength(a+'Ka1') for a in ('Co','Cu','Mo')])"
    //   -> 1.7890111630227792, 1.5405929888444028, 0.7093171553695246
    // Cr, Fe, Ni, Ag (xrayutilities has no line for them): International
    // Tables for Crystallography Vol. C (2004), Table 4.2.2.1 (Hoelzer et
    // al. 1997, Phys. Rev. A 56, 4554, for Cr to Cu; Deslattes et al. 2003
    // for Ag): Cr 2.289760, Fe 1.936042, Ni 1.657910, Ag 0.559421.
    const std::pair<const char*, double> reference[] = {{"Cr", 2.289760}, {"Fe", 1.936042}, {"Cu", 1.5405929888},
                                                        {"Mo", 0.7093171554}, {"Ag", 0.559421}, {"Co", 1.7890111630},
                                                        {"Ni", 1.657910}};
    ASSERT_EQ(tables::Xray_Anode_Table_Size, 7);
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(reference[k].first);
        EXPECT_EQ(Anode_Items()[static_cast<std::size_t>(k + 1)], reference[k].first);
        EXPECT_NEAR(tables::Xray_Anode_Table[k].Kalpha1, reference[k].second, 3.0e-4);
        EXPECT_EQ(Anode_Item_For(tables::Xray_Anode_Table[k].Kalpha1), k + 2);
    }
    EXPECT_EQ(Anode_Item_For(1.5406), 4);  // Cu within 0.0001
    EXPECT_EQ(Anode_Item_For(1.5408), 1);  // none: "User Defined"
}

// OK stores every step of the dialog into pattern 1.
TEST_F(PatternDialogs, DataFileOkStoresEveryStep) {
    start("set 1099 run_12.xy\nradio 1147\ntab 1441 303\nradio 1154\nchoose 1207 7\n"
          "tab 1441 109\nset 1165 5\nset 1166 120\nset 1167 0.05\nset 1168 7.5\nset 1169 2\nchoose 1107 10\nbutton 1\n");
    Dialog_Pattern_Data_File(1);
    EXPECT_EQ(files().Data_Codes[0], "run_12");
    EXPECT_EQ(files().Data_Extensions[0], ".xy");
    const engine::Pattern_Control& p = pat(1);
    EXPECT_EQ(p.Ins, 12);   // GSAS
    EXPECT_EQ(p.Job, 1);    // neutron, constant wavelength
    // The Co anode of the library's table, ratio 0.5.
    EXPECT_FLOAT_EQ(p.Lambda1, tables::Xray_Anode_Table[5].Kalpha1);
    EXPECT_FLOAT_EQ(p.Lambda2, tables::Xray_Anode_Table[5].Kalpha2);
    EXPECT_FLOAT_EQ(p.Lambda_Weight[1], 0.5f);
    EXPECT_FLOAT_EQ(p.Thmin, 5.0f);
    EXPECT_FLOAT_EQ(p.Thmax, 120.0f);
    EXPECT_FLOAT_EQ(p.Step, 0.05f);
    EXPECT_FLOAT_EQ(p.Wdt, 7.5f);
    EXPECT_FLOAT_EQ(p.PSD, 2.0f);
    EXPECT_EQ(p.Npr, 7);  // item 10: Thompson-Cox-Hastings
    EXPECT_TRUE(editor().Job_Edited);
}

TEST_F(PatternDialogs, DataFileEdgeCases) {
    // A blank name stores a blank code, the extension as it was; Cancel nothing.
    start("set 1099 \"\"\nbutton 1\n");
    files().Data_Extensions[0] = ".dat";
    pat(1).Lambda1 = 1.5406f;
    Dialog_Pattern_Data_File(1);
    EXPECT_EQ(files().Data_Codes[0], "");
    EXPECT_EQ(files().Data_Extensions[0], ".dat");
    // Lambda1 1.5406 shows Cu (item 4).
    EXPECT_EQ(last("WDialogPutOption", Data_Page_Radiation, Data_Anode, "option"), "4");

    again("set 1099 other.dat\nradio 1100\nbutton 2\n");
    const engine::Engine_State before = s();
    const engine::Job_Files files_before = files();
    editor().Job_Edited = false;
    Dialog_Pattern_Data_File(1);
    EXPECT_TRUE(s() == before);
    EXPECT_EQ(files().Data_Codes, files_before.Data_Codes);
    EXPECT_FALSE(editor().Job_Edited);

    // Time of flight: the wavelengths disabled (and kept at OK), TOF labels.
    again("button 1\n");
    pat(1).Uni = 1;
    pat(1).Lambda1 = 1.25f;
    Dialog_Pattern_Data_File(1);
    for (int f : {Data_Lambda1, Data_Lambda2, Data_Ratio, Data_Anode, Data_Psd})
        EXPECT_NE(state_of(f == Data_Psd ? Data_Page_Range : Data_Page_Radiation, f), "enabled") << f;
    EXPECT_EQ(last("WDialogPutString", Data_Page_Range, Data_Label_Min, "text"), "TOF_min:");
    EXPECT_FLOAT_EQ(pat(1).Lambda1, 1.25f);
    EXPECT_EQ(pat(1).Uni, 1);
}

// ---- Geometry, scattering sets, excluded regions ----------------------------------------

TEST_F(PatternDialogs, GeometryResolutionFileAndCorrections) {
    // "None" stores Res 0 and keeps the file name.
    start("tab 1487 121\nradio 1108\ntab 1487 301\nradio 1293\nradio 1188\nset 1183 12.5\nset 1096 0.8\nset 1036 0.25\n"
          "set 1037 40\nbutton 1\n");
    pat(1).Res = 1;
    files().Resolution_Files[0] = "kept.irf";
    Dialog_Pattern_Geometry(1);
    EXPECT_EQ(pat(1).Res, 0);
    EXPECT_EQ(files().Resolution_Files[0], "kept.irf");
    EXPECT_EQ(pat(1).Cor, 2);
    EXPECT_EQ(pat(1).Nor, 2);
    EXPECT_FLOAT_EQ(pat(1).Sent0, 12.5f);
    EXPECT_FLOAT_EQ(pat(1).Cthm, 0.8f);
    EXPECT_FLOAT_EQ(pat(1).muR, 0.25f);
    EXPECT_FLOAT_EQ(pat(1).AsyLim, 40.0f);
    // A 2theta pattern: the illuminated area, no absorption list.
    EXPECT_EQ(state_of(Geometry_Page_Corrections, Geometry_Absorption), "disabled");

    // Another Res with an empty name keeps the dialog open with the message
    // (nothing stored); the OK with the name stores the geometry, Res and
    // the file; a job loaded from disk keeps U, V, W.
    again("choose 1114 4\ntab 1487 121\nradio 1295\nfield 1295 302\nset 1185 \"\"\nbutton 1\nset 1185 inst.irf\nbutton 1\n");
    const float u = s().r.phase_params[0].ref().Par_Value[0][2];
    Dialog_Pattern_Geometry(1);
    EXPECT_EQ(boxes(), (Strings{"Filename for IRF is neccessary"}));
    EXPECT_EQ(pat(1).Res, 1);
    EXPECT_EQ(pat(1).Ilo, 2);
    EXPECT_EQ(files().Resolution_Files[0], "inst.irf");
    EXPECT_FLOAT_EQ(s().r.phase_params[0].ref().Par_Value[0][2], u);

    // A refused OK, or a geometry chosen, then Cancel: the job keeps nothing
    // the dialog showed (Ilo 2 and Res 1 as the OK above left them).
    for (const char* script : {"choose 1114 5\nfield 1114 302\ntab 1487 121\nradio 1296\nfield 1296 302\nset 1185 \"\"\nbutton 1\n"
                               "button 2\n",
                               "choose 1114 1\nfield 1114 302\nbutton 2\n"}) {
        again(script);
        const engine::Engine_State kept = s();
        const engine::Job_Files files_kept = files();
        editor().Job_Edited = false;
        Dialog_Pattern_Geometry(1);
        EXPECT_TRUE(s() == kept) << script;
        EXPECT_EQ(files().Resolution_Files, files_kept.Resolution_Files) << script;
        EXPECT_EQ(pat(1).Ilo, 2) << script;
        EXPECT_EQ(pat(1).Res, 1) << script;
        EXPECT_FALSE(editor().Job_Edited) << script;
    }

    // Time of flight: the absorption list, no illuminated area.
    again("tab 1487 301\nchoose 1109 4\nbutton 1\n");
    pat(1).Uni = 1;
    Dialog_Pattern_Geometry(1);
    EXPECT_EQ(state_of(Geometry_Page_Corrections, Geometry_Sent0), "disabled");
    EXPECT_EQ(pat(1).Iabscor, 3);
}

TEST_F(PatternDialogs, ScatteringSetsCountTheRowsStored) {
    // Three rows, the second with 5 cells: it is skipped with the message and
    // the count is that of the rows stored (2); a 10-cell row is kind 1.
    std::string script = "check 1189 1\nfield 1189 122\nset 1186 3\nfield 1186 122\n"
                         "cell 1193 1 1 Fe\ncell 1193 1 2 -1.1\ncell 1193 1 3 3.2\n"
                         "cell 1193 2 1 Xx\ncell 1193 2 2 1\ncell 1193 2 3 2\ncell 1193 2 4 3\ncell 1193 2 5 4\n"
                         "cell 1193 3 1 Cu\n";
    for (int c = 2; c <= 10; ++c) script += "cell 1193 3 " + std::to_string(c) + " " + std::to_string(c) + ".5\n";
    start("button 9\n" + script + "button 1\n");
    Dialog_Scattering_Sets(1);
    EXPECT_EQ(boxes().size(), 2u);  // the help page, missing, then the format
    EXPECT_EQ(boxes().back(), "Format is incompatible");
    const engine::Pattern_Control& p = pat(1);
    EXPECT_EQ(p.Nsc, 2);
    EXPECT_EQ(p.Nsc_Count, 2);
    EXPECT_EQ(p.Sfac_Name[0], "Fe");
    EXPECT_EQ(p.Sfac_Type[0], 2);
    EXPECT_FLOAT_EQ(p.Sfac_Value1[0], -1.1f);
    EXPECT_FLOAT_EQ(p.Sfac_Value2[0], 3.2f);
    EXPECT_EQ(p.Sfac_Name[1], "Cu");
    EXPECT_EQ(p.Sfac_Type[1], 1);
    EXPECT_FLOAT_EQ(p.Sfac_Table_Y[0][1], 4.5f);
    EXPECT_FLOAT_EQ(p.Sfac_Table_Y[6][1], 10.5f);
}

TEST_F(PatternDialogs, ScatteringTableOfThreeRowsAndRefusedCounts) {
    // A tabulated set of three rows: three pairs (the writer adds the end
    // line -100), Nsc negative.
    start("check 1192 1\nfield 1192 122\nset 1297 3\nfield 1297 122\ncell 1194 1 1 Ni\ncell 1194 1 2 -2.9\ncell 1194 1 3 0.5\n"
          "cell 1194 1 4 0\ncell 1194 1 5 28\ncell 1194 2 4 0.1\ncell 1194 2 5 25.5\ncell 1194 3 4 0.2\ncell 1194 3 5 20\n"
          "button 1\n");
    pat(1).Job = 0;  // X-rays: tables are read for them
    Dialog_Scattering_Sets(1);
    const engine::Pattern_Control& p = pat(1);
    EXPECT_EQ(p.Nsc, -1);
    EXPECT_EQ(p.Sfac_Point_Count[0], 3);
    EXPECT_FLOAT_EQ(p.Sfac_Table_X[2][0], 0.2f);
    EXPECT_FLOAT_EQ(p.Sfac_Table_Y[1][0], 25.5f);
    EXPECT_FLOAT_EQ(p.Sfac_Value1[0], -2.9f);

    // 17 sets are more than a pattern holds: refused, the count stays; the
    // table cut to its named row with its pair emptied is a set without
    // pairs: the dialog stays open with its message.
    again("check 1189 1\nfield 1189 122\nset 1186 17\nbutton 9\ncheck 1189 0\nset 1297 1\nfield 1297 122\ncell 1194 1 4 \"\"\nbutton 1\nbutton 2\n");
    const engine::Engine_State before = s();
    Dialog_Scattering_Sets(1);
    const Strings b = boxes();
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b.front(), "A pattern holds at most 16 scattering sets.");
    EXPECT_EQ(b.back(), "Input values are incorrect");
    EXPECT_TRUE(s() == before);
}

TEST_F(PatternDialogs, ExcludedRegions) {
    start("set 1181 2\nfield 1181 119\ncell 1182 1 1 5\ncell 1182 1 2 10\ncell 1182 2 1 100\ncell 1182 2 2 110.5\nbutton 1\n");
    Dialog_Excluded_Regions(1);
    EXPECT_EQ(pat(1).Nex, 2);
    EXPECT_FLOAT_EQ(pat(1).Excl_Low[1], 100.0f);
    EXPECT_FLOAT_EQ(pat(1).Excl_High[1], 110.5f);
    // An empty cell keeps the dialog open with the message, and nothing is
    // stored: Cancel leaves the two regions, without a third nobody typed.
    again("set 1181 3\nfield 1181 119\ncell 1182 3 1 120\nbutton 1\nbutton 2\n");
    Dialog_Excluded_Regions(1);
    EXPECT_EQ(boxes(), (Strings{"Cells are undefined. Please check it!"}));
    EXPECT_EQ(pat(1).Nex, 2);
    EXPECT_FLOAT_EQ(pat(1).Excl_Low[1], 100.0f);
}

// ---- Background ------------------------------------------------------------------------------

TEST_F(PatternDialogs, BackgroundTypeByButton) {
    struct Row {
        int nba_before;
        std::string button;
        int nba_after;
    };
    const Row rows[] = {
        {-4, "radio 1175", -10}, {-7, "radio 1175", -7}, {15, "radio 1173", 15}, {0, "radio 1173", 10},
        {-3, "radio 1173", 10},  {5, "radio 1171", 0},   {5, "radio 1176", -3},  {5, "radio 1177", -1},
        {5, "radio 1181", -4},   {5, "radio 1172", 1},   {-5, "set 1180 33", -5},  // the Chebychev kind: no button
    };
    start("");
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.nba_before) + " " + r.button);
        again(r.button + "\nbutton 1\n");
        pat(1).Nba = r.nba_before;
        Dialog_Background_Type(1);
        EXPECT_EQ(pat(1).Nba, r.nba_after);
    }
    EXPECT_FLOAT_EQ(pat(1).Bkpos, 33.0f);
    // Revavuz filtering with its window; Cancel stores nothing.
    again("radio 1174\nbutton 9\nset 1112 250.5\nset 1180 12\nbutton 1\n");
    Dialog_Background_Type(1);
    EXPECT_EQ(pat(1).Nba, -2);
    EXPECT_FLOAT_EQ(pat(1).Revavuz_Window, 250.5f);
    EXPECT_FLOAT_EQ(pat(1).Bkpos, 12.0f);
    again("radio 1171\nset 1180 99\nbutton 2\n");
    const engine::Engine_State before = s();
    Dialog_Background_Type(1);
    EXPECT_TRUE(s() == before);
}

// Points typed: the count, the positions and heights, the codes from the
// boxes (a ticked box keeps a numbered code); a count beyond what the job
// holds is refused with a box naming the limit.
TEST_F(PatternDialogs, BackgroundPointsTyped) {
    start("set 1200 300\nbutton 1342\nset 1200 4\nbutton 1343\n"
          "cell 1201 3 1 50\ncell 1201 3 2 12.5\ncell 1201 3 3 1\ncell 1201 4 1 90\ncell 1201 4 2 11\nbutton 1\n");
    pat(1).Nba = 2;
    pat(1).Bkg_Position[0] = 10.0f;
    pat(1).Bkg_Position[1] = 30.0f;
    glb(1, 14) = 20.0f;
    glb(1, 15) = 15.0f;
    glc(1, 14) = 141.0f;
    Dialog_Background_Points(1);
    EXPECT_EQ(boxes(), (Strings{"A pattern of the job holds at most 277 background points: 300 cannot be stored."}));
    EXPECT_EQ(pat(1).Nba, 4);
    const float pos[] = {10, 30, 50, 90}, h[] = {20, 15, 12.5f, 11}, c[] = {0, 0, 1, 0};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(pat(1).Bkg_Position[static_cast<std::size_t>(k - 1)], pos[k - 1]);
        EXPECT_FLOAT_EQ(glb(1, 13 + k), h[k - 1]);
        EXPECT_FLOAT_EQ(glc(1, 13 + k), c[k - 1]);  // Fix All cleared the boxes, row 3 ticked again
    }
    // A ticked box over 141 keeps it (its shared parameter number).
    again("button 1\n");
    glc(1, 14) = 141.0f;
    Dialog_Background_Points(1);
    EXPECT_FLOAT_EQ(glc(1, 14), 141.0f);
    EXPECT_EQ(Background_Point_Limit(), 277);
}

TEST_F(PatternDialogs, BackgroundPointsSplinesNeedSixPoints) {
    start("radio 1199\nenter 1201 1 1\nbutton 1\n");
    pat(1).Nba = 4;
    Dialog_Background_Points(1);
    EXPECT_EQ(boxes(), (Strings{"You need 6 points as minimum"}));
    EXPECT_EQ(pat(1).Nba, 4);
}

// The import fills the grid only: Cancel leaves the job as it was; OK stores
// the points (three numbers: spline points with their codes in the boxes).
TEST_F(PatternDialogs, BackgroundImportGoesIntoTheGridOnly) {
    start("button 1506\nfile " + Data + "/points_with_codes.bgr\nbutton 2\n");
    pat(1).Nba = 2;
    const engine::Engine_State before = s();
    Dialog_Background_Points(1);
    EXPECT_TRUE(s() == before);
    EXPECT_EQ(last("WDialogPutInteger", Background_Points_Dialog, Points_Count, "value"), "6");

    again("button 1506\nfile " + Data + "/points_with_codes.bgr\nbutton 1\n");
    Dialog_Background_Points(1);
    EXPECT_EQ(pat(1).Nba, -6);
    EXPECT_FLOAT_EQ(pat(1).Bkg_Position[5], 150.0f);
    EXPECT_FLOAT_EQ(glb(1, 14 + 1), 231.25f);
    // The boxes show the codes of the file (1, 0, 1, 0, 0, 1), read-only.
    const Strings expected_boxes = {"true", "false", "true", "false", "false", "true"};
    for (int r = 1; r <= 6; ++r) {
        std::string checked;
        const std::string head = "{\"call\":\"WGridPutCellCheckBox\",\"dialog\":127,\"field\":1201,";
        for (const auto& l : gui::Headless_Record())
            if (l.rfind(head, 0) == 0 && field(l, "row") == std::to_string(r)) checked = l.find("true") != std::string::npos ? "true" : "false";
        EXPECT_EQ(checked, expected_boxes[static_cast<std::size_t>(r - 1)]) << r;
    }

    // Two numbers per line: linear points, fixed heights.
    again("button 1506\nfile " + Data + "/points_plain.bgr\nbutton 1\n");
    Dialog_Background_Points(1);
    EXPECT_EQ(boxes(), Strings{"3 background points read from the file " + Data + "/points_plain.bgr."});
    EXPECT_EQ(pat(1).Nba, 3);
    EXPECT_FLOAT_EQ(glb(1, 16), 260.25f);
    EXPECT_FLOAT_EQ(glc(1, 16), 0.0f);
}

// The file tracewell's "Save background" writes (three comment lines, then
// each point in two F15.5 fields, so every data line begins with blanks):
// its four points are read, and the box says so.
TEST_F(PatternDialogs, BackgroundImportReadsTheSuitesOwnFile) {
    start("button 1506\nfile " + Data + "/points_tracewell.bgr\nbutton 1\n");
    pat(1).Nba = 2;
    Dialog_Background_Points(1);
    EXPECT_EQ(boxes(), Strings{"4 background points read from the file " + Data + "/points_tracewell.bgr."});
    EXPECT_EQ(pat(1).Nba, 4);
    EXPECT_FLOAT_EQ(pat(1).Bkg_Position[0], 12.5f);
    EXPECT_FLOAT_EQ(pat(1).Bkg_Position[3], 151.75f);
    EXPECT_FLOAT_EQ(glb(1, 14 + 1), 281.125f);
}

TEST_F(PatternDialogs, BackgroundImportErrorsNameTheFileAndLine) {
    start("button 1506\nfile " + Data + "/points_broken.bgr\nbutton 1506\nfile " + Data + "/none.bgr\nbutton 1506\nfile " +
          Data + "/points_none.bgr\nbutton 2\n");
    pat(1).Nba = 2;
    const engine::Engine_State before = s();
    Dialog_Background_Points(1);
    const Strings b = boxes();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0], "The background file " + Data +
                        "/points_broken.bgr, line 4: a point is two or three numbers (position, height and its "
                        "code):\\n140.0");
    EXPECT_EQ(b[1], "The background file " + Data + "/none.bgr cannot be opened.");
    EXPECT_EQ(b[2], "The background file " + Data +
                        "/points_none.bgr holds no background point (lines of a position and a height).");
    EXPECT_TRUE(s() == before);
}

TEST_F(PatternDialogs, BackgroundCoefficients) {
    // Nba 0: coefficients 1 to 6; values typed and boxes; Fix All shows the
    // stored values again, fixed.
    start("cell 1042 1 1 99\nbutton 1343\ncell 1042 1 3 7.5\ncell 1042 1 4 1\nbutton 1\n");
    pat(1).Nba = 0;
    glb(1, 14) = 250.0f;
    glc(1, 14) = 21.0f;
    Dialog_Background_Refinement(1);
    EXPECT_FLOAT_EQ(glb(1, 14), 250.0f);
    EXPECT_FLOAT_EQ(glc(1, 14), 0.0f);
    EXPECT_FLOAT_EQ(glb(1, 15), 7.5f);
    // The box ticked over the job's numbered code keeps it.
    EXPECT_FLOAT_EQ(glc(1, 15), 31.0f);
    EXPECT_EQ(last("WGridState", Background_Parameters_Dialog, Parameters_Grid_Debye1, "state"), "disabled");
    // Debye-like: grids 1106 and 1197 hold coefficients 13 to 24.
    again("cell 1106 1 1 13.5\ncell 1197 1 11 24.5\nbutton 1\n");
    pat(1).Nba = -1;
    Dialog_Background_Refinement(1);
    EXPECT_FLOAT_EQ(glb(1, 13 + 13), 13.5f);
    EXPECT_FLOAT_EQ(glb(1, 13 + 24), 24.5f);
    // An empty cell: the message, the dialog stays open, and nothing is
    // stored, the coefficient typed before the empty cell included (Cancel
    // keeps the job as it was).
    again("cell 1042 1 1 77.5\ncell 1042 1 5 \"\"\nbutton 1\nbutton 2\n");
    pat(1).Nba = 0;
    const float first = glb(1, 14);
    Dialog_Background_Refinement(1);
    EXPECT_EQ(boxes(), (Strings{"Some fields are undefined"}));
    EXPECT_FLOAT_EQ(glb(1, 14), first);
}

// The engine's Chebychev kind (-5) has coefficients, not points: the points
// entry opens the coefficients dialog, its fourth grid holding 19 to 24.
TEST_F(PatternDialogs, ChebychevBackgroundOpensItsCoefficients) {
    start("cell 1204 1 11 2.5\nbutton 1\n");
    ASSERT_EQ(pat(1).Nba, -5);  // kcl.pcr's background
    Dialog_Background_Points(1);
    EXPECT_FLOAT_EQ(glb(1, 13 + 24), 2.5f);
    EXPECT_FLOAT_EQ(glb(1, 14), 250.0f);  // the fixture's first coefficient
}

// A new job has no arrays yet: Add makes its first pattern's column.
TEST_F(PatternDialogs, AddOnANewJob) {
    start("button 1138\nbutton 1\n");
    New_Job();
    ASSERT_EQ(s().kept.header.NPATT, 0);
    Dialog_Patterns();
    EXPECT_EQ(s().kept.header.NPATT, 1);
    EXPECT_EQ(editor().job->arrays.TXV.columns(), 1);
    EXPECT_TRUE(s().kept.header.Single_Pattern_Layout);
}

// A zero step is refused (the reader would refuse the saved file).
TEST_F(PatternDialogs, DataFileRefusesAZeroStep) {
    start("tab 1441 109\nset 1167 0\nbutton 1\nbutton 2\n");
    const engine::Engine_State before = s();
    Dialog_Pattern_Data_File(1);
    EXPECT_EQ(boxes(), (Strings{"The step of the range of pattern 1 cannot be zero."}));
    EXPECT_TRUE(s() == before);
}

// The coefficients dialog by kind: its title and the coefficient each value
// cell of each grid shows (coefficient k set to k, so that the cell tells it).
TEST_F(PatternDialogs, BackgroundCoefficientGridsByKind) {
    struct Row {
        int nba;
        std::string title;
        // The first coefficient of each grid 1042, 1106, 1197, 1204 and how many (0: disabled).
        int first[4];
        int count[4];
    };
    const Row rows[] = {
        {0, "6 Coefficients Polynomial Background: Pattern  1", {1, 0, 0, 0}, {6, 0, 0, 0}},
        {1, "Background read from file and transformed by 4 coefficients expression: Pattern  1", {1, 0, 0, 0},
         {4, 0, 0, 0}},
        {-1, "Debye-like (12 Coeff.) + Polynomial Function: Pattern  1", {1, 13, 19, 0}, {6, 6, 6, 0}},
        {-3, "12 Coefficients Polynomial Background: Pattern  1", {0, 1, 7, 0}, {0, 6, 6, 0}},
        {-4, "12 Coefficients Revavuz-Cosine series background: Pattern  1", {0, 1, 7, 0}, {0, 6, 6, 0}},
        {-5, "24 Coefficients Chebychev Polynomial Background: Pattern  1", {1, 7, 13, 19}, {6, 6, 6, 6}},
    };
    start("");
    for (int k = 1; k <= 24; ++k) glb(1, 13 + k) = static_cast<float>(k);
    const int grids[] = {Parameters_Grid_Polynomial, Parameters_Grid_Debye1, Parameters_Grid_Debye2, 1204};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.nba);
        pat(1).Nba = r.nba;
        ASSERT_TRUE(Open_Background_Refinement(1));
        std::string title;
        for (const auto& l : gui::Headless_Record())
            if (l.find("\"call\":\"WDialogTitle\"") != std::string::npos) title = field(l, "title").value_or("");
        EXPECT_EQ(title, r.title);
        for (int g = 0; g < 4; ++g) {
            EXPECT_EQ(gui::Grid_State(grids[g]) == gui::Cell_State::Disabled, r.count[g] == 0) << grids[g];
            for (int j = 0; j < 6; ++j) {
                double v = 0.0;
                const bool shown = gui::WGridGetCellReal(grids[g], 1 + 2 * j, 1, v);
                EXPECT_EQ(shown, j < r.count[g]) << grids[g] << " " << j;
                if (shown) EXPECT_DOUBLE_EQ(v, r.first[g] + j) << grids[g] << " " << j;
            }
        }
        gui::WDialogUnload();
    }
    // Kinds with points or none open no coefficients.
    for (int nba : {2, -6, -2}) {
        pat(1).Nba = nba;
        EXPECT_FALSE(Open_Background_Refinement(1)) << nba;
    }
}

// Scattering tables and corrections written by the editor and read back by
// the engine's reader (the writer's end line -100 closes each table).
TEST_F(PatternDialogs, ScatteringTablesAndCorrectionsReadBack) {
    Scratch dir("patterns_tables");
    const fs::path pcr = dir.copy("kcl.pcr", "kcl.pcr");
    start("check 1192 1\nfield 1192 122\nset 1297 4\nfield 1297 122\ncell 1194 1 1 Ni\ncell 1194 1 2 -2.9\n"
          "cell 1194 1 3 0.5\ncell 1194 1 4 0\ncell 1194 1 5 28\ncell 1194 2 4 0.1\ncell 1194 2 5 25.5\n"
          "cell 1194 3 1 Co\ncell 1194 3 2 -3.3\ncell 1194 3 3 0.6\ncell 1194 3 4 0\ncell 1194 3 5 27\n"
          "cell 1194 4 4 0.3\ncell 1194 4 5 15\nbutton 1\n");
    pat(1).Job = 0;
    Dialog_Scattering_Sets(1);
    again("tab 1487 301\nradio 1292\nradio 1187\nset 1096 0.8\nset 1036 0.35\nbutton 1\n");
    Dialog_Pattern_Geometry(1);
    ASSERT_TRUE(Write_Job_File((dir / "kcl").string()));
    engine::Engine_Job back;
    ASSERT_TRUE(engine::Read_Editor_Job(back, pcr.string())) << read_all(pcr) << reader_lines();
    const engine::Pattern_Control& p = back.state.r.pattern[0];
    EXPECT_EQ(p.Nsc, -2);
    EXPECT_EQ(p.Sfac_Name[0], "ni");  // the reader keeps X-ray names in lower case
    EXPECT_EQ(p.Sfac_Name[1], "co");
    EXPECT_EQ(p.Sfac_Point_Count[0], 2);
    EXPECT_EQ(p.Sfac_Point_Count[1], 2);
    EXPECT_FLOAT_EQ(p.Sfac_Table_X[1][0], 0.1f);
    EXPECT_FLOAT_EQ(p.Sfac_Table_Y[1][0], 25.5f);
    EXPECT_FLOAT_EQ(p.Sfac_Table_X[1][1], 0.3f);
    EXPECT_FLOAT_EQ(p.Sfac_Table_Y[1][1], 15.0f);
    EXPECT_FLOAT_EQ(p.Sfac_Value1[1], -3.3f);
    EXPECT_FLOAT_EQ(p.Sfac_Value2[1], 0.6f);
    EXPECT_EQ(p.Cor, 1);
    EXPECT_EQ(p.Nor, 1);
    EXPECT_FLOAT_EQ(p.Cthm, 0.8f);
    EXPECT_FLOAT_EQ(p.muR, 0.35f);
}

// Rows the control file cannot hold: a scattering length alone on an X-ray
// pattern (skipped as an incompatible format), coefficients whose third is 0
// (the dialog stays open).
TEST_F(PatternDialogs, ScatteringRowsTheFileCannotHold) {
    std::string script = "check 1189 1\nfield 1189 122\nset 1186 2\nfield 1186 122\ncell 1193 1 1 Fe\ncell 1193 1 2 9.45\n"
                         "cell 1193 2 1 Cu\n";
    for (int c = 2; c <= 12; ++c) script += "cell 1193 2 " + std::to_string(c) + " " + (c == 6 ? "0" : "1.5") + "\n";
    start(script + "button 1\ncell 1193 2 6 2.25\nbutton 1\n");
    pat(1).Job = 0;
    Dialog_Scattering_Sets(1);
    EXPECT_EQ(boxes(), (Strings{"Format is incompatible", "The third coefficient of set Cu is 0: the control file cannot hold such a set.",
                                "Format is incompatible"}));
    EXPECT_EQ(pat(1).Nsc, 1);
    EXPECT_EQ(pat(1).Sfac_Name[0], "Cu");
    EXPECT_EQ(pat(1).Sfac_Type[0], 0);
    EXPECT_FLOAT_EQ(pat(1).Sfac_Table_Y[2][0], 2.25f);
}

// Cancel in each per-pattern dialog, opened by its button of the patterns
// dialog, after fields were changed: nothing is stored (the geometry list
// excepted, which stores Ilo when it changes), and each dialog was loaded.
TEST_F(PatternDialogs, CancelInEveryPerPatternDialogStoresNothing) {
    start("button 1022\nset 1099 other.dat\nradio 1100\ntab 1441 109\nset 1165 3\nbutton 2\n"
          "button 1039\nchoose 1114 2\ntab 1487 301\nradio 1293\nset 1096 0.5\nbutton 2\n"
          "button 1129\ncheck 1189 1\nfield 1189 122\nset 1186 1\nfield 1186 122\ncell 1193 1 1 Fe\ncell 1193 1 2 1\n"
          "cell 1193 1 3 2\nbutton 2\n"
          "button 1134\nset 1181 1\nfield 1181 119\ncell 1182 1 1 1\ncell 1182 1 2 2\nbutton 2\n"
          "button 1133\nradio 1173\nset 1180 5\nbutton 2\nbutton 2\n");
    // The geometry list's choice (item 2) is not kept either.
    const engine::Engine_State expected = s();
    const auto codes = files().Data_Codes;
    Dialog_Patterns();
    EXPECT_TRUE(s() == expected);
    EXPECT_EQ(files().Data_Codes, codes);
    std::vector<int> loaded;
    for (const auto& l : gui::Headless_Record())
        if (l.rfind("{\"call\":\"WDialogLoad\",\"dialog\":", 0) == 0 && l.find("page_of") == std::string::npos)
            loaded.push_back(std::stoi(field(l, "dialog").value_or("0")));
    EXPECT_EQ(loaded, (std::vector<int>{Patterns_Dialog, Data_File_Dialog, Geometry_Dialog, Scattering_Dialog,
                                        Excluded_Dialog, Background_Type_Dialog}));
    EXPECT_TRUE(boxes().empty());
}

// ---- Round trip and the real program --------------------------------------------------------

// A job reshaped through the dialogs (a second pattern with its data file,
// range, excluded region and background points), saved by the editor and
// read back by the engine's reader, holds the values entered.
TEST_F(PatternDialogs, ReshapedJobSavedAndReadBack) {
    Scratch dir("patterns_round");
    const fs::path pcr = dir.copy("kcl.pcr", "kcl.pcr");
    // The reader looks for the data files: both exist (empty) in the scratch directory.
    for (const char* f : {"kcl.dat", "second.xy"}) std::ofstream(dir / f) << "";
    start("button 1138\nset 1132 0.5\nbutton 1136\nset 1132 0.5\nbutton 1022\nset 1099 " + (dir / "kcl.dat").string() +
          "\nbutton 1\nbutton 1141\n"
          "button 1022\nset 1099 " + (dir / "second.xy").string() + "\ntab 1441 303\nradio 1154\ntab 1441 109\nset 1165 8\nset 1166 140\n"
          "set 1167 0.05\nchoose 1107 7\nbutton 1\n"
          "button 1134\nset 1181 1\nfield 1181 119\ncell 1182 1 1 60\ncell 1182 1 2 65\nbutton 1\n"
          "button 1133\nradio 1173\nbutton 1\nbutton 1\n");
    Set_Job_Code((dir / "kcl").string());
    Dialog_Patterns();
    ASSERT_EQ(s().kept.header.NPATT, 2);
    ASSERT_EQ(pat(2).Nba, 10);
    // The points of the new kind, typed in the points dialog.
    std::string points = "set 1200 3\nfield 1200 127\n";
    for (int r = 1; r <= 3; ++r)
        points += "cell 1201 " + std::to_string(r) + " 1 " + std::to_string(20 * r) + "\ncell 1201 " + std::to_string(r) +
                  " 2 " + std::to_string(100 + r) + "\n";
    again(points + "button 1\n");
    Dialog_Background_Points(2);
    ASSERT_EQ(pat(2).Nba, 3);
    ASSERT_TRUE(Write_Job_File((dir / "kcl").string())) << (boxes().empty() ? "" : boxes().back());
    engine::Engine_Job back;
    ASSERT_TRUE(engine::Read_Editor_Job(back, pcr.string())) << read_all(pcr) << reader_lines();
    const auto& h = back.state.kept.header;
    EXPECT_EQ(h.NPATT, 2);
    EXPECT_FALSE(h.Single_Pattern_Layout);
    // The reader scales the weights to a sum of 1: 0.5 and 0.5 stay.
    EXPECT_FLOAT_EQ(h.W_PAT[0], 0.5f);
    EXPECT_FLOAT_EQ(h.W_PAT[1], 0.5f);
    const engine::Pattern_Control& p2 = back.state.r.pattern[1];
    EXPECT_EQ(engine::engine_session().files.Data_Codes[1], (dir / "second").string());
    EXPECT_EQ(engine::engine_session().files.Data_Extensions[1], ".xy");
    EXPECT_EQ(p2.Job, 1);
    EXPECT_EQ(p2.Npr, 5);  // item 7: pseudo-Voigt
    EXPECT_FLOAT_EQ(p2.Thmin, 8.0f);
    EXPECT_FLOAT_EQ(p2.Thmax, 140.0f);
    EXPECT_FLOAT_EQ(p2.Step, 0.05f);
    EXPECT_EQ(p2.Nex, 1);
    EXPECT_FLOAT_EQ(p2.Excl_Low[0], 60.0f);
    EXPECT_FLOAT_EQ(p2.Excl_High[0], 65.0f);
    EXPECT_EQ(p2.Nba, 3);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_FLOAT_EQ(p2.Bkg_Position[static_cast<std::size_t>(r - 1)], 20.0f * static_cast<float>(r));
        EXPECT_FLOAT_EQ(back.state.r.pattern_params[1].Glb_Value[static_cast<std::size_t>(12 + r)], 100.0f + static_cast<float>(r));
    }
    // Pattern 1 as the fixture gives it.
    EXPECT_EQ(back.state.r.pattern[0].Nba, -5);
    EXPECT_FLOAT_EQ(back.state.r.pattern[0].Thmin, 10.0f);
}

// The real program: the main window's Patterns button (1004) opens the
// dialog; Add, its weights, OK and Save write a two-pattern job read back
// by the engine's reader; Cancel after Add keeps the added pattern (the
// dialog stores as it goes) and, without a save, writes nothing.
TEST(PatternsProgram, OpenedFromTheMainWindow) {
    Scratch s("patterns_program");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    const std::size_t original = bytes_hash(work / "kcl.pcr");
    Program_Run r = run_editor(s, work, {"kcl.pcr"},
                               {"button 1004", "button 1138", "button 2", "close 0", "box 2"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(bytes_hash(work / "kcl.pcr"), original);

    // The reader looks for the patterns' data files from the current directory.
    for (const char* f : {"kcl.dat", "second.dat"}) std::ofstream(work / f) << "";
    r = run_editor(s, work, {"kcl.pcr"},
                   {"button 1004", "button 1138", "set 1132 0.25", "button 1022", "set 1099 second.dat", "button 1",
                    "button 1137", "set 1132 0.75", "button 1", "menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
    engine::Engine_Job saved;
    const fs::path here = fs::current_path();
    fs::current_path(work);
    const bool read = engine::Read_Editor_Job(saved, "kcl.pcr");
    fs::current_path(here);
    ASSERT_TRUE(read) << read_all(work / "kcl.pcr") << reader_lines();
    EXPECT_EQ(engine::engine_session().files.Data_Codes[1], "second");
    EXPECT_EQ(saved.state.kept.header.NPATT, 2);
    EXPECT_FLOAT_EQ(saved.state.kept.header.W_PAT[0], 0.75f);
    EXPECT_FLOAT_EQ(saved.state.kept.header.W_PAT[1], 0.25f);
    EXPECT_FLOAT_EQ(saved.state.r.pattern[0].Thmin, 10.0f);
}

// A control file with 8 patterns is more than the editor's engine holds: the
// load is refused with the reader's reason, naming the file.
TEST(PatternsProgram, EightPatternsAreRefusedAtLoad) {
    Scratch s("patterns_eight");
    const fs::path work = s / "work";
    s.copy("eight_patterns.pcr", "work/eight.pcr");
    Program_Run r = run_editor(s, work, {"eight.pcr"}, {"close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.boxes().size(), 1u);
    EXPECT_NE(r.boxes()[0].find("eight.pcr cannot be read"), std::string::npos) << r.boxes()[0];
    EXPECT_NE(r.boxes()[0].find("Maximum number of patterns:   7"), std::string::npos) << r.boxes()[0];
}

}  // namespace
