// SPDX-License-Identifier: GPL-3.0-or-later
// latticeview on the Qt backend's real window, drawn by OpenGL. Qt's
// offscreen platform gives no OpenGL context, so this program runs itself
// again on Xvfb with Mesa's software renderer (LIBGL_ALWAYS_SOFTWARE=1)
// on the xcb platform; without Xvfb its test is skipped. The program runs
// in the test's process: the steps below run from its own message loop.
//
// A rock-salt scene first: its frame holds a sphere at each of the 27
// positions in the box, the cell's 12 edges, the axes' three labels and
// every Na-Cl bond as two halves in the atoms' colours; the picture is
// saved, the background probed at a corner and an atom where the frame's
// matrices project it, before and after a drag whose turn scipy predicts.
// Then continuous reading: the refinement example's scene (pbso41.qsc,
// written by kesref on examples/kesref/pbso4.pcr through
// ./scripts/run-example.sh, kept beside this file) is copied over the file
// and read within the timer's periods; an unchanged file draws nothing new.
// Last, a scene whose axes reach the volume's edge, whole in a wide window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "qt_test_support.hpp"
#include "scene.hpp"
#include "window.hpp"
#include "xvfb_rerun.hpp"

using namespace kestrel;
namespace lv = kestrel::latticeview;
namespace fs = std::filesystem;

namespace {

constexpr const char* Nacl_Scene =
    "TITLE NaCl\n"
    "SPACEG F m -3 m\n"
    "CELL 5.64 5.64 5.64 90 90 90\n"
    "BOX -0.15 1.15 -0.15 1.15 -0.15 1.15\n"
    "ATOM Na1 Na 0.0 0.0 0.0\n"
    "ATOM Cl1 Cl 0.5 0.5 0.5\n"
    "BOND Na1 Cl1 2.5 3.0\n";

bool same(const gui::Gl_Rgba& a, const lv::Rgba& b) {
    return std::abs(a.r - b[0]) < 1e-6 && std::abs(a.g - b[1]) < 1e-6 && std::abs(a.b - b[2]) < 1e-6;
}

// A sphere of the frame: its centre in eye coordinates and its radius there.
struct Ball {
    std::array<double, 3> eye;
    double radius;
};

const gui::Gl_Command& command_of(const gui::Gl_Frame& f, const gui::Gl_Placed_Shape& s) {
    return s.list == 0 ? f.commands[s.index] : gui::Gl_List_Commands(s.list)[s.index];
}

std::vector<Ball> balls_of(const gui::Gl_Frame& f, const lv::Rgba& colour) {
    std::vector<Ball> out;
    for (const auto& s : gui::Gl_Flatten(f)) {
        if (s.kind != gui::Gl_Placed_Shape::Kind::Sphere || !same(s.front_diffuse, colour)) continue;
        const auto& m = s.model_view;
        const double scale = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        const auto* sphere = std::get_if<gui::gl_cmd::Sphere>(&command_of(f, s));
        out.push_back({{m[12], m[13], m[14]}, scale * (sphere ? sphere->radius : 0.0)});
    }
    return out;
}

// Where a point in eye coordinates shows in the picture (x right, y down).
std::array<double, 2> pixel_of(const gui::Gl_Frame& f, const std::array<double, 3>& eye, int image_height) {
    const gui::Gl_Matrix p = gui::Gl_Projection(f);
    const double nx = p[0] * eye[0] + p[4] * eye[1] + p[8] * eye[2] + p[12];
    const double ny = p[1] * eye[0] + p[5] * eye[1] + p[9] * eye[2] + p[13];
    const double x = f.viewport_x + (nx + 1) / 2 * f.viewport_width;
    const double y = f.viewport_y + (ny + 1) / 2 * f.viewport_height;
    return {x, image_height - y};
}

// The colour closest in hue: the probed pixel, its components scaled to a
// sum of 1, against the atom's colour and the other's.
double chroma_distance(QRgb c, const lv::Rgba& a) {
    const double s = qRed(c) + qGreen(c) + qBlue(c), t = a[0] + a[1] + a[2];
    if (s <= 0 || t <= 0) return 1e9;
    return std::abs(qRed(c) / s - a[0] / t) + std::abs(qGreen(c) / s - a[1] / t) + std::abs(qBlue(c) / s - a[2] / t);
}

void run_events(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

QOpenGLWidget* drawing_area() {
    QMainWindow* m = gui::test::shown_main_window();
    return m ? m->findChild<QOpenGLWidget*>() : nullptr;
}

QImage grab(int gl, const std::string& name) {
    const std::string path = gui::test::artifact(name);
    if (gui::Gl_Save_Frame(gl, path)) return QImage(QString::fromStdString(path));
    QImage img = drawing_area()->grabFramebuffer();
    img.save(QString::fromStdString(path), "PNG");
    return img;
}

void post_pointer(gui::Message_Kind kind, int x, int y) {
    gui::Message m;
    m.kind = kind;
    m.window = lv::Main_Dialog;
    m.value1 = kind == gui::Message_Kind::Mouse_Move ? 0 : 1;
    m.pixel_x = x;
    m.pixel_y = y;
    gui::Post_Message(m);
}

struct Probe {
    long frames = 0;
    int gl = 0;
    std::string renderer;
    int spheres_na = 0, spheres_cl = 0, halves_na = 0, halves_cl = 0, edges = 0, labels = 0;
    QRgb corner = 0;
    double before_atom = 1e9, before_other = 1e9, after_atom = 1e9, after_other = 1e9;
    lv::Quaternion quaternion{};
    double pbso4_cell_a = 0;
    int pbso4_atoms = 0;
    long idle_frames_before = 0, idle_frames_after = 0;
    QRgb pbso4_corner = 0;
    gui::Gl_Frame frame;  // the first frame of the scene
    Ball nearest{};
    std::vector<std::string> unlabelled;  // tool-bar buttons without a text shown
    int tool_buttons = 0;
};

// The hue distances of the pixel half-way out along a diagonal from an
// atom's centre (eye coordinates): at the very centre the specular
// highlight of the light and the viewer, both along +z, whitens the sphere,
// and the bonds run along the axes through the centre.
void probe(const Probe& p, const QImage& img, const std::array<double, 3>& centre, const lv::Rgba& colour,
           const lv::Rgba& other_colour, double& atom, double& other) {
    const double d = p.nearest.radius * 0.35;
    const auto px = pixel_of(p.frame, {centre[0] - d, centre[1] - d, centre[2]}, img.height());
    const QRgb c = gui::test::at(img, static_cast<int>(px[0]), static_cast<int>(px[1]));
    atom = chroma_distance(c, colour);
    other = std::min(chroma_distance(c, other_colour), chroma_distance(c, {0.9, 0.9, 0.9, 1}));
}

}  // namespace

// The program's own loop in this process under the headless backend (its
// record holds no matrices, so the view is read from the scene afterwards):
// the area resized to 400 x 300, a press and three moves inside the
// trackball, a release. scipy's oracle, from the trackball formulas:
//   p(x, y) = ((2x - w)/w, (h - 2y)/h, sqrt(1 - px^2 - py^2)) inside the
//   unit circle, (px, py, 0)/r beyond it;
//   step(a, b) = Rotation.from_rotvec(radians(112.5 |a - b|) (a x b)/|a x b|);
//   q = step(p3, p4) * step(p2, p3) * step(p1, p2) for the pixels
//   (100, 100), (180, 120), (250, 200), (330, 40)
// gives as_quat() (x, y, z, w) = (-0.44099724233976, 0.7056349209011548,
// -0.5309549366143295, 0.1602736595277639) up to sign; the composition in
// the other order would give (0.114, 0.341, 0.875, 0.323).
TEST(LatticeviewHeadless, TrackballDragLeavesTheOracleQuaternion) {
    const fs::path dir = fs::temp_directory_path() / ("latticeview_headless_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "nacl.qsc") << Nacl_Scene;
    std::ofstream(dir / "script.txt") << "timer\nglresize 101 1001 400 300\nglpress 101 1001 1 100 100\n"
                                         "glmove 101 1001 180 120\nglmove 101 1001 250 200\n"
                                         "glmove 101 1001 330 40\nglrelease 101 1001 1 330 40\nclose 0\n";
    ::setenv("KESTREL_GUI", "headless", 1);
    ::setenv("KESTREL_GUI_SCRIPT", (dir / "script.txt").c_str(), 1);
    EXPECT_EQ(lv::Latticeview_Main({(dir / "nacl.qsc").string()}), 0);
    ::unsetenv("KESTREL_GUI");
    ::unsetenv("KESTREL_GUI_SCRIPT");
    const lv::Quaternion q = lv::The_Scene().view_quaternion;
    const double sign = q[0] < 0 ? -1 : 1;
    const lv::Quaternion want = {0.1602736595277639, -0.44099724233976, 0.7056349209011548, -0.5309549366143295};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(sign * q[k], want[k], 1e-12) << k;
    EXPECT_EQ(lv::The_Scene().area_width, 400);
    EXPECT_EQ(lv::The_Scene().area_height, 300);
    fs::remove_all(dir);
}

TEST(LatticeviewQt, SceneFramesPicturesAndContinuousReading) {
    if (!gui::test::Running_Under_Xvfb())
        GTEST_SKIP() << "Xvfb is absent (Debian xvfb): the OpenGL view is not rendered";
    const fs::path dir = fs::temp_directory_path() / ("latticeview_qt_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path scene = dir / "nacl.qsc";
    std::ofstream(scene) << Nacl_Scene;
    const lv::Rgba na = lv::Element_Default_Colour("Na"), cl = lv::Element_Default_Colour("Cl");
    Probe p;
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    gui::test::when([] { return drawing_area() != nullptr && gui::Gl_Current() > 0 &&
                                gui::Gl_Frame_Count(gui::Gl_Current()) > 0; },
                    [&] {
        p.gl = gui::Gl_Current();
        run_events(300);
        QOpenGLWidget* area = drawing_area();
        area->makeCurrent();
        if (auto* ctx = QOpenGLContext::currentContext())
            p.renderer = reinterpret_cast<const char*>(ctx->functions()->glGetString(GL_RENDERER));
        area->doneCurrent();
        std::printf("OpenGL renderer: %s\n", p.renderer.c_str());
        p.frame = gui::Gl_Last_Frame(p.gl);
        // Every tool-bar button shows a text a user can tell apart.
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QToolBar* bar : top->findChildren<QToolBar*>())
                for (QAction* a : bar->actions()) {
                    if (a->isSeparator()) continue;
                    ++p.tool_buttons;
                    const auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
                    const std::string text = a->text().toStdString();
                    if (text.empty() || text.find_first_not_of("0123456789") == std::string::npos ||
                        (b && b->toolButtonStyle() == Qt::ToolButtonIconOnly))
                        p.unlabelled.push_back(a->objectName().toStdString());
                }
        const gui::Gl_Frame& frame = p.frame;
        for (const auto& s : gui::Gl_Flatten(frame)) {
            if (s.kind == gui::Gl_Placed_Shape::Kind::Cylinder) {
                if (same(s.front_diffuse, na)) ++p.halves_na;
                if (same(s.front_diffuse, cl)) ++p.halves_cl;
            } else if (s.kind == gui::Gl_Placed_Shape::Kind::Lines) {
                if (const auto* l = std::get_if<gui::gl_cmd::Lines>(&command_of(frame, s)))
                    p.edges += static_cast<int>(l->ends.size() / 2);
            } else if (s.kind == gui::Gl_Placed_Shape::Kind::Text) {
                ++p.labels;
            }
        }
        const auto na_balls = balls_of(frame, na);
        p.spheres_na = static_cast<int>(na_balls.size());
        p.spheres_cl = static_cast<int>(balls_of(frame, cl).size());
        const QImage before = grab(p.gl, "latticeview_nacl.png");
        p.corner = gui::test::at(before, 2, 2);
        // The Na atom nearest the viewer (largest eye z).
        if (na_balls.empty()) return;
        p.nearest = na_balls.front();
        for (const Ball& b : na_balls)
            if (b.eye[2] > p.nearest.eye[2]) p.nearest = b;
        probe(p, before, p.nearest.eye, na, cl, p.before_atom, p.before_other);
        // The drag round the corners outside the area (see the program
        // tests): scipy puts the turn at 117.297 degrees about +z:
        // R00 = R11 = -0.4586042248809908, R10 = -R01 = 0.8886406275437251.
        // The eye coordinates are View_Matrix (v - centre), the matrix the
        // identity before the drag, so the atom goes to R times its place.
        const long drawn = gui::Gl_Frame_Count(p.gl);
        post_pointer(gui::Message_Kind::Mouse_Down, -5, -5);
        post_pointer(gui::Message_Kind::Mouse_Move, -5, 99999);
        post_pointer(gui::Message_Kind::Mouse_Move, 99999, 99999);
        post_pointer(gui::Message_Kind::Mouse_Move, 99999, -5);
        post_pointer(gui::Message_Kind::Mouse_Move, -5, 99999);
        post_pointer(gui::Message_Kind::Mouse_Up, -5, 99999);
        gui::test::when([&p, drawn] { return gui::Gl_Frame_Count(p.gl) >= drawn + 6; }, [&p, na, cl, scene] {
            run_events(300);
            p.quaternion = lv::The_Scene().view_quaternion;
            const double c = -0.4586042248809908, s = 0.8886406275437251;
            const auto& e = p.nearest.eye;
            const std::array<double, 3> turned = {c * e[0] - s * e[1], s * e[0] + c * e[1], e[2]};
            const QImage after = grab(p.gl, "latticeview_nacl_turned.png");
            probe(p, after, turned, na, cl, p.after_atom, p.after_other);
            // Continuous reading: an unchanged file draws nothing new ...
            gui::WDialogSelect(lv::Main_Dialog);
            gui::WDialogPutCheckBox(lv::Check_Continuous, true);
            gui::Message tick;
            tick.kind = gui::Message_Kind::Field_Changed;
            tick.window = lv::Main_Dialog;
            tick.value1 = tick.value2 = lv::Check_Continuous;
            gui::Post_Message(tick);
            run_events(200);
            p.idle_frames_before = gui::Gl_Frame_Count(p.gl);
            run_events(700);
            p.idle_frames_after = gui::Gl_Frame_Count(p.gl);
            // ... and the refinement's scene written over it is read.
            fs::copy_file(fs::path(LATTICEVIEW_DATA).parent_path() / "qt" / "pbso41.qsc", scene, fs::copy_options::overwrite_existing);
            gui::test::when([] { return lv::The_Scene().view_cell && std::abs(lv::The_Scene().view_cell->a - 8.47994) < 1e-4; },
                            [&p] {
                run_events(400);
                p.pbso4_cell_a = lv::The_Scene().view_cell->a;
                p.pbso4_atoms = static_cast<int>(lv::The_Scene().atoms.size());
                const QImage pbso4 = grab(p.gl, "latticeview_pbso4.png");
                p.pbso4_corner = gui::test::at(pbso4, pbso4.width() - 3, pbso4.height() - 3);
                gui::Message close;
                close.kind = gui::Message_Kind::Close_Request;
                close.window = gui::Root_Window;
                gui::Post_Message(close);
            });
        });
    });
    EXPECT_EQ(lv::Latticeview_Main({scene.string()}), 0);
    std::printf("OpenGL renderer: %s\n", p.renderer.c_str());
    EXPECT_NE(p.renderer.find("llvmpipe"), std::string::npos) << p.renderer;
    // Na on the 8 corners and 6 face centres of the cell, Cl on the 12 edge
    // centres and the body centre: the 3 x 3 x 3 grid of steps a/2 in the
    // box -0.15 .. 1.15. Its 54 neighbour pairs (3 axes x 2 steps x 9 rows)
    // are the Na-Cl bonds at a/2 = 2.82 A, each two halves.
    EXPECT_EQ(p.spheres_na, 14);
    EXPECT_EQ(p.spheres_cl, 13);
    EXPECT_EQ(p.halves_na, 54);
    EXPECT_EQ(p.halves_cl, 54);
    EXPECT_EQ(p.edges, 12);
    EXPECT_EQ(p.labels, 3);
    EXPECT_EQ(p.tool_buttons, 6 + 15);
    EXPECT_TRUE(p.unlabelled.empty()) << ::testing::PrintToString(p.unlabelled);
    // The background 0.9 of 255.
    for (const QRgb c : {p.corner, p.pbso4_corner})
        EXPECT_TRUE(std::abs(qRed(c) - 230) <= 3 && std::abs(qGreen(c) - 230) <= 3 && std::abs(qBlue(c) - 230) <= 3)
            << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
    EXPECT_LT(p.before_atom, p.before_other);
    EXPECT_LT(p.after_atom, p.after_other);
    // The quaternion of the turn, w = cos(117.297/2) (either sign).
    const double w = std::cos(117.29707730091951 / 2 * 3.14159265358979323846 / 180);
    const double sign = p.quaternion[0] < 0 ? -1 : 1;
    EXPECT_NEAR(sign * p.quaternion[0], w, 1e-9);
    EXPECT_NEAR(p.quaternion[1], 0, 1e-12);
    EXPECT_NEAR(p.quaternion[2], 0, 1e-12);
    EXPECT_NEAR(sign * p.quaternion[3], std::sqrt(1 - w * w), 1e-9);
    // Unchanged: no frame in 700 ms (three and more periods).
    EXPECT_EQ(p.idle_frames_after, p.idle_frames_before);
    EXPECT_NEAR(p.pbso4_cell_a, 8.47994, 1e-5);
    EXPECT_EQ(p.pbso4_atoms, 5);
    fs::remove_all(dir);
}

// A scene with an ATOM line that cannot be read: the status line's widget
// shows the warning after the read and the frames that follow it.
TEST(LatticeviewQt, ReadWarningStaysInTheStatusLine) {
    if (!gui::test::Running_Under_Xvfb())
        GTEST_SKIP() << "Xvfb is absent (Debian xvfb): the OpenGL view is not rendered";
    const fs::path dir = fs::temp_directory_path() / ("latticeview_qt_warn_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path scene = dir / "nacl.qsc";
    std::ofstream(scene) << Nacl_Scene << "ATOM Bad Na 0.25 x 0.25\n";
    const int bad_line = static_cast<int>(std::count(Nacl_Scene, Nacl_Scene + std::strlen(Nacl_Scene), '\n')) + 1;
    std::string shown;
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    gui::test::when([] { return drawing_area() != nullptr && gui::Gl_Current() > 0 &&
                                gui::Gl_Frame_Count(gui::Gl_Current()) > 0; },
                    [&] {
        run_events(300);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* field = top->findChild<QLineEdit*>("field_1006"); field && field->isVisible())
                shown = field->text().toStdString();
        gui::Message close;
        close.kind = gui::Message_Kind::Close_Request;
        close.window = gui::Root_Window;
        gui::Post_Message(close);
    });
    EXPECT_EQ(lv::Latticeview_Main({scene.string()}), 0);
    EXPECT_EQ(shown, scene.string() + ", line " + std::to_string(bad_line) +
                         ": an ATOM line whose coordinates cannot be read; line skipped");
    fs::remove_all(dir);
}

// The annealing example's best structure (rutile_sol.gni, written by
// coolsearch on examples/coolsearch/rutile.gni, kept beside this file) in
// a window wider than high (as its tool bars make it): the drawing area
// fills the window's client area, and the cell's edges, the axes and their
// letters all lie inside the picture, where the frame's matrices and
// viewport put them.
TEST(LatticeviewQt, WholeSceneInsideAPictureThatFillsTheWindow) {
    if (!gui::test::Running_Under_Xvfb())
        GTEST_SKIP() << "Xvfb is absent (Debian xvfb): the OpenGL view is not rendered";
    const fs::path dir = fs::temp_directory_path() / ("latticeview_qt_rutile_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path scene = dir / "rutile_sol.gni";
    fs::copy_file(fs::path(LATTICEVIEW_DATA).parent_path() / "qt" / "rutile_sol.gni", scene);
    QRect area_rect, client_rect;
    QSize picture;
    std::vector<std::string> outside;
    int lines = 0, letters = 0;
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    gui::test::when([] { return drawing_area() != nullptr && gui::Gl_Current() > 0 &&
                                gui::Gl_Frame_Count(gui::Gl_Current()) > 0; },
                    [&] {
        run_events(300);
        QMainWindow* main = gui::test::shown_main_window();
        QOpenGLWidget* area = drawing_area();
        area_rect = QRect(area->mapTo(main, QPoint(0, 0)), area->size());
        client_rect = QRect(main->centralWidget()->mapTo(main, QPoint(0, 0)), main->centralWidget()->size());
        const int gl = gui::Gl_Current();
        const QImage image = grab(gl, "latticeview_rutile.png");
        picture = image.size();
        const gui::Gl_Frame frame = gui::Gl_Last_Frame(gl);
        // A point of a shape (in its model units) where the picture shows it.
        const auto seen = [&](const gui::Gl_Placed_Shape& s, double x, double y, double z, const std::string& what) {
            const auto& m = s.model_view;
            const std::array<double, 3> eye = {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                                               m[2] * x + m[6] * y + m[10] * z + m[14]};
            const auto px = pixel_of(frame, eye, image.height());
            if (px[0] < 0 || px[0] > image.width() || px[1] < 0 || px[1] > image.height())
                outside.push_back(what + " at " + std::to_string(px[0]) + "," + std::to_string(px[1]));
        };
        for (const auto& s : gui::Gl_Flatten(frame)) {
            if (s.kind == gui::Gl_Placed_Shape::Kind::Lines) {
                if (const auto* l = std::get_if<gui::gl_cmd::Lines>(&command_of(frame, s)))
                    for (const gui::Gl_Point& e : l->ends) {
                        ++lines;
                        seen(s, e.x, e.y, e.z, "a line's end");
                    }
            } else if (s.kind == gui::Gl_Placed_Shape::Kind::Text) {
                // The letter's box: from its origin one size up and (at
                // most) one size along.
                if (const auto* text = std::get_if<gui::gl_cmd::Text>(&command_of(frame, s))) {
                    ++letters;
                    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {text->size, 0.0}, {0.0, text->size}, {text->size, text->size}})
                        seen(s, x, y, 0.0, "letter " + text->text);
                }
            }
        }
        gui::Message close;
        close.kind = gui::Message_Kind::Close_Request;
        close.window = gui::Root_Window;
        gui::Post_Message(close);
    });
    EXPECT_EQ(lv::Latticeview_Main({scene.string()}), 0);
    // The picture fills the client area but for the dialog's margin of a
    // unit at its right and bottom (a few pixels).
    EXPECT_EQ(picture, area_rect.size());
    EXPECT_LE(client_rect.right() - area_rect.right(), 4) << area_rect.width() << " of " << client_rect.width();
    EXPECT_LE(client_rect.bottom() - area_rect.bottom(), 4) << area_rect.height() << " of " << client_rect.height();
    // The cell's 12 edges and the three axes (two ends each), A, B and C.
    EXPECT_GE(lines, 2 * 12);
    EXPECT_EQ(letters, 3);
    EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
    fs::remove_all(dir);
}

int main(int argc, char** argv) {
    gui::test::Run_Under_Xvfb(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
