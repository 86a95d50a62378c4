// SPDX-License-Identifier: GPL-3.0-or-later
// Spin fields (Integer fields with a range) through the headless backend:
// the resource's range at load, the program's puts kept in the range, a new
// range moving the value, the user's `set` into the field, and the entries
// outside the range the script cannot make.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "gui_test_support.hpp"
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

}  // namespace
