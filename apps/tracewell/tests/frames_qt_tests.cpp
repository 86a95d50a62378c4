// SPDX-License-Identifier: GPL-3.0-or-later
// The detector-frame viewer's panes on the Qt backend (offscreen), in this
// process: a 32 x 32 map with one bright spot drawn in the custom colours
// with its key, and the cross section and omega scan plots, each into an
// 800 x 600 bitmap saved under the build tree's artifacts directory
// (tracewell_frames_<pane>.png). Pixels are probed where the model puts
// them: the spot's cell in the last custom colour, the background cells in
// the first, the key's top and bottom boxes in theirs, and the curve of the
// scan in its colour near its highest point.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>

#include "frames/cut_plots.hpp"
#include "frames/frame_axes.hpp"
#include "frames/frame_state.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

fs::path artifact(const std::string& name) {
    const fs::path dir = TRACEWELL_ARTIFACTS;
    fs::create_directories(dir);
    return dir / name;
}

constexpr int W = 800, H = 600;

QRgb qrgb_of(std::uint32_t c) { return qRgb(c & 255u, (c >> 8) & 255u, (c >> 16) & 255u) & 0xFFFFFF; }
QRgb qrgb_of(gui::Colour c) { return qRgb(c.red, c.green, c.blue) & 0xFFFFFF; }
QRgb at(const QImage& img, double gx, double gy) {
    return img.pixel(static_cast<int>(gx * W), static_cast<int>((1 - gy) * H)) & 0xFFFFFF;
}

bool near_colour(const QImage& img, double gx, double gy, QRgb colour, int r = 3) {
    const int px = static_cast<int>(gx * W), py = static_cast<int>((1 - gy) * H);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int x = px + dx, y = py + dy;
            if (x >= 0 && y >= 0 && x < W && y < H && (img.pixel(x, y) & 0xFFFFFF) == colour) return true;
        }
    return false;
}

QImage save(int bitmap, const std::string& name) {
    const std::string file = artifact("tracewell_frames_" + name + ".png").string();
    EXPECT_TRUE(gui::WBitmapSave(bitmap, file)) << gui::Gr_Error();
    return QImage(QString::fromStdString(file));
}

TEST(TracewellFramesQt, MapSpotAndKeyAndCutPlots) {
    gui::Gui_Start();
    Set_Default_Preferences();
    gui::WindowOpen("tracewell frames", 400, 300);
    auto& prefs = Preferences();
    prefs.Contour_Type = 5;
    prefs.Contour_Levels = 8;
    Detector_Mode() = Detector_Mode_State{};

    // 32 x 32 cells of 1 with a spot of 500 at (20, 12).
    Plot2D_Map& m = Frame_Map();
    m.columns = m.rows = 32;
    m.n_cells = 1024;
    m.cells.assign(1024, 1.0f);
    m.x_axis.clear(), m.y_axis.clear();
    for (int k = 1; k <= 32; ++k) m.x_axis.push_back(static_cast<float>(k)), m.y_axis.push_back(static_cast<float>(k));
    m.at(20, 12) = 500.0f;

    const int bitmap = gui::WBitmapCreate(W, H);
    gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
    Draw_Frame_Axes(1, 32, 1, 32);
    const auto& list = gui::Gr_Display_List(gui::Gr_Select_Bitmap, bitmap);
    const gui::Gr_Primitive* image = nullptr;
    std::vector<const gui::Gr_Primitive*> keys;
    for (const auto& p : list) {
        if (p.kind == gui::Gr_Kind::Image) image = &p;
        if (p.tag == "pg_key" && p.kind == gui::Gr_Kind::Rectangle && p.fill == gui::Gr_Solid) keys.push_back(&p);
    }
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(keys.size(), 8u);
    const QImage img = save(bitmap, "map");
    ASSERT_EQ(img.width(), W);
    ASSERT_EQ(img.height(), H);

    // The centre of cell (c, r) from the image's corners in graphics units.
    const auto cell = [&](int c, int r, double& gx, double& gy) {
        gx = image->gx[0] + (c - 0.5) / 32.0 * (image->gx[1] - image->gx[0]);
        gy = image->gy[0] + (r - 0.5) / 32.0 * (image->gy[1] - image->gy[0]);
    };
    const auto palette = [&](int k) { return qrgb_of(static_cast<std::uint32_t>(prefs.Contour_Palette[static_cast<std::size_t>(k)])); };
    double gx = 0, gy = 0;
    cell(20, 12, gx, gy);
    EXPECT_EQ(at(img, gx, gy), palette(7)) << "the spot in the last custom colour";
    cell(5, 25, gx, gy);
    EXPECT_EQ(at(img, gx, gy), palette(0)) << "a background cell in the first";
    cell(21, 12, gx, gy);
    EXPECT_EQ(at(img, gx, gy), palette(0)) << "the spot's neighbour: cells are not smoothed";
    // The key's boxes, top ("8 Max") to bottom ("1 Min").
    const auto centre = [&](const gui::Gr_Primitive* p, double& x, double& y) {
        x = 0.5 * (p->gx[0] + p->gx[1]);
        y = 0.5 * (p->gy[0] + p->gy[1]);
    };
    centre(keys.front(), gx, gy);
    EXPECT_EQ(at(img, gx, gy), palette(7));
    centre(keys.back(), gx, gy);
    EXPECT_EQ(at(img, gx, gy), palette(0));
    // Outside the frame the contour background.
    EXPECT_EQ(at(img, 0.02, 0.5), qrgb_of(gui::Colour{static_cast<std::uint8_t>(prefs.Contour_Background & 255),
                                                       static_cast<std::uint8_t>((prefs.Contour_Background >> 8) & 255),
                                                       static_cast<std::uint8_t>((prefs.Contour_Background >> 16) & 255)}));

    // The omega scan: 41 frames, highest at frame 21; the curve passes there.
    auto& d = Cut_Data();
    d.scan_values.assign(41, 10.0f);
    d.scan_values[20] = 50.0f;
    Detector_Mode().display_kind = 1;
    const int scan = gui::WBitmapCreate(W, H);
    gui::IGrSelect(gui::Gr_Select_Bitmap, scan);
    Plot_Frame_Cuts();
    gui::Pg_To_Graphics(21, 50, gx, gy);
    const QImage s = save(scan, "omega_scan");
    EXPECT_TRUE(near_colour(s, gx, gy, qrgb_of(gui::Colour{0, 0, 255})));
    EXPECT_EQ(at(s, 0.05, 0.95), qRgb(255, 255, 255) & 0xFFFFFF);

    // The cross section across the spot.
    for (int k = 0; k < Cut_Point_Count; ++k) {
        d.points[static_cast<std::size_t>(k)] = {10.0f + 0.4f * static_cast<float>(k), 12.0f};
        d.intensities[static_cast<std::size_t>(k)] = k == 25 ? 500.0f : 1.0f;
    }
    Detector_Mode().display_kind = 0;
    const int cut = gui::WBitmapCreate(W, H);
    gui::IGrSelect(gui::Gr_Select_Bitmap, cut);
    Plot_Frame_Cuts();
    gui::Pg_To_Graphics(10.0 + 0.4 * 25, 500, gx, gy);
    const QImage c = save(cut, "cross_section");
    EXPECT_TRUE(near_colour(c, gx, gy, qrgb_of(gui::Colour{0, 0, 255})));
    d = Cut_Profile_Data{};
    Detector_Mode() = Detector_Mode_State{};
    gui::Gui_End();
}

}  // namespace
}  // namespace kestrel::tracewell
