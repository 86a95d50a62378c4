// SPDX-License-Identifier: GPL-3.0-or-later
// Frames per second of latticeview's drawing on the Qt backend under Mesa's
// software renderer (llvmpipe, on Xvfb): a rock-salt box of 10648
// atoms (the 22 x 22 x 22 grid of half-cell steps from 0 to 10.5 cells),
// drawn with the fine spheres (20 slices and stacks) and with the coarse ones
// (6) the viewer uses while the mouse drags; then a magnetic box of 2,000
// moment arrows (one Fe site per cell of a 10 x 10 x 20 box, k = (1/2,0,0)
// so that the arrows alternate from cell to cell), the arrows alone. Each frame is the viewer's own
// Draw_Scene followed by a synchronous repaint of the OpenGL widget and a
// glFinish, so that the time is the whole replay of the frame's lists.
//
// It needs the viewer's window library, the Qt backend and the GUI tests'
// xvfb helper on its link and include lines; built without them it says so
// and does nothing.
#if __has_include("window.hpp") && __has_include("xvfb_rerun.hpp") && __has_include(<QOpenGLWidget>)

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/gui/win.hpp"
#include "magnetic.hpp"
#include "scene.hpp"
#include "xvfb_rerun.hpp"

namespace lv = kestrel::latticeview;
namespace gui = kestrel::gui;

namespace {

QOpenGLWidget* view_widget() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = top->findChild<QOpenGLWidget*>(); w && w->isVisible()) return w;
    return nullptr;
}

double frames_per_second(int gl, int frames) {
    QOpenGLWidget* w = view_widget();
    auto one = [&] {
        gui::Gl_Select(gl);
        lv::Draw_Scene();
        if (w) {
            w->repaint();
            w->makeCurrent();
            if (auto* c = QOpenGLContext::currentContext()) c->functions()->glFinish();
        }
        QApplication::processEvents();
    };
    one();  // the lists' buffers are built by the first frame after a change
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) one();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return frames / s;
}

}  // namespace

int main(int argc, char** argv) {
    gui::test::Run_Under_Xvfb(argc, argv);
    if (!gui::test::Running_Under_Xvfb()) {
        std::printf("latticeview_frames_bench: Xvfb is absent, nothing is drawn\n");
        return 0;
    }
    gui::Gui_Start();
    gui::WindowOpen("latticeview frames", 700, 700);
    gui::Dialog_Field area{1001, gui::Field_Kind::Gl_Area, ""};
    area.width = area.height = 600;
    gui::Register_Dialog({901, "frames", {area}});
    gui::Window_Dialog_Client(gui::Root_Window, 901);
    const int gl = gui::Gl_Open_Field(901, 1001);
    for (int k = 0; k < 500 && !view_widget(); ++k) QApplication::processEvents(QEventLoop::AllEvents, 10);
    lv::Reset_Scene();
    lv::Set_View_Cell({5.64, 5.64, 5.64}, {90, 90, 90});
    lv::Set_Scene_Space_Group("F m -3 m");
    lv::Set_Display_Limits(0, 10.5, 0, 10.5, 0, 10.5);
    lv::Add_Atom_Object("Na1", "Na", {0, 0, 0}, 0.5, lv::Element_Default_Radius("Na"), false);
    lv::Add_Atom_Object("Cl1", "Cl", {0.5, 0.5, 0.5}, 0.5, lv::Element_Default_Radius("Cl"), false);
    lv::Scene& s = lv::The_Scene();
    s.area_width = s.area_height = 600;
    lv::Init_GL_State();
    for (int k = 0; k < 20; ++k) QApplication::processEvents();
    std::string renderer = "?";
    if (QOpenGLWidget* w = view_widget()) {
        w->makeCurrent();
        if (auto* c = QOpenGLContext::currentContext())
            renderer = reinterpret_cast<const char*>(c->functions()->glGetString(GL_RENDERER));
    }
    lv::Set_Fine_Primitives();
    const double fine = frames_per_second(gl, 20);
    std::size_t spheres = 0;
    for (const auto& shape : gui::Gl_Flatten(gui::Gl_Last_Frame(gl)))
        spheres += shape.kind == gui::Gl_Placed_Shape::Kind::Sphere;
    lv::Set_Coarse_Primitives();
    const double coarse = frames_per_second(gl, 20);
    std::printf("{\"bench\":\"latticeview_frames\",\"renderer\":\"%s\",\"spheres\":%zu,"
                "\"fine_fps\":%.2f,\"coarse_fps\":%.2f}\n",
                renderer.c_str(), spheres, fine, coarse);

    // The magnetic case: no atom spheres, only the arrows.
    lv::Reset_Scene();
    lv::Set_View_Cell({5.0, 5.0, 5.0}, {90, 90, 90});
    lv::Set_Scene_Space_Group("P 1");
    lv::Set_Display_Limits(0, 10, 0, 10, 0, 20);
    lv::Magnetic_Description d;
    d.lattice = "P";
    d.kvectors = {{0.5, 0, 0}};
    d.symm_texts = {"x,y,z"};
    d.msym_texts = {{"u,v,w,0.0"}};
    lv::Magnetic_Atom_Input fe;
    fe.label = "Fe1";
    fe.symbol = "Fe";
    fe.xyz = {0.5, 0.5, 0.5};
    fe.description = lv::Store_Magnetic_Description(d);
    lv::Moment_Input m;
    m.coefficient = {std::complex<double>(0, 0), std::complex<double>(0, 0), std::complex<double>(2.0, 0)};
    fe.components = {m};
    fe.group = true;
    lv::Add_Magnetic_Atom(fe);
    lv::Set_Fine_Primitives();
    const double arrows_fps = frames_per_second(gl, 20);
    std::size_t heads = 0;
    for (const auto& shape : gui::Gl_Flatten(gui::Gl_Last_Frame(gl)))
        // The heads in the moments' colour (the axes' arrows have theirs).
        if (shape.kind == gui::Gl_Placed_Shape::Kind::Cylinder && shape.list != 0 &&
            std::abs(shape.front_diffuse.r - m.colour[0]) < 1e-6 && std::abs(shape.front_diffuse.g - m.colour[1]) < 1e-6 &&
            std::abs(shape.front_diffuse.b - m.colour[2]) < 1e-6) {
            const auto& c = gui::Gl_List_Commands(shape.list)[shape.index];
            if (const auto* cyl = std::get_if<gui::gl_cmd::Cylinder>(&c); cyl && cyl->top < cyl->base) ++heads;
        }
    std::printf("{\"bench\":\"latticeview_frames_moments\",\"renderer\":\"%s\",\"arrows\":%zu,"
                "\"fps\":%.2f}\n",
                renderer.c_str(), heads, arrows_fps);
    gui::Gl_Close(gl);
    gui::WindowClose();
    gui::Gui_End();
    return 0;
}

#else

#include <cstdio>

int main() {
    std::printf("latticeview_frames_bench: built without the viewer's window library and the Qt backend\n");
    return 0;
}

#endif
