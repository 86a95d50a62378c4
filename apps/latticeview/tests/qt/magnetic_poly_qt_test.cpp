// SPDX-License-Identifier: GPL-3.0-or-later
// Moment arrows and polyhedra on the Qt backend's real window under Xvfb
// (the main of window_gl_qt_test.cpp runs this program again there). Each
// scene's first frame is saved as a PNG under the artifacts directory; a
// pixel is probed where the frame's own matrices project a point of a shape:
// the head of the moment arrow nearest the viewer (its colour, a green no
// atom, bond or background has) and the centre of the polyhedron face
// nearest the viewer (the POLY line's blue).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWidget>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kestrel/gui/core.hpp"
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

// One Fe atom in the middle of a cubic cell with a moment of 3 along a (the
// screen's x in the initial view), drawn green.
constexpr const char* Moment_Scene =
    "CELL 6 6 6 90 90 90\n"
    "BOX 0 1 0 1 0 1\n"
    "{\n"
    "LATTICE P\n"
    "K 0 0 0\n"
    "SYMM x,y,z\n"
    "MSYM u,v,w,0.0\n"
    "MATOM Fe1 Fe 0.5 0.5 0.5 SCALE 1.0 RADIUS 0.5\n"
    "SKP 1 1 3.0 0 0 0 0 0 0.0 COLOR 0.0 0.8 0.0 1.0\n"
    "}\n";

// Rutile, its TiO6 octahedra in blue; small spheres so that the faces show.
constexpr const char* Rutile_Scene =
    "SPACEG P 42/m n m\n"
    "CELL 4.594 4.594 2.959 90 90 90\n"
    "BOX 0 1 0 1 0 1\n"
    "ATOM Ti1 Ti 0 0 0 RADIUS 0.2\n"
    "ATOM O1 O 0.3053 0.3053 0 RADIUS 0.15\n"
    "BOND Ti1 O1 1.5 2.1 RADIUS 0.05\n"
    "POLY Ti1 COLOR 0.1 0.2 0.9 1.0\n";

using Point = std::array<double, 3>;

Point eye_of(const gui::Gl_Matrix& m, const Point& p) {
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// Where a point in eye coordinates shows in the picture (x right, y down).
std::array<double, 2> pixel_of(const gui::Gl_Frame& f, const Point& eye, int image_height) {
    const gui::Gl_Matrix p = gui::Gl_Projection(f);
    const double nx = p[0] * eye[0] + p[4] * eye[1] + p[8] * eye[2] + p[12];
    const double ny = p[1] * eye[0] + p[5] * eye[1] + p[9] * eye[2] + p[13];
    return {f.viewport_x + (nx + 1) / 2 * f.viewport_width, image_height - (f.viewport_y + (ny + 1) / 2 * f.viewport_height)};
}

// The hue of a pixel against a colour: both scaled to a component sum of 1
// (lighting changes the brightness, not the proportions, of a lit colour).
double chroma_distance(QRgb c, const lv::Rgba& a) {
    const double s = qRed(c) + qGreen(c) + qBlue(c), t = a[0] + a[1] + a[2];
    if (s <= 0 || t <= 0) return 1e9;
    return std::abs(qRed(c) / s - a[0] / t) + std::abs(qGreen(c) / s - a[1] / t) + std::abs(qBlue(c) / s - a[2] / t);
}

bool same(const gui::Gl_Rgba& a, const lv::Rgba& b) {
    return std::abs(a.r - b[0]) < 1e-6 && std::abs(a.g - b[1]) < 1e-6 && std::abs(a.b - b[2]) < 1e-6;
}

const gui::Gl_Command& command_of(const gui::Gl_Frame& f, const gui::Gl_Placed_Shape& s) {
    return s.list == 0 ? f.commands[s.index] : gui::Gl_List_Commands(s.list)[s.index];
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

// The frame's shapes with their commands, taken while the viewer runs (its
// display lists are deleted when it ends).
struct Shot {
    gui::Gl_Frame frame;
    std::vector<std::pair<gui::Gl_Placed_Shape, gui::Gl_Command>> shapes;
    QImage image;
};

// Runs the viewer on a scene file and keeps its first frame and picture.
Shot shoot(const std::string& text, const std::string& picture) {
    const fs::path dir = fs::temp_directory_path() / ("latticeview_magpoly_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path scene = dir / "scene.qsc";
    std::ofstream(scene) << text;
    Shot shot;
    gui::Gui_Start();
    gui::test::when([] { return drawing_area() != nullptr && gui::Gl_Current() > 0 &&
                                gui::Gl_Frame_Count(gui::Gl_Current()) > 0; },
                    [&] {
        run_events(300);
        const int gl = gui::Gl_Current();
        shot.frame = gui::Gl_Last_Frame(gl);
        for (const auto& shape : gui::Gl_Flatten(shot.frame)) shot.shapes.emplace_back(shape, command_of(shot.frame, shape));
        shot.image = grab(gl, picture);
        gui::Message close;
        close.kind = gui::Message_Kind::Close_Request;
        close.window = gui::Root_Window;
        gui::Post_Message(close);
    });
    EXPECT_EQ(lv::Latticeview_Main({scene.string()}), 0);
    fs::remove_all(dir);
    return shot;
}

}  // namespace

// The arrow is the unit arrow list scaled along its axis: a shaft cylinder
// and a head cone, each along its local z. The probe is the middle of the
// head of the arrow (the cone of the arrow's colour), half-way along it,
// where neither the sphere (radius 0.5, the arrow 3 long) nor the shaft
// reaches.
TEST(LatticeviewQtMagnetic, MomentArrowShowsInItsColour) {
    if (!gui::test::Running_Under_Xvfb())
        GTEST_SKIP() << "Xvfb is absent (Debian xvfb): the OpenGL view is not rendered";
    const lv::Rgba green{0.0, 0.8, 0.0, 1.0};
    const Shot s = shoot(Moment_Scene, "latticeview_moments.png");
    ASSERT_FALSE(s.image.isNull());
    int heads = 0;
    Point tip{}, foot{};
    for (const auto& [shape, command] : s.shapes) {
        if (shape.kind != gui::Gl_Placed_Shape::Kind::Cylinder || !same(shape.front_diffuse, green)) continue;
        const auto* c = std::get_if<gui::gl_cmd::Cylinder>(&command);
        if (!c || c->top >= c->base) continue;  // the head narrows to its point
        tip = eye_of(shape.model_view, {0, 0, c->height / 2});
        foot = eye_of(shape.model_view, {0, 0, 0});
        ++heads;
    }
    // One site in the box, one arrow.
    ASSERT_EQ(heads, 1);
    // The head points along +x of the view (the moment along a).
    EXPECT_GT(tip[0] - foot[0], 0.0);
    const auto px = pixel_of(s.frame, tip, s.image.height());
    const QRgb c = gui::test::at(s.image, static_cast<int>(px[0]), static_cast<int>(px[1]));
    const double arrow = chroma_distance(c, green);
    const double other = std::min(chroma_distance(c, lv::Element_Default_Colour("Fe")),
                                  chroma_distance(c, {0.9, 0.9, 0.9, 1}));
    EXPECT_LT(arrow, other) << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
    EXPECT_LT(arrow, 0.2) << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
}

// The face whose centre is nearest the viewer (largest eye z) among those
// turned towards it; its centre projected gives the POLY line's colour.
TEST(LatticeviewQtPolyhedra, FaceShowsInThePolyhedronColour) {
    if (!gui::test::Running_Under_Xvfb())
        GTEST_SKIP() << "Xvfb is absent (Debian xvfb): the OpenGL view is not rendered";
    const lv::Rgba blue{0.1, 0.2, 0.9, 1.0};
    const Shot s = shoot(Rutile_Scene, "latticeview_rutile_poly.png");
    ASSERT_FALSE(s.image.isNull());
    int faces = 0;
    double best_z = -1e300;
    Point best{};
    for (const auto& [shape, command] : s.shapes) {
        if (shape.kind != gui::Gl_Placed_Shape::Kind::Triangles || !same(shape.front_diffuse, blue)) continue;
        const auto* t = std::get_if<gui::gl_cmd::Triangles>(&command);
        if (!t) continue;
        for (std::size_t i = 0; i + 2 < t->corners.size(); i += 3) {
            std::array<Point, 3> e;
            for (int k = 0; k < 3; ++k) {
                const auto& q = t->corners[i + static_cast<std::size_t>(k)];
                e[static_cast<std::size_t>(k)] = eye_of(shape.model_view, {q.x, q.y, q.z});
            }
            ++faces;
            // The normal's z from the eye-space corners (either winding:
            // faces are drawn on both sides): skip faces seen edge-on.
            const double nz = (e[1][0] - e[0][0]) * (e[2][1] - e[0][1]) - (e[1][1] - e[0][1]) * (e[2][0] - e[0][0]);
            if (std::abs(nz) < 0.5) continue;
            const Point m{(e[0][0] + e[1][0] + e[2][0]) / 3, (e[0][1] + e[1][1] + e[2][1]) / 3,
                          (e[0][2] + e[1][2] + e[2][2]) / 3};
            if (m[2] > best_z) {
                best_z = m[2];
                best = m;
            }
        }
    }
    ASSERT_GT(faces, 0) << "no polyhedron face in the frame";
    // Each TiO6 octahedron has 8 triangles.
    EXPECT_EQ(faces % 8, 0) << faces;
    const auto px = pixel_of(s.frame, best, s.image.height());
    const QRgb c = gui::test::at(s.image, static_cast<int>(px[0]), static_cast<int>(px[1]));
    const double face = chroma_distance(c, blue);
    const double other = std::min({chroma_distance(c, lv::Element_Default_Colour("O")),
                                   chroma_distance(c, lv::Element_Default_Colour("Ti")),
                                   chroma_distance(c, {0.9, 0.9, 0.9, 1})});
    EXPECT_LT(face, other) << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
    EXPECT_LT(face, 0.2) << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
}
