// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed program on the Qt backend (offscreen): the main window after
// a run of the bundled example saved under the build tree's artifacts, and
// pixel probes that find the calculated curve and the difference where the
// model's display list puts them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <filesystem>

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "wkesref_fixture.hpp"

namespace kestrel::windowed::test {
namespace {

using Qt_Program_Test = Windowed_Fixture;

// Whether a pixel of colour c lies within one pixel of (x, y).
bool near_colour(const QImage& img, double x, double y, QRgb c) {
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
            if (px >= 0 && py >= 0 && px < img.width() && py < img.height() && (img.pixel(px, py) & 0xFFFFFF) == c)
                return true;
        }
    return false;
}

TEST_F(Qt_Program_Test, main_window_after_a_run) {
    copy_fixture("silicon.pcr");
    copy_fixture("silicon.dat");
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    const std::vector<std::string> args = {"silicon.pcr"};
    Program_Start(args);
    QApplication::processEvents();  // the panes take their sizes
    Handle_Command_Line(args);
    QApplication::processEvents();
    QWidget* main = gui::Qt_Window_Widget(gui::Root_Window);
    ASSERT_NE(main, nullptr);
    const int pane = front_end().plot.Plot_Pane;
    QWidget* canvas = main->findChild<QWidget*>("pane_" + QString::number(pane));
    ASSERT_NE(canvas, nullptr);
    const std::filesystem::path dir = KESTREL_GUI_ARTIFACTS;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(main->grab().save(QString::fromStdString((dir / "wkesref_silicon.png").string()), "PNG"));
    const QImage shot = canvas->grab().toImage();
    ASSERT_EQ(shot.width(), gui::Pane_Width(pane));
    ASSERT_EQ(shot.height(), gui::Pane_Height(pane));
    // The calculated curve (black) and the difference (blue) of the model,
    // probed at every 50th point inside the frame.
    std::vector<const gui::Gr_Primitive*> sets;
    for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Pane, pane))
        if (p.tag == "pg_data") sets.push_back(&p);
    ASSERT_EQ(sets.size(), 3u);
    int probed = 0, black = 0, blue = 0;
    for (std::size_t i = 25; i < sets[1]->gx.size(); i += 50) {
        const double x = sets[1]->gx[i] * shot.width();
        if (sets[1]->gx[i] <= 0.16 || sets[1]->gx[i] >= 0.84) continue;
        ++probed;
        black += near_colour(shot, x, (1 - sets[1]->gy[i]) * shot.height(), 0x000000);
        blue += near_colour(shot, x, (1 - sets[2]->gy[i]) * shot.height(), 0x0000FF);
    }
    ASSERT_GT(probed, 30);
    EXPECT_GE(black, probed - 2);
    EXPECT_GE(blue, probed - 2);
    // Between the curves, well above the difference band, the frame is not blue.
    EXPECT_FALSE(near_colour(shot, shot.width() / 2.0, shot.height() * 0.2, 0x0000FF));
    Program_End();
}

}  // namespace
}  // namespace kestrel::windowed::test
