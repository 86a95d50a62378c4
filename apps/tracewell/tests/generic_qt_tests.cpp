// SPDX-License-Identifier: GPL-3.0-or-later
// The generic plots on the Qt backend (offscreen), in this process: each
// ".gdf" fixture read and drawn into a 1000 x 600 bitmap, saved under the
// build tree's artifacts directory (tracewell_generic_<type>.png), and its
// pixels probed where the model puts them: a histogram bar and a pie
// sector in their fill colours, the polyline and polar markers in their
// set's colour near the pixel of a data point, white outside the frame.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <filesystem>
#include <string>

#include "files/gdf_reader.hpp"
#include "files/generic_data.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/generic_plots.hpp"
#include "plot/graph_kit.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

fs::path artifact(const std::string& name) {
    const fs::path dir = TRACEWELL_ARTIFACTS;
    fs::create_directories(dir);
    return dir / name;
}

constexpr int W = 1000, H = 600;

QRgb rgb_of(gui::Colour c) { return qRgb(c.red, c.green, c.blue) & 0xFFFFFF; }

// The pixel of a plot-unit point of the frame as the model converts it.
void pixel_of(double x, double y, int& px, int& py) {
    double gx = 0, gy = 0;
    gui::Pg_To_Graphics(x, y, gx, gy);
    px = static_cast<int>(gx * W);
    py = static_cast<int>((1 - gy) * H);
}

// True when a pixel within r of (px, py) has the colour.
bool near_colour(const QImage& img, int px, int py, QRgb colour, int r = 3) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int x = px + dx, y = py + dy;
            if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && (img.pixel(x, y) & 0xFFFFFF) == colour)
                return true;
        }
    return false;
}

QImage draw(const char* fixture, void (*plot)(), const std::string& name) {
    Initialise_Generic_Graph_Data();
    int status = 1;
    Read_Gdf_File((fs::path(TRACEWELL_DATA) / "generic" / fixture).string(), status);
    EXPECT_EQ(status, 0) << fixture;
    const int bitmap = gui::WBitmapCreate(W, H);
    gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
    plot();
    const std::string file = artifact("tracewell_generic_" + name + ".png").string();
    EXPECT_TRUE(gui::WBitmapSave(bitmap, file)) << gui::Gr_Error();
    return QImage(QString::fromStdString(file));
}

TEST(TracewellGenericQt, EachPlotTypeSavedAndProbed) {
    gui::Gui_Start();
    Set_Default_Preferences();
    gui::WindowOpen("tracewell generic", 400, 300);
    const auto& styles = Preferences().Multi_Line_Styles;
    {
        const QImage img = draw("polyline.gdf", Plot_Gen_XY, "polyline");
        ASSERT_EQ(img.width(), W);
        int px = 0, py = 0;
        pixel_of(100, 5.4330, px, py);  // set 1's second point
        EXPECT_TRUE(near_colour(img, px, py, rgb_of(Colour_Of(styles[0].Line_Colour))));
        EXPECT_EQ(img.pixel(W - 5, 5) & 0xFFFFFF, 0xFFFFFFu);
    }
    {
        const QImage img = draw("scatter.gdf", Plot_Gen_XY, "scatter");
        int px = 0, py = 0;
        pixel_of(2, 4, px, py);
        EXPECT_TRUE(near_colour(img, px, py, rgb_of(Colour_Of(styles[0].Marker_Colour))));
    }
    {
        const QImage img = draw("histogram.gdf", Plot_Gen_Histogram, "histogram");
        // Set 1's bar of row 2 (value 7) spans x 0.75..1.125: its middle at
        // half its height is inside the fill.
        int px = 0, py = 0;
        pixel_of(0.9375, 3.5, px, py);
        EXPECT_EQ(img.pixel(px, py) & 0xFFFFFF, rgb_of(Colour_Of(styles[0].Line_Colour)));
        pixel_of(1.3125, 1.0, px, py);  // set 2's bar of row 2 (value 2)
        EXPECT_EQ(img.pixel(px, py) & 0xFFFFFF, rgb_of(Colour_Of(styles[1].Line_Colour)));
    }
    {
        const QImage img = draw("polar.gdf", Plot_Gen_Polar, "polar");
        int px = 0, py = 0;
        pixel_of(0, 2, px, py);  // radius 2 at 90 degrees
        EXPECT_TRUE(near_colour(img, px, py, rgb_of(Colour_Of(styles[0].Marker_Colour))));
    }
    {
        const QImage img = draw("pie.gdf", Plot_Gen_Piechart, "pie");
        // The first sector (50 %) runs clockwise from 90 to -90 degrees: the
        // point at half the radius on the 0-degree line lies inside it; the
        // second (30 %, -90 to -198) holds the point at -144 degrees.
        int px = 0, py = 0;
        pixel_of(0.5, 0, px, py);
        EXPECT_EQ(img.pixel(px, py) & 0xFFFFFF, rgb_of(Colour_Of(styles[0].Line_Colour)));
        pixel_of(0.5 * std::cos(-144 * 3.14159265358979 / 180), 0.5 * std::sin(-144 * 3.14159265358979 / 180), px,
                 py);
        EXPECT_EQ(img.pixel(px, py) & 0xFFFFFF, rgb_of(Colour_Of(styles[1].Line_Colour)));
    }
    gui::Gui_End();
}

}  // namespace
}  // namespace kestrel::tracewell
