// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog as the client area of the root window, and field changes that
// carry the field left and the field entered, through the headless
// backend: the models, the record lines and the script lines acting on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"

using namespace kestrel::gui;

namespace {

constexpr int Main_Dialog = 102;

std::size_t count_of(std::string_view line) {
    const auto& r = Headless_Record();
    return static_cast<std::size_t>(std::count(r.begin(), r.end(), std::string(line)));
}

// A form of the control-file editor's kind: texts, ticks, a spin, a list
// and a Browse button; report says whether it reports focus moves.
void start(std::string_view script, bool report = true) {
    Gui_End();
    Gui_Start_Headless(script, "", true);
    Dialog_Resource r{Main_Dialog,
                      "Mergix",
                      {{1021, Field_Kind::String, "K-vector:"},
                       {1022, Field_Kind::Check_Box, "Average K-domains"},
                       {1025, Field_Kind::Check_Box, "Twin"},
                       {1027, Field_Kind::String, "Name:"},
                       {1037, Field_Kind::Integer, "N. Domains:"},
                       {1011, Field_Kind::String, "File:"},
                       {1012, Field_Kind::Push_Button, "Browse...", 0, 1011},
                       {1030, Field_Kind::Drop_List, "Type:", 0, 0, {}, {"Type 1", "Type 2", "Type 3"}}}};
    r.report_focus_changes = report;
    Register_Dialog(r);
    Register_Dialog({103, "Other", {{1501, Field_Kind::String, "Other:"}}});
    WindowOpen("GUI Mergix Program", 900, 700);
}

struct Want {
    Message_Kind kind;
    int window, value1, value2;
};

void expect_messages(std::initializer_list<Want> want) {
    for (const Want& w : want) {
        const Message m = Get_Message();
        EXPECT_EQ(m.kind, w.kind);
        EXPECT_EQ(m.window, w.window);
        EXPECT_EQ(m.value1, w.value1);
        EXPECT_EQ(m.value2, w.value2);
    }
}

// The dialog (loaded here) fills the root window: current, shown and
// served modeless; the script acts on it; closing the window takes it out.
TEST(DialogClient, ServedFromTheRootWindowUntilItCloses) {
    start("set 1021 0.5 0 0\n"
          "change 1021 1022\n"
          "check 1022 1\n"
          "field 1022 102\n"
          "choose 1030 2\n"
          "button 1012\n"
          "change 1011 0 102\n"
          "change 1022 1021\n"
          "change 1037 1037\n"
          "close 0\n");
    Window_Dialog_Client(Root_Window, Main_Dialog);
    EXPECT_EQ(count_of("{\"call\":\"WDialogLoad\",\"dialog\":102}"), 1u);
    EXPECT_EQ(count_of("{\"call\":\"Window_Dialog_Client\",\"window\":0,\"dialog\":102}"), 1u);
    EXPECT_EQ(Current_Dialog(), Main_Dialog);
    EXPECT_EQ(Window_Client_Dialog(Root_Window), Main_Dialog);
    const Dialog_Model* d = Loaded_Dialog(Main_Dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->shown);
    EXPECT_EQ(d->mode, Dialog_Mode::Modeless);
    EXPECT_EQ(d->client_window, Root_Window);
    expect_messages({{Message_Kind::Field_Changed, Main_Dialog, 1021, 1022},
                     {Message_Kind::Field_Changed, Main_Dialog, 1022, 0},
                     {Message_Kind::Field_Changed, Main_Dialog, 1030, 1030},
                     {Message_Kind::Push_Button, Main_Dialog, 1012, 0},
                     {Message_Kind::Field_Changed, Main_Dialog, 1011, 0},
                     {Message_Kind::Field_Changed, Main_Dialog, 1037, 1037},
                     {Message_Kind::Close_Request, Root_Window, 0, 0}});
    // Out of a check box a move reports nothing (as in Qt).
    EXPECT_EQ(count_of("{\"call\":\"change\",\"dialog\":102,\"left\":1022,\"entered\":1021,\"queued\":false}"), 1u);
    EXPECT_EQ(count_of("{\"call\":\"change\",\"dialog\":102,\"left\":1021,\"entered\":1022}"), 1u);
    EXPECT_EQ(count_of("{\"call\":\"Get_Message\",\"kind\":\"field\",\"window\":102,\"value1\":1021,\"value2\":1022}"),
              1u);
    EXPECT_EQ(count_of("{\"call\":\"change\",\"dialog\":102,\"left\":1011,\"entered\":0}"), 1u);
    EXPECT_EQ(WDialogGetString(1021), "0.5 0 0");
    EXPECT_TRUE(WDialogGetCheckBox(1022));
    EXPECT_EQ(WDialogGetOption(1030), 2);

    WindowClose();
    EXPECT_FALSE(Loaded_Dialog(Main_Dialog)->shown);
    EXPECT_EQ(Window_Client_Dialog(Root_Window), 0);
    EXPECT_EQ(Refused_Push_Button(Main_Dialog, 1012), "push button 1012: dialog 102 is not shown");
    Gui_End();
}

// Another dialog, an editor or a canvas takes the area: the dialog that
// filled it leaves (loaded, not shown); a window not open is ignored.
TEST(DialogClient, WhatTakesTheAreaTakesTheDialogOut) {
    start("");
    Window_Dialog_Client(Root_Window, Main_Dialog);
    Window_Dialog_Client(Root_Window, 103);
    EXPECT_FALSE(Loaded_Dialog(Main_Dialog)->shown);
    EXPECT_TRUE(Loaded_Dialog(103)->shown);
    EXPECT_EQ(Window_Client_Dialog(Root_Window), 103);
    Window_Canvas(Root_Window);
    EXPECT_FALSE(Loaded_Dialog(103)->shown);
    EXPECT_EQ(Window_Client_Dialog(Root_Window), 0);
    Window_Dialog_Client(5, Main_Dialog);
    EXPECT_EQ(count_of("{\"call\":\"Window_Dialog_Client\",\"window\":5,\"dialog\":102,\"ignored\":true}"), 1u);
    EXPECT_FALSE(Loaded_Dialog(Main_Dialog)->shown);
    // Unloading the dialog that fills the area leaves it empty.
    Window_Dialog_Client(Root_Window, Main_Dialog);
    WDialogSelect(Main_Dialog);
    WDialogUnload();
    EXPECT_EQ(Window_Client_Dialog(Root_Window), 0);
    Gui_End();
}

// A dialog without the flag reports no focus move: the line is taken,
// recorded with "queued":false, and the wait goes on with the next line; a
// field's own report (left == entered) is queued as in any dialog.
TEST(DialogClient, FocusMovesOfADialogWithoutTheFlagQueueNothing) {
    start("change 1021 1027\nbutton 1012\nchange 1022 1022\n", false);
    Window_Dialog_Client(Root_Window, Main_Dialog);
    expect_messages({{Message_Kind::Push_Button, Main_Dialog, 1012, 0},
                     {Message_Kind::Field_Changed, Main_Dialog, 1022, 1022}});
    EXPECT_EQ(count_of("{\"call\":\"change\",\"dialog\":102,\"left\":1021,\"entered\":1027,\"queued\":false}"), 1u);
    Gui_End();
}

// A move the user could not make ends the script with the reason: out of
// or into a disabled field, a field the dialog does not have, a dialog not
// shown.
TEST(DialogClientDeathTest, ChangeLinesTheUserCouldNotMakeAreRefused) {
    struct Case {
        const char* script;
        const char* why;
    } const cases[] = {
        {"change 1027 1021\n", "\"change\": field 1027 of dialog 102 is disabled"},
        {"change 1021 1027\n", "\"change\": field 1027 of dialog 102 is disabled"},
        {"change 1021 1999\n", "\"change\": dialog 102 has no field 1999"},
        {"change 1501 0 103\n", "\"change\": dialog 103 is not shown"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(
            {
                start(c.script);
                Window_Dialog_Client(Root_Window, Main_Dialog);
                WDialogLoad(103);
                WDialogSelect(Main_Dialog);
                WDialogFieldState(1027, Field_State::Disabled);
                Get_Message();
            },
            ::testing::ExitedWithCode(1), c.why)
            << c.script;
}

TEST(DialogClientDeathTest, AnUnregisteredDialogEndsTheProgram) {
    EXPECT_EXIT(
        {
            start("");
            Window_Dialog_Client(Root_Window, 999);
        },
        ::testing::ExitedWithCode(1), "dialog 999 is not registered");
}

}  // namespace
