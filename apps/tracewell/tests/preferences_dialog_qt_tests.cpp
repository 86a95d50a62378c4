// SPDX-License-Identifier: GPL-3.0-or-later
// The Preferences dialog on the Qt backend's real widgets (offscreen): the
// dialog run by the plotter's own routine, each of its eight pages shown by
// a click on its tab and saved under the build tree's artifacts, a swatch of
// each colour page probed for the colour of its preference, then Exit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/preferences_dialog.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

// Once dialog 115 shows, hands it to act (which must press Exit).
void when_preferences_show(std::function<void(QDialog*)> act, int tries = 500) {
    QTimer::singleShot(10, [act, tries] {
        QDialog* d = gui::Qt_Dialog_Widget(Preferences_Dialog_Id);
        if (d && d->isVisible()) {
            act(d);
        } else if (tries > 0) {
            when_preferences_show(act, tries - 1);
        } else {
            ADD_FAILURE() << "the Preferences dialog did not show";
            std::_Exit(1);
        }
    });
}

QColor centre_of(QWidget* w) {
    const QImage img = w->grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

TEST(PreferencesQt, EachPageShownAndSaved) {
    Register_Main_Window_Resources();
    Register_Preferences_Resources();
    gui::WindowOpen("main", 800, 500);
    Set_Default_Preferences();
    Plot().PlotMode = "none";
    const fs::path dir = TRACEWELL_ARTIFACTS;
    fs::create_directories(dir);
    bool done = false;
    when_preferences_show([&](QDialog* d) {
        auto* tabs = d->findChild<QTabWidget*>("field_1075");
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->count(), 8);
        EXPECT_EQ(tabs->currentIndex(), 0);  // Environment, in plot mode "none"
        const char* titles[8] = {"Environment",  "Graphic 2D",  "Graphic 3D",    "Graphic 3D Surf",
                                 "Profiles Data", "Profile PRF", "QuickView PRF", "Graph 2D contour"};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(tabs->tabText(i).toStdString(), titles[i]);
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
            QApplication::processEvents();
            EXPECT_EQ(tabs->currentIndex(), i);
            const std::string name = "tracewell_preferences_" + std::to_string(Pref_Pages[static_cast<std::size_t>(i)]) + ".png";
            EXPECT_TRUE(d->grab().save(QString::fromStdString((dir / name).string()))) << name;
            // The whole page, past what its tab's scroll area shows.
            QDialog* page = gui::Qt_Dialog_Widget(Pref_Pages[static_cast<std::size_t>(i)]);
            ASSERT_NE(page, nullptr);
            const std::string whole = "tracewell_preferences_page_" + std::to_string(Pref_Pages[static_cast<std::size_t>(i)]) + ".png";
            EXPECT_TRUE(page->grab().save(QString::fromStdString((dir / whole).string()))) << whole;
        }
        // Swatches in their preferences' colours: the 2-D background
        // RGB(150,200,150), the quick view's RGB(164,202,246).
        QDialog* g2 = gui::Qt_Dialog_Widget(Pref_Page_Graph2D);
        QDialog* qv = gui::Qt_Dialog_Widget(Pref_Page_QuickView);
        ASSERT_TRUE(g2 && qv);
        EXPECT_EQ(centre_of(g2->findChild<QWidget*>("field_1057")), QColor(150, 200, 150));
        EXPECT_EQ(centre_of(qv->findChild<QWidget*>("field_1069")), QColor(164, 202, 246));
        auto* exit = d->findChild<QPushButton*>("field_2");
        ASSERT_NE(exit, nullptr);
        done = true;
        QTest::mouseClick(exit, Qt::LeftButton);
    });
    Preferences_Dialog();
    EXPECT_TRUE(done);
    EXPECT_EQ(gui::Qt_Dialog_Widget(Preferences_Dialog_Id), nullptr);
    gui::WindowClose();
    gui::Gui_End();
}

}  // namespace
}  // namespace kestrel::tracewell
