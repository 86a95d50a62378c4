// SPDX-License-Identifier: GPL-3.0-or-later
// Tab controls whose pages are dialogs, and the colour picker, through the
// headless backend: pages loaded and unloaded with their dialog, the page
// shown chosen by the program and by the user's "tab" line, disabled pages
// refused, entries and push buttons of the page shown reaching its model
// with the holding dialog as the message's window, and "colour" lines
// answering the picker (confirmed or cancelled).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/sys.hpp"
#include "gui_test_support.hpp"

using namespace kestrel::gui;
using namespace kestrel::gui::test;

namespace {

constexpr int Holder = 170, Tabs = 1700, Page_A = 171, Page_B = 172;

void register_dialogs() {
    Register_Dialog({Page_A, "Colours", {{1711, Field_Kind::String, "Title"},
                      {1713, Field_Kind::Label, ""},
                      {1712, Field_Kind::Push_Button, "Change"}}});
    Register_Dialog({Page_B,
                     "Levels",
                     {{1721, Field_Kind::Check_Box, "Smooth"},
                      {1722, Field_Kind::Drop_List, "Type", 0, 0, {}, {"Line", "Fill"}},
                      {1723, Field_Kind::Radio_Button, "A", 1},
                      {1724, Field_Kind::Radio_Button, "B", 1}}});
    Register_Dialog({Holder,
                     "Preferences",
                     {{Tabs, Field_Kind::Tab, "", 0, 0, {}, {}, {Page_A, Page_B}},
                      {1, Field_Kind::Push_Button, "Apply"},
                      {2, Field_Kind::Push_Button, "Exit"}}});
}

class Tabs_And_Colour : public ::testing::Test {
protected:
    void SetUp() override { register_dialogs(); }
    void TearDown() override { Gui_End(); }
};

void show() { WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless); }

}  // namespace

TEST_F(Tabs_And_Colour, PagesLoadWithTheirDialogAndTheProgramChoosesThePageShown) {
    Gui_Start_Headless("");
    WDialogLoad(Holder);
    // The pages load first, each naming its holder; the holder ends current.
    EXPECT_EQ(calls("WDialogLoad"), (std::vector<std::string>{R"({"call":"WDialogLoad","dialog":171,"page_of":170})",
                                                              R"({"call":"WDialogLoad","dialog":172,"page_of":170})",
                                                              R"({"call":"WDialogLoad","dialog":170})"}));
    EXPECT_EQ(Current_Dialog(), Holder);
    EXPECT_EQ(WDialogGetTab(Tabs), Page_A);
    EXPECT_EQ(Dialog_Tab_State(Tabs, Page_B), Field_State::Enabled);
    WDialogSetTab(Tabs, Page_B);
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WDialogSetTab","dialog":170,"field":1700,"page":172})");
    WDialogTabState(Tabs, Page_A, Field_State::Disabled);
    EXPECT_EQ(Headless_Record().back(),
              R"({"call":"WDialogTabState","dialog":170,"field":1700,"page":171,"state":"disabled"})");
    EXPECT_EQ(Dialog_Tab_State(Tabs, Page_A), Field_State::Disabled);
    // A page not in the control, a field of another kind and Hidden are ignored.
    WDialogSetTab(Tabs, 999);
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WDialogSetTab","dialog":170,"field":1700,"page":999,"ignored":true})");
    WDialogTabState(Tabs, Page_B, Field_State::Hidden);
    EXPECT_EQ(Dialog_Tab_State(Tabs, Page_B), Field_State::Enabled);
    WDialogSetTab(1, Page_A);
    EXPECT_EQ(WDialogGetTab(Tabs), Page_B);
    // A page's fields are put while the page is current.
    WDialogSelect(Page_A);
    WDialogPutString(1711, "Plot");
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WDialogPutString","dialog":171,"field":1711,"text":"Plot"})");
    // A swatch painted in its colour; a wrong field is recorded as ignored.
    EXPECT_FALSE(Dialog_Field_Colour(1713).has_value());
    WDialogColour(1713, {255, 128, 0});
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WDialogColour","dialog":171,"field":1713,"colour":[255,128,0]})");
    EXPECT_EQ(Dialog_Field_Colour(1713), (Colour{255, 128, 0}));
    WDialogColour(1799, {1, 1, 1});
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WDialogColour","dialog":171,"field":1799,"colour":[1,1,1],"ignored":true})");
    WDialogSelect(Holder);
    // Unloading the holder unloads its pages first.
    WDialogUnload();
    EXPECT_EQ(Current_Dialog(), 0);
    const auto unloads = calls("WDialogUnload");
    EXPECT_EQ(unloads, (std::vector<std::string>{R"({"call":"WDialogUnload","dialog":171})",
                                                 R"({"call":"WDialogUnload","dialog":172})",
                                                 R"({"call":"WDialogUnload","dialog":170})"}));
}

TEST_F(Tabs_And_Colour, TheUsersEntriesReachThePageShownAndItsMessagesTheHolder) {
    Gui_Start_Headless(
        "set 1711 Single plot\n"
        "button 1712\n"
        "tab 1700 172\n"
        "check 1721 1\n"
        "radio 1724\n"
        "choose 1722 2\n"
        "button 1\n");
    WDialogLoad(Holder);
    show();
    Message m = Get_Message();
    // The set changed page A's model; its button's message names the holder.
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    EXPECT_EQ(m.window, Holder);
    EXPECT_EQ(m.value1, 1712);
    WDialogSelect(Page_A);
    EXPECT_EQ(WDialogGetString(1711), "Single plot");
    WDialogSelect(Holder);
    m = Get_Message();  // tab, check and radio queue nothing; the choice does
    EXPECT_EQ(m.kind, Message_Kind::Field_Changed);
    EXPECT_EQ(m.window, Holder);
    EXPECT_EQ(m.value1, 1722);
    EXPECT_EQ(m.value2, 1722);
    EXPECT_EQ(WDialogGetTab(Tabs), Page_B);
    WDialogSelect(Page_B);
    EXPECT_TRUE(WDialogGetCheckBox(1721));
    EXPECT_EQ(WDialogGetRadioButton(1723), 2);
    EXPECT_EQ(WDialogGetOption(1722), 2);
    WDialogSelect(Holder);
    m = Get_Message();
    EXPECT_EQ(m.window, Holder);
    EXPECT_EQ(m.value1, 1);
    const auto tabs = calls("tab");
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0], R"({"call":"tab","dialog":170,"field":1700,"page":172})");
    EXPECT_EQ(calls("set")[0], R"({"call":"set","dialog":170,"field":1711,"text":"Single plot"})");
}

// A line that reaches a page not shown, a disabled page, or a page that is
// not in the control ends the program with status 1 naming the reason.
TEST_F(Tabs_And_Colour, RefusedPagesEndTheScript) {
    struct Case {
        const char* script;
        bool disable_b;
        const char* reason;
    };
    const Case cases[] = {
        {"check 1721 1\n", false, "page 172 of tab control 1700 of dialog 170 is not the page shown"},
        {"button 1712\ntab 1700 172\n", true, "page 172 of field 1700 of dialog 170 is disabled"},
        {"tab 1700 173\n", false, "field 1700 of dialog 170 has no page 173"},
        {"tab 1711 171\n", false, "field 1711 of dialog 171 is not a tab control"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                register_dialogs();
                Gui_Start_Headless(c.script);
                WDialogLoad(Holder);
                if (c.disable_b) WDialogTabState(Tabs, Page_B, Field_State::Disabled);
                show();
                for (;;) Get_Message();
            },
            ::testing::ExitedWithCode(1), c.reason)
            << c.script;
    }
}

TEST_F(Tabs_And_Colour, ColourLinesAnswerThePicker) {
    Gui_Start_Headless("colour 10 20 255\ncolour cancel\n");
    EXPECT_EQ(Last_Colour_Ok(), 0);
    const std::optional<Colour> a = WSelectColour({1, 2, 3}, "Background");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a, (Colour{10, 20, 255}));
    EXPECT_EQ(Last_Colour_Ok(), 1);
    EXPECT_EQ(Headless_Record().back(),
              R"({"call":"WSelectColour","title":"Background","start":[1,2,3],"ok":true,"colour":[10,20,255]})");
    EXPECT_FALSE(WSelectColour({10, 20, 255}).has_value());
    EXPECT_EQ(Last_Colour_Ok(), 0);
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WSelectColour","title":"","start":[10,20,255],"ok":false})");
}

TEST_F(Tabs_And_Colour, ColourLinesAreCheckedAndAPickerWithoutOneFails) {
    for (const char* bad : {"colour 1 2\n", "colour 1 2 256\n", "colour red\n"})
        EXPECT_EXIT(Gui_Start_Headless(bad), ::testing::ExitedWithCode(1), "\"colour\" takes red, green and blue")
            << bad;
    EXPECT_EXIT(
        {
            Gui_Start_Headless("button 1\n");
            WSelectColour({0, 0, 0}, "Lattice");
        },
        ::testing::ExitedWithCode(1), "cannot answer a colour picker \\(title \"Lattice\"\\)");
}

// A page that holds a tab control of its own: the user's entries into the
// inner pages' fields, named from the outer dialog, reach the inner page
// shown (its tab chosen through the outer page's control), with the outer
// dialog as the message's window; an inner page not shown refuses them.
TEST_F(Tabs_And_Colour, NestedTabPagesTakeTheUsersEntries) {
    constexpr int Outer = 175, Outer_Tabs = 1750, Middle = 176, Inner_Tabs = 1760, Inner_A = 177, Inner_B = 178;
    Register_Dialog({Inner_A, "First", {{1771, Field_Kind::Drop_List, "Class", 0, 0, {}, {"a", "b", "c"}}}});
    Register_Dialog({Inner_B, "Second", {{1781, Field_Kind::Check_Box, "On"}}});
    Register_Dialog({Middle, "Middle", {{Inner_Tabs, Field_Kind::Tab, "", 0, 0, {}, {}, {Inner_A, Inner_B}}}});
    Register_Dialog({Outer, "Outer", {{Outer_Tabs, Field_Kind::Tab, "", 0, 0, {}, {}, {Middle}},
                                       {1, Field_Kind::Push_Button, "OK"}}});
    Gui_Start_Headless("choose 1771 3\ntab 1760 178\ncheck 1781 1\nbutton 1\n");
    WDialogLoad(Outer);
    show();
    Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Field_Changed);
    EXPECT_EQ(m.window, Outer);
    EXPECT_EQ(m.value1, 1771);
    WDialogSelect(Inner_A);
    EXPECT_EQ(WDialogGetOption(1771), 3);
    WDialogSelect(Outer);
    m = Get_Message();
    EXPECT_EQ(m.value1, 1);
    WDialogSelect(Middle);
    EXPECT_EQ(WDialogGetTab(Inner_Tabs), Inner_B);
    WDialogSelect(Inner_B);
    EXPECT_TRUE(WDialogGetCheckBox(1781));
    Gui_End();
    EXPECT_EXIT(
        {
            register_dialogs();
            Register_Dialog({Inner_A, "First", {{1771, Field_Kind::Drop_List, "Class", 0, 0, {}, {"a", "b"}}}});
            Register_Dialog({Inner_B, "Second", {{1781, Field_Kind::Check_Box, "On"}}});
            Register_Dialog({Middle, "Middle", {{Inner_Tabs, Field_Kind::Tab, "", 0, 0, {}, {}, {Inner_A, Inner_B}}}});
            Register_Dialog({Outer, "Outer", {{Outer_Tabs, Field_Kind::Tab, "", 0, 0, {}, {}, {Middle}}}});
            Gui_Start_Headless("check 1781 1\n");
            WDialogLoad(Outer);
            show();
            for (;;) Get_Message();
        },
        ::testing::ExitedWithCode(1), "page 178 of tab control 1760 of dialog 176 is not the page shown");
}
