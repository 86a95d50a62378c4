// SPDX-License-Identifier: GPL-3.0-or-later
// The 3-D model of a series rendered by OpenGL on the Qt backend: the scene
// of a grid with one flat-topped peak, loaded and drawn with the model's
// start view, its framebuffer saved under the build tree's artifacts and
// probed at the top of the peak (lit by the light at its start place and
// raised, then unlit) and on the background.
// Qt's offscreen platform gives no OpenGL context, so this program runs
// itself again on Xvfb with Mesa's software renderer
// (LIBGL_ALWAYS_SOFTWARE=1) on the xcb platform; without Xvfb its tests
// are skipped with a message.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/model3d.hpp"
#include "xvfb_rerun.hpp"

namespace kestrel::tracewell {
namespace {

using gui::test::Under_Xvfb;

std::string artifact(const std::string& name) {
    std::filesystem::create_directories(TRACEWELL_ARTIFACTS);
    return (std::filesystem::path(TRACEWELL_ARTIFACTS) / name).string();
}

void run_events(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// 41 x 17 points, 0 everywhere but a plateau of 100 over i = 11 .. 31,
// j = 3 .. 15. The facets between plateau points off its rim (i 12 .. 30,
// j 4 .. 14, x = -0.675 .. 0.675, z = -0.625 .. 0.625 at unit scales) are
// flat and so are their vertex normals: straight up.
Intensity_Grid Plateau_Grid() {
    Intensity_Grid g;
    g.NGridX = 41;
    g.NGridY = 17;
    for (int i = 1; i <= 41; ++i) g.GridX.push_back(10.0f + 0.5f * static_cast<float>(i - 1));
    for (int j = 1; j <= 17; ++j) g.GridY.push_back(static_cast<float>(j));
    for (int j = 1; j <= 17; ++j)
        for (int i = 1; i <= 41; ++i) g.GridZ.push_back(i >= 11 && i <= 31 && j >= 3 && j <= 15 ? 100.0f : 0.0f);
    g.GridYLegend = "Pattern number";
    g.Allocated = true;
    return g;
}

struct Pixel {
    int x, y;
};

// Where a model point lands in a picture of width x height pixels seen by
// the observer at eye looking at the origin, +y up, with a 45 degree
// vertical field of view (the view's default): the eye's right and up axes
// from the look direction, then the perspective division.
Pixel Project(const gui::Gl_Point& eye, const gui::Gl_Point& p, int width, int height) {
    auto norm = [](double x, double y, double z) {
        const double n = std::sqrt(x * x + y * y + z * z);
        return std::array<double, 3>{x / n, y / n, z / n};
    };
    const auto f = norm(-eye.x, -eye.y, -eye.z);
    // right = f x (0, 1, 0); up = right x f.
    const auto r = norm(-f[2], 0, f[0]);
    const std::array<double, 3> u{r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    const double d[3] = {p.x - eye.x, p.y - eye.y, p.z - eye.z};
    const double depth = d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
    const double t = std::tan(22.5 * std::numbers::pi / 180);
    const double aspect = static_cast<double>(width) / height;
    const double nx = (d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) / (depth * t * aspect);
    const double ny = (d[0] * u[0] + d[1] * u[1] + d[2] * u[2]) / (depth * t);
    return {static_cast<int>(std::lround((nx + 1) / 2 * width)), static_cast<int>(std::lround((1 - ny) / 2 * height))};
}

bool Near(QRgb c, int r, int g, int b, int tolerance) {
    return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
           std::abs(qBlue(c) - b) <= tolerance;
}

std::string Rgb(QRgb c) {
    return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c));
}

TEST(Model3D_Gl, PeakTopInTheLitMaterialColourOverTheSetBackground) {
    if (!std::getenv(Under_Xvfb)) GTEST_SKIP() << "Xvfb is absent (Debian xvfb): the OpenGL model is not rendered";
    gui::Gui_Start();
    gui::WindowOpen("main", 500, 400);
    gui::Child_Window_Options o;
    o.title = "Tracewell-2006 Version: 0.50";
    o.width = 800;
    o.height = 600;
    o.status_bar = true;
    const int window = gui::WindowOpenChild(o);
    const int view = gui::Gl_Open(window);
    ASSERT_GT(view, 0) << gui::Gl_Error();
    gui::Gl_Set_Background({192, 192, 192});
    const Model3D_State s = Model3D_Start_State();
    const Model3D_Colours colours;
    Load_Model3D_Scene(Build_Model3D_Scene(Plateau_Grid(), s, colours, "2Theta (degrees)", 17), colours);
    Redraw_Model3D(s, colours);
    run_events(400);
    const std::string lit_png = artifact("model3d_gouraud.png");
    ASSERT_TRUE(gui::Gl_Save(view, lit_png)) << gui::Gl_Error();
    const QImage lit(QString::fromStdString(lit_png));
    ASSERT_FALSE(lit.isNull());
    ASSERT_GT(lit.width(), 200);
    ASSERT_GT(lit.height(), 200);

    // The plateau's centre, vertex (21, 9): x = -1.5 + 20 * 3 / 40 = 0,
    // z = -1 + 8 * 2 / 16 = 0, y = 100 * 2.5 / 100 - 2.5 / 3 = 1.6667, the
    // highest point of the model, straight above the point looked at.
    const gui::Gl_Point top{0, 2.5 - 2.5 / 3, 0};
    const Pixel at = Project(s.observer, top, lit.width(), lit.height());
    EXPECT_EQ(at.x, (lit.width() + 1) / 2);  // on the picture's vertical centre line
    // Its colour: the white light at (0, 8.4853, 8.4853) on the upward
    // normal: N.L = 6.8186 / |(0, 6.8186, 8.4853)| = 0.62640. The view's
    // lighting is 0.2 ambient + 0.8 (N.L) diffuse; the material has ambient
    // a quarter of its colour, (40, 12, 48), and diffuse (160, 50, 192):
    // red 0.2 * 40 + 0.8 * 0.62640 * 160 = 88.18, green 2.4 + 25.06 =
    // 27.46, blue 9.6 + 96.21 = 105.81. The mirrored light points away from
    // the eye (R.V = -0.331), so no highlight is added.
    // /usr/bin/python3 -c "import numpy as n;L=n.array([0,8.48528,8.48528]);P=n.array([0,5/3,0]);
    //   d=(L-P)[1]/n.linalg.norm(L-P);print(0.2*n.array([40,12,48])+0.8*d*n.array([160,50,192]))"
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QRgb c = lit.pixel(at.x + dx, at.y + dy);
            EXPECT_TRUE(Near(c, 88, 27, 106, 3)) << "at " << at.x + dx << "," << at.y + dy << ": " << Rgb(c);
        }
    // The background exactly as set, in the upper corners, away from the
    // model (which lies in the middle) and its labels (on the floor).
    for (const auto& [x, y] : {std::pair{4, 4}, std::pair{lit.width() - 5, 4}}) {
        const QRgb c = lit.pixel(x, y);
        EXPECT_EQ(Rgb(c), "192,192,192") << "at " << x << "," << y;
    }
    EXPECT_NE(Rgb(lit.pixel(at.x, at.y)), "192,192,192");

    // The light raised to elevation 89 (as its panel's track bar puts it):
    // at 12 (cos 89 sin 0, sin 89, cos 89 cos 0) = (0, 11.9982, 0.2094), so
    // N.L = 10.3315 / |(0, 10.3315, 0.2094)| = 0.99979: red 8 + 0.8 *
    // 0.99979 * 160 = 135.97, green 2.4 + 39.99 = 42.39, blue 9.6 + 153.57
    // = 163.17. The highlight is R.V = 0.2945 to the 32nd power, times 64:
    // below 1e-15.
    Model3D_State raised = s;
    raised.light_elevation = 89;
    Model3D_Update_Positions(raised);
    Redraw_Model3D(raised, colours);
    run_events(200);
    const std::string raised_png = artifact("model3d_light_raised.png");
    ASSERT_TRUE(gui::Gl_Save(view, raised_png)) << gui::Gl_Error();
    const QRgb high = QImage(QString::fromStdString(raised_png)).pixel(at.x, at.y);
    EXPECT_TRUE(Near(high, 136, 42, 163, 3)) << Rgb(high);

    // "Solid / unlit": the material's own colour, unshaded.
    Model3D_State unlit = s;
    unlit.render = 2;
    Redraw_Model3D(unlit, colours);
    run_events(200);
    const std::string unlit_png = artifact("model3d_unlit.png");
    ASSERT_TRUE(gui::Gl_Save(view, unlit_png)) << gui::Gl_Error();
    const QImage flat(QString::fromStdString(unlit_png));
    const QRgb c = flat.pixel(at.x, at.y);
    EXPECT_TRUE(Near(c, 160, 50, 192, 1)) << Rgb(c);
    EXPECT_EQ(Rgb(flat.pixel(4, 4)), "192,192,192");
    gui::Gl_Close(view);
    gui::Gui_End();
}


}  // namespace
}  // namespace kestrel::tracewell

int main(int argc, char** argv) {
    kestrel::gui::test::Run_Under_Xvfb(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
