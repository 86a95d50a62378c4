// SPDX-License-Identifier: GPL-3.0-or-later
// The layer's models through the headless backend: scripted answers in, the
// JSON-lines record out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "gui_test_support.hpp"

namespace fs = std::filesystem;
using namespace kestrel::gui;
using kestrel::gui::test::calls;

namespace {

// A test starts the layer itself, since each needs its own script; only the shutdown is shared.
// TearDown also runs after a failed ASSERT, so no open window or unread script line reaches the
// next test. Some tests reach it with no layer running in this process, because their starts
// happen in death-test children, so Gui_End has to accept that.
class Headless : public ::testing::Test {
protected:
    void TearDown() override { Gui_End(); }
};

}  // namespace

TEST_F(Headless, BoxesAreRecordedAndAnsweredFromTheScript) {
    // The comment line and the blank line are skipped, which leaves two answers for the two yes/no
    // boxes below: 2, then 1.
    Gui_Start_Headless("# answers\nbox 2\n\nbox 1\n");
    EXPECT_EQ(Backend_Name(), "headless");
    // 0 means that no box has been answered yet; real buttons count from 1.
    EXPECT_EQ(Last_Box_Button(), 0);
    WMessageBox(Box_Buttons::Yes_No, Box_Icon::Question, 1, "Go on?", "Question");
    EXPECT_EQ(Last_Box_Button(), 2);
    // An OK box takes no script line: the next "box" line is left for the next yes/no box.
    WMessageBox(Box_Buttons::Ok, Box_Icon::Information, 1, "Done \"quoted\"", "Info");
    EXPECT_EQ(Last_Box_Button(), 1);
    WMessageBox(Box_Buttons::Yes_No, Box_Icon::Stop, 2, "Stop?", "");
    EXPECT_EQ(Last_Box_Button(), 1);
    // A default button outside the buttons is the first.
    WMessageBox(Box_Buttons::Ok, Box_Icon::Exclamation, 5, "tab\there\r\n\x01\xe9", "W");
    EXPECT_EQ(calls("WMessageBox"),
              (std::vector<std::string>{
                  R"({"call":"WMessageBox","title":"Question","text":"Go on?","buttons":"yes_no","icon":"question","default":1,"pressed":2})",
                  R"({"call":"WMessageBox","title":"Info","text":"Done \"quoted\"","buttons":"ok","icon":"information","default":1,"pressed":1})",
                  R"({"call":"WMessageBox","title":"","text":"Stop?","buttons":"yes_no","icon":"stop","default":2,"pressed":1})",
                  R"({"call":"WMessageBox","title":"W","text":"tab\there\r\n\u0001\u00e9","buttons":"ok","icon":"exclamation","default":1,"pressed":1})",
              }));
}

// The three-button question: each answer of the script is the button
// pressed; a fourth is no button of it.
TEST_F(Headless, YesNoCancelBoxTakesEachOfItsThreeAnswers) {
    Gui_Start_Headless("box 3\nbox 1\nbox 2\n");
    // The order repeats the script's lines. Each box has default 3, so the answers 1 and 2 can
    // only have come from the script.
    for (int want : {3, 1, 2}) {
        WMessageBox(Box_Buttons::Yes_No_Cancel, Box_Icon::Question, 3, "Save?", "Q");
        EXPECT_EQ(Last_Box_Button(), want);
    }
    EXPECT_EQ(calls("WMessageBox").front(),
              R"({"call":"WMessageBox","title":"Q","text":"Save?","buttons":"yes_no_cancel","icon":"question","default":3,"pressed":3})");
    EXPECT_EQ(Box_Button_Count(Box_Buttons::Yes_No_Cancel), 3);
}

// The wait that gets no answer must end the process with status 1 and say what it waited for,
// rather than hang or invent an answer.
TEST_F(Headless, ScriptThatCannotAnswerEndsTheProgramNamingTheWait) {
    // The process id in the name keeps test processes running side by side from writing to one
    // file.
    const fs::path log = fs::temp_directory_path() / ("kestrel-headless-" + std::to_string(::getpid()) + ".jsonl");
    // A plain function pointer is enough because the lambdas capture nothing. The message is a
    // regular expression searched for in the child's error output, hence the escaped brackets and
    // question marks.
    struct Case {
        const char* script;
        void (*call)();
        const char* message;
    };
    // Three ways to fail are covered: the script has ended, its next line is of another kind, or
    // the button is not on the box. In the "menu 1" case with two Get_Message calls, the first
    // takes the only line and the second finds the end. A "file" line does not answer a directory
    // selector.
    const Case cases[] = {
        {"", [] { WMessageBox(Box_Buttons::Yes_No, Box_Icon::Question, 1, "Sure?", "T"); },
         "cannot answer a message box \\(title \"T\", text \"Sure\\?\"\\): it has ended"},
        {"menu 40003\n", [] { WMessageBox(Box_Buttons::Yes_No, Box_Icon::Question, 1, "Sure?", "T"); },
         "its next line 1 is \"menu\""},
        {"box 3\n", [] { WMessageBox(Box_Buttons::Yes_No, Box_Icon::Question, 1, "Sure?", "T"); },
         "its line 1 presses button 3 of 2"},
        {"box 4\n", [] { WMessageBox(Box_Buttons::Yes_No_Cancel, Box_Icon::Question, 1, "Sure?", "T"); },
         "its line 1 presses button 4 of 3"},
        {"menu 1\n", [] { Get_Message(); Get_Message(); }, "cannot answer a user action \\(Get_Message\\): it has ended"},
        {"box 1\n", [] { Get_Message(); }, "its next line 1 is \"box\""},
        {"menu 1\n", [] { WSelectFile("", Select_Open, "Pick"); }, "a file selector \\(title \"Pick\"\\)"},
        {"file /x\n", [] { WSelectDir("Dir"); }, "a directory selector"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The statement runs in a child process, so the parent's layer is never started here.
        // Should the call return after all, exit(0) gives the child the wrong status and the case
        // fails.
        EXPECT_EXIT(
            {
                Gui_Start_Headless(c.script, log.string());
                c.call();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
    // The record file holds the pending wait of the last case.
    std::ifstream in(log);
    // The record was made in the child, so the file is the only way to see it. The line with
    // "pending" must therefore reach the file before the process exits.
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find(R"({"call":"WSelectDir","title":"Dir","start":"","pending":true})"), std::string::npos)
        << s.str();
    fs::remove(log);
}

TEST_F(Headless, BadScriptLinesAreRejectedWithTheirLineNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"box 1\n\nclick 3\n", "headless script line 3: unknown event \"click\""},
        {"box 0\n", "line 1: \"box\" takes one button number from 1"},
        {"menu x\n", "\"menu\" takes an id and an optional window"},
        {"close\n", "\"close\" takes a window"},
        {"press 0 1 0.5\n", "\"press\" takes a window, a button, two coordinates"},
        {"file\n", "\"file\" takes a path or cancel"},
    };
    for (const auto& [script, message] : cases)
        EXPECT_EXIT(Gui_Start_Headless(script), ::testing::ExitedWithCode(1), message) << script;
}

TEST_F(Headless, ScriptedActionsComeThroughTheFifoInOrder) {
    // Blanks and tabs separate words; a line of them is skipped.
    Gui_Start_Headless("menu 40003\n\t \t\nclose\t1\r\n  press 2 1 0.25 0.75  \nbutton 7 128\nmove 2 0.5 1\n");
    Post_Message({Message_Kind::Expose, 3, 0, 0, 0, 0});  // queued first, so taken first
    // The queue is emptied before the script is read: the posted Expose comes out ahead of "menu
    // 40003", although the script was there first.
    Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Expose);
    EXPECT_EQ(m.window, 3);
    m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Menu);
    // The script line names no window, so the action goes to the root window.
    EXPECT_EQ(m.window, Root_Window);
    EXPECT_EQ(m.value1, 40003);
    // Peek takes the message it returns: the next Get_Message yields the press, not the close
    // request again.
    auto p = Peek_Message();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, Message_Kind::Close_Request);
    EXPECT_EQ(p->window, 1);
    m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Mouse_Down);
    EXPECT_EQ(m.value1, 1);
    EXPECT_DOUBLE_EQ(m.x, 0.25);
    EXPECT_DOUBLE_EQ(m.y, 0.75);
    m = Get_Message();
    // "button 7 128" gives the id first and the window second, unlike "press" and "move", which
    // start with the window.
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    EXPECT_EQ(m.window, 128);
    EXPECT_EQ(m.value1, 7);
    // Takes the "move" line, the script's last, so that the peek below meets the end of the
    // script.
    Get_Message();
    EXPECT_FALSE(Peek_Message());  // script ended: nothing, and no wait
    EXPECT_EQ(calls("Get_Message").back(),
              R"({"call":"Get_Message","kind":"move","window":2,"value1":0,"value2":0,"x":0.5,"y":1})");
}

TEST_F(Headless, PeekLeavesAnswersForTheBoxes) {
    Gui_Start_Headless("box 2\nmenu 5\n");
    // The next line is a "box", which is no user action. Peek returns nothing and leaves the line
    // in place, where Get_Message would end the program.
    EXPECT_FALSE(Peek_Message());
    WMessageBox(Box_Buttons::Yes_No, Box_Icon::Question, 1, "?", "");
    EXPECT_EQ(Last_Box_Button(), 2);
    // With the box answered, the "menu" line is next and Peek can deliver it.
    EXPECT_EQ(Peek_Message()->value1, 5);
}

TEST_F(Headless, EditorTextIsInsertedAtPositions) {
    Gui_Start_Headless("");
    WindowOpen("Main", 800, 600);
    // Opening a child also makes it the current window, and the editor calls below act on the
    // current window.
    const int child = WindowOpenChild("Child", 100, 50);
    EXPECT_EQ(child, 1);
    EXPECT_EQ(Current_Window(), child);
    EXPECT_EQ(Edit_Text_Length(), 0);  // no editor yet
    WEditPutTextPart("lost", 1);       // ignored without an editor
    // A blank name opens an empty editor; the record shows the file as "" with length 0.
    WEditFile("   ", Edit_Options::Edit_Viewer);
    // Positions count from 1, so length + 1 appends; on the empty text that is position 1.
    WEditPutTextPart("ace\r\n", Edit_Text_Length() + 1);
    WEditPutTextPart("b", 2);    // before the 'c': "abce"
    WEditPutTextPart("d", 4);    // "abcde"
    WEditPutTextPart("<", 0);    // before the first character
    WEditPutTextPart(">", 999);  // beyond the end: appended
    EXPECT_EQ(Edit_Text(child), "<abcde\r\n>");
    // Carriage return and line feed count as one character each: 1 + 5 + 2 + 1 = 9.
    EXPECT_EQ(Edit_Text_Length(), 9);
    Select_Window(Root_Window);
    // The length is that of the current window's editor, and the root window has none. The child's
    // text is untouched.
    EXPECT_EQ(Edit_Text_Length(), 0);
    Select_Window(42);  // not open: ignored
    EXPECT_EQ(Current_Window(), Root_Window);
    WindowCloseChild(child);
    EXPECT_FALSE(Window_Is_Open(child));
    EXPECT_EQ(WindowOpenChild("Again"), 2);  // ids are not reused
    // Closing the root window also closes the children still open, here window 2, and records a
    // WindowCloseChild for it.
    WindowClose();
    EXPECT_FALSE(Window_Is_Open(2));
    EXPECT_FALSE(Window_Is_Open(Root_Window));
    // Index 2 is the insertion of "d", after "ace" and "b": the "lost" call made without an editor
    // left no line in the record.
    EXPECT_EQ(calls("WEditPutTextPart")[2],
              R"({"call":"WEditPutTextPart","window":1,"position":4,"text":"d"})");
    EXPECT_EQ(calls("WEditFile")[0], R"({"call":"WEditFile","window":1,"file":"","options":2,"length":0})");
    EXPECT_EQ(calls("WindowCloseChild"),
              (std::vector<std::string>{R"({"call":"WindowCloseChild","window":1})",
                                        R"({"call":"WindowCloseChild","window":2})"}));
    EXPECT_EQ(calls("WindowClose").size(), 1u);
}

TEST_F(Headless, EditorLoadsANamedFile) {
    const fs::path f = fs::temp_directory_path() / ("kestrel-edit-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(f, std::ios::binary) << "line 1\nline 2\n";
    Gui_Start_Headless("");
    WindowOpenChild("Viewer");
    // The trailing blanks are not part of the name; with them the file would not be found.
    WEditFile(f.string() + "  ");
    EXPECT_EQ(Edit_Text_Length(), 14);  // "line 1\n" twice
    // A file that cannot be read leaves the editor empty; the former 14 characters do not stay.
    WEditFile("/nonexistent/kestrel-file");
    EXPECT_EQ(Edit_Text_Length(), 0);
    fs::remove(f);
}

TEST_F(Headless, SelectorsAnswerFromTheScript) {
    // Kept because a selector below changes the working directory of the whole process.
    const fs::path start = fs::current_path();
    const fs::path dir = fs::temp_directory_path();
    const std::string chosen = (dir / "my data.dat").string();
    // The path holds a blank on purpose, and no such file is created here: the selector hands back
    // the script's path without needing the file.
    Gui_Start_Headless("file " + chosen + "\nfile cancel\ndir /tmp/some dir\nfile " + chosen + "\n");
    EXPECT_EQ(WSelectFile("Data files|*.dat; *.xys|", Select_Open, "Select data file"), chosen);
    EXPECT_EQ(Last_Selector_Ok(), 1);
    EXPECT_EQ(fs::current_path(), start);  // no directory change asked
    // Cancel gives an empty path and sets the ok flag to 0; the next confirmed selector sets it to
    // 1 again.
    EXPECT_EQ(WSelectFile("", Select_Save, "Save", "x.pcr"), "");
    EXPECT_EQ(Last_Selector_Ok(), 0);
    EXPECT_EQ(WSelectDir("Where"), "/tmp/some dir");
    EXPECT_EQ(Last_Selector_Ok(), 1);
    EXPECT_EQ(WSelectFile("", Select_Open | Select_Change_Dir, "Pick"), chosen);
    // canonical resolves symbolic links, since the temporary directory may be reached through one
    // while current_path gives the real location.
    EXPECT_EQ(fs::current_path(), fs::canonical(dir));
    // Put back at once, as later tests in this process would otherwise run from the temporary
    // directory.
    fs::current_path(start);
    EXPECT_EQ(calls("WSelectFile")[0],
              R"({"call":"WSelectFile","title":"Select data file","filter":"Data files|*.dat; *.xys|","flags":0,"start":"","ok":true,"path":")" +
                  chosen + "\"}");
    EXPECT_EQ(calls("WSelectFile")[1],
              R"({"call":"WSelectFile","title":"Save","filter":"","flags":1,"start":"x.pcr","ok":false,"path":""})");
    // The path is the rest of the line, inner blanks kept, outer blanks and tabs dropped.
    Gui_Start_Headless("file\t /tmp/a b.dat \t\n");
    EXPECT_EQ(WSelectFile("", Select_Open, "Tabs"), "/tmp/a b.dat");
}

TEST_F(Headless, StartFromTheEnvironment) {
    const fs::path dir = fs::temp_directory_path();
    const fs::path script = dir / ("kestrel-script-" + std::to_string(::getpid()));
    const fs::path log = dir / ("kestrel-log-" + std::to_string(::getpid()));
    std::ofstream(script) << "box 2\n";
    ::setenv("KESTREL_GUI", "headless", 1);
    ::setenv("KESTREL_GUI_SCRIPT", script.c_str(), 1);
    ::setenv("KESTREL_GUI_LOG", log.c_str(), 1);
    // The environment is read when the layer starts, so a layer that is already running must end
    // first for the variables to count.
    Gui_End();
    WMessageBox(Box_Buttons::Yes_No, Box_Icon::Question, 1, "Q", "T");  // starts the layer
    EXPECT_EQ(Last_Box_Button(), 2);
    Busy_Cursor(true);
    Busy_Cursor(true);  // already on: not recorded twice
    Gui_End();          // turns the cursor back and closes the record
    // Read only after Gui_End, which writes the last Busy_Cursor line and closes the file.
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(),
              "{\"call\":\"start\",\"backend\":\"headless\"}\n"
              R"({"call":"WMessageBox","title":"T","text":"Q","buttons":"yes_no","icon":"question","default":1,"pressed":2})"
              "\n{\"call\":\"Busy_Cursor\",\"on\":true}\n{\"call\":\"Busy_Cursor\",\"on\":false}\n");
    const std::pair<const char*, const char*> bad[] = {
        {"gtk", "KESTREL_GUI must be \"headless\" or \"qt\", not \"gtk\""},
        {"qt", "KESTREL_GUI is \"qt\", but this program was built without the Qt backend"},
    };
    // The layer is down at this point, so Display_Width has to start it and meets the bad value.
    // That happens in the child; the parent stays unstarted, ready for the next case.
    for (const auto& [value, message] : bad) {
        ::setenv("KESTREL_GUI", value, 1);
        EXPECT_EXIT(Display_Width(), ::testing::ExitedWithCode(1), message);
    }
    ::setenv("KESTREL_GUI", "headless", 1);
    ::setenv("KESTREL_GUI_SCRIPT", "/nonexistent/script", 1);
    EXPECT_EXIT(Display_Width(), ::testing::ExitedWithCode(1), "cannot read the headless script");
    ::unsetenv("KESTREL_GUI");
    ::unsetenv("KESTREL_GUI_SCRIPT");
    ::unsetenv("KESTREL_GUI_LOG");
    // Unset: headless in a program without the Qt backend.
    EXPECT_EQ(Backend_Name(), "headless");
    // The variables were unset above as well, so later tests in this process do not pick up this
    // script or log.
    fs::remove(script);
    fs::remove(log);
}

// A plain TEST without the fixture, as looking up a colour needs no running layer. Blanks around
// the name are ignored, and an unknown name gives an empty result, not a substitute colour.
TEST(GuiCore, NamedColours) {
    EXPECT_EQ(Named_Colour("Red"), (Colour{255, 0, 0}));
    EXPECT_EQ(Named_Colour(" white "), (Colour{255, 255, 255}));
    EXPECT_FALSE(Named_Colour("Mauve"));
}

TEST_F(Headless, AWaitForAProgramReturnsItsStatusAndLeavesTheFifo) {
    const fs::path release = fs::temp_directory_path() / ("kestrel-release-" + std::to_string(::getpid()));
    std::ofstream(release) << "";
    Gui_Start_Headless("menu 5\n");
    Message posted;
    posted.kind = Message_Kind::Menu;
    posted.value1 = 40104;
    Post_Message(posted);
    // A copy, not a reference, so that the comparison after the wait is with the record as it
    // stood before.
    const auto record = Headless_Record();
    // The helper, released before it starts, exits with the status asked for.
    EXPECT_EQ(IOsCommand({KESTREL_WAIT_RELEASE, release.string(), "6"}, Os_Wait), 6);
    // The test itself does not delete the file, so its absence shows that the helper ran and took
    // the release.
    EXPECT_FALSE(fs::exists(release));
    EXPECT_EQ(Headless_Record(), record);  // the wait records nothing
    // The message queued before the wait comes first, then the script's.
    EXPECT_EQ(Get_Message().value1, 40104);
    // The script's line is still there after the wait: waiting for a program uses up neither
    // queued messages nor script lines.
    EXPECT_EQ(Get_Message().value1, 5);
}
