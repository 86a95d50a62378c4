// SPDX-License-Identifier: GPL-3.0-or-later
// Track bars and timers on the Qt backend (QT_QPA_PLATFORM=offscreen): a
// track bar is a QSlider mirroring the model, whose user move enters the
// model and the FIFO; a timer is a QTimer whose periods queue Timer
// messages, one waiting at most, none after the stop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSlider>
#include <QTest>

#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"

using namespace kestrel::gui;

namespace {

// Lets Qt run for ms milliseconds (timers fire; nothing is taken from the FIFO).
void run_events(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

int queued_timer_messages() {
    int n = 0;
    std::vector<Message> other;
    while (auto m = Peek_Message()) {
        if (m->kind == Message_Kind::Timer) ++n;
        else other.push_back(*m);
    }
    for (const auto& m : other) Post_Message(m);
    return n;
}

}  // namespace

TEST(QtTrackTimer, TrackBarIsASliderAndTheUsersMoveIsAFieldChange) {
    Register_Dialog({147,
                     "Playing control",
                     {{1347, Field_Kind::Track_Bar, "Speed"}, {1351, Field_Kind::Push_Button, "Close"}}});
    WDialogLoad(147);
    WDialogRangeTrackBar(1347, 2, 100);
    WDialogPutTrackBar(1347, 10);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QDialog* dlg = Qt_Dialog_Widget(147);
    ASSERT_NE(dlg, nullptr);
    auto* slider = dlg->findChild<QSlider*>(QStringLiteral("field_1347"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), 2);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->value(), 10);
    // The program's put queues nothing.
    WDialogPutTrackBar(1347, 20);
    EXPECT_EQ(slider->value(), 20);
    EXPECT_FALSE(Peek_Message());
    // The user's key moves it one step: the model first, then the message.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(WDialogGetTrackBar(1347), 21);
    const auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Field_Changed);
    EXPECT_EQ(m->window, 147);
    EXPECT_EQ(m->value1, 1347);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(WDialogGetTrackBar(1347), 100);
    EXPECT_TRUE(Peek_Message());
    EXPECT_FALSE(Peek_Message());
    WDialogUnload();
    Gui_End();
}

TEST(QtTrackTimer, QTimerQueuesOneExpiryAtATimeAndNoneAfterTheStop) {
    ASSERT_EQ(Backend_Name(), "qt");
    Start_Timer(1, 20);
    // The loop's wait returns with the first expiry.
    const Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Timer);
    EXPECT_EQ(m.value1, 1);
    // Ten periods pass untaken: one expiry waits.
    run_events(200);
    EXPECT_EQ(queued_timer_messages(), 1);
    run_events(60);
    Stop_Timer(1);
    EXPECT_EQ(queued_timer_messages(), 0);
    run_events(100);
    EXPECT_EQ(queued_timer_messages(), 0);
    // Restarted, it runs again; Gui_End stops it.
    Start_Timer(1, 10);
    run_events(60);
    EXPECT_EQ(queued_timer_messages(), 1);
    Gui_End();
    EXPECT_FALSE(Timer_Running(1));
}
