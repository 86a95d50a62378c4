// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's message handling: the command table, the dispatch by
// message kind, the pointer dispatch by plot mode and pointer mode with its
// fault stop, and the loop's routing of a message to its window's handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "shell/dispatch.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {
namespace {

using gui::Message;
using gui::Message_Kind;

// The "entry" and "none" records of menu_texts.txt (see its header).
std::vector<int> quoted_ids(const std::string& record) {
    std::ifstream in(std::string(TRACEWELL_DATA) + "/menu_texts.txt");
    // A file that did not open would otherwise show up only as an empty list of ids.
    EXPECT_TRUE(in);
    std::vector<int> ids;
    std::string line;
    // The tab is part of the match, so a record whose name merely begins with the wanted word is
    // passed over. The number is read from just after the tab and ends at the first character that
    // is not a digit.
    while (std::getline(in, line))
        if (line.rfind(record + "\t", 0) == 0)
            ids.push_back(std::stoi(line.substr(record.size() + 1)));
    return ids;
}

// The ids are compared as lists, so the table must hold the entries in the order of the records in
// menu_texts.txt, not just the same set. The neighbours 40001 and 40226, which have no entry,
// enclose 224 ids, the same number as Command_Table_Size.
TEST(CommandTable, EntriesAreTheQuotedCommands) {
    EXPECT_EQ(Command_Table_Size, 224);
    std::vector<int> ids;
    for (const auto& e : Command_Entries()) ids.push_back(e.id);
    EXPECT_EQ(ids, quoted_ids("entry"));
    // Ids without an entry give a null pointer and are passed over here. The check is that a
    // lookup which does find something finds its own id and not a neighbour's.
    for (int id = First_Command_Id; id <= Last_Command_Id; ++id) {
        const auto* e = Find_Command_Entry(id);
        if (e) {
            EXPECT_EQ(e->id, id);
        }
    }
    // Ids without an entry, in the menus or on the tool bars.
    const std::vector<int> none = quoted_ids("none");
    EXPECT_EQ(none, (std::vector<int>{40112, 40140, 40143, 40153}));
    for (int id : none) EXPECT_EQ(Find_Command_Entry(id), nullptr) << id;
    for (int id : {0, 40001, 40226, -40014}) EXPECT_EQ(Find_Command_Entry(id), nullptr) << id;
    // Every command of the menu and of the main window's tool bars has an
    // entry, except those four.
    std::set<int> shown;
    for (const auto& r : Main_Menu_Rows())
        if (r.kind == Menu_Row_Kind::Command) shown.insert(r.id);
    // A zero among the buttons of a bar is no command id and is left out.
    for (int bar : {30101, 30102, 30103, 30104})
        for (int id : Tool_Bar_Buttons(bar))
            if (id) shown.insert(id);
    // Comparing the two truth values tests both directions: a shown id without an entry must be
    // one of the four, and one of the four must not have an entry.
    for (int id : shown)
        EXPECT_EQ(Find_Command_Entry(id) != nullptr,
                  !std::set<int>(none.begin(), none.end()).count(id))
            << id;
}

// Main-window routines that note what they were called with.
struct Recorder {
    std::vector<std::string> calls;
    // The routines set below hold a pointer to this Recorder, so a copied or moved one would go on
    // noting its calls in the original's list.
    Main_Window_Routines routines;

    Recorder() {
        auto note = [this](std::string what) { return [this, what] { calls.push_back(what); }; };
        // Only two commands are wired. Tests rely on the others having no routine, 40016 among
        // them.
        routines.commands.Set(40014, note("Load_Data_Files"));
        routines.commands.Set(40005, note("Exit_Path"));
        routines.Refresh_Plot_Overlays = note("Refresh_Plot_Overlays");
        routines.Plot_Profiles = note("Plot_Profiles");
        // This note is spelled differently from that of command 40005, so a close request can be
        // told from the menu's exit command.
        routines.Exit_Path = note("exit path");
        // The message kind is noted as its number, so the expected strings depend on the order of
        // Message_Kind: a Mouse_Down reads "MouseMovement_Cursor 4".
        auto plain = [this](std::string what) {
            return [this, what](const Message& m) {
                calls.push_back(what + " " + std::to_string(static_cast<int>(m.kind)));
            };
        };
        // For routines that also take the profile flags, the note gives the number of flags
        // received.
        auto flagged = [this](std::string what) {
            return [this, what](const Message& m, std::vector<int>& flags) {
                calls.push_back(what + " " + std::to_string(static_cast<int>(m.kind)) + " flags " +
                                std::to_string(flags.size()));
            };
        };
        // This must be a reference; filling a copy would leave the Recorder's own pointer routines
        // empty.
        auto& p = routines.pointer;
        p.MouseMovement_Cursor = plain("MouseMovement_Cursor");
        p.MouseMovement_DragPlot = plain("MouseMovement_DragPlot");
        p.MouseMovement_SelExclReg = plain("MouseMovement_SelExclReg");
        p.MouseMovement_OffsetAlign = flagged("MouseMovement_OffsetAlign");
        p.MouseMovement_ScaleY = flagged("MouseMovement_ScaleY");
        p.MouseMovement_ScaleX = flagged("MouseMovement_ScaleX");
        p.MouseMovement_graph2dcontour = plain("MouseMovement_graph2dcontour");
        p.MouseMovement_Graph3D = plain("MouseMovement_Graph3D");
    }

    std::vector<std::string> send(Message_Kind kind, int value1 = 0, const char* mode = "single",
                                  int move = 0) {
        // The list is emptied first, so the result holds the calls of this one message. The
        // message goes straight to Main_Window_Message, without the loop's routing by window.
        calls.clear();
        Main_Window_Message(Message{kind, gui::Root_Window, value1, 0, 0.5, 0.5}, routines, mode,
                            move);
        return calls;
    }
};

using Calls = std::vector<std::string>;

// For a Menu message value1 is the command id. The rows that send 40014 with another kind show
// that the kind is looked at first: the same number then starts no command. The mouse rows use the
// default plot mode "single" and move mode 0, which lead to the cursor routine.
TEST(MainWindowDispatch, ByMessageKind) {
    Recorder r;
    struct Case {
        Message_Kind kind;
        int value1;
        Calls calls;
    };
    const Case cases[] = {
        {Message_Kind::Menu, 40014, {"Load_Data_Files"}},
        {Message_Kind::Menu, 40005, {"Exit_Path"}},
        {Message_Kind::Push_Button, 40014, {}},  // push buttons are not commands
        {Message_Kind::Expose, 0, {"Refresh_Plot_Overlays"}},
        {Message_Kind::Resize, 0, {"Plot_Profiles"}},
        {Message_Kind::Close_Request, 0, {"exit path"}},
        {Message_Kind::Key, 40014, {}},
        {Message_Kind::Field_Changed, 40014, {}},
        {Message_Kind::None, 40014, {}},
        {Message_Kind::Mouse_Down, 1, {"MouseMovement_Cursor 4"}},
        {Message_Kind::Mouse_Up, 1, {"MouseMovement_Cursor 5"}},
        {Message_Kind::Mouse_Move, 0, {"MouseMovement_Cursor 6"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.send(c.kind, c.value1), c.calls) << static_cast<int>(c.kind) << " " << c.value1;
}

TEST(MainWindowDispatch, CommandsWithoutEntryOrRoutineDoNothing) {
    Recorder r;
    // Ids without entry, outside the table, and an entry with no routine wired.
    for (int id : {40112, 40140, 40143, 40153, 40001, 40226, 0, 40016})
        EXPECT_EQ(r.send(Message_Kind::Menu, id), Calls{}) << id;
    // An id without entry takes no routine.
    EXPECT_FALSE(r.routines.commands.Set(40153, [] {}));
    // A refused Set returns false and stores nothing, so Wired stays false and the message sent
    // afterwards still has no effect.
    EXPECT_FALSE(r.routines.commands.Set(40226, [] {}));
    EXPECT_FALSE(r.routines.commands.Wired(40153));
    EXPECT_EQ(r.send(Message_Kind::Menu, 40153), Calls{});
    EXPECT_TRUE(r.routines.commands.Set(40016, [] {}));
    EXPECT_TRUE(r.routines.commands.Wired(40016));
}

// The plot mode decides first. The move mode counts only under "single" and "multi", where 0 to 5
// choose a routine and anything else is a fault; the same 9 that would be a fault there gives
// Cursor under "calculation". Mode names are compared whole and with regard to case: trailing
// blanks are ignored, a leading one is not, and "graph2d" does not pass for "graph2dcontour".
TEST(PointerDispatch, ByPlotModeAndMoveMode) {
    using T = Pointer_Target;
    struct Case {
        const char* mode;
        int move;
        T target;
    };
    const Case cases[] = {
        {"none", 0, T::Nothing},
        {"none", 3, T::Nothing},
        {"single", 0, T::Cursor},
        {"single", 1, T::Drag_Plot},
        {"single", 2, T::Sel_Excl_Reg},
        {"single", 3, T::Offset_Align},
        {"single", 4, T::Scale_Y},
        {"single", 5, T::Scale_X},
        {"multi", 0, T::Cursor},
        {"multi", 5, T::Scale_X},
        {"single", 6, T::Fault},
        {"multi", -1, T::Fault},
        {"calculation", 0, T::Cursor},
        {"calculation", 1, T::Cursor},  // whatever was armed before
        {"calculation", 9, T::Cursor},
        {"graph2dcontour", 2, T::Graph2D_Contour},
        {"graph3d", 0, T::Graph3D},
        {"graph3dsurf", 4, T::Graph3D},
        {"single              ", 2, T::Sel_Excl_Reg},  // blank-padded to 20
        {"Single", 0, T::Nothing},
        {" single", 0, T::Nothing},
        {"graph2d", 0, T::Nothing},
        {"", 0, T::Nothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Choose_Pointer_Routine(c.mode, c.move), c.target)
            << "\"" << c.mode << "\" " << c.move;
}

TEST(PointerDispatch, EveryPointerKindReachesTheChosenRoutine) {
    Recorder r;
    // Three flags, so that "flags 3" in the notes shows the shell's list reaching the routines
    // that take it.
    Shell().Selected_Profile_Flags = {1, 0, 1};
    for (auto kind : {Message_Kind::Mouse_Down, Message_Kind::Mouse_Up, Message_Kind::Mouse_Move}) {
        const std::string k = std::to_string(static_cast<int>(kind));
        EXPECT_EQ(r.send(kind, 1, "none", 0), Calls{});
        EXPECT_EQ(r.send(kind, 1, "single", 1), Calls{"MouseMovement_DragPlot " + k});
        EXPECT_EQ(r.send(kind, 1, "single", 2), Calls{"MouseMovement_SelExclReg " + k});
        EXPECT_EQ(r.send(kind, 1, "multi", 3),
                  Calls{"MouseMovement_OffsetAlign " + k + " flags 3"});
        EXPECT_EQ(r.send(kind, 1, "multi", 4), Calls{"MouseMovement_ScaleY " + k + " flags 3"});
        EXPECT_EQ(r.send(kind, 1, "single", 5), Calls{"MouseMovement_ScaleX " + k + " flags 3"});
        EXPECT_EQ(r.send(kind, 1, "calculation", 2), Calls{"MouseMovement_Cursor " + k});
        EXPECT_EQ(r.send(kind, 1, "graph2dcontour", 0), Calls{"MouseMovement_graph2dcontour " + k});
        EXPECT_EQ(r.send(kind, 1, "graph3dsurf", 0), Calls{"MouseMovement_Graph3D " + k});
    }
    // The shell state is shared by the tests of this program, so the flags must not stay behind.
    Shell().Selected_Profile_Flags.clear();
}

TEST(PointerDispatchDeathTest, UnknownMoveModeStopsWithItsFaultInABox) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child writes the record file named here
    kestrel::testing::Scratch_Dir dir("tracewell_fault");
    const std::string log = dir.file("record.jsonl");
    // These are the values just outside the valid range of 0 to 5, one on each side.
    for (int move : {6, -1}) {
        // The block runs in a child process, so restarting the toolkit there leaves the parent's
        // as it was, and the record file is what brings the box text back. The empty pattern
        // accepts whatever is written to the error stream; the exit code must be 1.
        EXPECT_EXIT(
            {
                gui::Gui_End();
                gui::Gui_Start_Headless("", log);
                Recorder r;
                r.send(Message_Kind::Mouse_Move, 0, "multi", move);
            },
            ::testing::ExitedWithCode(1), "");
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        // The searched text ends with the closing quote, so the box text must end exactly there,
        // trailing blank included.
        EXPECT_NE(text.str().find(
                      "\"call\":\"WMessageBox\",\"title\":\"Error Message\",\"text\":\"Fault: "
                      "/pwk_win_root/Ihand_WinRoot/17 Unknown MoveMode \""),
                  std::string::npos)
            << text.str();
    }
}

TEST(MessageLoop, RoutesEachMessageToItsWindowsHandler) {
    std::vector<std::string> calls;
    Window_Handlers h;
    h.ihand_winroot = [&] { calls.push_back("winroot"); };
    h.ihand_winqvprf = [&] { calls.push_back("winqvprf"); };
    h.Ihand_Viewer_Window = [&] { calls.push_back("viewer"); };
    h.Ihand_Dialog_128 = [&] { calls.push_back("dialog128"); };
    h.Ihand_HKLGen_Dialog = [&] { calls.push_back("hklgen"); };
    // A full copy, put back on the last line, because the test changes the child window ids and
    // each routed message changes the current window.
    const Shell_State saved = Shell();
    const auto route = [&](int window) {
        calls.clear();
        Route_Message(Message{Message_Kind::Menu, window, 40014, 0, 0, 0}, h);
        return calls;
    };

    // Before the child windows open, their ids are 40 and 41.
    EXPECT_EQ(route(0), Calls{"winroot"});
    EXPECT_EQ(route(40), Calls{"winqvprf"});
    EXPECT_EQ(route(41), Calls{"viewer"});
    // Once the real ids are set, the earlier ones no longer count: window 40 reached the quick
    // view handler above and reaches none in the rows below.
    Shell().Quick_View_Window = 2;
    Shell().Viewer_Window = 3;
    struct Case {
        int window;
        Calls calls;
    };
    const Case cases[] = {
        {0, {"winroot"}},  {2, {"winqvprf"}}, {3, {"viewer"}}, {128, {"dialog128"}},
        {156, {"hklgen"}}, {40, {}},          {7, {}},         {115, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(route(c.window), c.calls) << c.window;
    // This is the window of the last row, so it depends on the order of the rows. No handler was
    // called for 115, yet the window and the message were still kept in the shell state.
    EXPECT_EQ(Shell().Current_Window, 115);
    EXPECT_EQ(Shell().Current_Message.value1, 40014);

    // A child id left at the root window's (a window never opened) does not
    // take the main window's messages.
    Shell().Quick_View_Window = 0;
    Shell().Viewer_Window = 0;
    EXPECT_EQ(route(0), Calls{"winroot"});

    // The window is taken again from the kept current window after each
    // handler: a handler that makes the clipboard dialog current hands the
    // message on to its handler.
    h.ihand_winroot = [&] {
        calls.push_back("winroot");
        Shell().Current_Window = Clipboard_Dialog;
    };
    // One message, two handlers: window 0 matches the root handler, which makes the clipboard
    // dialog current, and the later comparison with the dialog's id then matches too. This works
    // only while the root window is tested before the dialog.
    EXPECT_EQ(route(0), (Calls{"winroot", "dialog128"}));
    Shell() = saved;
}

// The loop's own handlers of the text viewer and the clipboard dialog.
struct Loop_Handlers : ::testing::Test {
    Window_Handlers h;
    // The copy is made when the fixture is constructed, before SetUp and the test body run, so
    // TearDown puts back the state from before the test.
    Shell_State saved = Shell();
    void SetUp() override {
        // The toolkit is ended and started again so that no window or dialog of an earlier test is
        // still open. The resources are registered after the start and before a test loads a
        // dialog.
        gui::Gui_End();
        gui::Gui_Start_Headless("");
        Register_Main_Window_Resources();
        h.Ihand_Viewer_Window = Ihand_Viewer_Window;
        h.Ihand_Dialog_128 = Ihand_Dialog_128;
    }
    void TearDown() override {
        gui::Gui_End();
        Shell() = saved;
    }
    // Messages take the loop's own route, so a handler is reached only if the shell state or a
    // fixed id ties the window to it.
    void send(Message_Kind kind, int window, int value1 = 0) {
        Route_Message(Message{kind, window, value1, 0, 0, 0}, h);
    }
};

TEST_F(Loop_Handlers, ViewerClosesOnCancelOrCloseRequest) {
    const auto open = [] {
        gui::Select_Window(gui::Root_Window);
        // The id is kept in the shell state because Route_Message compares against it to find the
        // viewer. The root window is selected again afterwards, so that a later change of the
        // current window must come from the handler.
        Shell().Viewer_Window = gui::WindowOpenChild("Tracewell text editor", 600, 400);
        gui::Select_Window(gui::Root_Window);
        return Shell().Viewer_Window;
    };
    int viewer = open();
    send(Message_Kind::Push_Button, viewer, 1);
    send(Message_Kind::Mouse_Move, viewer);
    // The key carries the same value 2 as the cancel button below, yet the window stays open: the
    // handler looks at the kind as well as the value.
    send(Message_Kind::Key, viewer, 2);
    EXPECT_TRUE(gui::Window_Is_Open(viewer));
    EXPECT_EQ(gui::Current_Window(), viewer);    // selected by its handler
    send(Message_Kind::Push_Button, viewer, 2);  // the kit's cancel
    EXPECT_FALSE(gui::Window_Is_Open(viewer));
    // The id is taken again, since the first window is closed and the new one need not have the
    // same number.
    viewer = open();
    send(Message_Kind::Close_Request, viewer);
    EXPECT_FALSE(gui::Window_Is_Open(viewer));
}

TEST_F(Loop_Handlers, ClipboardClearKeepsItOpenCloseUnloadsIt) {
    const auto open = [] {
        // Two constants are in use: Clipboard_Dialog_Id is what the toolkit loads and reports as
        // current, Clipboard_Dialog is the window number carried by the messages.
        gui::WDialogLoad(Clipboard_Dialog_Id);
        gui::WDialogPutString(Clipboard_Text_Field, "  2  0  0   Phase 1");
        gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0,
                         gui::Dialog_Mode::Modeless);
        // The test sets the flag itself when it opens the dialog; the handler must reset it on
        // closing and leave it alone on clearing.
        Shell().Clipboard_Open_Flag = true;
    };
    open();
    send(Message_Kind::Push_Button, Clipboard_Dialog, 1);  // no such button: nothing
    EXPECT_EQ(gui::WDialogGetString(Clipboard_Text_Field), "  2  0  0   Phase 1");
    send(Message_Kind::Push_Button, Clipboard_Dialog, Clipboard_Clear_Button);
    EXPECT_EQ(gui::Current_Dialog(), Clipboard_Dialog_Id);
    // Clearing writes a single blank, not an empty string, and the dialog stays loaded.
    EXPECT_EQ(gui::WDialogGetString(Clipboard_Text_Field), " ");
    EXPECT_TRUE(Shell().Clipboard_Open_Flag);
    send(Message_Kind::Push_Button, Clipboard_Dialog, Clipboard_Close_Button);
    EXPECT_EQ(gui::Current_Dialog(), 0);
    EXPECT_FALSE(Shell().Clipboard_Open_Flag);
    open();  // the next pick loads it again
    // Closing the window has the same effect as the close button: the dialog is unloaded and the
    // flag is reset.
    send(Message_Kind::Close_Request, Clipboard_Dialog);
    EXPECT_EQ(gui::Current_Dialog(), 0);
    EXPECT_FALSE(Shell().Clipboard_Open_Flag);
}

TEST(UnwiredCommands, DisabledInTheMenuUntilWired) {
    Command_Handlers handlers;
    // With nothing wired, the list is as long as the table of entries. Each routine set takes one
    // id off it, so wiring 40005 and 40018 leaves two fewer.
    EXPECT_EQ(Unwired_Commands(handlers).size(), Command_Entries().size());
    handlers.Set(40005, [] {});
    handlers.Set(40018, [] {});
    const auto unwired = Unwired_Commands(handlers);
    EXPECT_EQ(unwired.size(), Command_Entries().size() - 2);
    EXPECT_EQ(std::count(unwired.begin(), unwired.end(), 40005), 0);

    gui::Gui_End();
    gui::Gui_Start_Headless("");
    Register_Main_Window_Resources();
    // The menu is loaded before the unwired commands are disabled, so that its items are there to
    // be greyed.
    gui::Load_Root_Menu(Main_Menu_Id);
    Disable_Unwired_Commands(handlers);
    EXPECT_TRUE(gui::Menu_Item_Enabled(40005));
    EXPECT_TRUE(gui::Menu_Item_Enabled(40018));
    EXPECT_FALSE(gui::Menu_Item_Enabled(40014));
    EXPECT_FALSE(gui::Menu_Item_Enabled(40140));  // greyed, without entry
    gui::Gui_End();

    // These calls come after Gui_End, so the answer depends on the handlers and the id, not on a
    // loaded menu. Neither 40140 nor 40153 has an entry, yet they differ, so a missing entry alone
    // does not make a command unavailable.
    EXPECT_TRUE(Command_Available(handlers, 40005));
    EXPECT_FALSE(Command_Available(handlers, 40014));
    EXPECT_FALSE(Command_Available(handlers, 40140));
    EXPECT_TRUE(Command_Available(handlers, 40153));  // a button that does nothing, still pressable
}

}  // namespace
}  // namespace kestrel::tracewell
