// SPDX-License-Identifier: GPL-3.0-or-later
// Spin fields (Integer fields with a range) through the headless backend:
// the resource's range at load, the program's puts kept in the range, a new
// range moving the value, the user's `set` into the field, and the entries
// outside the range the script cannot make; the steps of Integer and Real
// fields and the script's `step` key.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <limits>
#include <string>

#include "gui_test_support.hpp"
#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"

using namespace kestrel::gui;
using namespace kestrel::gui::test;

namespace {

constexpr int Frames = 165, Frame = 1577, Step = 1578, Plain = 1579, Close = 1584;

void register_frames() {
    // Positional initialisers up to font_points stay as they were; the range
    // follows them.
    Dialog_Field frame{Frame, Field_Kind::Integer, "Frame", 0, 0, {}, {}, {}, false, false, 0, 1, 10};
    Dialog_Field step{.id = Step, .kind = Field_Kind::Integer, .label = "Step", .minimum = 5, .maximum = -5};
    Register_Dialog({Frames,
                     "Frames",
                     {frame, step, {Plain, Field_Kind::Integer, "Count"}, {Close, Field_Kind::Push_Button, "Close"}}});
}

bool recorded(const std::string& line) {
    for (const auto& l : Headless_Record())
        if (l == line) return true;
    return false;
}

class Spin_Field : public ::testing::Test {
  protected:
    void SetUp() override { register_frames(); }
    void TearDown() override { Gui_End(); }
};

TEST_F(Spin_Field, RangeAtLoadPutsKeptInsideAndANewRange) {
    Gui_Start_Headless("");
    WDialogLoad(Frames);
    // Loaded at the value of the range nearest 0: 1 for 1..10, 0 for -5..5
    // (given the wrong way round), 0 for the field without a range.
    EXPECT_EQ(WDialogGetInteger(Frame), 1);
    EXPECT_EQ(Dialog_Integer_Minimum(Step), -5);
    EXPECT_EQ(Dialog_Integer_Maximum(Step), 5);
    EXPECT_EQ(WDialogGetInteger(Step), 0);
    EXPECT_EQ(Dialog_Integer_Minimum(Plain), LONG_MIN);
    EXPECT_EQ(Dialog_Integer_Maximum(Plain), LONG_MAX);
    struct Case {
        long put, held;
    } puts[] = {{7, 7}, {0, 1}, {11, 10}, {-100, 1}, {10, 10}};
    for (const auto& c : puts) {
        WDialogPutInteger(Frame, c.put);
        EXPECT_EQ(WDialogGetInteger(Frame), c.held) << c.put;
        EXPECT_EQ(WDialogGetString(Frame), "") << "an Integer field is no String field";
    }
    EXPECT_TRUE(recorded("{\"call\":\"WDialogPutInteger\",\"dialog\":165,\"field\":1577,\"value\":10}"));
    // A new range of 1..4 (the frames of a shorter numor) moves 10 to 4.
    WDialogRangeInteger(Frame, 4, 1);
    EXPECT_EQ(Dialog_Integer_Minimum(Frame), 1);
    EXPECT_EQ(Dialog_Integer_Maximum(Frame), 4);
    EXPECT_EQ(WDialogGetInteger(Frame), 4);
    EXPECT_TRUE(recorded("{\"call\":\"WDialogRangeInteger\",\"dialog\":165,\"field\":1577,\"min\":1,\"max\":4,\"value\":4}"));
    WDialogRangeInteger(Close, 1, 2);  // a push button: ignored
    EXPECT_TRUE(recorded("{\"call\":\"WDialogRangeInteger\",\"dialog\":165,\"field\":1584,\"ignored\":true}"));
    EXPECT_EQ(Dialog_Integer_Minimum(Close), 0);
}

TEST_F(Spin_Field, TheUserTypesIntoTheSpinBox) {
    Gui_Start_Headless("set 1577 3\nset 1578 -5\nset 1579 123456\nbutton 1584\n");
    WDialogLoad(Frames);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    const Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    EXPECT_EQ(m.value1, Close);
    EXPECT_EQ(WDialogGetInteger(Frame), 3);
    EXPECT_EQ(WDialogGetInteger(Step), -5);
    EXPECT_EQ(WDialogGetInteger(Plain), 123456);
}

TEST_F(Spin_Field, EntriesOutsideTheRangeEndTheScript) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"set 1577 11\n", "field 1577 of dialog 165 takes an integer from 1 to 10, not \"11\""},
        {"set 1577 0\n", "takes an integer from 1 to 10, not \"0\""},
        {"set 1578 6\n", "takes an integer from -5 to 5, not \"6\""},
        {"set 1577 two\n", "takes an integer, not \"two\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EXIT(
            {
                Gui_Start_Headless(c.script);
                register_frames();
                WDialogLoad(Frames);
                WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
                Get_Message();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

// A Real field given steps (a radius from 0 to 1), one without, and an
// Integer field with a Page Up/Down step of its own.
constexpr int Radii = 166, Radius = 1601, Length = 1602, Count = 1603, Done = 1604;

void load_radii() {
    Register_Dialog({Radii,
                     "Radii",
                     {{Radius, Field_Kind::Real, "Radius"},
                      {Length, Field_Kind::Real, "Length"},
                      {.id = Count, .kind = Field_Kind::Integer, .label = "Count", .minimum = 0, .maximum = 100},
                      {Done, Field_Kind::Push_Button, "Done"}}});
    WDialogLoad(Radii);
    WDialogRangeReal(Radius, 0.0, 1.0);
    WDialogPutReal(Radius, 0.5, "(F8.3)");
    WDialogPutReal(Length, 2.0);
    WDialogSpinnerStep(Radius, 0.1, 0.5);
    WDialogSpinnerStep(Count, 2, 25);
}

TEST_F(Spin_Field, RealStepsAreTheFieldsOwnAndRecorded) {
    Gui_Start_Headless("");
    load_radii();
    EXPECT_EQ(Dialog_Spinner_Real_Small_Step(Radius), 0.1);
    EXPECT_EQ(Dialog_Spinner_Real_Large_Step(Radius), 0.5);
    EXPECT_TRUE(recorded(R"({"call":"WDialogSpinnerStep","dialog":166,"field":1601,"small":0.1,"large":0.5})"));
    // A field not given steps has none; the real form ignores an Integer
    // field and the whole-number form a Real one; a step of 0, below 0 or
    // not finite keeps the one the field has.
    EXPECT_EQ(Dialog_Spinner_Real_Small_Step(Length), 0.0);
    WDialogSpinnerStep(Count, 0.5, 1.5);
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WDialogSpinnerStep","dialog":166,"field":1603,"ignored":true})");
    EXPECT_EQ(Dialog_Spinner_Small_Step(Count), 2);
    WDialogSpinnerStep(Length, 3L, 4L);
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WDialogSpinnerStep","dialog":166,"field":1602,"ignored":true})");
    WDialogSpinnerStep(Radius, -1.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(Dialog_Spinner_Real_Small_Step(Radius), 0.1);
    EXPECT_EQ(Dialog_Spinner_Real_Large_Step(Radius), 0.5);
    // A step given alone serves for both keys.
    WDialogSpinnerStep(Length, 0.25, 0.0);
    EXPECT_EQ(Dialog_Spinner_Real_Large_Step(Length), 0.25);
}

TEST_F(Spin_Field, TheUserStepsARealAndAnIntegerField) {
    struct Case {
        const char* line;
        int field;
        double value;       // the model's after the step
        const char* text;   // the field's text after it
    } steps[] = {
        {"step 1601 up\n", Radius, 0.6, "0.600"},        // 0.5 + 0.1, in the put's three decimals
        {"step 1601 pageup\n", Radius, 1.0, "1.000"},    // 1.1 kept at the range's end
        {"step 1601 down\n", Radius, 0.9, "0.900"},
        {"step 1601 pagedown\n", Radius, 0.4, "0.400"},  // 0.9 - 0.5, not 0.4000000000000001
        {"step 1601 pagedown\n", Radius, 0.0, "0.000"},  // -0.1 kept at 0
        {"step 1603 pageup\n", Count, 25, "25"},         // the large step, not ten small ones
        {"step 1603 down\n", Count, 23, "23"},
        {"step 1603 pageup\n", Count, 48, "48"},
    };
    std::string script;
    for (const auto& c : steps) script += c.line;
    // Already at the end: nothing moves, nothing is queued.
    script += "step 1601 pagedown\nbutton 1604\n";
    Gui_Start_Headless(script);
    load_radii();
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    for (const auto& c : steps) {
        SCOPED_TRACE(c.line);
        const Message m = Get_Message();
        EXPECT_EQ(m.kind, Message_Kind::Field_Changed);
        EXPECT_EQ(m.window, Radii);
        EXPECT_EQ(m.value1, c.field);
        EXPECT_EQ(m.value2, c.field);
        if (c.field == Radius) {
            EXPECT_DOUBLE_EQ(WDialogGetReal(Radius), c.value);
            EXPECT_EQ(Loaded_Field(Radii, Radius)->text, c.text);
        } else {
            EXPECT_EQ(WDialogGetInteger(Count), static_cast<long>(c.value));
        }
    }
    const Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    EXPECT_TRUE(recorded(R"({"call":"step","dialog":166,"field":1601,"key":"up","text":"0.600"})"));
    EXPECT_TRUE(recorded(R"({"call":"step","dialog":166,"field":1601,"key":"pagedown","text":"0.000","queued":false})"));
}

TEST_F(Spin_Field, AClearedRealFieldDoesNotStep) {
    Gui_Start_Headless("step 1601 up\nbutton 1604\n");
    load_radii();
    WDialogClearField(Radius);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    EXPECT_EQ(Get_Message().kind, Message_Kind::Push_Button);
    EXPECT_TRUE(recorded(R"({"call":"step","dialog":166,"field":1601,"key":"up","text":"","queued":false})"));
    WDialogGetReal(Radius);
    EXPECT_EQ(WInfoError(), Error_Bad_Number);
}

TEST_F(Spin_Field, StepsTheFieldCannotTakeEndTheScript) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"step 1602 up\n", "field 1602 of dialog 166 has no steps"},
        {"step 1604 up\n", "field 1604 of dialog 166 does not step"},
        {"step 1601 left\n", "\"step\" takes a field id and up, down, pageup or pagedown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EXIT(
            {
                Gui_Start_Headless(c.script);
                load_radii();
                WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
                Get_Message();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

}  // namespace
