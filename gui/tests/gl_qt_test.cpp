// SPDX-License-Identifier: GPL-3.0-or-later
// The 3-D views on the Qt backend: a lit scene of one coloured quad
// rendered by QOpenGLWidget and grabbed from its framebuffer, probed at the
// quad's centre and on the background. Qt's offscreen platform gives no
// OpenGL context, so this program runs itself again on Xvfb with
// Mesa's software renderer (LIBGL_ALWAYS_SOFTWARE=1) on the xcb platform;
// without Xvfb its tests are skipped with a message.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "qt_test_support.hpp"
#include "xvfb_rerun.hpp"

using namespace kestrel::gui;

namespace {

using kestrel::gui::test::artifact;

using test::Under_Xvfb;

void run_events(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A quad of 2 x 2 model units in the plane z = 0, facing the observer and
// the light, both at (0, 0, 5) on its normal. At its centre the light falls
// straight on: N.L = 1, so the lit colour (ambient 0.2 and diffuse 0.8 of
// the white light, no specular term) is 0.2 * ambient + 0.8 * diffuse per
// component: red 0.2 * 100 + 0.8 * 150 = 140, green 0.8 * 100 = 80, blue
// 0.8 * 50 = 40. The quad spans +-1 of the +-5 tan 22.5 = +-2.07 units the
// 45 degree view shows vertically, so the corners of the picture show the
// background (192, 192, 192).
TEST(QtGl, LitQuadColourAtItsCentreAndTheBackgroundElsewhere) {
    if (!std::getenv(Under_Xvfb)) GTEST_SKIP() << "Xvfb is absent (Debian xvfb): the OpenGL view is not rendered";
    Gui_Start();
    WindowOpen("gl test", 500, 400);
    const int child = WindowOpenChild("Model 3D", 400, 300);
    const int view = Gl_Open(child);
    ASSERT_GT(view, 0) << Gl_Error();
    Gl_New_Scene();
    Gl_Define_Material(1, {{100, 0, 0}, {150, 100, 50}, {0, 0, 0}, 0});
    ASSERT_EQ(Gl_Add_Vertices({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}), 1);
    ASSERT_TRUE(Gl_Add_Facet({1, 2, 3, 4}));
    Gl_Set_Light({0, 0, 5});
    Gl_Set_Observer({0, 0, 5}, {0, 0, 0}, 45);
    Gl_Set_Background({192, 192, 192});
    Gl_Set_Render(Gl_Render::Gouraud);
    Gl_Draw();
    run_events(300);
    const std::string png = artifact("gl_lit_quad.png");
    ASSERT_TRUE(Gl_Save(view, png)) << Gl_Error();
    const QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    ASSERT_GT(img.width(), 50);
    ASSERT_GT(img.height(), 50);
    auto near = [](QRgb c, int r, int g, int b) {
        return std::abs(qRed(c) - r) <= 3 && std::abs(qGreen(c) - g) <= 3 && std::abs(qBlue(c) - b) <= 3;
    };
    const QRgb centre = img.pixel(img.width() / 2, img.height() / 2);
    EXPECT_TRUE(near(centre, 140, 80, 40)) << qRed(centre) << "," << qGreen(centre) << "," << qBlue(centre);
    for (const auto& [x, y] : {std::pair{3, 3}, std::pair{img.width() - 4, img.height() - 4}}) {
        const QRgb c = img.pixel(x, y);
        EXPECT_TRUE(near(c, 192, 192, 192)) << x << "," << y << ": " << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
    }
    // Unlit, the quad shows its diffuse colour as it is.
    Gl_Set_Render(Gl_Render::Unlit);
    Gl_Draw();
    run_events(100);
    ASSERT_TRUE(Gl_Save(view, artifact("gl_unlit_quad.png"))) << Gl_Error();
    const QRgb flat = QImage(QString::fromStdString(artifact("gl_unlit_quad.png"))).pixel(img.width() / 2, img.height() / 2);
    EXPECT_TRUE(near(flat, 150, 100, 50)) << qRed(flat) << "," << qGreen(flat) << "," << qBlue(flat);
    // Wireframe: only the edges, in the edge colour. The quad's left edge
    // x = -1 lies at 1 / 2.07 of the half-height from the centre, in pixels
    // width / 2 - (height / 2) / tan 22.5 / 5: a red pixel within two of it
    // on the centre row, the background at the centre.
    Gl_Set_Edge_Colour({255, 0, 0});
    Gl_Set_Render(Gl_Render::Wireframe);
    Gl_Draw();
    run_events(100);
    ASSERT_TRUE(Gl_Save(view, artifact("gl_wire_quad.png"))) << Gl_Error();
    const QImage wire(QString::fromStdString(artifact("gl_wire_quad.png")));
    const int cy = wire.height() / 2;
    const double edge = wire.width() / 2.0 - (wire.height() / 2.0) / std::tan(22.5 * 3.14159265358979 / 180) / 5;
    bool red = false;
    for (int x = static_cast<int>(edge) - 2; x <= static_cast<int>(edge) + 2; ++x) red |= near(wire.pixel(x, cy), 255, 0, 0);
    EXPECT_TRUE(red) << "no edge near x = " << edge;
    EXPECT_TRUE(near(wire.pixel(wire.width() / 2, cy), 192, 192, 192));
    Gl_Close(view);
    Gui_End();
}


}  // namespace

int main(int argc, char** argv) {
    test::Run_Under_Xvfb(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
