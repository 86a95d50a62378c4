// SPDX-License-Identifier: GPL-3.0-or-later
// The plot mode painted by the Qt backend (QT_QPA_PLATFORM=offscreen): the
// picture of a contour plot saved under the build tree's artifacts, with
// probes of the background colour of the settings, which the plot mode
// keeps; the level lines found where interpolation along a grid row puts
// them; the plot bars' buttons and their marks; and the SVG export, which
// parses as XML and carries that colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QToolBar>
#include <QAction>
#include <QXmlStreamReader>

#include <array>
#include <cmath>
#include <string>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "map_data.hpp"
#include "plot.hpp"
#include "resources.hpp"
#include "plot_window_support.hpp"
#include "qt_test_support.hpp"
#include "section_view.hpp"
#include "settings.hpp"
#include "state.hpp"

namespace kestrel::mapforge {
namespace {

using gui::test::artifact;
using gui::test::at;

using qt_test::Background;
using qt_test::Background_Rgb;

class PlotQt : public ::testing::Test {
protected:
    void SetUp() override {
        pane = qt_test::Open_Plot_Window();
        ASSERT_EQ(gui::Backend_Name(), "qt");
        qt_test::Fill_Test_Map([](int i, int j, int) { return i * (8 - i) + j * (8 - j); });
    }
    void TearDown() override { gui::Gui_End(); }
    int pane = 0;
};

// The plot's picture keeps the settings' background (the old entry put
// black there): the corners of the window, outside the plot area, show it.
TEST_F(PlotQt, ContourPlotKeepsTheSavedBackground) {
    Enter_Plot_Mode();
    QApplication::processEvents();
    const std::string path = artifact("mapforge_contour_plot.png");
    ASSERT_TRUE(gui::Pane_Save(pane, path)) << gui::Gr_Error();
    const QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(at(img, 2, 2), Background_Rgb);
    EXPECT_EQ(at(img, img.width() - 3, 2), Background_Rgb);
    EXPECT_EQ(at(img, 2, img.height() - 3), Background_Rgb);
    // The plot bars: the first holds the kinds, Contour 2D pressed in.
    QMainWindow* w = gui::test::shown_main_window();
    ASSERT_NE(w, nullptr);
    auto* bar = w->findChild<QToolBar*>("tool_bar");
    ASSERT_NE(bar, nullptr);
    auto* kind = bar->findChild<QAction*>("command_40072");
    ASSERT_NE(kind, nullptr);
    EXPECT_TRUE(kind->isChecked());
    auto* second = w->findChild<QToolBar*>("tool_bar_2");
    ASSERT_NE(second, nullptr);
    auto* perspective = second->findChild<QAction*>("command_40006");
    ASSERT_NE(perspective, nullptr);
    EXPECT_FALSE(perspective->isEnabled());
    Leave_Plot_Mode();
    QApplication::processEvents();
}

// The level lines of a known map where linear interpolation between grid
// points along one row puts them. f = i (8 - i) + j (8 - j) on the grid
// index; the levels are those of the fixed range 0..40 with three levels
// (40 k / 4: 10, 20, 30), drawn in red, green and blue (the user's set).
// Row j = 4: f = 16, 23, 28, 31, 32, 31, 28, 23, 16 for i = 0..8, so level
// 20 crosses at i = 4/7 (16 + 7 t = 20) and 8 - 4/7, level 30 at 2 + 2/3
// (28 + 3 t = 30) and 8 - (2 + 2/3). Row j = 1: f = 7, 14, 19, 22, 23, ...,
// level 10 at i = 3/7 (7 + 7 t = 10), level 20 at 2 + 1/3 (19 + 3 t = 20).
TEST_F(PlotQt, LevelLinesCrossTheGridRowsWhereInterpolationPutsThem) {
    Mapforge_Settings& st = The_Mapforge_Settings();
    st.Level_Colour_Set = 3;
    st.User_Colours[0] = {255, 0, 0};
    st.User_Colours[1] = {0, 255, 0};
    st.User_Colours[2] = {0, 0, 255};
    for (int k = 0; k < 20; ++k) st.Level_Styles[static_cast<std::size_t>(k)] = Level_Style{197 + k, 1, 1};
    Section_View& v = The_Section_View();
    v.Levels_Fixed = true;
    v.Density_Level_Range = {0.0f, 40.0f};
    v.Level_Count = 3;
    // The plot bars change the pane's height once the window lays them out;
    // the plot loop redraws on that resize, here the mode is entered again
    // so that the picture is drawn at the pane's final size.
    Enter_Plot_Mode();
    QApplication::processEvents();
    Enter_Plot_Mode();
    QApplication::processEvents();
    ASSERT_EQ(v.Plot_Kind, Plot_Contour_2D);
    ASSERT_EQ(v.Section_Axis, 1);
    const std::string path = artifact("mapforge_contour_levels.png");
    ASSERT_TRUE(gui::Pane_Save(pane, path)) << gui::Gr_Error();
    const QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull());
    const int W = gui::Pane_Width(pane), H = gui::Pane_Height(pane);
    ASSERT_EQ(img.width(), W);
    ASSERT_EQ(img.height(), H);
    std::array<double, 4> area{}, units{};
    Section_Plot_Frame(W, H, area, units);
    // Fractional u, v (the grid index over 8) to the pixel: the area's
    // fractions run up the picture, the image's rows down.
    auto pixel = [&](double u, double w) {
        const double fx = area[0] + (u - units[0]) / (units[2] - units[0]) * (area[2] - area[0]);
        const double fy = area[1] + (w - units[1]) / (units[3] - units[1]) * (area[3] - area[1]);
        return std::array<int, 2>{static_cast<int>(std::lround(fx * W)), static_cast<int>(std::lround((1.0 - fy) * H))};
    };
    auto near = [&](std::array<int, 2> p, QRgb colour) {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int x = p[0] + dx, y = p[1] + dy;
                if (x >= 0 && y >= 0 && x < W && y < H && at(img, x, y) == colour) return true;
            }
        return false;
    };
    struct Crossing {
        double i, j;
        QRgb colour;
    };
    for (const Crossing c : {Crossing{4.0 / 7.0, 4, 0x00FF00u}, Crossing{8 - 4.0 / 7.0, 4, 0x00FF00u},
                             Crossing{2 + 2.0 / 3.0, 4, 0x0000FFu}, Crossing{8 - 2 - 2.0 / 3.0, 4, 0x0000FFu},
                             Crossing{3.0 / 7.0, 1, 0xFF0000u}, Crossing{2 + 1.0 / 3.0, 1, 0x00FF00u}}) {
        SCOPED_TRACE(::testing::Message() << "i " << c.i << " j " << c.j);
        EXPECT_TRUE(near(pixel(c.i / 8.0, c.j / 8.0), c.colour));
    }
    // Between the lines of levels 20 and 30 on the row j = 4 (i = 1.6, a
    // grid step from each) the background.
    const auto between = pixel(1.6 / 8.0, 0.5);
    EXPECT_EQ(at(img, between[0], between[1]), Background_Rgb);
    Leave_Plot_Mode();
    QApplication::processEvents();
}

// The SVG export of the view parses as XML and paints the background.
TEST_F(PlotQt, SvgExportParsesAsXml) {
    Enter_Plot_Mode();
    const std::string path = artifact("mapforge_contour_plot.svg");
    std::string message;
    ASSERT_TRUE(Write_Plot_Hardcopy(static_cast<int>(gui::Hardcopy_Format::Svg), path, gui::Pane_Width(pane),
                                    gui::Pane_Height(pane), message))
        << message;
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QXmlStreamReader xml(text);
    bool svg = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QStringLiteral("svg")) svg = true;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(svg);
    EXPECT_TRUE(text.contains("#14283c")) << "the background colour (20, 40, 60)";
    Leave_Plot_Mode();
}

}  // namespace
}  // namespace kestrel::mapforge
