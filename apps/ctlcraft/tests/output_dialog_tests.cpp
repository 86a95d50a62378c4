// SPDX-License-Identifier: GPL-3.0-or-later
// The output options dialog on the headless backend: every output flag set
// by a script, saved by the editor's write, read back by the engine's
// reader and shown again by the dialog (one table over the flags); the
// rules between cells; the title and layout; the refused ion counts; Cancel;
// and the real program from the main window's Output button.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "dialogs/output_dialog.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "pattern_jobs.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Looks the state up through the current job on each call. The tests replace editor().job with a
// new Engine_Job, so a reference kept from before a load would dangle; call s() again instead.
engine::Engine_State& s() { return editor().job->state; }

// The message boxes recorded by the headless backend, in order of appearance; a test that expects
// no complaint compares this with an empty list.
Strings boxes() { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }

// Ends each line with a newline, the last one too, so a caller can append "button 1\n" directly.
// An empty list gives an empty string, which leaves a script of that closing button alone.
std::string join(const Strings& lines) {
    std::string t;
    for (const std::string& l : lines) t += l + "\n";
    return t;
}

// Selects the page first because the grid calls work on the current dialog, and leaves it
// selected. The arguments here are row, then column, as in the script's "cell" lines;
// WGridGetCellCheckBox takes them the other way round.
bool box_at(int page, int grid, int row, int column) {
    gui::WDialogSelect(page);
    return gui::WGridGetCellCheckBox(grid, column, row);
}

// Each test runs inside a scratch directory, so bare names such as "job.pcr" and the job code
// "job" resolve there. The job itself lives in the global editor(), which is shared by the tests;
// load replaces it rather than cleaning it.
class OutputDialog : public ::testing::Test {
protected:
    // The old directory is read before the change, since TearDown has to return to it.
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    // Also runs after tests that have already called Gui_End at the end of their loops, so Gui_End
    // must accept a repeated call. The working directory is restored here, before dir_ is
    // destroyed, and the error_code overload keeps a failed restore from throwing out of the
    // teardown.
    void TearDown() override {
        gui::Gui_End();
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    // kcl.pcr loaded from the scratch directory as "job".
    void load(const std::string& script) {
        // The fixture is copied under the job's name, so the writes of a test go to the copy in
        // the scratch directory and not to the fixture.
        dir_.copy("kcl.pcr", "job.pcr");
        // The backend starts before the job is read, so a box raised by the reader is recorded and
        // shows up in boxes().
        gui::Gui_Start_Headless(script);
        // A new job object, so no flag set by an earlier case of the same test is carried into
        // this one.
        editor().job = std::make_unique<engine::Engine_Job>();
        Set_Job_Code("job");
        // ASSERT_TRUE can stand only in a function that returns void, so load has to keep that
        // return type.
        ASSERT_TRUE(Load_Pcr_Job());
        // Cleared last, so that a true Job_Edited later in the test comes from the dialog and not
        // from loading.
        editor().Job_Edited = false;
    }
    test::Scratch dir_{"output"};
    fs::path old_;
};

// One flag: what the script does in the dialog, the job's value after the
// write and the engine's read, and what the dialog shows at the next opening.
struct Flag_Case {
    // Shown by SCOPED_TRACE with a failure, which is what tells the cases of the one loop apart.
    std::string name;
    // Prepares the loaded job just before the dialog opens, for a flag whose box depends on
    // another value or that has to start out set: Job 2 for the simulation box, Jbt 2 for Jvi 11,
    // Prf 3 for the case that clears it.
    std::function<void(engine::Engine_State&)> before;  // may be empty
    // The steps without the closing OK, which the test appends.
    Strings script;
    // Judges the job read back from the saved file, not the one the dialog changed, so a flag the
    // writer drops fails here.
    std::function<bool(const engine::Engine_State&)> read_back;
    // Takes no state: it reads the dialog that the test has just opened again, and has to select
    // the page it looks at.
    std::function<bool()> shown;
};

const std::vector<Flag_Case>& flag_cases() {
    using S = const engine::Engine_State&;
    // A cell line gives grid, row, column and value: "cell 1525 1 2 20.5" puts 20.5 in row 1,
    // column 2. The position of a choice is not everywhere the stored number: choice 2 of the Pcr
    // list is Pcr 2, but choice 2 of the Mat list is Mat 1. In the same way row 1 of the
    // background grid is Ppl 2, and Ipr is spread over two grids, 1 on the output page and 2 and 3
    // on the sub-profile grid's rows 1 and 2.
    static const std::vector<Flag_Case> v = {
        {"Pcr 2", {}, {"choose 1016 2"}, [](S j) { return j.r.run.Pcr == 2; },
         [] { gui::WDialogSelect(Output_Dialog); return gui::WDialogGetOption(Output_Pcr_List) == 2; }},
        {"Rpa 1", {}, {"check 1019 1"}, [](S j) { return j.r.run.Rpa == 1; },
         [] { gui::WDialogSelect(Output_Dialog); return gui::WDialogGetCheckBox(Output_Rpa_Summary); }},
        {"Rpa -1", {}, {"check 1020 1"}, [](S j) { return j.r.run.Rpa == -1; },
         [] { gui::WDialogSelect(Output_Dialog); return gui::WDialogGetCheckBox(Output_Rpa_Cif); }},
        {"Sym 1", {}, {"check 1018 1"}, [](S j) { return j.r.run.Sym == 1; },
         [] { gui::WDialogSelect(Output_Dialog); return gui::WDialogGetCheckBox(Output_Sym); }},
        {"Sho 1", {}, {"check 1031 1"}, [](S j) { return j.r.run.Sho == 1; },
         [] { gui::WDialogSelect(Output_Out_Page); return gui::WDialogGetCheckBox(Output_Sho); }},
        {"Mat 1", {}, {"choose 1032 2"}, [](S j) { return j.r.run.Mat == 1; },
         [] { gui::WDialogSelect(Output_Out_Page); return gui::WDialogGetOption(Output_Mat) == 2; }},
        {"Mat 2", {}, {"choose 1032 3"}, [](S j) { return j.r.run.Mat == 2; },
         [] { gui::WDialogSelect(Output_Out_Page); return gui::WDialogGetOption(Output_Mat) == 3; }},
        {"Ls1 1", {}, {"cell 1514 1 1 1"}, [](S j) { return j.r.pattern[0].Ls1 == 1; },
         [] { return box_at(Output_Out_Page, Output_Out_Grid, 1, 1); }},
        // The reader turns Ls2 0 of the plotted pattern into 4 (the plot
        // on screen): row 2 counts once the plot box is cleared.
        {"Ls2 1", {}, {"cell 1514 2 1 1", "tab 1550 327", "tab 1552 352", "cell 1526 1 1 0"}, [](S j) { return j.r.pattern[0].Ls2 == 1; },
         [] { return box_at(Output_Out_Page, Output_Out_Grid, 2, 1); }},
        {"Ls3 1", {}, {"cell 1514 3 1 1"}, [](S j) { return j.r.pattern[0].Ls3 == 1; },
         [] { return box_at(Output_Out_Page, Output_Out_Grid, 3, 1); }},
        {"Ipr 1", {}, {"cell 1514 4 1 1"}, [](S j) { return j.r.pattern[0].Ipr == 1; },
         [] { return box_at(Output_Out_Page, Output_Out_Grid, 4, 1); }},
        {"Ioc 1", {}, {"cell 1514 5 1 1"}, [](S j) { return j.r.pattern[0].Ioc == 1; },
         [] { return box_at(Output_Out_Page, Output_Out_Grid, 5, 1) && !box_at(Output_Out_Page, Output_Out_Grid, 6, 1); }},
        // Row 6 alone: row 5 follows.
        {"Ioc 2", {}, {"cell 1514 6 1 1", "field 1514 326"}, [](S j) { return j.r.pattern[0].Ioc == 2; },
         [] { return box_at(Output_Out_Page, Output_Out_Grid, 5, 1) && box_at(Output_Out_Page, Output_Out_Grid, 6, 1); }},
        {"Dum 1", [](engine::Engine_State& j) { j.r.pattern[0].Job = 2; }, {"tab 1551 340", "cell 1515 1 1 1"},
         [](S j) { return j.r.run.Dum == 1; }, [] { return box_at(Output_Sim_Page, Output_Sim_Grid, 1, 1); }},
        {"Ana 1", {}, {"tab 1551 335", "cell 1516 1 1 1"}, [](S j) { return j.r.pattern[0].Ana == 1; },
         [] { return box_at(Output_Sum_Page, Output_Sum_Grid, 1, 1); }},
        {"Ppl 2", {}, {"tab 1550 327", "cell 1517 1 1 1"}, [](S j) { return j.r.pattern[0].Ppl == 2; },
         [] { return box_at(Output_Bac_Page, Output_Bac_Grid, 1, 1); }},
        {"Ppl 3", {}, {"tab 1550 327", "cell 1517 2 1 1"}, [](S j) { return j.r.pattern[0].Ppl == 3; },
         [] { return box_at(Output_Bac_Page, Output_Bac_Grid, 2, 1); }},
        {"Fou 1", {}, {"tab 1550 327", "tab 1552 288", "cell 1518 1 1 1"}, [](S j) { return j.r.pattern[0].Fou == 1; },
         [] { return box_at(Output_Fou_Page, Output_Fou_Grid, 1, 1); }},
        {"Fou 4", {}, {"tab 1550 327", "tab 1552 288", "cell 1518 4 1 1"}, [](S j) { return j.r.pattern[0].Fou == 4; },
         [] { return box_at(Output_Fou_Page, Output_Fou_Grid, 4, 1); }},
        {"Hkl 2", {}, {"tab 1550 327", "tab 1552 157", "cell 1519 2 1 1"}, [](S j) { return j.r.pattern[0].Hkl == 2; },
         [] { return box_at(Output_Hkl_Page, Output_Hkl_Grid, 2, 1); }},
        {"Hkl 5", {}, {"tab 1550 327", "tab 1552 157", "cell 1519 5 1 1"}, [](S j) { return j.r.pattern[0].Hkl == 5; },
         [] { return box_at(Output_Hkl_Page, Output_Hkl_Grid, 5, 1); }},
        // The second box of a column clears the first.
        {"Prf 5 after 2", {}, {"tab 1550 327", "tab 1552 141", "cell 1520 2 1 1", "field 1520 326", "cell 1520 5 1 1"},
         [](S j) { return j.r.pattern[0].Prf == 5; },
         [] { return box_at(Output_Prf_Page, Output_Prf_Grid, 5, 1) && !box_at(Output_Prf_Page, Output_Prf_Grid, 2, 1); }},
        {"Prf 0", [](engine::Engine_State& j) { j.r.pattern[0].Prf = 3; },
         {"tab 1550 327", "tab 1552 141", "cell 1520 3 1 0"}, [](S j) { return j.r.pattern[0].Prf == 0; },
         [] { return !box_at(Output_Prf_Page, Output_Prf_Grid, 3, 1); }},
        {"Ipr 2", {}, {"tab 1550 327", "tab 1552 155", "cell 1521 1 1 1"}, [](S j) { return j.r.pattern[0].Ipr == 2; },
         [] { return box_at(Output_Sub_Page, Output_Sub_Grid, 1, 1); }},
        {"Ipr 3", {}, {"tab 1550 327", "tab 1552 155", "cell 1521 2 1 1"}, [](S j) { return j.r.pattern[0].Ipr == 3; },
         [] { return box_at(Output_Sub_Page, Output_Sub_Grid, 2, 1); }},
        {"Rpa 2 and its range",
         {},
         {"tab 1550 327", "tab 1552 315", "cell 1525 1 1 1", "field 1525 326", "cell 1525 1 2 20.5",
          "cell 1525 1 3 120.25"},
         [](S j) { return j.r.run.Rpa == 2 && j.r.run.Plot_Low[0] == 20.5f && j.r.run.Plot_High[0] == 120.25f; },
         [] {
             // The low end 20.5 is exact in binary, so it compares equal after passing through
             // float, the file and double. The high end is checked in the job only.
             gui::WDialogSelect(Output_Sav_Page);
             return gui::WGridGetCellCheckBox(Output_Sav_Grid, 1, 1) && gui::WGridGetCellReal(Output_Sav_Grid, 2, 1) == 20.5;
         }},
        {"Ls2 4 and its range",
         {},
         {"tab 1550 327", "tab 1552 352", "cell 1526 1 1 1", "field 1526 326", "cell 1526 1 2 15", "cell 1526 1 3 95"},
         [](S j) { return j.r.pattern[0].Ls2 == 4 && j.r.run.Plot_Low[0] == 15.0f && j.r.run.Plot_High[0] == 95.0f; },
         [] {
             // This range goes to the same Plot_Low and Plot_High as the one of Rpa 2. Here the
             // dialog's check is on column 3, the high end.
             gui::WDialogSelect(Output_Plot_Page);
             return gui::WGridGetCellCheckBox(Output_Plot_Grid, 1, 1) && gui::WGridGetCellReal(Output_Plot_Grid, 3, 1) == 95.0;
         }},
        // "SCHAKAL Format" (the first box) is Jvi 2 and "STRUPLO Format" Jvi 1,
        // the dialects kesref writes for them.
        {"Schakal is Jvi 2", {}, {"tab 1550 328", "cell 1523 1 1 1"}, [](S j) { return j.r.phase[0].Jvi == 2; },
         [] { return box_at(Output_Sch_Page, Output_Sch_Grid, 1, 1); }},
        {"STRUPLO is Jvi 1", {}, {"tab 1550 328", "cell 1523 2 1 1"}, [](S j) { return j.r.phase[0].Jvi == 1; },
         [] { return box_at(Output_Sch_Page, Output_Sch_Grid, 2, 1); }},
        {"Jvi 11", [](engine::Engine_State& j) { j.r.phase[0].Jbt = 2; },
         {"tab 1550 328", "tab 1553 250", "cell 1513 1 1 1"}, [](S j) { return j.r.phase[0].Jvi == 11; },
         [] { return box_at(Output_Int_Page, Output_Int_Grid, 1, 1); }},
        {"Jdi 3 and distances",
         {},
         {"tab 1550 328", "tab 1553 318", "cell 1524 1 1 1", "field 1524 326", "cell 1524 1 2 3.1",
          "cell 1524 1 3 2.9"},
         [](S j) { return j.r.phase[0].Jdi == 3 && j.r.phase[0].Max_dst == 3.1f && j.r.phase[0].Max_Dst_Angles == 2.9f; },
         [] {
             gui::WDialogSelect(Output_Dis_Page);
             // 3.1 has no exact binary form: as a float it is about 1e-7 away from the double 3.1,
             // so the cell is compared with a tolerance of 1e-6.
             return gui::WGridGetCellCheckBox(Output_Dis_Grid, Dis_Gc, 1) &&
                    std::abs(gui::WGridGetCellReal(Output_Dis_Grid, Dis_Max_Distance, 1) - 3.1) < 1e-6;
         }},
        {"Jdi 4, ions and names",
         {},
         {"tab 1550 328", "tab 1553 318", "cell 1524 1 4 1", "field 1524 326", "cell 1524 1 2 3.0",
          "cell 1524 1 3 2.5", "cell 1524 1 5 1", "cell 1524 1 6 1", "field 1524 326", "cell 1524 1 7 5",
          "cell 1524 1 8 K+1", "cell 1524 1 9 Cl-1"},
         [](S j) {
             // One check in column 4 has to bring both Jdi 4 and the keyword "BVS". The counts in
             // columns 5 and 6 are given before the names, because they decide how many name
             // columns there are to fill.
             const engine::Phase_Control& p = j.r.phase[0];
             return p.Jdi == 4 && p.BVS_Keyword == "BVS" && p.N_cations == 1 && p.N_anions == 1 &&
                    p.Tolerance == 5.0f && p.Cation_Names[0] == "K+1" && p.Anion_Names[0] == "Cl-1";
         },
         [] {
             gui::WDialogSelect(Output_Dis_Page);
             // The ion names follow the tolerance column, cations before anions: with one of each,
             // the cation is at offset 1 and the anion at offset 2.
             return gui::WGridGetCellCheckBox(Output_Dis_Grid, Dis_Bvs, 1) &&
                    gui::WGridGetCellString(Output_Dis_Grid, Dis_Tolerance + 1, 1) == "K+1" &&
                    gui::WGridGetCellString(Output_Dis_Grid, Dis_Tolerance + 2, 1) == "Cl-1";
         }},
        {"Jdi 1", {}, {"tab 1550 328", "tab 1553 317", "cell 1522 1 1 1"}, [](S j) { return j.r.phase[0].Jdi == 1; },
         [] { return box_at(Output_Atm_Page, Output_Atm_Grid, 1, 1); }},
        {"Jdi -1", {}, {"tab 1550 328", "tab 1553 317", "cell 1522 2 1 1"}, [](S j) { return j.r.phase[0].Jdi == -1; },
         [] { return box_at(Output_Atm_Page, Output_Atm_Grid, 2, 1); }},
        {"Jdi 2", {}, {"tab 1550 328", "tab 1553 317", "cell 1522 3 1 1"}, [](S j) { return j.r.phase[0].Jdi == 2; },
         [] { return box_at(Output_Atm_Page, Output_Atm_Grid, 3, 1); }},
        {"multi-pattern layout",
         {},
         {"check 1299 0"},
         [](S j) {
             // Leaving the single-pattern layout changes two things in the header, the layout flag
             // and the title, which must come back without a leading "COMM".
             return !j.kept.header.Single_Pattern_Layout &&
                    j.kept.header.Title == "Potassium chloride, hand-made editor fixture";
         },
         [] { gui::WDialogSelect(Output_Dialog); return !gui::WDialogGetCheckBox(Output_Single_Layout); }},
    };
    return v;
}

// Each flag goes the whole way: dialog to job, job to file, file to a new job, new job to a new
// dialog. The checks after each leg show where a value was lost: boxes and Job_Edited for the
// dialog, read_back for the file, shown for the opening.
TEST_F(OutputDialog, EveryFlagRoundTripsThroughTheEngine) {
    for (const Flag_Case& c : flag_cases()) {
        SCOPED_TRACE(c.name);
        // Button 1 is the dialog's OK; without it the script would end with the dialog still open.
        load(join(c.script) + "button 1\n");
        // Changes the state directly and leaves Job_Edited false, so the flag tested after the
        // dialog still speaks for the dialog alone. The empty function is tested for because
        // calling one throws.
        if (c.before) c.before(s());
        Dialog_Output_Options();
        EXPECT_EQ(boxes(), Strings{});
        EXPECT_TRUE(editor().Job_Edited);
        // One-line data files beside the job, for the reader to find; their contents play no part
        // in the checks. Each stream is a temporary, so it is closed and its text written out
        // before the job is saved.
        for (const char* data : {"job.dat", "job.int"}) std::ofstream(data) << "x\n";
        // The last box usually tells why the write failed. The empty list is handled apart because
        // back() on it is undefined.
        ASSERT_TRUE(Write_Job_File("job")) << (boxes().empty() ? "" : boxes().back());
        // The job the dialog edited is dropped before the file is read, so a value found
        // afterwards can only have come through job.pcr.
        editor().job = std::make_unique<engine::Engine_Job>();
        Set_Job_Code("job");
        ASSERT_TRUE(Load_Pcr_Job()) << (boxes().empty() ? "" : boxes().back());
        // Prints the whole saved file on a failure, which shows whether the writer or the reader
        // lost the flag.
        EXPECT_TRUE(c.read_back(s())) << test::read_all("job.pcr");
        // Opens the dialog without playing a script to its end, so its cells can be read here; it
        // then has to be unloaded by hand.
        Open_Output_Options();
        EXPECT_TRUE(c.shown());
        // shown may have left one of the pages selected, and WDialogUnload acts on the current
        // dialog, so the main one is selected again.
        gui::WDialogSelect(Output_Dialog);
        gui::WDialogUnload();
        // The next case starts a backend with its own script, so this one ends first.
        gui::Gui_End();
    }
}

// The opening of kcl.pcr as it is: nothing set but Pcr 1 and the layout;
// OK changes nothing.
TEST_F(OutputDialog, UntouchedJobStaysAsItWas) {
    load("button 1\n");
    // A copy, not a reference: s() changes with the dialog, and a reference would compare the
    // state with itself.
    const engine::Engine_State before = s();
    Dialog_Output_Options();
    EXPECT_TRUE(s() == before);
    // Shows that OK alone does not mark the job: the edited flag follows a real difference, not
    // the button.
    EXPECT_FALSE(editor().Job_Edited);
}

TEST_F(OutputDialog, CancelStoresNothing) {
    // The steps touch a box of the main dialog, a grid cell and the layout box, whose change would
    // reach the title too. Button 2 is Cancel.
    load("check 1019 1\ncell 1514 1 1 1\ncheck 1299 0\nbutton 2\n");
    const engine::Engine_State before = s();
    Dialog_Output_Options();
    EXPECT_TRUE(s() == before);
    EXPECT_FALSE(editor().Job_Edited);
}

// Two patterns: the layout box disabled, pattern columns 3 to 7 "-" and
// disabled, the range grids with pattern rows 1 and 2 and two "-" rows.
TEST_F(OutputDialog, TwoPatternsDisableTheLayoutAndTheOtherColumns) {
    // An empty script, because the dialog is opened and inspected from the test itself. The job
    // comes from load_two_by_two in place of the fixture's load.
    gui::Gui_Start_Headless("");
    ASSERT_TRUE(test::load_two_by_two());
    Open_Output_Options();
    gui::WDialogSelect(Output_Dialog);
    EXPECT_EQ(gui::Dialog_Field_State(Output_Single_Layout), gui::Field_State::Disabled);
    gui::WDialogSelect(Output_Out_Page);
    for (int c = 1; c <= Output_Pattern_Columns; ++c) {
        EXPECT_EQ(gui::Grid_Column_Label(Output_Out_Grid, c), c <= 2 ? "Pattern " + std::to_string(c) : "-") << c;
        // Row 1 is taken as a sample of each column; the other rows are not looked at.
        EXPECT_EQ(gui::Grid_Cell_State(Output_Out_Grid, c, 1), c <= 2 ? gui::Cell_State::Enabled : gui::Cell_State::Disabled);
    }
    gui::WDialogSelect(Output_Sav_Page);
    EXPECT_EQ(gui::Grid_Row_Count(Output_Sav_Grid), 4);
    EXPECT_EQ(gui::Grid_Row_Label(Output_Sav_Grid, 2), "Pattern 2");
    EXPECT_EQ(gui::Grid_Row_Label(Output_Sav_Grid, 3), "-");
    // Column first, then row: the box of the first "-" row, just below the two patterns.
    EXPECT_EQ(gui::Grid_Cell_State(Output_Sav_Grid, 1, 3), gui::Cell_State::Disabled);
    gui::WDialogSelect(Output_Sch_Page);
    // This grid has phases for columns, and the job has two, so the third is the first one unused.
    EXPECT_EQ(gui::Grid_Column_Label(Output_Sch_Grid, 3), "-");
    gui::WDialogSelect(Output_Dialog);
    gui::WDialogUnload();
}

// The edge cases of the opening and of the rules between boxes.
TEST_F(OutputDialog, RulesBetweenBoxes) {
    // Differs from Flag_Case in where it looks: the state is checked straight after OK, with no
    // save and reload between, so the dialog's own rules are seen without what the writer or
    // reader would change.
    struct Case {
        std::string name;
        // Needed in each case: it is called without a test for empty, and an empty std::function
        // would throw.
        std::function<void(engine::Engine_State&)> before;
        // Empty for the cases about the opening itself, where OK alone has to keep or correct the
        // value that was there.
        Strings script;
        std::function<bool(const engine::Engine_State&)> after;
    };
    using S = const engine::Engine_State&;
    // Most cases start from a value already in the job, since the rules concern how it is shown
    // and what OK makes of it. Prf -3, for example, is opened and closed with no other step and
    // comes out as 1, while Hkl -2 comes out unchanged.
    const std::vector<Case> cases = {
        // Rpa 2 at the opening: its boxes on and kept by OK.
        {"Rpa 2 kept", [](engine::Engine_State& j) { j.r.run.Rpa = 2; }, {}, [](S j) { return j.r.run.Rpa == 2; }},
        // Checking RPA disables the list-reflections page; OK stores Rpa 1.
        {"Rpa 2 to 1", [](engine::Engine_State& j) { j.r.run.Rpa = 2; }, {"check 1019 1", "field 1019 326"},
         [](S j) { return j.r.run.Rpa == 1; }},
        // CIF clears RPA.
        {"Rpa 1 to -1", [](engine::Engine_State& j) { j.r.run.Rpa = 1; }, {"check 1020 1", "field 1020 326"},
         [](S j) { return j.r.run.Rpa == -1; }},
        // Ioc 2: clearing row 5 clears row 6.
        {"Ioc 2 to 0", [](engine::Engine_State& j) { j.r.pattern[0].Ioc = 2; }, {"cell 1514 5 1 0"},
         [](S j) { return j.r.pattern[0].Ioc == 0; }},
        // Prf -3 shows on TRACEWELL and is stored as 1.
        {"Prf -3", [](engine::Engine_State& j) { j.r.pattern[0].Prf = -3; }, {}, [](S j) { return j.r.pattern[0].Prf == 1; }},
        // A negative Hkl keeps its sign while its row stays.
        {"Hkl -2", [](engine::Engine_State& j) { j.r.pattern[0].Hkl = -2; }, {}, [](S j) { return j.r.pattern[0].Hkl == -2; }},
        // Jvi 11 of a phase that is not Jbt 2 is not stored again.
        {"Jvi 11 with Jbt 0", [](engine::Engine_State& j) { j.r.phase[0].Jvi = 11; }, {},
         [](S j) { return j.r.phase[0].Jvi == 0; }},
        {"Jvi 11 with Jbt 2", [](engine::Engine_State& j) { j.r.phase[0].Jbt = 2; j.r.phase[0].Jvi = 11; }, {},
         [](S j) { return j.r.phase[0].Jvi == 11; }},
        // The simulation box of an observed pattern is disabled: Dum stays.
        {"Dum with observed data", [](engine::Engine_State& j) { j.r.run.Dum = 2; }, {},
         [](S j) { return j.r.run.Dum == 2; }},
        // Only a leading "COMM" leaves the title.
        {"COMM inside the title", [](engine::Engine_State& j) { j.kept.header.Title = "COMM Data from the COMM beamline"; },
         {"check 1299 0"}, [](S j) { return j.kept.header.Title == "Data from the COMM beamline"; }},
        {"COMM only inside", [](engine::Engine_State& j) {
             // The layout is off already, so unchecking its box asks for nothing, and the "COMM"
             // in the middle of the title must stay.
             j.kept.header.Title = "Data from the COMM beamline";
             j.kept.header.Single_Pattern_Layout = false;
         },
         {"check 1299 0"}, [](S j) { return j.kept.header.Title == "Data from the COMM beamline"; }},
        // The word "COMM" is taken away, not the letters of a first word
        // that begins with them; for the single-pattern layout such a title
        // is the writer's already.
        {"COMMENSURATE without the layout", [](engine::Engine_State& j) {
             j.kept.header.Title = "COMMENSURATE modulated phase";
             j.kept.header.Single_Pattern_Layout = false;
         },
         {"check 1299 0"}, [](S j) { return j.kept.header.Title == "COMMENSURATE modulated phase"; }},
        {"COMMENSURATE with the layout", [](engine::Engine_State& j) {
             // The title starts with the four letters, which is enough for the single-pattern
             // layout, so switching it on must not put another "COMM" in front.
             j.kept.header.Title = "COMMENSURATE modulated phase";
             j.kept.header.Single_Pattern_Layout = false;
         },
         {"check 1299 1"}, [](S j) {
             return j.kept.header.Single_Pattern_Layout && j.kept.header.Title == "COMMENSURATE modulated phase";
         }},
        // The single-pattern layout needs a title that begins with "COMM".
        {"COMM added", [](engine::Engine_State& j) {
             j.kept.header.Title = "Data from the COMM beamline";
             j.kept.header.Single_Pattern_Layout = false;
         },
         {"check 1299 1"}, [](S j) {
             // The "COMM" further on does not count, so the word and a space go in front and the
             // title then holds it twice.
             return j.kept.header.Single_Pattern_Layout && j.kept.header.Title == "COMM Data from the COMM beamline";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(join(c.script) + "button 1\n");
        // Runs after load, which has just replaced the job, and before the dialog reads the state
        // into its boxes.
        c.before(s());
        Dialog_Output_Options();
        EXPECT_EQ(boxes(), Strings{});
        EXPECT_TRUE(c.after(s()));
        gui::Gui_End();
    }
}

// More than 16 cation names: refused with a box, the count put back; OK
// with such a count keeps the dialog open.
TEST_F(OutputDialog, IonCountsAboveSixteenAreRefused) {
    const std::string refusal = "A phase holds at most 16 cation and 16 anion names";
    // Two ways to be refused. The 17 cations are followed by a field line and are refused there.
    // The 20 anions are not, so it is OK that refuses them; the dialog stays open and needs the
    // final button 2 to close.
    load(join({"tab 1550 328", "tab 1553 318", "cell 1524 1 4 1", "field 1524 326", "cell 1524 1 5 17",
               "field 1524 326", "cell 1524 1 6 20", "button 1", "button 2"}));
    // Gives the count a known value to be put back to. The copy is taken after this, so the
    // comparison at the end includes it.
    s().r.phase[0].N_cations = 0;
    const engine::Engine_State before = s();
    Dialog_Output_Options();
    // Exactly two boxes, one from the cation cell and one from OK. A third would mean that the
    // cation count was not put back and was refused again.
    EXPECT_EQ(boxes(), (Strings{refusal, refusal}));
    EXPECT_TRUE(s() == before);

    // The count put back shows in the grid.
    load(join({"tab 1550 328", "tab 1553 318", "cell 1524 1 4 1", "field 1524 326", "cell 1524 1 5 17",
               "field 1524 326", "button 1"}));
    // The same refused 17, but now OK follows directly and is accepted, because the cell holds 0
    // again. One box is expected, and the rest of the edit, Jdi 4, is stored.
    Dialog_Output_Options();
    EXPECT_EQ(boxes(), Strings{refusal});
    EXPECT_EQ(s().r.phase[0].N_cations, 0);
    EXPECT_EQ(s().r.phase[0].Jdi, 4);
}

// The real program: the Output button opens the dialog, Cancel closes it;
// the Templates menu's resolution file opens the template, Exit closes it.
TEST(OutputProgram, OutputButtonAndResolutionTemplateMenu) {
    test::Scratch sc("output_program");
    // The program runs in a directory of its own below the scratch directory, and the job is
    // copied there so that it can be named without a path.
    const fs::path work = sc / "work";
    sc.copy("kcl.pcr", "work/kcl.pcr");
    // The editor runs as a program here, so its state cannot be read through editor(); the test
    // judges it by its exit status, its recorded calls and the files it leaves.
    const test::Program_Run r = test::run_editor(
        sc, work, {"kcl.pcr"},
        {"button 1008 181", "check 1019 1", "button 1 326", "menu 40045", "set 1460 made", "set 1488 1",
         "field 1488 305", "check 1484 1", "field 1484 305", "cell 1485 1 1 0.5", "button 1458", "button 1486",
         "button 1008 181", "button 2 326", "close 0", "box 2"});
    ASSERT_EQ(r.status, 0) << r.errors;
    // The record holds one line of JSON for a call, so the loading of dialog 326, the output
    // options, is found as literal text; 305 below is the resolution template.
    EXPECT_TRUE(r.has("{\"call\":\"WDialogLoad\",\"dialog\":326}"));
    EXPECT_TRUE(r.has("{\"call\":\"WDialogLoad\",\"dialog\":305}"));
    // Other boxes may appear, so only this text is ruled out, wherever it stands in a box.
    for (const std::string& b : r.boxes()) EXPECT_EQ(b.find("does not exist yet"), std::string::npos) << b;
    // An assertion that stops the test, since the lines below read the file. Its name is the
    // "made" typed into field 1460 with the extension added.
    ASSERT_TRUE(fs::exists(work / "made.irf"));
    std::ifstream in(work / "made.irf");
    std::string first;
    std::getline(in, first);
    // The comparison includes the leading blank and the column spacing, so it holds the writer to
    // its fixed layout and not just to the words.
    EXPECT_EQ(first, " ireso    1");
}

}  // namespace
