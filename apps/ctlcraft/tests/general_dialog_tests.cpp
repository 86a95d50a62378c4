// SPDX-License-Identifier: GPL-3.0-or-later
// The general information and simulated-annealing options dialogs on the
// headless backend, called directly on kcl.pcr (single-pattern layout) and
// the generated multi-pattern job read in-process; a new job built only
// through the dialogs, saved by the editor and read back by the engine's
// reader; and the real program from the main window's Phases and General
// buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "dialogs/general_dialog.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
namespace fs = std::filesystem;

class GeneralDialog : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override {
        end();
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    void end() {
        if (started_) gui::Gui_End();
        started_ = false;
    }
    void start(const std::string& fixture, const std::string& script) {
        end();
        dir_.copy(fixture, "job.pcr");
        for (int k = 1; k <= 4; ++k) std::ofstream("gen28_" + std::to_string(k) + ".dat") << "x\n";
        gui::Gui_Start_Headless(script);
        started_ = true;
        Set_Job_Code("job");
        ASSERT_TRUE(Load_Pcr_Job());
        editor().Job_Edited = false;
    }
    static engine::Engine_State& s() { return editor().job->state; }
    static std::vector<std::string> boxes() { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
    test::Scratch dir_{"general"};
    fs::path old_;
    bool started_ = false;
};

using Strings = std::vector<std::string>;

// The title, the kind of job and the optimisation flag after OK or Cancel.
TEST_F(GeneralDialog, TitleKindAndOptimisation) {
    const std::string kcl_title = "COMM Potassium chloride, hand-made editor fixture";
    const std::string long_text(120, 'x');
    const std::string too_long(160, 'y');
    struct Case {
        std::string fixture, name, script;
        int cry_before;
        std::string title;
        int cry, opt;
        Strings boxes;
        bool edited;
    };
    const std::vector<Case> cases = {
        {"kcl.pcr", "untouched", "button 1\n", 0, kcl_title, 0, 0, {}, false},
        // "COMM", two blanks and a text: shown as the text, stored after "COMM ".
        {"kcl.pcr", "two blanks", "button 1\n", 0, "COMM Two blanks", 0, 0, {}, true},
        // Longer than the 80 characters shown: the whole title is kept.
        {"kcl.pcr", "120 characters", "set 1023 " + long_text + "\nbutton 1\n", 0, "COMM " + long_text, 0, 0, {}, true},
        // The record holds 150 characters: "COMM " and the first 145 typed.
        {"kcl.pcr", "160 characters", "set 1023 " + too_long + "\nbutton 1\n", 0, "COMM " + too_long.substr(0, 145), 0,
         0, {}, true},
        {"kcl.pcr", "single crystal", "radio 1002\ncheck 1038 1\nbutton 1\n", 0, kcl_title, 1, 1, {}, true},
        {"kcl.pcr", "annealing", "radio 1003\nbutton 1\n", 0, kcl_title, 3, 0, {}, true},
        {"kcl.pcr", "annealing back to powder", "radio 1001\nbutton 1\n", 3, kcl_title, 0, 0, {}, true},
        {"kcl.pcr", "Cry 2", "button 1\n", 2, kcl_title, 0, 0, {"Option not available in Ctlcraft"}, true},
        // The single-crystal calculation (Cry 4), which no button offers, stays.
        {"kcl.pcr", "Cry 4", "button 1\n", 4, kcl_title, 4, 0, {}, false},
        {"kcl.pcr", "Cry 4 to single crystal", "radio 1002\nbutton 1\n", 4, kcl_title, 1, 0, {}, true},
        {"kcl.pcr", "cancel", "set 1023 Other\nradio 1002\ncheck 1038 1\nbutton 2\n", 0, kcl_title, 0, 0, {}, false},
        // The multi-pattern layout has no "COMM".
        {"three_phases_sash.pcr", "multi-pattern", "set 1023 A new title\nbutton 1\n", 0, "A new title", 0, 0, {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.fixture, c.script);
        s().r.run.Cry = c.cry_before;
        if (c.name == "two blanks") s().kept.header.Title = "COMM  Two blanks";
        Dialog_General_Info();
        EXPECT_EQ(s().kept.header.Title, c.title);
        EXPECT_EQ(s().r.run.Cry, c.cry);
        EXPECT_EQ(s().kept.header.Opt, c.opt);
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_EQ(editor().Job_Edited, c.edited);
    }
}

// The opening: the title without "COMM", the options button only for
// simulated annealing.
TEST_F(GeneralDialog, Opening) {
    start("kcl.pcr", "");
    Open_General_Info();
    gui::WDialogSelect(General_Dialog);
    EXPECT_EQ(gui::WDialogGetString(General_Title), "Potassium chloride, hand-made editor fixture");
    EXPECT_EQ(gui::Dialog_Field_State(General_Sa_Options), gui::Field_State::Disabled);
    gui::WDialogUnload();
    s().r.run.Cry = 3;
    Open_General_Info();
    gui::WDialogSelect(General_Dialog);
    EXPECT_EQ(gui::WDialogGetRadioButton(General_Powder), 3);
    EXPECT_EQ(gui::Dialog_Field_State(General_Sa_Options), gui::Field_State::Enabled);
    gui::WDialogUnload();
}

void annealing_job() {
    auto& st = editor().job->state;
    st.r.run.Cry = 3;
    auto& a = st.kept.anneal;
    a.T_ini = 2.5f;
    a.Anneal = 0.9f;
    a.Accept = 0.1f;
    a.NumTemps = 80;
    a.NumThCyc = 5;
    a.InitConf = 0;
    a.Seed_Random = 0;
    a.NAlgor = 0;
    auto& c = st.r.anneal;
    c.NCyclM = 100;
    c.Nsolu = 3;
    c.Num_Ref = 200;
    c.Nscalef = 1;
    c.ISwap = 0;
    c.Var_Real_Imag = 3;
    c.Real_Imag_Switch = {1, 0, 1};
}

// The options dialog opened from the general dialog: the settings after
// OK or Cancel of both.
TEST_F(GeneralDialog, AnnealingOptions) {
    struct Case {
        std::string name, script;
        int seed_before;
        int nalgor, initconf, iswap, seed, var;
        float t_ini;
        std::vector<int> flags;
        Strings boxes;
        bool edited;
    };
    const std::vector<int> job_flags = {1, 0, 1};
    const std::vector<Case> cases = {
        {"untouched", "button 1\n", 0, 0, 0, 0, 0, 3, 2.5f, job_flags, {}, false},
        {"edits",
         "choose 1220 1\nchoose 1223 1\ncheck 1228 1\nfield 1228\nset 1229 7\nset 1221 3.25\nset 1029 12345\nbutton 1\n",
         0, 2, 1, 7, 12345, 3, 3.25f, job_flags, {}, true},
        // A count of 0 keeps the earlier count and flags.
        {"count 0", "set 1230 0\nfield 1230\nbutton 1\n", 0, 0, 0, 0, 0, 3, 2.5f, job_flags, {}, false},
        {"count 5", "set 1230 5\nfield 1230\ncell 1231 5 1 1\nbutton 1\n", 0, 0, 0, 0, 0, 5, 2.5f, {1, 0, 1, 0, 1}, {},
         true},
        // The job keeps 12 flags: 13 is refused and goes back to 3.
        {"count 13", "set 1230 13\nfield 1230\nbutton 1\n", 0, 0, 0, 0, 0, 3, 2.5f, job_flags,
         {"At most 12 coefficients can be switched between real and pure imaginary in this job"}, false},
        // A negative seed is shown as 0 and stored as 0.
        {"negative seed", "button 1\n", -4, 0, 0, 0, 0, 3, 2.5f, job_flags, {}, true},
        {"cancel", "set 1221 9\nchoose 1220 1\nbutton 2\n", 0, 0, 0, 0, 0, 3, 2.5f, job_flags, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start("kcl.pcr", "button 1040\n" + c.script + "button 1\n");
        annealing_job();
        s().kept.anneal.Seed_Random = c.seed_before;
        Dialog_General_Info();
        const auto& a = s().kept.anneal;
        const auto& k = s().r.anneal;
        EXPECT_EQ(a.NAlgor, c.nalgor);
        EXPECT_EQ(a.InitConf, c.initconf);
        EXPECT_EQ(k.ISwap, c.iswap);
        EXPECT_EQ(a.Seed_Random, c.seed);
        EXPECT_EQ(k.Var_Real_Imag, c.var);
        EXPECT_FLOAT_EQ(a.T_ini, c.t_ini);
        // Untouched reals keep the job's digits (the fields show 3 decimals).
        EXPECT_FLOAT_EQ(a.Anneal, 0.9f);
        EXPECT_EQ(k.NCyclM, 100);
        EXPECT_EQ(k.Nsolu, 3);
        EXPECT_EQ(k.Num_Ref, 200);
        EXPECT_EQ(k.Nscalef, 1);
        for (std::size_t i = 0; i < c.flags.size(); ++i) EXPECT_EQ(k.Real_Imag_Switch[i], c.flags[i]) << i;
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_EQ(editor().Job_Edited, c.edited);
    }
}

TEST_F(GeneralDialog, AnnealingOpening) {
    start("kcl.pcr", "");
    annealing_job();
    Open_Simann_Options();
    gui::WDialogSelect(Simann_Dialog);
    EXPECT_EQ(gui::WDialogGetOption(Simann_Algorithm), 2);
    EXPECT_EQ(gui::WDialogGetString(Simann_Accept_Label), "Lowest admissible average step for convergence:");
    EXPECT_EQ(gui::WDialogGetOption(Simann_Initial), 2);
    EXPECT_EQ(gui::Dialog_Field_State(Simann_Swap_Cycles), gui::Field_State::Disabled);
    EXPECT_EQ(gui::Grid_State(Simann_Grid), gui::Cell_State::Disabled);
    ASSERT_EQ(gui::Grid_Row_Count(Simann_Grid), 3);
    EXPECT_EQ(gui::Grid_Row_Label(Simann_Grid, 3), "Coefficient #3");
    EXPECT_TRUE(gui::WGridGetCellCheckBox(Simann_Grid, 1, 3));
    EXPECT_EQ(gui::Dialog_Field_Colour(Simann_Real_Imag), (gui::Colour{255, 255, 0}));
    EXPECT_EQ(gui::Dialog_Integer_Maximum(Simann_Seed), 1000000);
    EXPECT_EQ(gui::Dialog_Integer_Minimum(Simann_Nsolu), 1);
    gui::WDialogUnload();
}

// A new job built only through the dialogs: one phase with its name,
// coefficient and space group (phases and symmetry dialogs) and its cell
// (profile parameters dialog), the title and the kind of job; one pattern
// as the patterns dialog's Add gives it. Saved by the editor and read by
// the engine's reader, it gives the values entered.
TEST_F(GeneralDialog, ANewJobBuiltByTheDialogsReadsBack) {
    gui::Gui_Start_Headless(
        "button 1138\nbutton 1\n"
        "button 1138\nset 1239 Monoclinic test phase\nradio 1206\nfield 1206 1268\nset 1268 12.5\n"
        "button 1232\nset 1233 P 1 21/c 1\nbutton 1\nbutton 1\n"
        // The phase, contributing to the one pattern, is asked for its cell.
        "set 1601 5.1\nset 1602 6.2\nset 1603 7.3\nset 1605 101.5\nbutton 1\n"
        "set 1023 A job built by the dialogs\nradio 1001\ncheck 1038 1\nbutton 1\n"
        "cell 1378 1 1 5.1\ncell 1378 1 3 6.2\ncell 1378 1 5 7.3\ncell 1378 1 7 90\ncell 1378 1 9 101.5\n"
        "cell 1378 1 11 90\nbutton 1\n");
    started_ = true;
    New_Job();
    Dialog_Patterns();
    ASSERT_EQ(s().kept.header.NPATT, 1);
    Dialog_Phases();
    Dialog_General_Info();
    Dialog_Profile_Parameters(1, 1);
    ASSERT_EQ(s().r.run.Nph, 1);
    ASSERT_TRUE(Write_Job_File("built"));
    Set_Job_Code("built");
    ASSERT_TRUE(Load_Pcr_Job()) << (boxes().empty() ? "" : boxes().back());
    EXPECT_EQ(s().r.run.Nph, 1);
    EXPECT_EQ(s().r.phase[0].Phase_Name, "Monoclinic test phase");
    EXPECT_EQ(s().r.phase[0].Jbt, 0);
    EXPECT_FLOAT_EQ(s().r.phase[0].ATZ, 12.5f);
    EXPECT_EQ(s().r.phase[0].Space_Group_Symbol.substr(0, 10), "P 1 21/c 1");
    EXPECT_EQ(s().r.phase[0].Isy, 0);
    EXPECT_EQ(s().r.phase_pattern[0][0].Contribution, 1);
    EXPECT_EQ(s().kept.header.Title, "COMM A job built by the dialogs");
    EXPECT_EQ(s().r.run.Cry, 0);
    EXPECT_EQ(s().kept.header.Opt, 1);
    const float cell[] = {5.1f, 6.2f, 7.3f, 90.0f, 101.5f, 90.0f};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(s().r.phase_pattern[0][0].Cell_Parameters[static_cast<std::size_t>(k)], cell[k]);
    // The reader's group of the symbol: P 1 21/c 1 is centric with 4 operators.
    EXPECT_EQ(s().kept.structure[0].Group.General_Multiplicity, 4);
}

// The real program: the main window's Phases (1005) and General (1002)
// buttons open the dialogs on kcl.pcr; Save writes what they stored.
TEST_F(GeneralDialog, ThroughTheProgramsButtons) {
    dir_.copy("kcl.pcr", "work/kcl.pcr");
    const test::Program_Run r = test::run_editor(
        dir_, dir_ / "work", {"kcl.pcr"},
        {"button 1005", "set 1239 Sylvite", "button 1", "button 1002", "set 1023 Potassium chloride, renamed",
         "check 1038 1", "button 1", "menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty());
    gui::Gui_Start_Headless("");
    started_ = true;
    Set_Job_Code((dir_ / "work" / "kcl").string());
    ASSERT_TRUE(Load_Pcr_Job());
    EXPECT_EQ(s().r.phase[0].Phase_Name, "Sylvite");
    EXPECT_EQ(s().kept.header.Title, "COMM Potassium chloride, renamed");
    EXPECT_EQ(s().kept.header.Opt, 1);
    EXPECT_EQ(s().r.phase[0].Nat, 2);
}

}  // namespace
