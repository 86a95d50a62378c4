// SPDX-License-Identifier: GPL-3.0-or-later
// Export Graphics on the Qt backend's real window under Xvfb (the main
// of window_gl_qt_test.cpp runs this program again there): the user chooses
// a .bmp name in the file dialog; the file then holds a BMP picture of the
// drawing area, of the area's size in device pixels, with the scene's
// background at its corner; the current scene file is unchanged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QOpenGLWidget>
#include <QTimer>

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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

// Polls from the Qt event loop: each single shot fires after 10 ms, looks for an active modal file
// dialog and re-arms itself with one try fewer. With 500 tries it waits at least 5 s. The timer
// also fires inside a modal dialog's own event loop, so act can drive the dialog while the code
// that opened it is still blocked.
void when_file_dialog_shows(std::function<void(QFileDialog*)> act, int tries = 500) {
    QTimer::singleShot(10, [act, tries] {
        if (auto* w = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            act(w);
        } else if (tries > 0) {
            when_file_dialog_shows(act, tries - 1);
        } else {
            ADD_FAILURE() << "no file dialog showed";
            // Ends the process at once, since the test body is still inside the viewer's loop and
            // only the steps after the dialog would close it.
            std::_Exit(1);
        }
    });
}

// Null until the main window shows, so callers can poll it.
QOpenGLWidget* export_area() {
    QMainWindow* m = gui::test::shown_main_window();
    return m ? m->findChild<QOpenGLWidget*>() : nullptr;
}

}  // namespace

TEST(LatticeviewQtExport, BitmapOfTheDrawingArea) {
    if (!gui::test::Running_Under_Xvfb())
        GTEST_SKIP() << "Xvfb is absent (Debian xvfb): the OpenGL view is not rendered";
    // The process id keeps simultaneous runs in separate directories.
    const fs::path dir =
        fs::temp_directory_path() / ("latticeview_export_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path scene = dir / "nacl.qsc", picture = dir / "picture.bmp";
    const std::string scene_text =
        "SPACEG F m -3 m\nCELL 5.64 5.64 5.64 90 90 90\nATOM Na1 Na 0 0 0\n";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // viewer opens the file.
    std::ofstream(scene) << scene_text;
    int width = 0, height = 0;
    QByteArray head;
    QImage image;
    gui::Gui_Start();
    gui::test::when(
        [] {
            // The order matters: a frame count is asked for only once a current drawing area
            // exists.
            return export_area() != nullptr && gui::Gl_Current() > 0 &&
                   gui::Gl_Frame_Count(gui::Gl_Current()) > 0;
        },
        [&] {
            const int gl = gui::Gl_Current();
            // Converts the area's size to device pixels: 401 wide at a ratio of 1.5 gives 601.5,
            // rounded to 602.
            const double ratio = export_area()->devicePixelRatioF();
            width = static_cast<int>(std::lround(gui::Gl_Width(gl) * ratio));
            height = static_cast<int>(std::lround(gui::Gl_Height(gl) * ratio));
            // Armed before the menu message is posted, so the poll is already running when the
            // dialog opens. dir is copied because the callback runs after this one has returned.
            when_file_dialog_shows([dir](QFileDialog* d) {
                d->setDirectory(QString::fromStdString(dir.string()));
                d->selectFile(QStringLiteral("picture.bmp"));
                // accept() is protected in QFileDialog but public in QDialog; being virtual, the
                // call still runs the file dialog's version.
                static_cast<QDialog*>(d)->accept();
            });
            gui::Message m;
            m.kind = gui::Message_Kind::Menu;
            m.window = gui::Root_Window;
            m.value1 = 40028;
            gui::Post_Message(m);
            gui::test::when([picture] { return fs::exists(picture); },
                            [&] {
                                std::ifstream in(picture, std::ios::binary);
                                // Zeros make a file shorter than two bytes fail the signature
                                // check.
                                char b[2] = {0, 0};
                                in.read(b, 2);
                                head = QByteArray(b, 2);
                                image = QImage(QString::fromStdString(picture.string()));
                                // Keeps a copy, as the temporary directory is removed at the end.
                                fs::copy_file(picture,
                                              gui::test::artifact("latticeview_export.bmp"),
                                              fs::copy_options::overwrite_existing);
                                gui::Message close;
                                close.kind = gui::Message_Kind::Close_Request;
                                close.window = gui::Root_Window;
                                gui::Post_Message(close);
                            });
        });
    // Blocks until the close request; the callbacks fill the locals checked below.
    EXPECT_EQ(lv::Latticeview_Main({scene.string()}), 0);
    // A BMP file begins with "BM".
    EXPECT_EQ(head, QByteArray("BM"));
    ASSERT_FALSE(image.isNull());
    // Rules out a match of two zero widths.
    EXPECT_GT(width, 0);
    EXPECT_EQ(image.width(), width);
    EXPECT_EQ(image.height(), height);
    // The background 0.9 of 255 in the corner.
    const QRgb c = gui::test::at(image, 1, 1);
    // 0.9 x 255 = 229.5, so each channel may lie from 227 to 233.
    EXPECT_TRUE(std::abs(qRed(c) - 230) <= 3 && std::abs(qGreen(c) - 230) <= 3 &&
                std::abs(qBlue(c) - 230) <= 3)
        << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
    std::ifstream in(scene);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), scene_text);
    fs::remove_all(dir);
}
