// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog's OpenGL drawing area on the Qt backend: a frame of object lists
// (a lit red sphere at the centre, an unlit blue line) rendered by
// QOpenGLWidget, grabbed from its framebuffer and probed; a list compiled
// anew between two frames shows its new content (the baked buffers follow
// the lists' generations); the pointer on the area in its pixels. Qt's
// offscreen platform gives no OpenGL context, so the program runs itself
// again on Xvfb with Mesa's software renderer; without Xvfb
// its tests are skipped with a message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "qt_test_support.hpp"
#include "xvfb_rerun.hpp"

using namespace kestrel::gui;

namespace {

using kestrel::gui::test::artifact;
using test::Under_Xvfb;

constexpr int Viewer = 101, Area = 1001;

void run_events(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

QOpenGLWidget* area_widget() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* gl = qobject_cast<QOpenGLWidget*>(w); gl && w->objectName() == QStringLiteral("field_%1").arg(Area))
            return gl;
    return nullptr;
}

std::string rgb(QRgb c) {
    return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c));
}

// The frame: a square viewport over the 300 x 300 area, the volume +-1
// (near -10, far 10), a grey background, the light at (0, 0, 50, 0) (from
// the viewer), then the calls. At the sphere's centre n = l = (0, 0, 1):
// red = (0.2 scene + 0.05 light) ambient x 1 + 0.9 x 1 = 1.15, clamped to
// 255; green and blue 0 (no specular term: its material is black).
Gl_Frame settings(int size) {
    Gl_Frame f;
    f.viewport_width = f.viewport_height = size;
    f.left = f.bottom = -1;
    f.right = f.top = 1;
    f.near_plane = -10;
    f.far_plane = 10;
    f.background = {0.5, 0.5, 0.5, 1};
    return f;
}

void draw_frame(int scene, int size) {
    Gl_Begin_Frame(settings(size));
    Gl_Call_List(scene);
    // The line y = -0.8 across: pixel row (1 + 0.8) / 2 x 300 = 270 from the top.
    Gl_Lighting(false);
    Gl_Colour({0, 0, 1, 1});
    Gl_Line_Width(3);
    Gl_Lines({{-0.9, -0.8, 0}, {0.9, -0.8, 0}});
    Gl_Lighting(true);
    Gl_End_Frame();
}

TEST(QtGlLists, LitSphereAndUnlitLineInADialogsDrawingArea) {
    if (!std::getenv(Under_Xvfb)) GTEST_SKIP() << "Xvfb is absent (Debian xvfb): the OpenGL view is not rendered";
    Gui_Start();
    WindowOpen("gl lists test", 500, 500);
    Dialog_Field area{Area, Field_Kind::Gl_Area};
    area.width = 300;
    area.height = 300;
    Register_Dialog({Viewer, "Viewer", {area}});
    WDialogLoad(Viewer);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Modeless);
    const int view = Gl_Open_Field(Viewer, Area);
    ASSERT_GT(view, 0) << Gl_Error();
    run_events(300);
    ASSERT_EQ(Gl_Width(view), 300);
    ASSERT_EQ(Gl_Height(view), 300);

    // The unit sphere, an object calling it in red, and the scene calling
    // the object: the nested lists are baked into the scene's buffer.
    const int sphere = Gl_Gen_List(), ball = Gl_Gen_List(), scene = Gl_Gen_List();
    Gl_New_List(sphere);
    Gl_Sphere(0.5, 20, 20);
    Gl_End_List();
    auto colour_ball = [&](const Gl_Rgba& c) {
        Gl_New_List(ball);
        Gl_Material(Gl_Face::Front_And_Back, Gl_Term::Ambient_And_Diffuse, c);
        Gl_Call_List(sphere);
        Gl_End_List();
    };
    colour_ball({1, 0, 0, 1});
    Gl_New_List(scene);
    Gl_Push_Matrix();
    Gl_Call_List(ball);
    Gl_Pop_Matrix();
    Gl_End_List();
    draw_frame(scene, 300);
    run_events(200);

    const std::string png = artifact("gl_lists_sphere.png");
    ASSERT_TRUE(Gl_Save_Frame(view, png)) << Gl_Error();
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    // The grab has device pixels: k per logical pixel (2 in the run at a
    // device pixel ratio of 2, where an unscaled viewport would put the
    // sphere in the lower left quarter).
    const int k = img.width() / 300;
    ASSERT_GE(k, 1);
    ASSERT_EQ(img.width(), 300 * k);
    ASSERT_EQ(img.height(), 300 * k);
    if (const char* want = std::getenv("QT_SCALE_FACTOR")) {
        EXPECT_EQ(k, std::atoi(want));
    }
    const QRgb corner = img.pixel(3 * k, 3 * k);
    EXPECT_LE(std::abs(qRed(corner) - 128), 3) << rgb(corner);
    EXPECT_LE(std::abs(qGreen(corner) - 128), 3) << rgb(corner);
    EXPECT_LE(std::abs(qBlue(corner) - 128), 3) << rgb(corner);
    const QRgb centre = img.pixel(150 * k, 150 * k);
    EXPECT_GT(qRed(centre), 150) << rgb(centre);
    EXPECT_LT(qGreen(centre), 80) << rgb(centre);
    EXPECT_LT(qBlue(centre), 80) << rgb(centre);
    // Towards the rim the light falls obliquely: darker than the centre.
    const QRgb rim = img.pixel((150 + 70) * k, 150 * k);  // 0.467 of the radius 0.5 out: n.l = 0.36
    EXPECT_LT(qRed(rim), qRed(centre)) << rgb(rim);
    bool blue = false;
    for (int y = 267 * k; y <= 273 * k; ++y) {
        const QRgb c = img.pixel(150 * k, y);
        blue |= qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100;
    }
    EXPECT_TRUE(blue) << "no blue line near row 270";

    if (QOpenGLWidget* w = area_widget(); w && w->context()) {
        w->makeCurrent();
        const auto* name = reinterpret_cast<const char*>(w->context()->functions()->glGetString(GL_RENDERER));
        std::printf("OpenGL renderer: %s\n", name ? name : "(none)");
        w->doneCurrent();
    }

    // The lighting terms against the fixed pipeline's sums, for a colour
    // that does not saturate: material (0.5, 0.25, 0) ambient and diffuse,
    // light ambient 0.05 and diffuse 0.9, scene ambient 0.2. At the centre
    // n.l = 1: red (0.2 + 0.05) 0.5 + 0.9 x 0.5 = 0.575 (147 of 255), green
    // 0.2875 (73). 70 pixels out (0.4667 of the radius 0.5 units) n.l = sqrt(1 -
    // 0.9333^2) = 0.359: red 0.125 + 0.9 x 0.359 x 0.5 = 0.287 (73). With a
    // white specular term of exponent 80 the centre (n.h = 1) turns white,
    // while 70 pixels out 0.359^80 adds nothing.
    auto lit_ball = [&](bool specular) {
        Gl_New_List(ball);
        Gl_Material(Gl_Face::Front_And_Back, Gl_Term::Ambient_And_Diffuse, {0.5, 0.25, 0, 1});
        Gl_Material(Gl_Face::Front, Gl_Term::Specular, specular ? Gl_Rgba{1, 1, 1, 1} : Gl_Rgba{0, 0, 0, 1});
        Gl_Shininess(Gl_Face::Front, 80);
        Gl_Call_List(sphere);
        Gl_End_List();
    };
    auto near = [](QRgb c, int r, int g, int b, int tol) {
        return std::abs(qRed(c) - r) <= tol && std::abs(qGreen(c) - g) <= tol && std::abs(qBlue(c) - b) <= tol;
    };
    lit_ball(false);
    draw_frame(scene, 300);
    ASSERT_TRUE(Gl_Save_Frame(view, artifact("gl_lists_terms.png"))) << Gl_Error();
    const QImage terms(QString::fromStdString(artifact("gl_lists_terms.png")));
    EXPECT_TRUE(near(terms.pixel(150 * k, 150 * k), 147, 73, 0, 3)) << rgb(terms.pixel(150 * k, 150 * k));
    EXPECT_TRUE(near(terms.pixel(220 * k, 150 * k), 73, 37, 0, 6)) << rgb(terms.pixel(220 * k, 150 * k));
    lit_ball(true);
    draw_frame(scene, 300);
    ASSERT_TRUE(Gl_Save_Frame(view, artifact("gl_lists_specular.png"))) << Gl_Error();
    const QImage shiny(QString::fromStdString(artifact("gl_lists_specular.png")));
    EXPECT_TRUE(near(shiny.pixel(150 * k, 150 * k), 255, 255, 255, 3)) << rgb(shiny.pixel(150 * k, 150 * k));
    EXPECT_TRUE(near(shiny.pixel(220 * k, 150 * k), 73, 37, 0, 6)) << rgb(shiny.pixel(220 * k, 150 * k));

    // The object compiled anew in green: the scene's bake is stale (a list
    // it inlined changed) and the next frame shows green.
    colour_ball({0, 1, 0, 1});
    draw_frame(scene, 300);
    run_events(100);
    ASSERT_TRUE(Gl_Save_Frame(view, artifact("gl_lists_sphere_green.png"))) << Gl_Error();
    const QRgb green = QImage(QString::fromStdString(artifact("gl_lists_sphere_green.png"))).pixel(150 * k, 150 * k);
    EXPECT_LT(qRed(green), 80) << rgb(green);
    EXPECT_GT(qGreen(green), 150) << rgb(green);
    // A coarse sphere is inlined into the lists that call it (one buffer
    // for the scene): a change of the sphere's list alone still reaches
    // the scene's picture. 0.4 out along x lies inside the 6-slice sphere of
    // radius 0.5 (its edges pass at 0.5 cos 30 = 0.433) and outside the one
    // of 0.25.
    auto probe_at = [&](const std::string& name, int x) {
        EXPECT_TRUE(Gl_Save_Frame(view, artifact(name))) << Gl_Error();
        return QImage(QString::fromStdString(artifact(name))).pixel(x * k, 150 * k);
    };
    Gl_New_List(sphere);
    Gl_Sphere(0.5, 6, 6);
    Gl_End_List();
    colour_ball({0, 1, 0, 1});  // baked again: now with the sphere inlined
    draw_frame(scene, 300);
    const QRgb coarse = probe_at("gl_lists_coarse.png", 150 + 60);
    EXPECT_GT(qGreen(coarse), 100) << rgb(coarse);
    EXPECT_LT(qRed(coarse), 80) << rgb(coarse);
    Gl_New_List(sphere);
    Gl_Sphere(0.25, 6, 6);
    Gl_End_List();
    draw_frame(scene, 300);
    const QRgb small = probe_at("gl_lists_coarse_small.png", 150 + 60);
    EXPECT_LE(std::abs(qGreen(small) - 128), 3) << rgb(small);
    Gl_New_List(sphere);
    Gl_Sphere(0.5, 20, 20);
    Gl_End_List();

    // The area moved to another window loses its context (the buffers go
    // with it) and gets a new one: the next frame is baked afresh and still
    // green; then back into its dialog, the same once more.
    {
        QOpenGLWidget* w = area_widget();
        ASSERT_NE(w, nullptr);
        int lost = 0;
        QObject::connect(w->context(), &QOpenGLContext::aboutToBeDestroyed, [&lost] { ++lost; });
        QWidget* home = w->parentWidget();
        const QRect place = w->geometry();
        QWidget holder;
        holder.resize(300, 300);
        w->setParent(&holder);
        w->setGeometry(0, 0, 300, 300);
        holder.show();
        w->show();
        run_events(200);
        draw_frame(scene, 300);
        ASSERT_TRUE(Gl_Save_Frame(view, artifact("gl_lists_moved.png"))) << Gl_Error();
        const QRgb moved = QImage(QString::fromStdString(artifact("gl_lists_moved.png"))).pixel(150 * k, 150 * k);
        EXPECT_GE(lost, 1) << "the context was kept";
        EXPECT_LT(qRed(moved), 80) << rgb(moved);
        EXPECT_GT(qGreen(moved), 150) << rgb(moved);
        w->setParent(home);
        w->setGeometry(place);
        w->show();
        run_events(100);
    }
    draw_frame(scene, 300);
    ASSERT_TRUE(Gl_Save_Frame(view, artifact("gl_lists_back.png"))) << Gl_Error();
    const QRgb back = QImage(QString::fromStdString(artifact("gl_lists_back.png"))).pixel(150 * k, 150 * k);
    EXPECT_GT(qGreen(back), 150) << rgb(back);

    // The sphere deleted: the centre shows the background.
    Gl_Delete_List(sphere);
    draw_frame(scene, 300);
    ASSERT_TRUE(Gl_Save_Frame(view, artifact("gl_lists_empty.png"))) << Gl_Error();
    const QRgb none = QImage(QString::fromStdString(artifact("gl_lists_empty.png"))).pixel(150 * k, 150 * k);
    EXPECT_LE(std::abs(qGreen(none) - 128), 3) << rgb(none);
    EXPECT_FALSE(Gl_Save_Frame(view, artifact("gl_lists.gif")));
    EXPECT_EQ(Gl_Error(), "cannot save \"" + artifact("gl_lists.gif") + "\": a picture is saved as .png or .bmp");

    // The pointer on the area, in its pixels (y downwards).
    QOpenGLWidget* w = area_widget();
    ASSERT_NE(w, nullptr);
    Clear_Messages();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(40, 60));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(40, 60));
    run_events(50);
    auto m = Peek_Message();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind, Message_Kind::Mouse_Down);
    EXPECT_EQ(m->window, Viewer);
    EXPECT_EQ(m->field, Area);
    EXPECT_EQ(m->value1, 1);
    EXPECT_EQ(m->pixel_x, 40);
    EXPECT_EQ(m->pixel_y, 60);
    Gui_End();
}

// Frames of 10,000 atoms, each a list placing the unit sphere, called from
// a master list: the time of a frame (grabFramebuffer renders one) with
// fine and with coarse spheres, printed for the record (llvmpipe, under
// the sanitizers), and the picture still right: an atom's colour at its
// projected centre, the background between atoms.
TEST(QtGlLists, TenThousandAtomListsRenderWithFineAndCoarseSpheres) {
    if (!std::getenv(Under_Xvfb)) GTEST_SKIP() << "Xvfb is absent (Debian xvfb): the OpenGL view is not rendered";
    if (std::getenv("QT_SCALE_FACTOR")) GTEST_SKIP() << "the scaled run draws the picture test only";
    Gui_Start();
    WindowOpen("gl lists bench", 500, 500);
    Dialog_Field area{Area, Field_Kind::Gl_Area};
    area.width = 400;
    area.height = 400;
    Register_Dialog({Viewer, "Viewer", {area}});
    WDialogLoad(Viewer);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Modeless);
    const int view = Gl_Open_Field(Viewer, Area);
    ASSERT_GT(view, 0) << Gl_Error();
    run_events(200);
    const int sphere = Gl_Gen_List(), master = Gl_Gen_List();
    std::vector<int> atoms;
    // Atom (i, j) at (-0.99 + 0.02 i, -0.99 + 0.02 j), radius 0.3 x 0.025.
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            atoms.push_back(Gl_Gen_List());
            Gl_New_List(atoms.back());
            Gl_Push_Matrix();
            Gl_Translate(-0.99 + 0.02 * i, -0.99 + 0.02 * j, 0);
            Gl_Material(Gl_Face::Front_And_Back, Gl_Term::Ambient_And_Diffuse, {1, 0, 0, 1});
            Gl_Scale(0.025, 0.025, 0.025);
            Gl_Call_List(sphere);
            Gl_Pop_Matrix();
            Gl_End_List();
        }
    Gl_New_List(master);
    for (int a : atoms) Gl_Call_List(a);
    Gl_End_List();
    for (const int slices : {20, 6}) {
        Gl_New_List(sphere);
        Gl_Sphere(0.3, slices, slices);
        Gl_End_List();
        QElapsedTimer clock;
        for (int pass = 0; pass < 2; ++pass) {  // the first bakes, the second only draws
            clock.start();
            Gl_Begin_Frame(settings(400));
            Gl_Call_List(master);
            Gl_End_Frame();
            const std::string png = artifact("gl_lists_10000_" + std::to_string(slices) + ".png");
            ASSERT_TRUE(Gl_Save_Frame(view, png)) << Gl_Error();
            std::printf("10000 atoms, spheres of %d slices, %s frame: %lld ms\n", slices, pass ? "next" : "first",
                        static_cast<long long>(clock.elapsed()));
            const QImage img(QString::fromStdString(png));
            const int k = img.width() / 400;
            // Atom (50, 50) at (0.01, 0.01): pixel (200 + 2, 200 - 2); between
            // atoms (0.0, 0.0) is 0.01 from four centres, outside radius 0.0075.
            const QRgb on = img.pixel(202 * k, 198 * k), off = img.pixel(200 * k, 200 * k);
            EXPECT_GT(qRed(on), 150) << rgb(on);
            EXPECT_LT(qGreen(on), 80) << rgb(on);
            EXPECT_LE(std::abs(qGreen(off) - 128), 3) << rgb(off);
        }
    }
    Gui_End();
}

// A window's view (Gl_Open) that ends a frame draws frames from then on:
// the sphere at the centre of its client area.
TEST(QtGlLists, AWindowsViewDrawsFramesToo) {
    if (!std::getenv(Under_Xvfb)) GTEST_SKIP() << "Xvfb is absent (Debian xvfb): the OpenGL view is not rendered";
    if (std::getenv("QT_SCALE_FACTOR")) GTEST_SKIP() << "the scaled run draws the picture test only";
    Gui_Start();
    WindowOpen("gl lists window", 500, 500);
    const int child = WindowOpenChild("Model 3D", 300, 300);
    const int view = Gl_Open(child);
    ASSERT_GT(view, 0) << Gl_Error();
    const int sphere = Gl_Gen_List();
    Gl_New_List(sphere);
    Gl_Material(Gl_Face::Front_And_Back, Gl_Term::Ambient_And_Diffuse, {1, 0, 0, 1});
    Gl_Sphere(0.5, 20, 20);
    Gl_End_List();
    run_events(200);
    Gl_Frame f = settings(0);
    f.viewport_width = Gl_Width(view);
    f.viewport_height = Gl_Height(view);
    Gl_Begin_Frame(f);
    Gl_Call_List(sphere);
    Gl_End_Frame();
    run_events(200);
    // The size the area took in the window (logical pixels).
    f.viewport_width = Gl_Width(view);
    f.viewport_height = Gl_Height(view);
    Gl_Begin_Frame(f);
    Gl_Call_List(sphere);
    Gl_End_Frame();
    ASSERT_TRUE(Gl_Save_Frame(view, artifact("gl_lists_window.png"))) << Gl_Error();
    const QImage img(QString::fromStdString(artifact("gl_lists_window.png")));
    ASSERT_GT(img.width(), 50);
    const QRgb centre = img.pixel(img.width() / 2, img.height() / 2), corner = img.pixel(2, 2);
    EXPECT_GT(qRed(centre), 150) << rgb(centre);
    EXPECT_LT(qGreen(centre), 80) << rgb(centre);
    EXPECT_LE(std::abs(qGreen(corner) - 128), 3) << rgb(corner);
    Gl_Close(view);  // the area goes with the view
    run_events(50);
    EXPECT_FALSE(Gl_Save_Frame(view, artifact("gl_lists_window_closed.png")));
    Gui_End();
}

// The same picture at a device pixel ratio of 2 (QT_SCALE_FACTOR): the
// program runs that test again in a process of its own.
TEST(QtGlLists, TheSameAtADevicePixelRatioOfTwo) {
    if (!std::getenv(Under_Xvfb)) GTEST_SKIP() << "Xvfb is absent (Debian xvfb): the OpenGL view is not rendered";
    if (std::getenv("QT_SCALE_FACTOR")) GTEST_SKIP() << "this is the scaled run";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "QT_SCALE_FACTOR=2 '" + self +
                                "' --gtest_filter=QtGlLists.LitSphereAndUnlitLineInADialogsDrawingArea";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

int main(int argc, char** argv) {
    test::Run_Under_Xvfb(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
