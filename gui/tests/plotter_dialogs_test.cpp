// SPDX-License-Identifier: GPL-3.0-or-later
// What the plotter's file loading and x-space dialogs need of the layer,
// through the headless backend: the open selector with several files, a
// grid with one row per loaded profile and its "Set all" button, and drop
// lists. Scripted user actions in, whole record lines out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/sys.hpp"
#include "gui_test_support.hpp"

namespace fs = std::filesystem;
using namespace kestrel::gui;
using namespace kestrel::gui::test;
using namespace std::string_literals;

namespace {

// One description and its patterns, each part closed by a bar and the patterns parted by
// semicolons. The selector test below spells this text out again inside its expected record line,
// so a pattern added here has to be added there too.
constexpr const char* data_filter =
    "Input Data File |*.dat;*.xy;*.xys;*.xye;*.gr;*.uxd;*.sub;*.udf;*.csv;*.xrdml;*.bac;*.gsa;*.gss;*.sim|";

// Registers the dialogs but starts no session: each test calls Gui_Start_Headless with a script of
// its own, and the registrations have to outlive that call, because WDialogLoad comes after it.
class Plotter_Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        register_wavelength_dialog();
        register_list_dialog();
    }
    // Ends the session for tests that return with a dialog still loaded. The selector test has
    // already ended its last session by then, so Gui_End also has to bear being called twice in a
    // row.
    void TearDown() override { Gui_End(); }
};

}  // namespace

// ---- the open selector with several files ----

TEST_F(Plotter_Dialogs, OpenSelectorWithSeveralFilesGivesTheDirectoryAndTheNamesEachEndedByNul) {
    struct Case {
        const char* script;
        // A std::string rather than a const char*, because the list holds NULs: built from a plain
        // pointer it would stop after the directory.
        std::string result;  // the list as the loader reads it, written out by hand
        std::vector<std::string> paths;
        const char* answer;  // the record line's answer part
        int ok;
    };
    // The s suffix keeps the embedded NULs: "/data\0a.dat\0b.xy\0"s is 5+1+5+1+4+1 = 17
    // characters. A name starting with a digit from 0 to 7 could not be written this way, since
    // the digit would join the \0 as an octal escape. The directory "/my data/" keeps its closing
    // slash in the list, yet the joined paths have a single slash.
    const Case cases[] = {
        {"files /data a.dat b.xy", "/data\0a.dat\0b.xy\0"s, {"/data/a.dat", "/data/b.xy"},
         R"("ok":true,"directory":"/data","names":["a.dat","b.xy"]})", 1},
        // The names keep the order chosen; quotes keep blanks.
        {"files \"/my data/\" \"z 1.dat\" a.xye c.sim", "/my data/\0z 1.dat\0a.xye\0c.sim\0"s,
         {"/my data/z 1.dat", "/my data/a.xye", "/my data/c.sim"},
         R"("ok":true,"directory":"/my data/","names":["z 1.dat","a.xye","c.sim"]})", 1},
        // One file chosen: its path, as a selector of one file gives it.
        {"files /data a.dat", "/data/a.dat", {"/data/a.dat"}, R"("ok":true,"path":"/data/a.dat"})", 1},
        {"file /data/b.xy", "/data/b.xy", {"/data/b.xy"}, R"("ok":true,"path":"/data/b.xy"})", 1},
        {"file cancel", "", {}, R"("ok":false,"path":""})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // A session per case: the check of the record below expects exactly one WSelectFile line,
        // so lines of the case before must not linger.
        Gui_Start_Headless(std::string(c.script) + "\n");
        const std::string got = WSelectFile(data_filter, Select_Open | Select_Multiple, "Select data files to open");
        EXPECT_EQ(got, c.result);
        // Selector_Paths has to tell the forms apart: a list with NULs becomes directory plus name
        // for each name, a lone path stays as it is, and the empty answer of a cancel gives no
        // paths.
        EXPECT_EQ(Selector_Paths(got), c.paths);
        EXPECT_EQ(Last_Selector_Ok(), c.ok);
        EXPECT_EQ(calls("WSelectFile"),
                  std::vector<std::string>{
                      R"({"call":"WSelectFile","title":"Select data files to open","filter":"Input Data File |*.dat;*.xy;*.xys;*.xye;*.gr;*.uxd;*.sub;*.udf;*.csv;*.xrdml;*.bac;*.gsa;*.gss;*.sim|","flags":4,"start":"",)"s +
                      c.answer});
        Gui_End();
    }
}

// Select_Change_Dir moves the working directory of the whole test process, so the test has to put
// it back itself.
TEST_F(Plotter_Dialogs, SeveralFilesChangeToTheirDirectoryAndOnlyAMultipleOpenSelectorTakesThem) {
    const Scratch_Dir scratch("gui_multi_select");
    const fs::path start = fs::current_path();
    // The canonical form, because current_path reports the directory with symbolic links resolved;
    // a scratch directory reached through a link would otherwise compare unequal.
    const std::string dir = fs::canonical(scratch.path()).string();
    Gui_Start_Headless("files " + dir + " a.dat b.dat\n");
    EXPECT_EQ(WSelectFile(data_filter, Select_Multiple | Select_Change_Dir, "Select data files to open"),
              dir + "\0a.dat\0b.dat\0"s);
    EXPECT_EQ(fs::current_path(), fs::path(dir));
    // Back to the old directory before scratch goes out of scope. The checks above are EXPECTs,
    // not ASSERTs, so a failed one does not skip this line.
    fs::current_path(start);

    // Select_Multiple alone does not decide: with Select_Save beside it the selector still takes a
    // single file. The script is well formed here, so the refusal comes when the selector meets
    // the line.
    const std::pair<int, const char*> refused[] = {
        {Select_Open, "line 1 chooses several files, and the selector takes one"},
        {Select_Save | Select_Multiple, "line 1 chooses several files, and the selector takes one"},
    };
    for (const auto& [flags, message] : refused) {
        SCOPED_TRACE(flags);
        // The statement runs in a child process, so its session and its exit leave this one alone.
        // If the selector accepted the line, std::exit(0) would end the child with code 0, and the
        // expected code 1 would fail the test.
        EXPECT_EXIT(
            {
                Gui_Start_Headless("files /data a.dat b.dat\n");
                WSelectFile(data_filter, flags, "Save Buffer Data File");
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), message);
    }
    // These lines are refused while the script is read, before any selector is called. An opening
    // quote without its partner gets the same message as a line with too few words.
    const std::pair<const char*, const char*> bad_lines[] = {
        {"files /data\n", "line 1: \"files\" takes a directory and one or more names"},
        {"files /data sub/a.dat\n", "\"files\" takes names within the directory, not \"sub/a.dat\""},
        {"files \"/data a.dat\n", "\"files\" takes a directory and one or more names"},
    };
    for (const auto& [script, message] : bad_lines) {
        SCOPED_TRACE(script);
        EXPECT_EXIT(Gui_Start_Headless(script), ::testing::ExitedWithCode(1), message);
    }
}

// ---- grids ----

namespace {

// Three profiles as the x-space check finds them: the second and third
// without a wavelength.
struct Profile {
    std::string file;
    // 0.0 means that no wavelength is known; the grid shows it as a number like the others.
    double lambda1, lambda2;
};

std::vector<Profile> three_profiles() {
    return {{"/data/al2o3.dat", 1.5406, 1.5444}, {"/data/si.xy", 0.0, 0.0}, {"/data/lab6.dat", 0.0, 0.0}};
}

// The grid dialog of the wavelengths as the plotter runs it: a row per
// profile, "Set all" copies field 1327 into the Lambda 1 column, OK takes
// both value columns back. Returns the button that ended it.
int run_wavelength_grid(std::vector<Profile>& profiles) {
    WDialogLoad(129);
    WGridRows(1305, static_cast<int>(profiles.size()));
    // Grid rows and columns count from 1, the vector from 0, hence the i - 1. The calls take the
    // column before the row, while a script's "cell" line names the row first.
    for (int i = 1; i <= static_cast<int>(profiles.size()); ++i) {
        const Profile& p = profiles[static_cast<std::size_t>(i - 1)];
        WGridPutCellString(1305, 1, i, p.file);
        WGridPutCellReal(1305, 2, i, p.lambda1);
        WGridPutCellReal(1305, 3, i, p.lambda2);
    }
    // Has to come before the dialog is shown: a script's "set 1327" then overwrites this 0.0. "Set
    // all" pressed without such a line copies 0.0 into the column.
    WDialogPutReal(1327, 0.0, "(F12.4)");
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    int button = 0;
    // Only OK (1) and button 2 end the loop. "Set all" sets button to 1328, which is neither, so
    // the dialog goes on and can be filled again; a script therefore has to press 1 or 2 at the
    // end.
    while (button != 1 && button != 2) {
        const Message m = Get_Message();
        if (m.kind != Message_Kind::Push_Button) continue;
        button = m.value1;
        // The field is read at the moment of the press, so what is typed into it later does not
        // reach the grid until the button is pressed again.
        if (button == 1328) WGridPutColumnReal(1305, 2, WDialogGetReal(1327));
    }
    // The cells are read while the dialog is still loaded, and only after OK; any other ending
    // leaves the caller's profiles untouched. Each row reads column 2, then column 3, an order the
    // tests count on when they pick a record line by its index.
    if (button == 1)
        for (int i = 1; i <= static_cast<int>(profiles.size()); ++i) {
            profiles[static_cast<std::size_t>(i - 1)].lambda1 = WGridGetCellReal(1305, 2, i);
            profiles[static_cast<std::size_t>(i - 1)].lambda2 = WGridGetCellReal(1305, 3, i);
        }
    WDialogUnload();
    return button;
}

}  // namespace

TEST_F(Plotter_Dialogs, WavelengthGridSetAllFillsTheLambda1ColumnOfEveryRow) {
    // The order matters: the field gets 1.54, button 1328 copies it to the three rows, and button
    // 1 takes the columns back.
    Gui_Start_Headless("set 1327 1.54\nbutton 1328\nbutton 1\n");
    auto profiles = three_profiles();
    EXPECT_EQ(run_wavelength_grid(profiles), 1);
    for (const auto& p : profiles) EXPECT_DOUBLE_EQ(p.lambda1, 1.54) << p.file;
    EXPECT_DOUBLE_EQ(profiles[0].lambda2, 1.5444);  // Lambda 2 is left alone
    EXPECT_DOUBLE_EQ(profiles[1].lambda2, 0.0);
    // (F10.4) of 1.5406 is "    1.5406" and of 1.54 "    1.5400"; the cells
    // show them without the leading blanks.
    const auto grid = calls("WGridRows");
    ASSERT_EQ(grid.size(), 1u);
    EXPECT_EQ(grid[0], R"({"call":"WGridRows","dialog":129,"field":1305,"rows":3})");
    EXPECT_EQ(calls("WGridPutCellString").front(),
              R"({"call":"WGridPutCellString","dialog":129,"field":1305,"column":1,"row":1,"text":"/data/al2o3.dat"})");
    EXPECT_EQ(calls("WGridPutCellReal").front(),
              R"({"call":"WGridPutCellReal","dialog":129,"field":1305,"column":2,"row":1,"value":1.5406,"text":"1.5406"})");
    // One record line stands for the whole column, with the number of rows it reached, rather than
    // a line for each cell.
    EXPECT_EQ(calls("WGridPutColumnReal"),
              std::vector<std::string>{
                  R"({"call":"WGridPutColumnReal","dialog":129,"field":1305,"column":2,"rows":3,"value":1.54,"text":"1.5400"})"});
    // Two reads a row, so indexes 0 and 1 belong to row 1, 2 and 3 to row 2, and 4 is Lambda 1 of
    // row 3, the last row that "Set all" had to reach.
    EXPECT_EQ(calls("WGridGetCellReal")[4],
              R"({"call":"WGridGetCellReal","dialog":129,"field":1305,"column":2,"row":3,"value":1.54,"text":"1.5400"})");
}

TEST_F(Plotter_Dialogs, GridCellTypedByTheUserAndCancelLeavesTheProfiles) {
    // One script serves two dialogs: the first run uses the lines up to "button 1", the second the
    // rest. In the second, " 0.7093 " goes into row 3, "Set all" then puts the 0.0 of field 1327
    // over the column, and button 2 throws both away.
    Gui_Start_Headless("cell 1305 2 2 1.5406\nbutton 1\ncell 1305 3 2 \" 0.7093 \"\nbutton 1328\nbutton 2\n");
    auto profiles = three_profiles();
    EXPECT_EQ(run_wavelength_grid(profiles), 1);
    EXPECT_DOUBLE_EQ(profiles[1].lambda1, 1.5406);
    EXPECT_DOUBLE_EQ(profiles[2].lambda1, 0.0);  // only the row typed into changed
    EXPECT_EQ(calls("cell").front(), R"({"call":"cell","dialog":129,"field":1305,"row":2,"column":2,"text":"1.5406"})");
    // The text typed is what the cell shows until the program puts another.
    EXPECT_EQ(calls("WGridGetCellReal")[2],
              R"({"call":"WGridGetCellReal","dialog":129,"field":1305,"column":2,"row":2,"value":1.5406,"text":"1.5406"})");
    const auto before = profiles;
    EXPECT_EQ(run_wavelength_grid(profiles), 2);
    // Row 2 shows it best: its 1.5406 from the first run was overwritten in the grid but must
    // still stand in the profile.
    for (std::size_t i = 0; i < profiles.size(); ++i) EXPECT_EQ(profiles[i].lambda1, before[i].lambda1);
}

TEST_F(Plotter_Dialogs, ScriptCannotEditACellTheUserCannot) {
    // The messages are regular expressions searched for in the child's error output, so literal
    // parentheses are escaped and a part of the message is enough. They name the column before the
    // row, the reverse of the script: "cell 1305 4 2" is row 4, column 2.
    const std::pair<const char*, const char*> cases[] = {
        {"cell 1305 1 1 other.dat\n",
         "line 1: \"cell\": the cell in column 1, row 1 of field 1305 of dialog 129 is read-only"},
        {"cell 1305 2 3 1.0\n", "the cell in column 3, row 2 of field 1305 of dialog 129 is read-only"},
        {"cell 1305 4 2 1.0\n", "field 1305 of dialog 129 has no cell in column 2, row 4 \\(3 columns, 3 rows\\)"},
        {"cell 1305 1 4 1.0\n", "has no cell in column 4, row 1"},
        {"cell 1327 1 1 2\n", "field 1327 of dialog 129 is not a grid"},
        {"cell 1305 1\n", "\"cell\" takes a field id, a row, a column and a text"},
    };
    for (const auto& [script, message] : cases) {
        SCOPED_TRACE(script);
        EXPECT_EXIT(
            {
                Gui_Start_Headless(script);
                auto profiles = three_profiles();
                run_wavelength_grid(profiles);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), message);
    }
    // Column 2 takes entries, so here it is the state of the field alone that refuses the line.
    // The state has to be set between load and show, which is why run_wavelength_grid is not used.
    EXPECT_EXIT(
        {
            Gui_Start_Headless("cell 1305 1 2 1.0\n");
            WDialogLoad(129);
            WGridRows(1305, 1);
            WDialogFieldState(1305, Field_State::Disabled);
            WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "field 1305 of dialog 129 is disabled");
}

TEST_F(Plotter_Dialogs, GridOfIntegersAndCheckBoxesAndItsRowCount) {
    // The user types into row 2 only and the program fills row 1, so each row shows that the
    // other's entries left it alone. A check box cell is scripted with 1 for ticked.
    Gui_Start_Headless("cell 1410 2 1 12\ncell 1410 2 2 1\ncell 1410 2 3 \"<copy>\"\nbutton 1\n");
    WDialogLoad(140);
    EXPECT_EQ(Grid_Row_Count(1410), 0);  // a grid starts without rows
    WGridRows(1410, 2);
    EXPECT_EQ(Grid_Row_Count(1410), 2);
    // Fresh cells: "0", unticked, empty.
    EXPECT_EQ(WGridGetCellInteger(1410, 1, 2), 0);
    EXPECT_FALSE(WGridGetCellCheckBox(1410, 2, 2));
    EXPECT_EQ(WGridGetCellString(1410, 3, 2), "");
    WGridPutCellInteger(1410, 1, 1, 7);
    WGridPutCellCheckBox(1410, 2, 1, true);
    WGridPutCellString(1410, 3, 1, "a.dat");
    // A modal show works through the script itself and returns at "button 1", so the reads that
    // follow see what was typed without a message loop.
    WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
    EXPECT_EQ(WGridGetCellInteger(1410, 1, 2), 12);
    EXPECT_TRUE(WGridGetCellCheckBox(1410, 2, 1));
    EXPECT_TRUE(WGridGetCellCheckBox(1410, 2, 2));
    EXPECT_EQ(WGridGetCellString(1410, 3, 2), "<copy>");
    // Fewer rows drop the last; more rows start afresh.
    WGridRows(1410, 1);
    // Row 2 held 12, a tick and "<copy>" when it was dropped. Growing again must not bring them
    // back, while row 1 keeps its 7 and "a.dat".
    WGridRows(1410, 3);
    EXPECT_EQ(WGridGetCellInteger(1410, 1, 1), 7);
    EXPECT_EQ(WGridGetCellString(1410, 3, 1), "a.dat");
    EXPECT_EQ(WGridGetCellInteger(1410, 1, 2), 0);
    EXPECT_FALSE(WGridGetCellCheckBox(1410, 2, 2));
    EXPECT_EQ(WGridGetCellString(1410, 3, 2), "");
    EXPECT_EQ(calls("cell")[1], R"({"call":"cell","dialog":140,"field":1410,"row":2,"column":2,"text":"1"})");
    // Index 1, because the read of the fresh cell before the show was the first of its kind.
    EXPECT_EQ(calls("WGridGetCellCheckBox")[1],
              R"({"call":"WGridGetCellCheckBox","dialog":140,"field":1410,"column":2,"row":1,"checked":true})");
    EXPECT_EQ(calls("WGridPutCellInteger").front(),
              R"({"call":"WGridPutCellInteger","dialog":140,"field":1410,"column":1,"row":1,"value":7})");

    // (An Integer cell takes any text: see text_list_cells_test.cpp.)
    const std::pair<const char*, const char*> refused[] = {
        {"cell 1410 1 2 yes\n", "the cell in column 2, row 1 of field 1410 of dialog 140 takes 0 or 1, not \"yes\""},
    };
    for (const auto& [script, message] : refused) {
        SCOPED_TRACE(script);
        EXPECT_EXIT(
            {
                Gui_Start_Headless(script);
                WDialogLoad(140);
                WGridRows(1410, 1);
                WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), message);
    }
}

// A wrong call must neither end the process nor change a cell; it leaves a record line marked
// "ignored". The dialog is loaded but never shown, which is enough for the grid calls.
TEST_F(Plotter_Dialogs, GridCallsOnAWrongCellOrKindAreIgnored) {
    Gui_Start_Headless("");
    WDialogLoad(129);
    WGridRows(1305, 2);
    WGridPutCellReal(1305, 2, 1, 1.5406);
    struct Case {
        // A plain function pointer, so the lambdas in the table can capture nothing and carry
        // their arguments as constants.
        void (*call)();
        const char* line;
    };
    // In turn: a Real put into a text column, past the last row and at column 0; a text and an
    // integer into a Real column; a field that is no grid; a column put on text; then row counts
    // below 0, above the maximum of 10000, and on a field that is no grid.
    const Case cases[] = {
        {[] { WGridPutCellReal(1305, 1, 1, 2.0); }, R"({"call":"WGridPutCellReal","dialog":129,"field":1305,"column":1,"row":1,"ignored":true})"},
        {[] { WGridPutCellReal(1305, 2, 3, 2.0); }, R"({"call":"WGridPutCellReal","dialog":129,"field":1305,"column":2,"row":3,"ignored":true})"},
        {[] { WGridPutCellReal(1305, 0, 1, 2.0); }, R"({"call":"WGridPutCellReal","dialog":129,"field":1305,"column":0,"row":1,"ignored":true})"},
        {[] { WGridPutCellString(1305, 2, 1, "2.0"); }, R"({"call":"WGridPutCellString","dialog":129,"field":1305,"column":2,"row":1,"ignored":true})"},
        {[] { WGridPutCellInteger(1305, 2, 1, 2); }, R"({"call":"WGridPutCellInteger","dialog":129,"field":1305,"column":2,"row":1,"ignored":true})"},
        {[] { WGridPutCellReal(1327, 1, 1, 2.0); }, R"({"call":"WGridPutCellReal","dialog":129,"field":1327,"column":1,"row":1,"ignored":true})"},
        {[] { WGridPutColumnReal(1305, 1, 2.0); }, R"({"call":"WGridPutColumnReal","dialog":129,"field":1305,"column":1,"ignored":true})"},
        {[] { WGridRows(1305, -1); }, R"({"call":"WGridRows","dialog":129,"field":1305,"rows":-1,"ignored":true})"},
        {[] { WGridRows(1305, Grid_Max_Rows + 1); }, R"({"call":"WGridRows","dialog":129,"field":1305,"rows":10001,"ignored":true})"},
        {[] { WGridRows(1327, 2); }, R"({"call":"WGridRows","dialog":129,"field":1327,"rows":2,"ignored":true})"},
    };
    for (const auto& c : cases) {
        c.call();
        // Compared straight after the call, so the line has to be the last one written.
        EXPECT_EQ(Headless_Record().back(), c.line);
    }
    // Nothing changed; the gets of a wrong cell answer the empty value.
    EXPECT_EQ(Grid_Row_Count(1305), 2);
    // The Real puts above carried 2.0, so the old 1.5406 shows that none of them landed.
    EXPECT_DOUBLE_EQ(WGridGetCellReal(1305, 2, 1), 1.5406);
    // The cell holds 1.5406, but a text read of a Real cell counts as the wrong kind and gives the
    // empty string, not the text shown.
    EXPECT_EQ(WGridGetCellString(1305, 2, 1), "");
    EXPECT_DOUBLE_EQ(WGridGetCellReal(1305, 2, 9), 0.0);
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WGridGetCellReal","dialog":129,"field":1305,"column":2,"row":9,"ignored":true})");
    EXPECT_EQ(Grid_Row_Count(1327), 0);
    // A fresh Real cell shows 0 under its column's format: (F10.4) of 0 is "    0.0000".
    EXPECT_DOUBLE_EQ(WGridGetCellReal(1305, 3, 2), 0.0);
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WGridGetCellReal","dialog":129,"field":1305,"column":3,"row":2,"value":0,"text":"0.0000"})");
}

TEST_F(Plotter_Dialogs, SetAllOnTwoThousandRows) {
    // The store holds up to 2000 profiles: one row each.
    Gui_Start_Headless("");
    WDialogLoad(129);
    WGridRows(1305, 2000);
    // The format is given with the call here. (F8.4) of 0.7093 is "  0.7093", shown without its
    // two blanks; the column's own (F10.4) would show the same text.
    WGridPutColumnReal(1305, 2, 0.7093, "(F8.4)");
    EXPECT_EQ(calls("WGridPutColumnReal").back(),
              R"({"call":"WGridPutColumnReal","dialog":129,"field":1305,"column":2,"rows":2000,"value":0.7093,"text":"0.7093"})");
    // The first, a middle and the last row, to catch a fill that stops short at either end.
    for (int row : {1, 1000, 2000}) EXPECT_DOUBLE_EQ(WGridGetCellReal(1305, 2, row), 0.7093) << row;
    EXPECT_DOUBLE_EQ(WGridGetCellReal(1305, 3, 2000), 0.0);
    // No profile loaded: no row to set.
    WGridRows(1305, 0);
    WGridPutColumnReal(1305, 2, 1.54);
    // Setting a column without rows is a valid call, not an ignored one: the line says 0 rows and
    // leaves out value and text.
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WGridPutColumnReal","dialog":129,"field":1305,"column":2,"rows":0})");
    EXPECT_EQ(Grid_Row_Count(1305), 0);
}

// ---- drop lists ----

TEST_F(Plotter_Dialogs, DropListChoiceIsInTheModelBeforeItsFieldChangedMessage) {
    // The first choice moves list 1400 from item 1 to 3, the second repeats it and the third moves
    // list 1401.
    Gui_Start_Headless("choose 1400 3\nchoose 1400 3\nchoose 1401 1\nbutton 1\n");
    WDialogLoad(141);
    // The resource's items, the first chosen; a list without items chooses none.
    EXPECT_EQ(WDialogGetOption(1400), 1);
    EXPECT_EQ(Dialog_Menu_Items(1400), (std::vector<std::string>{"2theta", "TOF", "d-space"}));
    EXPECT_EQ(WDialogGetOption(1401), 0);
    // Item 2 is chosen on purpose: the script later picks item 1, and only a real change queues a
    // message.
    WDialogPutMenu(1401, {"FreeFormat", "XYSIGMA"}, 2);
    WDialogShow(-1, -1, 0, Dialog_Mode::Semi_Modeless);
    // Get_Message runs script lines until one of them queues a message. The first call stops after
    // one "choose"; the second passes over the repeated choice and returns the message of list
    // 1401.
    Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Field_Changed);
    EXPECT_EQ(m.window, 141);
    EXPECT_EQ(m.value1, 1400);
    EXPECT_EQ(m.value2, 1400);  // the field with the focus: the list itself
    EXPECT_EQ(WDialogGetOption(1400), 3);
    // The same item once more queues nothing: the next message is the other list's.
    m = Get_Message();
    EXPECT_EQ(m.value1, 1401);
    EXPECT_EQ(WDialogGetOption(1401), 1);
    EXPECT_EQ(Get_Message().kind, Message_Kind::Push_Button);
    // Compares the record from the menu put to its end, so an extra call or a changed order fails
    // too. Each "choose" stands before the message it caused, and the repeated one is marked as
    // not queued.
    EXPECT_EQ(record_lines_from("WDialogPutMenu"),
              (std::vector<std::string>{
                  R"({"call":"WDialogPutMenu","dialog":141,"field":1401,"items":["FreeFormat","XYSIGMA"],"option":2})",
                  R"({"call":"WDialogShow","dialog":141,"x":-1,"y":-1,"focus":0,"mode":"semi_modeless"})",
                  R"({"call":"choose","dialog":141,"field":1400,"option":3})",
                  R"({"call":"Get_Message","kind":"field","window":141,"value1":1400,"value2":1400})",
                  R"({"call":"WDialogGetOption","dialog":141,"field":1400,"option":3})",
                  R"({"call":"choose","dialog":141,"field":1400,"option":3,"queued":false})",
                  R"({"call":"choose","dialog":141,"field":1401,"option":1})",
                  R"({"call":"Get_Message","kind":"field","window":141,"value1":1401,"value2":1401})",
                  R"({"call":"WDialogGetOption","dialog":141,"field":1401,"option":1})",
                  R"({"call":"Get_Message","kind":"button","window":141,"value1":1,"value2":0})",
              }));
}

TEST_F(Plotter_Dialogs, DropListPutsOutsideTheListAndChoicesTheUserCannotMake) {
    // The script waits until the dialog is shown, so the puts before that act on the list with no
    // choice of the user's in between.
    Gui_Start_Headless("choose 1400 2\nbutton 1\n");
    WDialogLoad(141);
    WDialogPutOption(1400, 4);  // outside the list: ignored
    EXPECT_EQ(WDialogGetOption(1400), 1);
    EXPECT_EQ(calls("WDialogPutOption").back(), R"({"call":"WDialogPutOption","dialog":141,"field":1400,"ignored":true})");
    // 0 is a valid put, unlike 4 on a list of three items: it clears the choice.
    WDialogPutOption(1400, 0);  // none chosen
    EXPECT_EQ(WDialogGetOption(1400), 0);
    WDialogPutMenu(1400, {"a", "b"}, 3);  // a choice outside the new list: none
    EXPECT_EQ(WDialogGetOption(1400), 0);
    WDialogPutOption(1402, 1);  // not a drop list
    EXPECT_EQ(calls("WDialogPutOption").back(), R"({"call":"WDialogPutOption","dialog":141,"field":1402,"ignored":true})");
    // In a modal dialog the choice is made and its message dropped; OK closes.
    WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
    // The script's choice of item 2 picks "b" from the two items put above, and the choice
    // outlives the closing of the dialog.
    EXPECT_EQ(Dialog_Exit_Button(), 1);
    EXPECT_EQ(WDialogGetOption(1400), 2);
    EXPECT_FALSE(Peek_Message());

    // Each child loads the dialog afresh, so list 1400 has the resource's three items again, not
    // the two put above. The program may put 0 to clear a choice, but a script cannot choose item
    // 0, as a user has no such item to pick.
    const std::pair<const char*, const char*> cases[] = {
        {"choose 1400 4\n", "line 1: \"choose\": field 1400 of dialog 141 has no item 4 \\(3 items\\)"},
        {"choose 1400 0\n", "field 1400 of dialog 141 has no item 0"},
        {"choose 1402 1\n", "field 1402 of dialog 141 is not a drop list"},
        {"choose 1400\n", "\"choose\" takes a field id and an item number"},
    };
    for (const auto& [script, message] : cases) {
        SCOPED_TRACE(script);
        EXPECT_EXIT(
            {
                Gui_Start_Headless(script);
                WDialogLoad(141);
                WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), message);
    }
}
