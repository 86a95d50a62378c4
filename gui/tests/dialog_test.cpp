// SPDX-License-Identifier: GPL-3.0-or-later
// Menus, the tool bar, the status bar, dialogs and help files through the
// headless backend: scripted user actions in, whole record lines out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "gui_test_support.hpp"

namespace fs = std::filesystem;
using namespace kestrel::gui;
using namespace kestrel::gui::test;

namespace {

// The record from the first line of the call on.
std::vector<std::string> record_from(std::string_view call) {
    const auto& r = Headless_Record();
    // The key includes the closing quote of the name, so "WindowOpen" does not also match a
    // "WindowOpenChild" line.
    const std::string key = "{\"call\":\"" + std::string(call) + "\"";
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // The tail is copied out, so calls recorded later do not change a result already taken.
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r[i].rfind(key, 0) == 0) return {r.begin() + static_cast<long>(i), r.end()};
    // A call that was never recorded gives an empty vector; code that takes front() of the result
    // relies on the call being there.
    return {};
}

// A dialog of every field kind.
void register_dialogs() {
    // The trailing 1 puts the three radio buttons in one group, where 1060, 1061 and 1062 have the
    // positions 1, 2 and 3. Buttons 1 and 2 are OK and Cancel, the ids that the modal and
    // default-button checks depend on.
    Register_Dialog({101,
                     "Setting the dimensions",
                     {{1007, Field_Kind::Label, "Maximum number of data points"},
                      {1048, Field_Kind::Integer, "points"},
                      {1052, Field_Kind::Real, "shorten"},
                      {1014, Field_Kind::String, "Editor:"},
                      {1006, Field_Kind::Group_Box, "Options"},
                      {1032, Field_Kind::Check_Box, "Toolbar always on TOP"},
                      {1060, Field_Kind::Radio_Button, "X-rays", 1},
                      {1061, Field_Kind::Radio_Button, "Neutrons", 1},
                      {1062, Field_Kind::Radio_Button, "TOF", 1},
                      {1033, Field_Kind::Push_Button, "Save settings"},
                      {1, Field_Kind::Push_Button, "OK"},
                      {2, Field_Kind::Push_Button, "Cancel"}}});
    Register_Dialog({103, "Running a Script", {{1046, Field_Kind::String, ""}, {1, Field_Kind::Push_Button, "OK"}}});
}

// Registers the menus and dialogs before each test but starts no session: each test calls
// Gui_Start_Headless itself, because the script differs from one to the next.
class Gui_Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        register_menus();
        register_dialogs();
    }
    void TearDown() override {
        // The hooks set by some tests capture local variables by reference. Those are gone once
        // the test body returns, so the hook must be cleared here before anything else could call
        // it.
        Set_Command_Hook({});
        Gui_End();
    }
};

}  // namespace

TEST_F(Gui_Dialogs, RootWindowWithMenuToolBarAndStates) {
    Gui_Start_Headless("menu 40003\ntool 40005\ntool 40117\nmenu 40112\n");
    WindowOpen(root_options());
    EXPECT_EQ(Menu_Item_Text(40117), "one");
    EXPECT_TRUE(Menu_Item_Enabled(40117));
    EXPECT_TRUE(Menu_Item_Enabled(40005));  // a tool-bar-only command
    // 40005 has a button but no menu item, so it has a state and no text.
    EXPECT_EQ(Menu_Item_Text(40005), "");
    WMenuSetString(40117, "Vesta");
    WMenuSetState(40009, Menu_State_Kind::Item_Checked, Item_State::Checked);
    WMenuSetState(40009, Menu_State_Kind::Item_Enabled, Item_State::Checked);  // wrong pairing: ignored
    WMenuSetState(99999, Menu_State_Kind::Item_Enabled, Item_State::Disabled);  // unknown: ignored
    EXPECT_EQ(Menu_Item_Text(40117), "Vesta");
    EXPECT_TRUE(Menu_Item_Checked(40009));
    // The mispaired call left the command enabled. It still stands in the record below like a
    // valid one, with no mark that it was ignored.
    EXPECT_TRUE(Menu_Item_Enabled(40009));
    // An unknown command reads as disabled, both before and after the attempt to set it.
    EXPECT_FALSE(Menu_Item_Enabled(99999));
    // Menu commands and tool buttons enter the FIFO alike, value1 the command.
    for (int id : {40003, 40005, 40117, 40112}) {
        const Message m = Get_Message();
        EXPECT_EQ(m.kind, Message_Kind::Menu);
        EXPECT_EQ(m.window, Root_Window);
        EXPECT_EQ(m.value1, id);
    }
    // 103 + 512 = 615
    EXPECT_EQ(record_from("WindowOpen"),
              (std::vector<std::string>{
                  R"({"call":"WindowOpen","window":0,"title":"Kestrel Suite ToolBar","width":1024,"height":1,"flags":615,"x":10,"y":10,"menu":30001,"tool_bar":30101})",
                  R"({"call":"Load_Root_Menu","menu":30001})",
                  R"({"call":"WMenuSetString","item":40117,"text":"Vesta"})",
                  R"({"call":"WMenuSetState","item":40009,"kind":"checked","value":"checked"})",
                  R"({"call":"WMenuSetState","item":40009,"kind":"enabled","value":"checked"})",
                  R"({"call":"WMenuSetState","item":99999,"kind":"enabled","value":"disabled"})",
                  R"({"call":"Get_Message","kind":"menu","window":0,"value1":40003,"value2":0})",
                  R"({"call":"Get_Message","kind":"menu","window":0,"value1":40005,"value2":0})",
                  R"({"call":"Get_Message","kind":"menu","window":0,"value1":40117,"value2":0})",
                  R"({"call":"Get_Message","kind":"menu","window":0,"value1":40112,"value2":0})",
              }));
    // A new root menu starts its commands enabled with their resource texts.
    WMenuSetState(40117, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    // Loading the menu again discards what was set on it: the text "Vesta" goes back to "one" and
    // the disabled 40117 is enabled.
    Load_Root_Menu(30001);
    EXPECT_TRUE(Menu_Item_Enabled(40117));
    EXPECT_EQ(Menu_Item_Text(40117), "one");
}

TEST_F(Gui_Dialogs, ScriptCannotPressWhatTheUserCannot) {
    struct Case {
        const char* script;
        void (*setup)();
        const char* message;
    };
    const Case cases[] = {
        {"menu 40117\n", [] { WMenuSetState(40117, Menu_State_Kind::Item_Enabled, Item_State::Disabled); },
         "headless script line 1: \"menu\": menu command 40117 is disabled"},
        // The disabled command's tool button is disabled too.
        {"\ntool 40117\n", [] { WMenuSetState(40117, Menu_State_Kind::Item_Enabled, Item_State::Disabled); },
         "line 2: \"tool\": tool-bar button 40117 is disabled"},
        {"menu 40112\n", [] { WMenuSetState(40044, Menu_State_Kind::Item_Enabled, Item_State::Disabled); },
         "menu command 40112 is under the disabled popup 40044"},
        {"menu 40044\n", [] {}, "menu command 40044 is a popup"},
        {"menu 40005\n", [] {}, "menu command 40005 is not in the root menu"},
        {"tool 40043\n", [] {}, "tool-bar button 40043 is not on the tool bar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // setup has to run after WindowOpen, since opening loads the root menu and that starts its
        // commands enabled. If a line were accepted, Get_Message would return and exit(0) would
        // fail the case by its exit code.
        EXPECT_EXIT(
            {
                Gui_Start_Headless(c.script);
                WindowOpen(root_options());
                c.setup();
                Get_Message();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
    // Here the program's own call is at fault, not a script line: an unregistered menu or dialog
    // id ends the program with the name of the call in the message.
    EXPECT_EXIT(
        {
            Gui_Start_Headless("");
            Load_Root_Menu(12345);
        },
        ::testing::ExitedWithCode(1), "Load_Root_Menu: menu 12345 is not registered");
    EXPECT_EXIT(
        {
            Gui_Start_Headless("");
            WDialogLoad(777);
        },
        ::testing::ExitedWithCode(1), "WDialogLoad: dialog 777 is not registered");
}

TEST_F(Gui_Dialogs, StatusBarPartsAndTexts) {
    Gui_Start_Headless("");
    WindowOpen(root_options());
    WindowStatusBarParts(8, {1200, 4350, 650, 1400, 410, 560, 425, -1}, {0, 1, 0, 1, 0, 1, 0, 1});
    WindowOutStatusBar(1, "Working Directory:");
    WindowOutStatusBar(8, "27/12/2026");
    // The call is recorded all the same, without an ignored mark, so only the empty text read back
    // below shows that it had no effect.
    WindowOutStatusBar(9, "lost");  // no part 9: ignored
    EXPECT_EQ(Status_Bar_Text(1), "Working Directory:");
    EXPECT_EQ(Status_Bar_Text(2), "");
    EXPECT_EQ(Status_Bar_Text(8), "27/12/2026");
    EXPECT_EQ(Status_Bar_Text(9), "");
    EXPECT_EQ(Status_Bar_Text(0), "");
    // Missing widths take the rest, missing styles are 0; a new layout empties the parts.
    WindowStatusBarParts(3, {2000}, {1});
    EXPECT_EQ(Status_Bar_Text(1), "");
    EXPECT_EQ(record_from("WindowStatusBarParts"),
              (std::vector<std::string>{
                  R"({"call":"WindowStatusBarParts","count":8,"widths":[1200,4350,650,1400,410,560,425,-1],"styles":[0,1,0,1,0,1,0,1]})",
                  R"({"call":"WindowOutStatusBar","part":1,"text":"Working Directory:"})",
                  R"({"call":"WindowOutStatusBar","part":8,"text":"27/12/2026"})",
                  R"({"call":"WindowOutStatusBar","part":9,"text":"lost"})",
                  R"({"call":"WindowStatusBarParts","count":3,"widths":[2000,-1,-1],"styles":[1,0,0]})",
              }));
}

TEST_F(Gui_Dialogs, ModalDialogTypedIntoAndClosedByAPushButton) {
    // Blanks around an unquoted value are dropped, so field 1052 receives "0.5D0", while the
    // quotes keep those around "my editor". The D marks the exponent, as in Fortran, and the value
    // reads as 0.5.
    Gui_Start_Headless("set 1048 60000\nset 1052  0.5D0 \nset 1014 \"  my editor \"\ncheck 1032 1\nradio 1062\nbutton 1\n");
    WDialogLoad(101);
    EXPECT_EQ(Current_Dialog(), 101);
    // Fresh fields: String empty, numbers 0, the first radio button of the group on.
    EXPECT_EQ(WDialogGetRadioButton(1061), 1);
    // These values differ from the ones in the script, so the checks after the dialog closes can
    // tell typed input from what the program put there.
    WDialogPutInteger(1048, 50000);
    // (F6.3) of 0.7 is " 0.700"; the field shows it without the leading blank.
    WDialogPutReal(1052, 0.7, "(F6.3)");
    WDialogPutString(1014, "vi");
    WDialogPutCheckBox(1032, false);
    WDialogPutRadioButton(1061);
    // Any member names the group, and the answer is the position of the button that is on: asking
    // through 1060 gives 2 because 1061 is the second of three.
    EXPECT_EQ(WDialogGetRadioButton(1060), 2);
    // A modal show reads the script itself: it applies the five field lines and returns when
    // "button 1" closes the dialog. No Get_Message call is needed here, though the press is still
    // recorded as one.
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Modal);
    EXPECT_EQ(Dialog_Exit_Button(), 1);
    // Closing does not unload: the dialog remains current and its fields can be read until
    // WDialogUnload.
    EXPECT_EQ(WDialogGetInteger(1048), 60000);
    EXPECT_DOUBLE_EQ(WDialogGetReal(1052), 0.5);
    EXPECT_EQ(WDialogGetString(1014), "  my editor ");
    EXPECT_TRUE(WDialogGetCheckBox(1032));
    EXPECT_EQ(WDialogGetRadioButton(1060), 3);
    WDialogUnload();
    EXPECT_EQ(Current_Dialog(), 0);
    // The tail starts at the first put, so the earlier WDialogGetRadioButton call is not in it.
    // The real field keeps the typed text "0.5D0" beside its value 0.5.
    EXPECT_EQ(record_from("WDialogPutInteger"),
              (std::vector<std::string>{
                  R"({"call":"WDialogPutInteger","dialog":101,"field":1048,"value":50000})",
                  R"({"call":"WDialogPutReal","dialog":101,"field":1052,"value":0.7,"text":"0.700"})",
                  R"({"call":"WDialogPutString","dialog":101,"field":1014,"text":"vi"})",
                  R"({"call":"WDialogPutCheckBox","dialog":101,"field":1032,"checked":false})",
                  R"({"call":"WDialogPutRadioButton","dialog":101,"field":1061})",
                  R"({"call":"WDialogGetRadioButton","dialog":101,"field":1060,"position":2})",
                  R"({"call":"WDialogShow","dialog":101,"x":-1,"y":-1,"focus":0,"mode":"modal"})",
                  R"({"call":"set","dialog":101,"field":1048,"text":"60000"})",
                  R"({"call":"set","dialog":101,"field":1052,"text":"0.5D0"})",
                  R"({"call":"set","dialog":101,"field":1014,"text":"  my editor "})",
                  R"({"call":"check","dialog":101,"field":1032,"checked":true})",
                  R"({"call":"radio","dialog":101,"field":1062})",
                  R"({"call":"Get_Message","kind":"button","window":101,"value1":1,"value2":0})",
                  R"({"call":"Dialog_Closed","dialog":101,"button":1})",
                  R"({"call":"WDialogGetInteger","dialog":101,"field":1048,"value":60000})",
                  R"({"call":"WDialogGetReal","dialog":101,"field":1052,"value":0.5,"text":"0.5D0"})",
                  R"({"call":"WDialogGetString","dialog":101,"field":1014,"text":"  my editor "})",
                  R"({"call":"WDialogGetCheckBox","dialog":101,"field":1032,"checked":true})",
                  R"({"call":"WDialogGetRadioButton","dialog":101,"field":1060,"position":3})",
                  R"({"call":"WDialogUnload","dialog":101})",
              }));
}

TEST_F(Gui_Dialogs, ModalDialogClosedByTheUserIsCancelAndOtherActionsAreRefused) {
    // Any push button closes a modal dialog, not only 1 and 2.
    Gui_Start_Headless("button 1033 101\nclose 101\n");
    WDialogLoad(101);
    // The first show ends at the script's "button" line and leaves "close" for the second one.
    WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
    EXPECT_EQ(Dialog_Exit_Button(), 1033);
    // A message queued for another window before the dialog waits for the caller's loop.
    Post_Message({Message_Kind::Expose, 1, 0, 0, 0, 0});
    WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
    // Closing the dialog without pressing a button reports 2, the same as Cancel, so callers need
    // to handle one case only.
    EXPECT_EQ(Dialog_Exit_Button(), 2);
    EXPECT_EQ(calls("Dialog_Closed").back(), R"({"call":"Dialog_Closed","dialog":101,"button":2})");
    const auto kept = Peek_Message();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->kind, Message_Kind::Expose);
    EXPECT_EQ(kept->window, 1);

    // A modal dialog accepts only lines that act on itself: a menu command, a message box answer
    // or a button of dialog 103 ends the program. So does a script that runs out before a button
    // is pressed, as "set 1048 5" does. The brackets are escaped because the messages are
    // patterns.
    const std::pair<const char*, const char*> cases[] = {
        {"set 1048 5\n", "cannot answer modal dialog 101 \\(\"Setting the dimensions\"\\): it has ended"},
        {"menu 40003\n", "modal dialog 101 .*: its next line 1 is \"menu\""},
        {"button 1 103\n", "its next line 1 is \"button\""},
        {"box 1\n", "its next line 1 is \"box\""},
        {"set 1048 12x\n", "line 1: \"set\": field 1048 of dialog 101 takes an integer, not \"12x\""},
        {"set 1052 abc\n", "field 1052 of dialog 101 takes a real number, not \"abc\""},
        {"set 1032 on\n", "field 1032 of dialog 101 cannot be typed into"},
        {"check 1048 1\n", "field 1048 of dialog 101 is not a check box"},
        {"radio 1032\n", "field 1032 of dialog 101 is not a radio button"},
        {"set 5555 x\n", "dialog 101 has no field 5555"},
        {"set 1014 x\n", "field 1014 of dialog 101 is disabled"},
        {"button 1033\n", "\"button\": push button 1033: field 1033 of dialog 101 is hidden"},
        {"button 1007\n", "field 1007 of dialog 101 is not a push button"},
    };
    for (const auto& [script, message] : cases) {
        SCOPED_TRACE(script);
        // Both field states are set for each case, though only the "set 1014" and "button 1033"
        // lines meet them. They must follow WDialogLoad, which starts the fields afresh.
        EXPECT_EXIT(
            {
                Gui_Start_Headless(script);
                WDialogLoad(101);
                WDialogFieldState(1014, Field_State::Disabled);
                WDialogFieldState(1033, Field_State::Hidden);
                WDialogShow(-1, -1, 0, Dialog_Mode::Modal);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), message);
    }
}

TEST_F(Gui_Dialogs, SemiModelessDialogIsServedByTheCallersLoop) {
    // A line without a dialog id goes to the dialog that is current when the line is read. "button
    // 1033" therefore acts on 101, while the last two lines act on 103, which is loaded before
    // they are reached.
    Gui_Start_Headless("set 1014\nbutton 1033\nexpose 0\nbutton 2 101\nset 1046 /s/go.sh\nbutton 1\n");
    WDialogLoad(101);
    WDialogPutString(1014, "emacs");
    WDialogShow(-1, -1, 0, Dialog_Mode::Semi_Modeless);  // returns at once
    // A "set" line produces no message, so this one call applies it and goes on to the button
    // line.
    Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    EXPECT_EQ(m.window, 101);
    EXPECT_EQ(m.value1, 1033);
    EXPECT_EQ(WDialogGetString(1014), "");  // "set 1014" with no text blanks the field
    // Unlike a modal dialog, this one lets messages of other windows through. The press of 1033
    // has not closed it either, since the script's "button 2 101" is still accepted next.
    EXPECT_EQ(Get_Message().kind, Message_Kind::Expose);
    m = Get_Message();
    EXPECT_EQ(m.window, 101);
    EXPECT_EQ(m.value1, 2);
    // A second dialog becomes current; unloading it makes the first current again.
    WDialogLoad(103);
    WDialogShow(-1, -1, 0, Dialog_Mode::Semi_Modeless);
    m = Get_Message();
    EXPECT_EQ(m.window, 103);
    EXPECT_EQ(m.value1, 1);
    EXPECT_EQ(WDialogGetString(1046), "/s/go.sh");
    WDialogUnload();
    EXPECT_EQ(Current_Dialog(), 101);
    WDialogSelect(555);  // not loaded: ignored
    EXPECT_EQ(Current_Dialog(), 101);
    EXPECT_EQ(calls("WDialogShow").back(),
              R"({"call":"WDialogShow","dialog":103,"x":-1,"y":-1,"focus":0,"mode":"semi_modeless"})");
}

// WDialogHide takes a shown dialog off the screen and keeps it loaded and
// current with its values; a second hide, or one of a dialog that is not
// shown, records nothing; the next WDialogShow shows it again.
TEST_F(Gui_Dialogs, HiddenDialogStaysLoadedWithItsValues) {
    Gui_Start_Headless("");
    WDialogLoad(101);
    WDialogHide();  // loaded, never shown
    WDialogPutString(1014, "emacs");
    WDialogShow(-1, -1, 0, Dialog_Mode::Semi_Modeless);
    WDialogHide();
    WDialogHide();
    // Three hides leave one line, that of the only call made while the dialog was on the screen.
    EXPECT_EQ(calls("WDialogHide"), std::vector<std::string>{R"({"call":"WDialogHide","dialog":101})"});
    ASSERT_NE(Loaded_Dialog(101), nullptr);
    EXPECT_FALSE(Loaded_Dialog(101)->shown);
    EXPECT_EQ(Current_Dialog(), 101);
    EXPECT_EQ(WDialogGetString(1014), "emacs");
    WDialogShow(-1, -1, 0, Dialog_Mode::Semi_Modeless);
    EXPECT_TRUE(Loaded_Dialog(101)->shown);
    EXPECT_EQ(calls("WDialogShow").size(), 2u);
}

TEST_F(Gui_Dialogs, WrongFieldIdOrKindIsIgnored) {
    Gui_Start_Headless("");
    WDialogPutString(1014, "no dialog");  // no dialog loaded: nothing recorded, nothing changed
    EXPECT_EQ(WDialogGetString(1014), "");
    WDialogLoad(101);
    WDialogPutString(4242, "x");
    // Each put below names a field that exists but is of another kind; the checks that follow show
    // the fields still at their starting values.
    WDialogPutInteger(1014, 7);      // a String field
    WDialogPutString(1048, "7");     // an Integer field
    WDialogPutCheckBox(1061, true);  // a radio button
    WDialogPutRadioButton(1032);     // a check box
    WDialogFieldState(4242, Field_State::Hidden);
    // A getter used on the wrong kind of field returns a neutral value, 0 or an empty string,
    // instead of converting what the field holds.
    EXPECT_EQ(WDialogGetInteger(1014), 0);
    EXPECT_EQ(WDialogGetString(1048), "");
    EXPECT_EQ(WDialogGetString(1014), "");
    // The call on check box 1032 did not touch the group, so its first button is still on.
    EXPECT_EQ(WDialogGetRadioButton(1060), 1);
    EXPECT_FALSE(WDialogGetCheckBox(1032));
    // Captions of labels and buttons take strings.
    WDialogPutString(1007, "Points:");
    EXPECT_EQ(WDialogGetString(1007), "Points:");
    EXPECT_EQ(WDialogGetString(1), "OK");
    // An invalid format shows the value as the empty format does.
    WDialogPutReal(1052, 0.1, "(F6");
    // The put made before any dialog was loaded is not recorded at all, so the first line is the
    // one for field 4242. With a dialog loaded, a wrong id is recorded and marked as ignored.
    EXPECT_EQ(record_from("WDialogPutString").front(), R"({"call":"WDialogPutString","dialog":101,"field":4242,"ignored":true})");
    EXPECT_EQ(calls("WDialogPutInteger").back(), R"({"call":"WDialogPutInteger","dialog":101,"field":1014,"ignored":true})");
    EXPECT_EQ(calls("WDialogFieldState").back(), R"({"call":"WDialogFieldState","dialog":101,"field":4242,"ignored":true})");
    EXPECT_EQ(calls("WDialogPutReal").back(), R"({"call":"WDialogPutReal","dialog":101,"field":1052,"value":0.1,"text":"0.1"})");
    // Loading again starts afresh.
    WDialogLoad(101);
    EXPECT_EQ(WDialogGetString(1007), "Maximum number of data points");
    // Loading a dialog that is already loaded unloads it first: the test never calls
    // WDialogUnload, yet one is recorded.
    EXPECT_EQ(calls("WDialogUnload").size(), 1u);
}

TEST_F(Gui_Dialogs, HelpFilesOpenWithTheDesktopOpener) {
    // The process id keeps test runs side by side from sharing the file. The blank in the name
    // shows that the path reaches the opener as one argument, not split into words.
    const fs::path file = fs::temp_directory_path() / ("kestrel help " + std::to_string(::getpid()) + ".html");
    std::ofstream(file) << "<html></html>\n";
    std::vector<std::vector<std::string>> launched;
    std::vector<int> flags;
    // The hook stands in for starting a program: it receives the argument list and the flags, and
    // its return value decides the outcome, 0 for started and -1 for a failure.
    Set_Command_Hook([&](const std::vector<std::string>& argv, int f) {
        launched.push_back(argv);
        flags.push_back(f);
        return 0;
    });
    Gui_Start_Headless("");
    WHelpFile(file.string());
    WHelpFile("/nonexistent/ctlcraft.html");
    // Only the existing file reached the opener; the missing one led to the message box checked
    // below and launched nothing.
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", file.string()}}));
    EXPECT_EQ(flags, std::vector<int>{0});
    EXPECT_EQ(calls("WMessageBox"),
              std::vector<std::string>{
                  R"({"call":"WMessageBox","title":"Help File","text":"The help file \"/nonexistent/ctlcraft.html\" does not exist","buttons":"ok","icon":"exclamation","default":1,"pressed":1})"});
    // An opener that cannot start is reported too.
    Set_Command_Hook([](const std::vector<std::string>&, int) { return -1; });
    WHelpFile(file.string());
    EXPECT_EQ(calls("WMessageBox").back(),
              R"({"call":"WMessageBox","title":"Help File","text":"Cannot start program \"xdg-open\": No such file or directory","buttons":"ok","icon":"exclamation","default":1,"pressed":1})");
    // The path is passed through Json_String, so a character that needs escaping would still
    // compare equal.
    EXPECT_EQ(calls("WHelpFile").front(), "{\"call\":\"WHelpFile\",\"file\":" + Json_String(file.string()) + "}");
    fs::remove(file);
}

// The viewer setting's PDF viewer opens ".pdf" files (any case), its words
// then the file; other files and a blank setting go to the desktop's
// opener, and a viewer that cannot start is reported.
TEST_F(Gui_Dialogs, PdfFilesOpenWithTheViewerSetting) {
    const std::string stem = (fs::temp_directory_path() / ("kestrel manual " + std::to_string(::getpid()))).string();
    const std::string pdf = stem + ".pdf", upper = stem + ".PDF", html = stem + ".html";
    // The files have to exist, because WHelpFile reports a missing one and never gets as far as
    // choosing a program.
    for (const auto& f : {pdf, upper, html}) std::ofstream(f) << "x\n";
    std::vector<std::vector<std::string>> launched;
    Set_Command_Hook([&](const std::vector<std::string>& argv, int) {
        launched.push_back(argv);
        return 0;
    });
    Gui_Start_Headless("");
    Set_Help_Viewer(1, "ignored");  // only kind 2 is kept
    EXPECT_EQ(Help_Viewer(1), "");
    Set_Help_Viewer(Help_Viewer_Pdf, "  \"/opt/pdf tools/view\" -fit ");
    // Outer blanks are trimmed but the quotes are kept in the stored setting. They are resolved at
    // launch, where the quoted path with its blank becomes one argument and -fit the next.
    EXPECT_EQ(Help_Viewer(Help_Viewer_Pdf), "\"/opt/pdf tools/view\" -fit");
    WHelpFile(pdf);
    WHelpFile(upper);
    WHelpFile(html);
    Set_Help_Viewer(Help_Viewer_Pdf, "   ");
    WHelpFile(pdf);
    // In order of the calls: both spellings of the ending use the viewer, the .html file uses the
    // opener, and the last .pdf also does because the setting is blank by then.
    const std::vector<std::vector<std::string>> want = {
        {"/opt/pdf tools/view", "-fit", pdf}, {"/opt/pdf tools/view", "-fit", upper}, {"xdg-open", html}, {"xdg-open", pdf}};
    EXPECT_EQ(launched, want);
    EXPECT_TRUE(calls("WMessageBox").empty());
    Set_Help_Viewer(Help_Viewer_Pdf, "/nonexistent/viewer");
    Set_Command_Hook([](const std::vector<std::string>&, int) { return -1; });
    WHelpFile(pdf);
    EXPECT_EQ(calls("WMessageBox").back(),
              R"({"call":"WMessageBox","title":"Help File","text":"Cannot start program \"/nonexistent/viewer\": No such file or directory","buttons":"ok","icon":"exclamation","default":1,"pressed":1})");
    // Empties the setting again, so that this viewer is not carried over into a later test.
    Set_Help_Viewer(Help_Viewer_Pdf, "");
    for (const auto& f : {pdf, upper, html}) fs::remove(f);
}

TEST_F(Gui_Dialogs, DirectorySelectorCanMakeTheChoiceCurrent) {
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end; otherwise later tests would run from the temporary directory.
    const fs::path start = fs::current_path();
    // The system reports the current directory with symbolic links resolved. The canonical form is
    // needed for the comparison to hold where the temporary directory is itself a link.
    const fs::path dir = fs::canonical(fs::temp_directory_path());
    Gui_Start_Headless("dir cancel\ndir " + dir.string() + "\n");
    // A cancelled choice returns an empty string and, even with Select_Change_Dir, leaves the
    // working directory alone.
    EXPECT_EQ(WSelectDir(Select_Change_Dir, "Select Working Directory", start.string()), "");
    EXPECT_EQ(fs::current_path(), start);
    EXPECT_EQ(WSelectDir(Select_Change_Dir, "Select Working Directory", start.string()), dir.string());
    EXPECT_EQ(fs::current_path(), dir);
    fs::current_path(start);
}

TEST_F(Gui_Dialogs, PushButtonsOfAFieldShareItsRowTheOthersTheBottomRow) {
    register_row_dialog();
    Gui_Start_Headless("", "", true);
    EXPECT_EQ(Dialog_Field_Row(1101), 0);  // no dialog loaded
    EXPECT_EQ(Dialog_Default_Button(), 0);
    WDialogLoad(120);
    // Rows count from 1, which leaves 0 free to mean that no dialog is loaded or that the dialog
    // has no such field.
    for (const Row_Case& c : row_cases()) EXPECT_EQ(Dialog_Field_Row(c.field), c.row) << "field " << c.field;
    EXPECT_EQ(Dialog_Field_Row(4711), 0);
    // Return presses OK (1) where there is one.
    EXPECT_EQ(Dialog_Default_Button(), 1);
    WDialogLoad(103);
    // The string field takes row 1, and OK, which is tied to no field, goes to the bottom row,
    // here row 2.
    EXPECT_EQ(Dialog_Field_Row(1), 2);
    EXPECT_EQ(Dialog_Default_Button(), 1);
    // Id 1 is a label in this dialog. The id alone does not make a default button, and Cancel does
    // not take its place, so the result below is 0.
    Register_Dialog({104, "No OK", {{1046, Field_Kind::String, ""}, {2, Field_Kind::Push_Button, "Cancel"},
                                    {1, Field_Kind::Label, "one"}}});
    WDialogLoad(104);
    EXPECT_EQ(Dialog_Default_Button(), 0);
}
