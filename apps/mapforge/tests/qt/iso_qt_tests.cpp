// SPDX-License-Identifier: GPL-3.0-or-later
// The iso-surface view painted by the Qt backend (QT_QPA_PLATFORM=offscreen):
// the surface of a known map, entered by the iso-surface command from the
// contour plot, saved under the build tree's artifacts; its polygons show
// the colours of the depth ramp and the corners the background.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <set>
#include <string>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "iso_surface.hpp"
#include "map_data.hpp"
#include "plot.hpp"
#include "plot_window_support.hpp"
#include "qt_test_support.hpp"
#include "resources.hpp"
#include "section_view.hpp"
#include "settings.hpp"
#include "state.hpp"

namespace kestrel::mapforge {
namespace {

using gui::test::artifact;
using gui::test::at;

using qt_test::Background_Rgb;

QRgb rgb_of(const gui::Colour& c) { return (QRgb(c.red) << 16) | (QRgb(c.green) << 8) | QRgb(c.blue); }

class IsoQt : public ::testing::Test {
protected:
    void SetUp() override {
        pane = qt_test::Open_Plot_Window();
        ASSERT_EQ(gui::Backend_Name(), "qt");
        // f = i (8 - i) + j (8 - j) + k (8 - k) = 48 - r^2 with r the grid
        // distance from the cell's centre: the surface at 40 (mean 20 + 2
        // sigma of 10) is a closed shell of radius sqrt 8 = 2.8 grid steps
        // round the centre (with the pieces of its periodic neighbours that
        // the cubes beyond the cell's faces catch).
        qt_test::Fill_Test_Map([](int i, int j, int k) { return i * (8 - i) + j * (8 - j) + k * (8 - k); });
        Map_Data& m = The_Map_Data();
        m.Density_Mean = 20.0f;
        m.Density_Sigma = 10.0f;
        The_Section_View().Iso_Sigma_Level = 2.0f;
    }
    void TearDown() override { gui::Gui_End(); }
    int pane = 0;
};

TEST_F(IsoQt, SurfaceShowsTheDepthRampOverTheBackground) {
    Enter_Plot_Mode();
    QApplication::processEvents();
    Isosurface_Command();
    QApplication::processEvents();
    const Section_View& v = The_Section_View();
    ASSERT_EQ(v.Plot_Kind, Plot_Isosurface);
    ASSERT_GT(v.Iso_Vertex_Count, 0);
    const std::string path = artifact("mapforge_iso_surface.png");
    ASSERT_TRUE(gui::Pane_Save(pane, path)) << gui::Gr_Error();
    const QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull());
    std::set<QRgb> ramp;
    for (int n = 83; n <= 95; ++n) ramp.insert(rgb_of(Palette_Rgb(n)));
    ASSERT_EQ(ramp.count(Background_Rgb), 0u);
    // The ramp's colours found in the picture (a shell seen from outside
    // shows both near and far sides' shades).
    std::set<QRgb> seen;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (ramp.count(at(img, x, y))) seen.insert(at(img, x, y));
    EXPECT_GE(seen.size(), 2u);
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{img.width() - 3, 2}, std::pair{2, img.height() - 3},
                               std::pair{img.width() - 3, img.height() - 3}})
        EXPECT_EQ(at(img, x, y), Background_Rgb) << x << " " << y;
    Leave_Plot_Mode();
    QApplication::processEvents();
}

}  // namespace
}  // namespace kestrel::mapforge
