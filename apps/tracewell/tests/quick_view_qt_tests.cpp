// SPDX-License-Identifier: GPL-3.0-or-later
// The quick view on the Qt backend's real widgets (offscreen): a profile
// file read with the plotter's reader drawn in the quick-view window, the
// window's canvas saved under the build tree's artifacts and probed at a
// pixel outside the plot area: the window's background colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <filesystem>

#include "files/prf_reader.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/quick_view.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

TEST(QuickViewQt, TheWindowShowsItsBackgroundOutsideThePlotArea) {
    Register_Main_Window_Resources();
    Register_Quick_View_Resources();
    gui::WindowOpen("main", 800, 500);
    Set_Default_Preferences();
    Quick_View() = Quick_View_State{};
    Open_Quick_View_Window();
    Quick_View_State& q = Quick_View();
    bool error = true;
    std::string message;
    Read_Prf_File((fs::path(KESTREL_SOURCE_DIR) / "apps/tracewell/tests/data/prf_layouts/fixed2.prf").string(), q.Pattern,
                  q.Prf, error, message);
    ASSERT_FALSE(error) << message;
    q.Has_Profile = true;
    const float lo = q.Pattern.ymin, hi = q.Pattern.ymax;
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    Draw_Quick_View_Plot(q.Pattern.xmin, q.Pattern.xmax, lo - 0.2f * (hi - lo), hi);
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    const fs::path dir = TRACEWELL_ARTIFACTS;
    fs::create_directories(dir);
    const fs::path file = dir / "tracewell_quick_view.png";
    ASSERT_TRUE(gui::Pane_Save(q.Canvas, file.string())) << gui::Gr_Error();
    QImage img(QString::fromStdString(file.string()));
    ASSERT_FALSE(img.isNull());
    ASSERT_GT(img.width(), 20);
    ASSERT_GT(img.height(), 20);
    // 5% in from the lower left: outside the plot area (15%..85%).
    const QColor back = img.pixelColor(img.width() / 20, img.height() - 1 - img.height() / 20);
    EXPECT_EQ(back.red(), 164);
    EXPECT_EQ(back.green(), 202);
    EXPECT_EQ(back.blue(), 246);
    // The whole window with its tool bar and status bar, for review.
    QWidget* window = gui::Qt_Window_Widget(q.Window);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->grab().save(QString::fromStdString((dir / "tracewell_quick_view_window.png").string())));
    gui::WindowClose();
    gui::Gui_End();
}

}  // namespace
}  // namespace kestrel::tracewell
