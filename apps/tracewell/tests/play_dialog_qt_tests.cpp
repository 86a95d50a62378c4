// SPDX-License-Identifier: GPL-3.0-or-later
// The Playing dialog on the Qt backend's real widgets
// (QT_QPA_PLATFORM=offscreen) over a main window of three profiles: the
// speed slider moved to its right end (100 ms), Play clicked, the frames
// advanced by the QTimer; the dialog's picture goes under the build tree's
// artifacts; Close restores the shown flags and line styles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/play_dialog.hpp"

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::tracewell;

namespace {

void when_shown(int dialog, std::function<void(QDialog*)> act, int tries = 500) {
    QTimer::singleShot(10, [=] {
        QDialog* d = gui::Qt_Dialog_Widget(dialog);
        if (d && d->isVisible()) {
            act(d);
        } else if (tries > 0) {
            when_shown(dialog, act, tries - 1);
        } else {
            ADD_FAILURE() << "dialog " << dialog << " did not show";
            std::_Exit(1);
        }
    });
}

// Profile i: x = 10, 20, 30, 40 and y = 100 i + k, named "p<i>.xy", at 100 i K.
void put_profile(int i) {
    auto& p = Store().Pattern(i);
    p.x = {10, 20, 30, 40};
    p.y.clear();
    for (int k = 0; k < 4; ++k) p.y.push_back(100.0f * static_cast<float>(i) + static_cast<float>(k));
    p.npts = 4;
    p.x_allocated = p.y_allocated = true;
    p.xmin = 10;
    p.xmax = 40;
    p.ymin = p.y.front();
    p.ymax = p.y.back();
    p.sample_temperature = 100.0f * static_cast<float>(i);
    Store().Record(i).File_Name = "p" + std::to_string(i) + ".xy";
    Store().Record(i).Kind = "DATA";
}

}  // namespace

TEST(PlayDialogQt, PlaysOnTheSliderTimerAndRestoresThePlot) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    gui::WindowOpen("Tracewell", 800, 500);
    Plot() = Plot_State{};
    Plot().Main_Pane = gui::Window_Canvas(gui::Root_Window);
    Store() = Profile_Store{};
    Set_Default_Preferences();
    for (int i = 1; i <= 3; ++i) put_profile(i);
    Store().Profile_Count = 3;
    Store().Selected[1] = false;  // profile 2 hidden before
    Plot().PlotMode = "multi";
    Plot().WinXmin = 10;
    Plot().WinXmax = 40;
    Plot().WinYmin = 0;
    Plot().WinYmax = 400;
    const auto styles_before = Preferences().Multi_Line_Styles;

    int speed = 0, progress = 0, bitmap_at_play = 0, bitmap_later = 0;
    bool play_disabled = false;
    std::string file;
    when_shown(Play_Dialog_Id, [&](QDialog* d) {
        auto* slider = d->findChild<QSlider*>("field_1347");
        auto* play = d->findChild<QPushButton*>("field_1348");
        auto* close = d->findChild<QPushButton*>("field_1351");
        if (!slider || !play || !close) {
            ADD_FAILURE() << "the play dialog's widgets";
            std::_Exit(1);
        }
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_End);  // 10 files/s
        bitmap_at_play = Plot().PlotBitmap;
        QTest::mouseClick(play, Qt::LeftButton);
        // After a few periods of 100 ms: playing, a later profile shown.
        QTimer::singleShot(450, [&, d, slider, play, close] {
            QApplication::processEvents();
            speed = slider->value();
            bitmap_later = Plot().PlotBitmap;
            play_disabled = !play->isEnabled();
            progress = d->findChild<QProgressBar*>("field_1221")->value();
            file = d->findChild<QLabel*>("field_1315")->text().toStdString();
            const fs::path dir = TRACEWELL_ARTIFACTS;
            fs::create_directories(dir);
            EXPECT_TRUE(d->grab().save(QString::fromStdString((dir / "tracewell_play_dialog.png").string()), "PNG"));
            QTest::mouseClick(close, Qt::LeftButton);
        });
    });
    Play_Profiles_Dialog();
    EXPECT_EQ(speed, 100);
    EXPECT_TRUE(play_disabled);
    // Bitmap ids only grow: each frame is a new one (four periods passed,
    // at least two frames even on a slow machine).
    EXPECT_GE(bitmap_later - bitmap_at_play, 2);
    EXPECT_GE(progress, 1);
    EXPECT_EQ(file, "p" + std::to_string(progress) + ".xy");
    EXPECT_FALSE(gui::Timer_Running(Play_Timer));
    EXPECT_TRUE(Store().Selected[0]);
    EXPECT_FALSE(Store().Selected[1]);
    EXPECT_TRUE(Store().Selected[2]);
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_EQ(Preferences().Multi_Line_Styles[k].Line_Colour, styles_before[k].Line_Colour) << k;
    Plot().PlotBitmap = 0;
    Plot().Main_Pane = 0;
    gui::Gui_End();
}
