// SPDX-License-Identifier: GPL-3.0-or-later
// Track bars and timers through the headless backend: a track bar's range
// and position in the model and the record, the user's move by the script
// line `track` (model first, then a Field_Changed), refused moves; timers in
// virtual time (the script line `timer`), restarted, stopped, coalesced and
// ended with the layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/gui/backend.hpp"  // Timer_Expired, as a backend calls it
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "gui_test_support.hpp"

using namespace kestrel::gui;
using namespace kestrel::gui::test;

namespace {

constexpr int Play = 147, Speed = 1347, Close = 1351;

void register_play() {
    Register_Dialog({Play,
                     "Playing control",
                     {{Speed, Field_Kind::Track_Bar, "Speed"},
                      {1353, Field_Kind::Check_Box, "Auto repeat"},
                      {Close, Field_Kind::Push_Button, "Close"}}});
}

bool recorded(const std::string& line) {
    for (const auto& l : Headless_Record())
        if (l == line) return true;
    return false;
}

void show_semi_modeless() {
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
}

class Track_Timer : public ::testing::Test {
  protected:
    void SetUp() override { register_play(); }
    void TearDown() override { Gui_End(); }
};

}  // namespace

TEST_F(Track_Timer, TrackBarRangeAndPositionInTheModelAndTheRecord) {
    Gui_Start_Headless("");
    WDialogLoad(Play);
    // Loaded with 0..100 at 0.
    EXPECT_EQ(Dialog_Track_Minimum(Speed), 0);
    EXPECT_EQ(Dialog_Track_Maximum(Speed), 100);
    EXPECT_EQ(WDialogGetTrackBar(Speed), 0);
    WDialogRangeTrackBar(Speed, 100, 2);  // either order
    EXPECT_EQ(Dialog_Track_Minimum(Speed), 2);
    EXPECT_EQ(Dialog_Track_Maximum(Speed), 100);
    EXPECT_EQ(WDialogGetTrackBar(Speed), 2);  // moved into the new range
    WDialogPutTrackBar(Speed, 10);
    EXPECT_EQ(WDialogGetTrackBar(Speed), 10);
    WDialogPutTrackBar(Speed, 500);  // kept at the nearer end
    EXPECT_EQ(WDialogGetTrackBar(Speed), 100);
    WDialogPutTrackBar(1353, 5);  // a check box: ignored
    EXPECT_FALSE(WDialogGetCheckBox(1353));
    EXPECT_TRUE(recorded("{\"call\":\"WDialogRangeTrackBar\",\"dialog\":147,\"field\":1347,\"min\":2,\"max\":100}"));
    EXPECT_TRUE(recorded("{\"call\":\"WDialogPutTrackBar\",\"dialog\":147,\"field\":1347,\"position\":10}"));
    EXPECT_TRUE(recorded("{\"call\":\"WDialogPutTrackBar\",\"dialog\":147,\"field\":1347,\"position\":100}"));
    EXPECT_TRUE(recorded("{\"call\":\"WDialogPutTrackBar\",\"dialog\":147,\"field\":1353,\"ignored\":true}"));
    EXPECT_TRUE(recorded("{\"call\":\"WDialogGetTrackBar\",\"dialog\":147,\"field\":1347,\"position\":100}"));
}

TEST_F(Track_Timer, UsersMoveIsTakenByTheModelThenQueuedAsAFieldChange) {
    Gui_Start_Headless("track 1347 3\ntrack 1347 3\ntrack 1347 100\nbutton 1351\n");
    WDialogLoad(Play);
    WDialogRangeTrackBar(Speed, 2, 100);
    WDialogPutTrackBar(Speed, 10);
    show_semi_modeless();
    Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Field_Changed);
    EXPECT_EQ(m.window, Play);
    EXPECT_EQ(m.value1, Speed);
    EXPECT_EQ(m.value2, Speed);
    EXPECT_EQ(WDialogGetTrackBar(Speed), 3);
    // The same position again queues nothing: the wait goes on to the next line.
    m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Field_Changed);
    EXPECT_EQ(WDialogGetTrackBar(Speed), 100);
    m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    EXPECT_TRUE(recorded("{\"call\":\"track\",\"dialog\":147,\"field\":1347,\"position\":3}"));
    EXPECT_TRUE(recorded("{\"call\":\"track\",\"dialog\":147,\"field\":1347,\"position\":3,\"queued\":false}"));
    EXPECT_EQ(calls("Get_Message").size(), 3u);
}

TEST_F(Track_Timer, SlideIsTheTrackLineUnderAnotherName) {
    // "slide" moves the bar as "track" does: the model first, then the
    // message; the same position again queues nothing.
    Gui_Start_Headless("slide 1347 7\nslide 1347 7\nbutton 1351\n");
    WDialogLoad(Play);
    WDialogRangeTrackBar(Speed, 2, 100);
    show_semi_modeless();
    Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Field_Changed);
    EXPECT_EQ(m.value1, Speed);
    EXPECT_EQ(WDialogGetTrackBar(Speed), 7);
    m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    EXPECT_TRUE(recorded("{\"call\":\"track\",\"dialog\":147,\"field\":1347,\"position\":7,\"queued\":false}"));
}

TEST_F(Track_Timer, MovesTheUserCouldNotMakeEndTheProgram) {
    struct Case {
        const char* script;
        bool disable;
        const char* message;
    } cases[] = {
        {"track 1347 1\n", false, "field 1347 of dialog 147 has no position 1 \\(range 2 to 100\\)"},
        {"track 1347 101\n", false, "has no position 101"},
        {"track 1353 5\n", false, "field 1353 of dialog 147 is not a track bar"},
        {"track 1347 5\n", true, "field 1347 of dialog 147 is disabled"},
        {"track 1347\n", false, "\"track\" takes a field id and a position"},
        {"timer 1\n", false, "\"timer\" takes nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EXIT(
            {
                Gui_Start_Headless(c.script);
                register_play();
                WDialogLoad(Play);
                WDialogRangeTrackBar(Speed, 2, 100);
                if (c.disable) WDialogFieldState(Speed, Field_State::Disabled);
                show_semi_modeless();
                Get_Message();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

// Timer 1 every 300 ms and timer 2 every 1000 ms: in virtual time the
// expiries come at 300 (1), 600 (1), 900 (1), 1000 (2), 1200 (1); timer 1
// restarted at 1200 with 50 ms next ends at 1250; stopped, only timer 2 is
// left, next at 2000.
TEST_F(Track_Timer, TimerLinesDeliverTheExpiriesInVirtualTime) {
    Gui_Start_Headless("timer\ntimer\ntimer\ntimer\ntimer\ntimer\ntimer\n");
    Start_Timer(1, 300);
    Start_Timer(2, 1000);
    EXPECT_TRUE(Timer_Running(1));
    EXPECT_EQ(Timer_Interval(2), 1000);
    std::vector<int> order;
    for (int k = 0; k < 5; ++k) {
        const Message m = Get_Message();
        EXPECT_EQ(m.kind, Message_Kind::Timer);
        EXPECT_EQ(m.window, Root_Window);
        order.push_back(m.value1);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 1, 1, 2, 1}));
    Start_Timer(1, 50);
    EXPECT_EQ(Get_Message().value1, 1);
    Stop_Timer(1);
    EXPECT_FALSE(Timer_Running(1));
    EXPECT_EQ(Timer_Interval(1), 0);
    EXPECT_EQ(Get_Message().value1, 2);
    const std::vector<std::string> times = {"300", "600", "900", "1000", "1200", "1250", "2000"};
    const auto lines = calls("timer");
    ASSERT_EQ(lines.size(), times.size());
    for (std::size_t k = 0; k < times.size(); ++k)
        EXPECT_NE(lines[k].find("\"time\":" + times[k] + "}"), std::string::npos) << lines[k];
    EXPECT_TRUE(recorded("{\"call\":\"Start_Timer\",\"timer\":1,\"interval\":300}"));
    EXPECT_TRUE(recorded("{\"call\":\"Stop_Timer\",\"timer\":1}"));
    // Gui_End stops the timer still running.
    Gui_End();
    EXPECT_FALSE(Timer_Running(2));
}

TEST_F(Track_Timer, AStoppedTimerLeavesNoExpiryAndOneExpiryWaitsAtMost) {
    Gui_Start_Headless("");
    Start_Timer(1, 100);
    EXPECT_TRUE(Timer_Expired(1));
    EXPECT_FALSE(Timer_Expired(1));  // one is queued already
    EXPECT_FALSE(Timer_Expired(2));  // not running
    Post_Message({Message_Kind::Menu, Root_Window, 40158, 0, 0.0, 0.0});
    // A restart drops the waiting expiry; so does a stop.
    Start_Timer(1, 200);
    auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Menu);
    EXPECT_FALSE(Peek_Message());
    EXPECT_TRUE(Timer_Expired(1));
    Stop_Timer(1);
    EXPECT_FALSE(Peek_Message());
    // Calls out of range are ignored and recorded.
    Start_Timer(0, 100);
    Start_Timer(4, 0);
    EXPECT_FALSE(Timer_Running(0));
    EXPECT_FALSE(Timer_Running(4));
    EXPECT_TRUE(recorded("{\"call\":\"Start_Timer\",\"timer\":4,\"interval\":0,\"ignored\":true}"));
}

TEST_F(Track_Timer, ATimerLineWithoutARunningTimerEndsTheProgram) {
    EXPECT_EXIT(
        {
            Gui_Start_Headless("timer\n");
            Start_Timer(1, 100);
            Stop_Timer(1);
            Get_Message();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "line 1: \"timer\": no timer is running");
}
