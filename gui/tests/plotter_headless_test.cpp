// SPDX-License-Identifier: GPL-3.0-or-later
// What the pattern plotter asks of the layer, through the headless backend:
// tool bars swapped by slot with the states of their commands, the pointer
// messages switched per kind, cursor shapes, the five status-bar parts,
// Latin-1 texts in the record, and the presentation graphics of its graph
// (error bars, keys, scales and their number formats, coded axis legends,
// fonts with style bits) as tagged primitives.
#include <gtest/gtest.h>

#include <cmath>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "gui_test_support.hpp"

using namespace kestrel::gui;
using kestrel::gui::test::calls;
using kestrel::gui::test::plotter_options;
using kestrel::gui::test::register_plotter_bars;

namespace {

class Plotter_Headless : public ::testing::Test {
protected:
    void TearDown() override { Gui_End(); }
};

constexpr auto Enabled = Menu_State_Kind::Item_Enabled;
constexpr auto Checked = Menu_State_Kind::Item_Checked;

std::vector<Message_Kind> kinds_until_menu() {
    std::vector<Message_Kind> k;
    for (;;) {
        const Message m = Get_Message();
        k.push_back(m.kind);
        if (m.kind == Message_Kind::Menu) return k;
    }
}

// The primitives of a bitmap with a tag.
std::vector<Gr_Primitive> tagged(int bitmap, std::string_view tag) {
    std::vector<Gr_Primitive> out;
    for (const auto& p : Gr_Display_List(Gr_Select_Bitmap, bitmap))
        if (p.tag == tag) out.push_back(p);
    return out;
}

}  // namespace

TEST_F(Plotter_Headless, ToolBarsSwapBySlotAndTheCommandsKeepTheirStates) {
    register_plotter_bars();
    Gui_Start_Headless("tool 40095\ntool 40105\n");
    WindowOpen(plotter_options());
    EXPECT_EQ(Tool_Bar_In_Slot(Tool_Bar_Top), 30101);
    EXPECT_EQ(Tool_Bar_In_Slot(Tool_Bar_Second), 0);
    EXPECT_FALSE(Tool_Button_Shown(40095));

    // The single-profile mode: its top bar and the second bar.
    Load_Tool_Bar(30102, Tool_Bar_Top);
    Load_Tool_Bar(30104, Tool_Bar_Second);
    EXPECT_EQ(Tool_Bar_In_Slot(1), 30102);
    EXPECT_EQ(Tool_Bar_In_Slot(4), 30104);
    for (int id : {40014, 40095, 40138, 40019, 40133, 40105}) EXPECT_TRUE(Tool_Button_Shown(id)) << id;

    // One state per command: the menu item and the toggle button of 40095
    // are checked together; 40138 is on a bar only.
    WMenuSetState(40095, Checked, Item_State::Checked);
    WMenuSetState(40138, Checked, Item_State::Checked);
    EXPECT_TRUE(Menu_Item_Checked(40095));
    EXPECT_TRUE(Menu_Item_Checked(40138));
    EXPECT_EQ(Get_Message().value1, 40095);

    // Greyed, then its bar leaves: the button is gone, the state is kept
    // and shows again when the bar comes back. A command of a registered
    // bar that is not loaded takes its state for the bar.
    WMenuSetState(40105, Enabled, Item_State::Disabled);
    Load_Tool_Bar(0, Tool_Bar_Second);
    EXPECT_EQ(Tool_Bar_In_Slot(4), 0);
    EXPECT_FALSE(Tool_Button_Shown(40105));
    EXPECT_FALSE(Menu_Item_Enabled(40133));  // neither in the menu nor on a loaded bar
    WMenuSetState(40113, Enabled, Item_State::Disabled);
    Load_Tool_Bar(30104, Tool_Bar_Second);
    EXPECT_FALSE(Menu_Item_Enabled(40105));
    EXPECT_FALSE(Menu_Item_Enabled(40113));
    EXPECT_TRUE(Menu_Item_Enabled(40133));
    WMenuSetState(40105, Enabled, Item_State::Enabled);
    EXPECT_EQ(Get_Message().value1, 40105);

    // Back to no profile: the first bar again (its buttons shared with the
    // second keep their states), slot 4 emptied.
    Load_Tool_Bar(30101, Tool_Bar_Top);
    Load_Tool_Bar(0, Tool_Bar_Second);
    EXPECT_TRUE(Tool_Button_Shown(40019));
    EXPECT_FALSE(Tool_Button_Shown(40095));
    EXPECT_TRUE(Menu_Item_Checked(40095));  // still a menu item
    EXPECT_EQ(calls("Load_Tool_Bar"), (std::vector<std::string>{
                                          R"({"call":"Load_Tool_Bar","slot":1,"tool_bar":30102})",
                                          R"({"call":"Load_Tool_Bar","slot":4,"tool_bar":30104})",
                                          R"({"call":"Load_Tool_Bar","slot":4,"tool_bar":0})",
                                          R"({"call":"Load_Tool_Bar","slot":4,"tool_bar":30104})",
                                          R"({"call":"Load_Tool_Bar","slot":1,"tool_bar":30101})",
                                          R"({"call":"Load_Tool_Bar","slot":4,"tool_bar":0})",
                                      }));
    // The menu loaded again (the plotter attaches it after the window
    // opens): the bars' commands keep their states, the menu's start afresh.
    Load_Root_Menu(30001);
    EXPECT_FALSE(Menu_Item_Checked(40095));
    Load_Tool_Bar(30104, Tool_Bar_Second);
    EXPECT_FALSE(Menu_Item_Enabled(40113));
}

TEST_F(Plotter_Headless, ToolBarFaultsAndButtonsTheUserCannotPress) {
    register_plotter_bars();
    struct Case {
        const char* script;
        void (*call)();
        const char* message;
    };
    const Case cases[] = {
        {"", [] { Load_Tool_Bar(30109, 1); }, "Load_Tool_Bar: tool bar 30109 is not registered"},
        {"", [] { Load_Tool_Bar(30101, 5); }, "Load_Tool_Bar: slot 5 is not a tool-bar slot \\(1 to 4\\)"},
        {"tool 40133\n",
         [] {
             Load_Tool_Bar(30104, 4);
             Load_Tool_Bar(0, 4);
             Get_Message();
         },
         "tool-bar button 40133 is not on the tool bar"},
        {"tool 40105\n",
         [] {
             Load_Tool_Bar(30104, 4);
             WMenuSetState(40105, Enabled, Item_State::Disabled);
             Get_Message();
         },
         "tool-bar button 40105 is disabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(
            {
                Gui_Start_Headless(c.script);
                WindowOpen(plotter_options());
                c.call();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(Plotter_Headless, PointerMessagesSwitchedOffAreTakenFromTheScriptAndNoted) {
    const char* script = "press 102 1 0.5 0.25\nmove 102 0.5 0.5\nrelease 102 1 0.75 0.5\nmenu 40005\n";
    using K = Message_Kind;
    struct Case {
        std::vector<K> off;
        std::vector<K> received;
    };
    const Case cases[] = {
        {{}, {K::Mouse_Down, K::Mouse_Move, K::Mouse_Up, K::Menu}},
        {{K::Mouse_Move}, {K::Mouse_Down, K::Mouse_Up, K::Menu}},
        {{K::Mouse_Down, K::Mouse_Up}, {K::Mouse_Move, K::Menu}},  // the plot modes' switches
        {{K::Mouse_Down, K::Mouse_Move, K::Mouse_Up}, {K::Menu}},  // no profile loaded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.off.size());
        Gui_Start_Headless(script);
        for (K k : c.off) WMessageEnable(k, false);
        for (K k : {K::Mouse_Down, K::Mouse_Move, K::Mouse_Up})
            EXPECT_EQ(Message_Enabled(k), std::find(c.off.begin(), c.off.end(), k) == c.off.end());
        EXPECT_EQ(kinds_until_menu(), c.received);
        Gui_End();
        EXPECT_TRUE(Message_Enabled(K::Mouse_Move));  // a new start has them all on
    }
    // The record of a line taken while its kind was off, and of the switches.
    Gui_Start_Headless(script);
    WMessageEnable(K::Mouse_Down, false);
    WMessageEnable(K::Mouse_Move, false);
    WMessageEnable(K::Key, false);  // not a pointer message: ignored
    EXPECT_TRUE(Message_Enabled(K::Key));
    WMessageEnable(K::Mouse_Move, true);
    EXPECT_EQ(kinds_until_menu(), (std::vector<K>{K::Mouse_Move, K::Mouse_Up, K::Menu}));
    EXPECT_EQ(calls("WMessageEnable"), (std::vector<std::string>{
                                           R"({"call":"WMessageEnable","kind":"press","on":false})",
                                           R"({"call":"WMessageEnable","kind":"move","on":false})",
                                           R"({"call":"WMessageEnable","kind":"key","on":false,"ignored":true})",
                                           R"({"call":"WMessageEnable","kind":"move","on":true})",
                                       }));
    EXPECT_EQ(calls("press"), (std::vector<std::string>{
                                  R"({"call":"press","window":102,"button":1,"x":0.5,"y":0.25,"queued":false})"}));
    EXPECT_TRUE(calls("move").empty());
}

TEST_F(Plotter_Headless, CursorShapesAreHeldAndRecorded) {
    struct Case {
        Cursor_Shape shape;
        const char* name;
    };
    const Case cases[] = {
        {Cursor_Shape::Cross_Hair, "cross_hair"},   {Cursor_Shape::Wait, "wait"},
        {Cursor_Shape::I_Beam, "i_beam"},           {Cursor_Shape::Size_All, "size_all"},
        {Cursor_Shape::Size_Horizontal, "size_horizontal"}, {Cursor_Shape::Size_Vertical, "size_vertical"},
        {Cursor_Shape::Pointing_Hand, "pointing_hand"}, {Cursor_Shape::Open_Hand, "open_hand"},
        {Cursor_Shape::Closed_Hand, "closed_hand"}, {Cursor_Shape::Arrow, "arrow"},
        {static_cast<Cursor_Shape>(99), "arrow"},  // outside the list: the arrow
    };
    Gui_Start_Headless("");
    EXPECT_EQ(Current_Cursor_Shape(), Cursor_Shape::Arrow);
    for (const auto& c : cases) {
        WCursorShape(c.shape);
        EXPECT_EQ(Headless_Record().back(), std::string(R"({"call":"WCursorShape","shape":")") + c.name + "\"}");
        if (std::string_view(c.name) != "arrow") EXPECT_EQ(Current_Cursor_Shape(), c.shape);
    }
    EXPECT_EQ(Current_Cursor_Shape(), Cursor_Shape::Arrow);
}

TEST_F(Plotter_Headless, FiveStatusPartsByRelativeWidthAndLatin1Texts) {
    register_plotter_bars();
    Gui_Start_Headless("");
    WindowOpen(plotter_options());
    EXPECT_EQ(Status_Bar_Parts(), 0);
    WindowStatusBarParts(5, {4500, 1500, 1500, 1500});
    EXPECT_EQ(Status_Bar_Parts(), 5);
    EXPECT_EQ(Status_Bar_Width(1), 4500);
    EXPECT_EQ(Status_Bar_Width(4), 1500);
    EXPECT_EQ(Status_Bar_Width(5), -1);  // the rest
    EXPECT_EQ(Status_Bar_Width(6), 0);
    WindowOutStatusBar(5, "none");
    // Latin-1 bytes (181 micro, 197 Angstrom) are kept as bytes in the model
    // and escaped in the record, so that it stays valid JSON.
    WindowOutStatusBar(1, "d (\xc5) 2\xb5m");
    EXPECT_EQ(Status_Bar_Text(5), "none");
    EXPECT_EQ(Status_Bar_Text(1), "d (\xc5) 2\xb5m");
    EXPECT_EQ(calls("WindowStatusBarParts"),
              (std::vector<std::string>{
                  R"({"call":"WindowStatusBarParts","count":5,"widths":[4500,1500,1500,1500,-1],"styles":[0,0,0,0,0]})"}));
    EXPECT_EQ(Headless_Record().back(), R"x({"call":"WindowOutStatusBar","part":1,"text":"d (\u00c5) 2\u00b5m"})x");
}

// The graph of the plotter on a page of 1200 x 800 units with the frame from
// 0.15 to 0.85 of it: expected graphics units are 0.15 + 0.7 * (fraction of
// the data range), worked by hand.
class Plotter_Graph : public Plotter_Headless {
protected:
    void SetUp() override {
        Gui_Start_Headless("");
        bitmap = WBitmapCreate(1200, 800);
        IGrSelect(Gr_Select_Bitmap, bitmap);
        IGrUnits(0, 0, 1200, 800);
        Pg_Frame(0.15, 0.15, 0.85, 0.85);
        Pg_Data_Range(0, 10, 0, 100);
        Pg_Scale_Format('X', Pg_Number_Format::Automatic);
        Pg_Scale_Format('Y', Pg_Number_Format::Automatic);
    }
    int bitmap = 0;
};

TEST_F(Plotter_Graph, ErrorBarsAreOneTaggedPrimitiveOfSegments) {
    IGrColourN(0, 0, 255);
    Pg_Error_Bars({2, 4}, {10, 20}, {30, 60}, 4);
    const auto bars = tagged(bitmap, "pg_error_bar");
    ASSERT_EQ(bars.size(), 1u);
    const Gr_Primitive& p = bars[0];
    EXPECT_EQ(p.kind, Gr_Kind::Segments);
    EXPECT_TRUE(p.clip);
    EXPECT_EQ(p.ux, (std::vector<double>{2, 2, 4, 4}));
    EXPECT_EQ(p.uy, (std::vector<double>{10, 30, 20, 60}));
    // x 2 of 0..10: 0.15 + 0.7 * 0.2 = 0.29; y 30 of 0..100: 0.15 + 0.7 * 0.3 = 0.36.
    EXPECT_NEAR(p.gx[1], 0.29, 1e-12);
    EXPECT_NEAR(p.gy[1], 0.36, 1e-12);
    EXPECT_EQ(Headless_Record().back(),
              R"({"call":"Gr","bitmap":1,"kind":"segments","tag":"pg_error_bar","colour":[0,0,255],"cap":4,"points":4,"first":[2,10],"last":[4,60]})");
}

TEST_F(Plotter_Graph, KeyIsABoxWithEachSetsSamplesAndName) {
    // The legend font: Helvetica bold, characters 0.01 by 0.02 of the area;
    // the first row at 0.18, 0.8 of the page, rows 0.02 of it apart.
    WGrTextFont(Gr_Font_Helvetica, Gr_Bold, 0.01, 0.02);
    IGrColour("Black");
    Pg_Key_Entry a{"a.dat", {255, 0, 0}, Gr_Dashed, 2, {0, 0, 255}, 221, 6};
    Pg_Key_Entry b{"bb.xy", {0, 128, 0}, -1, 1, {0, 128, 0}, 0, 5};  // neither line nor marker sample
    Pg_Key(0.18 * 1200, 0.8 * 800, 0.02 * 800, {a, b});
    const auto box = tagged(bitmap, "pg_key");
    const auto lines = tagged(bitmap, "pg_key_line");
    const auto markers = tagged(bitmap, "pg_key_marker");
    const auto texts = tagged(bitmap, "pg_key_text");
    ASSERT_EQ(box.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(markers.size(), 1u);
    ASSERT_EQ(texts.size(), 2u);
    // Box: 0.01 round the rows; its width the sample 0.04, a gap 0.01 and
    // five characters of 0.01: 0.17 .. 0.18 + 0.04 + 0.01 + 0.05 + 0.01 =
    // 0.29; from 0.8 - 0.02 - 0.01 - 0.01 = 0.76 to 0.8 + 0.01 + 0.01 = 0.82.
    EXPECT_EQ(box[0].kind, Gr_Kind::Rectangle);
    EXPECT_NEAR(box[0].gx[0], 0.17, 1e-12);
    EXPECT_NEAR(box[0].gx[1], 0.29, 1e-12);
    EXPECT_NEAR(box[0].gy[0], 0.76, 1e-12);
    EXPECT_NEAR(box[0].gy[1], 0.82, 1e-12);
    EXPECT_EQ(box[0].colour, (Colour{0, 0, 0}));
    // The line sample: 0.18 .. 0.22 at the row's middle, dashed, 2 pixels, red.
    EXPECT_EQ(lines[0].colour, (Colour{255, 0, 0}));
    EXPECT_EQ(lines[0].line_type, Gr_Dashed);
    EXPECT_EQ(lines[0].line_width, 2);
    EXPECT_NEAR(lines[0].gx[0], 0.18, 1e-12);
    EXPECT_NEAR(lines[0].gx[1], 0.22, 1e-12);
    EXPECT_NEAR(lines[0].gy[0], 0.8, 1e-12);
    EXPECT_EQ(markers[0].symbol, 221);
    EXPECT_EQ(markers[0].colour, (Colour{0, 0, 255}));
    EXPECT_NEAR(markers[0].gx[0], 0.20, 1e-12);
    // The names after the gap, in the current colour and font, the second
    // row 0.02 lower; the baseline a third of 0.02 below the middle.
    EXPECT_EQ(texts[0].text, "a.dat");
    EXPECT_EQ(texts[1].text, "bb.xy");
    EXPECT_NEAR(texts[0].gx[0], 0.23, 1e-12);
    EXPECT_NEAR(texts[1].gy[0], 0.78 - 0.02 / 3, 1e-12);
    EXPECT_EQ(texts[1].colour, (Colour{0, 0, 0}));
    EXPECT_EQ(texts[1].font, Gr_Font_Helvetica);
    EXPECT_EQ(texts[1].font_style, Gr_Bold);
    EXPECT_EQ(Headless_Record().back(),
              R"({"call":"Gr","bitmap":1,"kind":"text","tag":"pg_key_text","colour":[0,0,0],"text":"bb.xy","font":102,"style":1,"points":1,"first":[0.23,0.773333]})");
    EXPECT_EQ(Gr_Current_Colour(), (Colour{0, 0, 0}));  // the caller's colour back
    // No entries: no key.
    const std::size_t count = Gr_Display_List(Gr_Select_Bitmap, bitmap).size();
    Pg_Key(100, 100, 10, {});
    EXPECT_EQ(Gr_Display_List(Gr_Select_Bitmap, bitmap).size(), count);
}

TEST_F(Plotter_Graph, ScaleOptionsDrawTicksAndNumbersInAnyOrder) {
    struct Case {
        const char* options;
        std::size_t ticks, numbers;
    };
    // 0..10 has the ticks 0, 2, ..., 10 (step 2: step 1 would give 11 > 8).
    const Case cases[] = {{"TN", 6, 6}, {"NT", 6, 6}, {"tn", 6, 6}, {"T", 6, 0}, {"N", 0, 6}, {"", 0, 0}, {"X", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        IGrAreaClear();
        Pg_X_Scale(c.options);
        EXPECT_EQ(tagged(bitmap, "pg_tick").size(), c.ticks);
        EXPECT_EQ(tagged(bitmap, "pg_label").size(), c.numbers);
    }
    // The X scale along the frame's bottom, its numbers 0.05 below it, centred.
    IGrAreaClear();
    Pg_X_Scale("TN");
    const auto ticks = tagged(bitmap, "pg_tick");
    EXPECT_NEAR(ticks[1].gx[0], 0.15 + 0.7 * 0.2, 1e-12);
    EXPECT_NEAR(ticks[1].gy[0], 0.15, 1e-12);
    const auto numbers = tagged(bitmap, "pg_label");
    EXPECT_EQ(numbers[1].text, "2");
    EXPECT_EQ(numbers[1].justify, 'C');
    EXPECT_NEAR(numbers[1].gy[0], 0.10, 1e-12);
    // The Y scale in exponent form, along the left side: 0..100 by 20.
    IGrAreaClear();
    Pg_Scale_Format('Y', Pg_Number_Format::Exponent, 1);
    Pg_Y_Scale("NT");
    std::vector<std::string> y_numbers;
    for (const auto& p : tagged(bitmap, "pg_label")) y_numbers.push_back(p.text);
    EXPECT_EQ(y_numbers, (std::vector<std::string>{"0.0E+00", "2.0E+01", "4.0E+01", "6.0E+01", "8.0E+01", "1.0E+02"}));
    EXPECT_NEAR(tagged(bitmap, "pg_tick")[0].gx[0], 0.15, 1e-12);
}

TEST(Pg_Numbers, FormatsOfTheScaleNumbers) {
    using F = Pg_Number_Format;
    struct Case {
        double value, step;
        F format;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {12.5, 1, F::Fixed, 2, "12.50"},
        {1250, 500, F::Exponent, 2, "1.25E+03"},
        // The double nearest 0.00035 is 0.000349999... (python3: Decimal(0.00035));
        // python3 '%.0E' % 0.00035 gives "3E-04".
        {0.00035, 0.0001, F::Exponent, 0, "3E-04"},
        {12.5, 1, F::Integer, 0, "13"},                 // half away from zero
        {-3.7, 1, F::Integer, 0, "-4"},
        {-0.4, 1, F::Integer, 0, "0"},                  // no sign on a zero
        {-0.001, 1, F::Fixed, 2, "0.00"},
        {0.25, 0.05, F::Automatic, 0, "0.25"},          // as many decimals as the step needs
        {3, 1, F::Fixed, 20, "3.0000000000"},           // decimals at most 10
    };
    for (const auto& c : cases) EXPECT_EQ(Pg_Number_Text(c.value, c.step, c.format, c.decimals), c.text) << c.text;
}

TEST_F(Plotter_Graph, AxisLegendsAndTitleAtTheirCodedPositions) {
    // Frame 0.15 .. 0.85: its middle 0.5; the X legend 0.11 below the
    // frame, the title 0.05 above it, the Y legend 0.1 left of it.
    struct Case {
        const char* code;
        double angle;
        bool stacked;
        char justify;
        double y;
    };
    const Case y_cases[] = {
        {"TV", -90, true, 'L', 0.85}, {"TR", -90, false, 'L', 0.85}, {"T9", 90, false, 'R', 0.85},
        {"CV", -90, true, 'C', 0.5},  {"CR", -90, false, 'C', 0.5},  {"C9", 90, false, 'C', 0.5},
        {"BV", -90, true, 'R', 0.15}, {"BR", -90, false, 'R', 0.15}, {"B9", 90, false, 'L', 0.15},
    };
    for (const auto& c : y_cases) {
        SCOPED_TRACE(c.code);
        IGrAreaClear();
        Pg_Y_Legend("Intensity (counts)", c.code);
        const auto l = tagged(bitmap, "pg_legend");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].angle, c.angle);
        EXPECT_EQ(l[0].stacked, c.stacked);
        EXPECT_EQ(l[0].justify, c.justify);
        EXPECT_NEAR(l[0].gx[0], 0.05, 1e-12);
        EXPECT_NEAR(l[0].gy[0], c.y, 1e-12);
    }
    IGrAreaClear();
    for (const char* none : {"--", "XV", "T", "TVX"}) Pg_Y_Legend("y", none);
    Pg_X_Legend("x", 'N');
    Pg_Title("t", 'N');
    EXPECT_TRUE(tagged(bitmap, "pg_legend").empty());
    EXPECT_TRUE(tagged(bitmap, "pg_title").empty());
    EXPECT_EQ(Gr_Display_List(Gr_Select_Bitmap, bitmap).back().angle, 0.0);  // orientation restored

    struct Along {
        char code;
        double x;
    };
    for (const Along& a : {Along{'L', 0.15}, Along{'C', 0.5}, Along{'R', 0.85}}) {
        SCOPED_TRACE(a.code);
        IGrAreaClear();
        Pg_X_Legend("d (\xc5)", a.code);
        Pg_Title("Pattern", a.code);
        const auto x = tagged(bitmap, "pg_legend");
        const auto t = tagged(bitmap, "pg_title");
        ASSERT_EQ(x.size(), 1u);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(x[0].justify, a.code);
        EXPECT_NEAR(x[0].gx[0], a.x, 1e-12);
        EXPECT_NEAR(x[0].gy[0], 0.04, 1e-12);
        EXPECT_NEAR(t[0].gx[0], a.x, 1e-12);
        EXPECT_NEAR(t[0].gy[0], 0.90, 1e-12);
    }
    // The Angstrom byte escaped in the record.
    const auto& record = Headless_Record();
    EXPECT_NE(std::find(record.begin(), record.end(),
                        R"x({"call":"Gr","bitmap":1,"kind":"text","tag":"pg_legend","colour":[0,0,0],"text":"d (\u00c5)","justify":"R","points":1,"first":[0.85,0.04]})x"),
              record.end());
}

TEST_F(Plotter_Graph, TextFontsStylesAndDirectionsAreKeptAndRecorded) {
    // The title screen's fonts: Courier bold, Courier bold italic; the
    // preferences' styles, bits 1 bold, 2 italic, 4 underline, 8 opaque.
    struct Case {
        int font, style;
        const char* fields;
    };
    const Case cases[] = {
        {Gr_Font_Courier, Gr_Bold, R"("font":101,"style":1)"},
        {Gr_Font_Courier, Gr_Bold | Gr_Italic, R"("font":101,"style":3)"},
        {Gr_Font_Times, Gr_Bold | Gr_Italic | Gr_Underline, R"("font":103,"style":7)"},
        {Gr_Font_Symbol, Gr_Opaque, R"("font":104,"style":8)"},
        {Gr_Font_Helvetica, 0, R"("font":102,"style":0)"},
    };
    IGrUnits(0, 0, 1, 1);
    for (const auto& c : cases) {
        WGrTextFont(c.font, c.style, 0.05, 0.07);
        Gr_Text(0.5, 0.6, "Tracewell-2006", 'C');
        const Gr_Primitive& p = Gr_Display_List(Gr_Select_Bitmap, bitmap).back();
        EXPECT_EQ(p.font, c.font);
        EXPECT_EQ(p.font_style, c.style);
        EXPECT_NEAR(p.text_height, 0.07, 1e-12);
        EXPECT_NEAR(p.text_width, 0.05, 1e-12);
        EXPECT_EQ(Headless_Record().back(),
                  std::string(R"({"call":"Gr","bitmap":1,"kind":"text","colour":[0,0,0],"text":"Tracewell-2006",)") +
                      c.fields + R"(,"justify":"C","points":1,"first":[0.5,0.6]})");
    }
    // A size of 0 keeps the size; the direction of a text.
    WGrTextFont(0, 0, 0, 0);
    Gr_Text_Orientation(90);
    Gr_Text(0.1, 0.5, "\xb5m");
    EXPECT_NEAR(Gr_Display_List(Gr_Select_Bitmap, bitmap).back().text_height, 0.07, 1e-12);
    EXPECT_EQ(Headless_Record().back(),
              R"({"call":"Gr","bitmap":1,"kind":"text","colour":[0,0,0],"text":"\u00b5m","angle":90,"points":1,"first":[0.1,0.5]})");
    IGrSelect(Gr_Select_Bitmap, bitmap);  // resets the direction
    Gr_Text(0.1, 0.5, "x");
    EXPECT_EQ(Gr_Display_List(Gr_Select_Bitmap, bitmap).back().angle, 0.0);
    // Line types of a data set's line.
    Pg_Data_Set set;
    set.line_type = Gr_Dot_Dash;
    set.x = {0, 5, 10};
    set.y = {0, 50, 0};
    Pg_Plot(set);
    EXPECT_EQ(Gr_Display_List(Gr_Select_Bitmap, bitmap).back().line_type, Gr_Dot_Dash);
    EXPECT_EQ(Headless_Record().back(),
              R"({"call":"Gr","bitmap":1,"kind":"polyline","tag":"pg_data","colour":[0,0,0],"line_type":3,"points":3,"first":[0,0],"last":[10,0]})");
}

TEST_F(Plotter_Headless, MainWindowCanvasTakesTheWholeWindow) {
    register_plotter_bars();
    Gui_Start_Headless("press 102 1 0.5 0.25\n");
    WindowOpen(plotter_options());
    const int canvas = Window_Canvas();
    EXPECT_EQ(canvas, 102);  // the ids of a split: 101 would be its upper pane
    EXPECT_EQ(Window_Canvas(), canvas);
    EXPECT_EQ(Pane_Width(canvas), 800);
    EXPECT_EQ(Pane_Height(canvas), 500);
    EXPECT_EQ(WindowSplit().lower, canvas);
    EXPECT_EQ(calls("Window_Canvas"),
              (std::vector<std::string>{R"({"call":"Window_Canvas","window":0,"pane":102,"width":800,"height":500})"}));
    EXPECT_TRUE(calls("WindowSplit").empty());
    const Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Mouse_Down);
    EXPECT_EQ(m.window, canvas);
    IGrSelect(Gr_Select_Pane, canvas);
    EXPECT_EQ(Gr_Width(), 800);
}
