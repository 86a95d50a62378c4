// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed form of the message routines in the headless record and on units.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::formats;

namespace {

// Reads in binary mode, so line ends are compared exactly as they stand on disk. A file that
// cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The record lines of one call, in order.
std::vector<std::string> calls(std::string_view call) {
    std::vector<std::string> out;
    // The closing quote after the name is part of the key, so "WindowOpen" would not also pick up
    // the "WindowOpenChild" lines.
    const std::string key = "{\"call\":\"" + std::string(call) + "\"";
    // rfind with position 0 can match only at the start of the line, so a call's name inside some
    // text argument does not count.
    for (const auto& l : gui::Headless_Record())
        if (l.rfind(key, 0) == 0) out.push_back(l);
    return out;
}

// Builds the record line expected for one box. Title and text are quoted by Json_String, but
// buttons and icon go in as they are and so must need no escaping. The default button is fixed at
// 1.
std::string box(std::string_view title, std::string_view text, std::string_view buttons, std::string_view icon,
                int pressed) {
    return "{\"call\":\"WMessageBox\",\"title\":" + gui::Json_String(title) + ",\"text\":" + gui::Json_String(text) +
           ",\"buttons\":\"" + std::string(buttons) + "\",\"icon\":\"" + std::string(icon) +
           "\",\"default\":1,\"pressed\":" + std::to_string(pressed) + "}";
}

constexpr int unit = 31;

// Gives each test a fresh file on the unit. The headless start is left to the tests, because each
// one passes its own script of button answers.
class Windowed_Form : public ::testing::Test {
protected:
    // The process id keeps test programs running at the same time off each other's file.
    fs::path out = fs::temp_directory_path() / ("kestrel-wmsg-" + std::to_string(::getpid()));
    void SetUp() override {
        ASSERT_EQ(core::unit_open(unit, out.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
    }
    // The info window is closed while the GUI still runs, which also resets the handle in
    // Windowed_Messages() that would otherwise outlive the test. The unit is closed before its
    // file is removed.
    void TearDown() override {
        Close_Info_Window();
        gui::Gui_End();
        core::unit_close(unit);
        fs::remove(out);
    }
    // Closing the unit first brings all written lines to the file. Nothing more can be written on
    // the unit afterwards, so call this last in a test.
    std::string unit_text() {
        core::unit_close(unit);
        return slurp(out);
    }
};

}  // namespace

TEST_F(Windowed_Form, BoxesHaveTheirTitlesButtonsAndIcons) {
    // Only the yes/no boxes take answers from the script: the three OK boxes come first, yet "box
    // 2" is still there for the Save question.
    gui::Gui_Start_Headless("box 2\nbox 1\n");
    // Without a unit nothing is written besides the box: not even to the console.
    ::testing::internal::CaptureStdout();
    Info_Message("Read 12 atoms");
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(gui::Headless_Record().size(), 2u);  // the start and the box
    Warning_Message("Occupancy above 1");
    Error_Message("Cell missing", std::nullopt, "Read_Cell", true);  // no unit: returns
    Yes_No_Question_Box("Overwrite the file?", "Save");
    EXPECT_EQ(gui::Last_Box_Button(), 2);
    Yes_No_Stop_Box("Stop the refinement?");
    EXPECT_EQ(gui::Last_Box_Button(), 1);
    // The routine name Read_Cell does not show in the error box, and a stop box without a title
    // has an empty one.
    EXPECT_EQ(calls("WMessageBox"), (std::vector<std::string>{
                                        box("Information Message", "Read 12 atoms", "ok", "information", 1),
                                        box("Warning Message", "Occupancy above 1", "ok", "exclamation", 1),
                                        box("Error Message", "Cell missing", "ok", "exclamation", 1),
                                        box("Save", "Overwrite the file?", "yes_no", "question", 2),
                                        box("", "Stop the refinement?", "yes_no", "stop", 1),
                                    }));
    // The unit was open throughout, but no call was given its number.
    EXPECT_EQ(unit_text(), "");
    // The kept title is always padded to 80 characters, while the box shows it without the
    // trailing blanks.
    EXPECT_EQ(Windowed_Messages().Stop_Title, std::string(80, ' '));
}

TEST_F(Windowed_Form, YesNoTitlesAreCutToEighty) {
    // The cut at 80 keeps the X and drops only the Y.
    const std::string long_title = std::string(79, 'T') + "XY";  // 81 characters
    gui::Gui_Start_Headless("box 1\nbox 1\n");
    Yes_No_Question_Box("Q", long_title);
    Yes_No_Stop_Box("S", "  Short  ");
    EXPECT_EQ(Windowed_Messages().Question_Title, long_title.substr(0, 80));
    // Leading blanks stay: two blanks and "Short" make 7 characters, and 73 blanks fill up the 80.
    EXPECT_EQ(Windowed_Messages().Stop_Title, "  Short" + std::string(73, ' '));
    EXPECT_EQ(calls("WMessageBox"), (std::vector<std::string>{box(long_title.substr(0, 80), "Q", "yes_no", "question", 1),
                                                              box("  Short", "S", "yes_no", "stop", 1)}));
}

TEST_F(Windowed_Form, LinesOnTheUnit) {
    gui::Gui_Start_Headless("");
    Info_Message("Done   ", unit);
    Warning_Message("Check the cell  ", unit);
    Error_Message("Bad line  ", unit);
    Error_Message("Bad atom", unit, "Read_Atom  ", false);
    EXPECT_EQ(unit_text(),
              // Info: two blanks, two blanks and the word, two blanks.
              "  \n  Done\n  \n"
              " ****\n **** WARNING: Check the cell\n ****\n"
              // Error without a routine: four lines, the fourth two blanks.
              " ****\n **** ERROR: Bad line\n ****\n  \n"
              // With a routine: five.
              " ****\n **** ERROR: Bad atom\n ****\n  \n **** Subroutine: Read_Atom\n");
}

TEST_F(Windowed_Form, StoppingErrorWritesTwoMoreLinesAndExitsWithOne) {
    // The block runs in a child process that has to be a fork of this one, sharing the open unit
    // and the name in out; a child started afresh would have another process id and so another
    // file. The exit with 0 is reached only if Error_Message returns, and then fails the test.
    EXPECT_EXIT(
        {
            gui::Gui_Start_Headless("");
            Error_Message("Fatal", unit, "Job", true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    // Read with slurp, since the lines were written by the child and its exit has already put them
    // on disk.
    EXPECT_EQ(slurp(out), " ****\n **** ERROR: Fatal\n ****\n  \n **** Subroutine: Job\n\n **** The Program Will Stop Here.\n");
}

TEST_F(Windowed_Form, InfoWindowAppendsLinesAndReopensAfterClose) {
    gui::Gui_Start_Headless("");
    gui::WindowOpen("Main");
    EXPECT_FALSE(Windowed_Messages().Info_Window_Open);
    EXPECT_EQ(Windowed_Messages().Info_Window_Handle, -1);
    Write_Info_Line("First line   ");
    // Kept here because Close_Info_Window sets the stored handle back to -1.
    const int first = Windowed_Messages().Info_Window_Handle;
    Write_Info_Line("Second", 1);  // the mode counts only when the window opens
    EXPECT_TRUE(Windowed_Messages().Info_Window_Open);
    EXPECT_EQ(gui::Edit_Text(first), "First line\r\nSecond\r\n");
    // Writing a line leaves the root window current, although the info window was opened on the
    // way.
    EXPECT_EQ(gui::Current_Window(), gui::Root_Window);
    // Half the headless display of 1280 x 1024.
    EXPECT_EQ(calls("WindowOpenChild"),
              (std::vector<std::string>{R"({"call":"WindowOpenChild","window":1,"title":"Info Window","width":640,"height":512})"}));
    // Positions count from 1: "First line" and its CR LF take 12 characters, so the second line
    // goes in at 13.
    EXPECT_EQ(calls("WEditPutTextPart"),
              (std::vector<std::string>{R"({"call":"WEditPutTextPart","window":1,"position":1,"text":"First line\r\n"})",
                                        R"({"call":"WEditPutTextPart","window":1,"position":13,"text":"Second\r\n"})"}));

    Close_Info_Window();
    EXPECT_FALSE(gui::Window_Is_Open(first));
    EXPECT_EQ(Windowed_Messages().Info_Window_Handle, -1);
    Write_Info_Line("", 1);  // a fresh, empty window, second option set
    const int second = Windowed_Messages().Info_Window_Handle;
    EXPECT_NE(second, first);
    EXPECT_EQ(gui::Edit_Text(second), "\r\n");
    // Opening without a mode gives options 1, opening with mode 1 gives options 2. The mode passed
    // with "Second" left no trace, as that window was already open.
    EXPECT_EQ(calls("WEditFile"), (std::vector<std::string>{R"({"call":"WEditFile","window":1,"file":"","options":1,"length":0})",
                                                            R"({"call":"WEditFile","window":2,"file":"","options":2,"length":0})"}));
    EXPECT_EQ(calls("WindowCloseChild").size(), 1u);
}

TEST_F(Windowed_Form, CloseWithoutWindowOnlyResetsTheState) {
    gui::Gui_Start_Headless("");
    Close_Info_Window();
    EXPECT_EQ(Windowed_Messages().Info_Window_Handle, -1);
    EXPECT_EQ(calls("WindowCloseChild").size(), 0u);
    // A window closed with the root window is opened afresh, not written elsewhere.
    gui::WindowOpen("Main");
    Write_Info_Line("a");
    // The root window takes the info window with it without Close_Info_Window being called, so the
    // next Write_Info_Line has to find out for itself that its window is gone.
    gui::WindowClose();
    gui::WindowOpen("Main again");
    Write_Info_Line("b");
    // Only "b": the text of the first window is not carried over.
    EXPECT_EQ(gui::Edit_Text(Windowed_Messages().Info_Window_Handle), "b\r\n");
    EXPECT_EQ(calls("WindowOpenChild").size(), 2u);
}
