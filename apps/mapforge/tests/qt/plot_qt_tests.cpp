// SPDX-License-Identifier: GPL-3.0-or-later
// The plot mode painted by the Qt backend (QT_QPA_PLATFORM=offscreen): the
// picture of a contour plot saved under the build tree's artifacts, with
// probes of the background colour of the settings, which the plot mode
// keeps; the plot bars' buttons and their marks; and the SVG export, which
// parses as XML and carries that colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QToolBar>
#include <QAction>
#include <QXmlStreamReader>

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
#include "qt_test_support.hpp"
#include "section_view.hpp"
#include "settings.hpp"
#include "state.hpp"

namespace kestrel::mapforge {
namespace {

using gui::test::artifact;
using gui::test::at;

constexpr int Background = 20 + 256 * 40 + 65536 * 60;
constexpr QRgb Background_Rgb = (20u << 16) | (40u << 8) | 60u;

class PlotQt : public ::testing::Test {
protected:
    void SetUp() override {
        gui::Gui_Start();
        ASSERT_EQ(gui::Backend_Name(), "qt");
        // Stand-ins for the shell's main menu and tool bar (the same ids).
        gui::Register_Menu({Main_Menu, {gui::Menu_Item{40022, "&Plot"}, gui::Menu_Item{40024, "&Quit"}}});
        gui::Register_Tool_Bar({Main_Tool_Bar, {{40022, "", "Plot"}}});
        Register_Plot_Resources();
        gui::Window_Options o;
        o.title = "Mapforge Program";
        o.width = 800;
        o.height = 600;
        o.menu = Main_Menu;
        o.tool_bar = Main_Tool_Bar;
        gui::WindowOpen(o);
        pane = Plot_Pane();
        QApplication::processEvents();
        The_Mapforge_State() = Mapforge_State{};
        The_Map_Data() = Map_Data{};
        The_Section_View() = Section_View{};
        The_Mapforge_Settings() = Mapforge_Settings{};
        The_Mapforge_Settings().Background_Colour = Background;
        The_Mapforge_Settings().Foreground_Colour = 255 + 256 * 255 + 65536 * 255;
        Map_Data& m = The_Map_Data();
        crystal::Build_Crystal_Cell({5, 5, 5}, {90, 90, 90}, m.Cell);
        m.Grid_Size = {8, 8, 8};
        Allocate_Map_Arrays();
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) m.Density[m.density_index(i, j, k)] = float(i * (8 - i) + j * (8 - j));
        m.Box_Limits = {0, 1, 0, 1, 0, 1};
        m.Box_Step = {0.125f, 0.125f, 0.125f};
        Fill_Map_Box();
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
